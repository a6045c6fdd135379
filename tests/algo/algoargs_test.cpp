/*
 * Tests the search-argument record and the greedy module's argument parsing: the record's defaults
 * and which members its delete releases, the greedy option table with its aliases, switch
 * spellings and last-entry-wins rule, the one-line fatal refusals, init reading the record's
 * option list, and the timer sections prepared once. The parse helper builds a key-value list from
 * text and parses it into greedy arguments, and the wrapper types release each record when it
 * leaves scope.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "VLK_AlgoArgs.h"
#include "vlk_owned.h"
#include "vlk_test.h"

namespace {

using GreedyPtr = vlk::Owned<VLK_GreedyArgs, VLK_GreedyArgs_delete>;

using KeyValuesPtr = vlk::Owned<VLK_KeyValues, VLK_KeyValues_delete>;

// The list is released when this returns, before any check reads the record, so a string field
// such as skeleton that pointed into the list would show as a use after free in the sanitizer
// build.
GreedyPtr parse(const char* text) {
  KeyValuesPtr list(VLK_KeyValues_parse(text));
  return GreedyPtr(VLK_GreedyArgs_parse(list.get()));
}

// Maps null to "(null)", so a missing string compares as a readable mismatch instead of building a
// std::string from a null pointer.
std::string str(const char* s) { return s ? s : "(null)"; }

TEST(AlgoArgs, NewHasTheDefaultsAndDeletesAlone) {
  VLK_AlgoArgs* a = VLK_AlgoArgs_new();
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->candidates, 10);
  EXPECT_EQ(a->max_parents, 10);
  EXPECT_EQ(a->excluded, nullptr);
  EXPECT_EQ(a->fixed, nullptr);
  EXPECT_EQ(a->skeleton, nullptr);
  EXPECT_EQ(a->dynamic, 0);
  EXPECT_EQ(a->score, nullptr);
  EXPECT_EQ(a->data, nullptr);
  EXPECT_EQ(a->options, nullptr);
  EXPECT_EQ(a->selfloop, 0);
  EXPECT_EQ(a->verbosity, 0);
  EXPECT_EQ(a->results, nullptr);
  EXPECT_EQ(a->rng, nullptr);
  EXPECT_EQ(a->timer, nullptr);
  VLK_AlgoArgs_delete(a);  // the sanitizer build checks that only the record goes
}

// The owned members go with the record; the borrowed ones must survive it (a double free or
// a use after free shows in the sanitizer build, a leak of an owned one as well).
TEST(AlgoArgs, DeleteReleasesOwnedMembersOnly) {
  // These four are borrowed: the record points at them but they are created outside it and must
  // still be usable after its delete.
  VLK_Graph* fixed = VLK_Graph_new(3);
  VLK_Graph* skeleton = VLK_Graph_new(3);
  VLK_RNG* rng = VLK_RNG_new();
  VLK_MultiTimer* timer = VLK_MultiTimer_new(2);

  VLK_AlgoArgs* a = VLK_AlgoArgs_new();
  // Every member filled from here through results is owned, so the record's delete alone has to
  // release them; any left behind shows as a leak.
  a->excluded = VLK_Graph_new(3);
  VLK_Graph_add_edge(a->excluded, 0, 1);
  a->data = VLK_Data_new();
  a->score = static_cast<VLK_Score*>(std::calloc(1, sizeof(VLK_Score)));
  a->options = VLK_KeyValues_parse("t=3,rev=off");
  a->results = VLK_KeyValues_new();
  VLK_KeyValues_put_double(a->results, "score", 1.5);
  a->fixed = fixed;
  a->skeleton = skeleton;
  a->rng = rng;
  a->timer = timer;
  VLK_AlgoArgs_delete(a);

  // Using each borrowed object after the delete is what exposes a wrong release; only then does
  // the test free them itself.
  VLK_Graph_add_edge(fixed, 1, 2);
  EXPECT_EQ(VLK_Graph_check_edge(fixed, 1, 2), 1);
  VLK_Graph_add_edge(skeleton, 2, 0);
  VLK_MultiTimer_start(timer, 1);
  VLK_MultiTimer_stop(timer);
  VLK_Graph_delete(fixed);
  VLK_Graph_delete(skeleton);
  VLK_RNG_delete(rng);
  VLK_MultiTimer_delete(timer);
}

// A null list and an empty one must give the same defaults; the empty list is made on both passes
// and released by its wrapper either way.
TEST(GreedyArgs, NullAndEmptyListsGiveTheDefaults) {
  for (const bool null_list : {true, false}) {
    SCOPED_TRACE(null_list ? "null list" : "empty list");
    KeyValuesPtr empty(VLK_KeyValues_new());
    // With null_list true the parser is handed nullptr, not the empty list.
    GreedyPtr g(VLK_GreedyArgs_parse(null_list ? nullptr : empty.get()));
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->trials, 10);
    EXPECT_EQ(g->max_loops, 100);
    EXPECT_EQ(g->fast, 0);
    EXPECT_EQ(g->rev, 1);
    EXPECT_EQ(g->skeleton, nullptr);
    EXPECT_EQ(g->dag, 0);
    EXPECT_EQ(str(g->prob_key), "BS Prob");
    EXPECT_DOUBLE_EQ(g->dag_th, 0.3);
    EXPECT_EQ(g->parent, nullptr);
    EXPECT_EQ(g->v, -99);
  }
}

// Every row of the option table, the aliases, and later entries winning.
TEST(GreedyArgs, OptionTable) {
  struct Case {
    const char* text;
    std::function<void(const VLK_GreedyArgs&)> check;
  };
  // Aliases share one field and the last entry wins: "trials=5,t=3" leaves trials at 3,
  // "skel=b,skeleton=a" leaves skeleton "a". Boolean values are read case-insensitively ("rev=OFF"
  // gives 0).
  const std::vector<Case> cases = {
      {"trials=4", [](auto& g) { EXPECT_EQ(g.trials, 4); }},
      {"t=3,trials=5", [](auto& g) { EXPECT_EQ(g.trials, 5); }},
      {"trials=5,t=3", [](auto& g) { EXPECT_EQ(g.trials, 3); }},
      {"max_loops=7", [](auto& g) { EXPECT_EQ(g.max_loops, 7); }},
      {"fast", [](auto& g) { EXPECT_EQ(g.fast, 1); }},
      {"fast=on", [](auto& g) { EXPECT_EQ(g.fast, 1); }},
      {"rev=off", [](auto& g) { EXPECT_EQ(g.rev, 0); }},
      {"rev=f", [](auto& g) { EXPECT_EQ(g.rev, 0); }},
      {"rev=0", [](auto& g) { EXPECT_EQ(g.rev, 0); }},
      {"rev=OFF", [](auto& g) { EXPECT_EQ(g.rev, 0); }},
      {"rev=off,rev=t", [](auto& g) { EXPECT_EQ(g.rev, 1); }},
      {"rev=off,rev=1", [](auto& g) { EXPECT_EQ(g.rev, 1); }},
      {"rev=off,rev=on", [](auto& g) { EXPECT_EQ(g.rev, 1); }},
      {"skeleton=s.vlk3", [](auto& g) { EXPECT_EQ(str(g.skeleton), "s.vlk3"); }},
      {"skel=k.vlk3", [](auto& g) { EXPECT_EQ(str(g.skeleton), "k.vlk3"); }},
      {"skeleton=a,skel=b", [](auto& g) { EXPECT_EQ(str(g.skeleton), "b"); }},
      {"skel=b,skeleton=a", [](auto& g) { EXPECT_EQ(str(g.skeleton), "a"); }},
      {"dag", [](auto& g) { EXPECT_EQ(g.dag, 1); }},
      {"dag_th=0.55", [](auto& g) { EXPECT_DOUBLE_EQ(g.dag_th, 0.55); }},
      {"parent=p.txt,parent=q.txt", [](auto& g) { EXPECT_EQ(str(g.parent), "q.txt"); }},
      {"v=0", [](auto& g) { EXPECT_EQ(g.v, 0); }},
      {"v=2,t=1,max_loops=3",
       [](auto& g) {
         EXPECT_EQ(g.v, 2);
         EXPECT_EQ(g.trials, 1);
         EXPECT_EQ(g.max_loops, 3);
         EXPECT_EQ(str(g.prob_key), "BS Prob");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    GreedyPtr g = parse(c.text);
    ASSERT_NE(g, nullptr);
    c.check(*g);
  }
}

// A rejected entry ends the program with one line: a key the table lacks named as unknown, also
// when it is not the first; a value of a key it knows with the reason alone.
TEST(GreedyArgs, RejectedEntryNamesItsKey) {
  struct Case {
    const char* text;
    std::string line;
  };
  // Keys are matched case-sensitively, so "Trials" is refused as unknown, also when an accepted
  // entry comes before it.
  const std::string unknown = "ERROR: Greedy: unknown argument specified: ";
  const std::vector<Case> cases = {
      {"foo=1", unknown + "foo\n"},
      {"t=2,bogus", unknown + "bogus\n"},
      {"Trials=2", unknown + "Trials\n"},
      {"trials", "ERROR: option \"trials\": a number is needed, none was given\n"},
      {"t=2,max_loops", "ERROR: option \"max_loops\": a number is needed, none was given\n"},
      {"rev=maybe", "ERROR: option \"rev\": \"maybe\" is neither on, t, 1 nor off, f, 0\n"},
      {"fast=1",
       "ERROR: option \"fast\": \"1\" is not taken: the switch is given alone (fast) or as "
       "fast=on\n"},
      {"trials=x", "ERROR: option \"trials\": \"x\" is not an integer\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Each parse must end the process, and its output must match the expected line, newline
    // included.
    EXPECT_FATAL_EXIT(parse(c.text), c.line);
  }
}

TEST(GreedyArgs, InitReadsTheSearchOptions) {
  VLK_AlgoArgs* a = VLK_AlgoArgs_new();
  // With options still null, init gives the defaults, so trials is 10.
  GreedyPtr none(VLK_Greedy_init(a));
  EXPECT_EQ(none->trials, 10);
  // Init reads its list from the record's options, so setting them here changes what the second
  // init parses.
  a->options = VLK_KeyValues_parse("t=2,parent=genes.txt");
  GreedyPtr g(VLK_Greedy_init(a));
  EXPECT_EQ(g->trials, 2);
  EXPECT_EQ(str(g->parent), "genes.txt");
  VLK_AlgoArgs_delete(a);
}

TEST(GreedyTimer, PrepareCreatesTheSixSectionsOnce) {
  VLK_AlgoArgs* a = VLK_AlgoArgs_new();
  VLK_Greedy_prepare_timer(a);
  ASSERT_NE(a->timer, nullptr);
  const std::vector<std::string> labels = {"Greedy Preparation",  "Greedy OTO single",
                                           "Greedy OTO parallel", "Greedy HC single",
                                           "Greedy HC parallel",  "Greedy HC single2"};
  // The labels come in this order, and the VLK_GREEDY_TIMER_ constants index into the same array.
  ASSERT_EQ(a->timer->n, labels.size());
  for (size_t i = 0; i < labels.size(); ++i) EXPECT_EQ(str(a->timer->labels[i]), labels[i]);
  EXPECT_EQ(str(a->timer->labels[VLK_GREEDY_TIMER_OTO_PARALLEL]), "Greedy OTO parallel");
  EXPECT_EQ(str(a->timer->labels[VLK_GREEDY_TIMER_HC_SINGLE2]), "Greedy HC single2");

  // A second prepare must keep the existing timer rather than making a new one, so the pointer
  // stays the same.
  VLK_MultiTimer* first = a->timer;
  VLK_Greedy_prepare_timer(a);
  EXPECT_EQ(a->timer, first);

  VLK_MultiTimer_delete(a->timer);  // the timer is not the record's to release
  VLK_AlgoArgs_delete(a);
}

}  // namespace
