// What a process needs of its memory budget, judged at start-up: the refusal says what holds
// the run, and a budget that passes holds every charge of the start-up and every score state
// of the run at its lowest level, with the score store sized beside them.
#include "method/memory_need.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <ostream>
#include <string>

#include "VLK_KeyValues.h"
#include "VLK_Util.h"
#include "exchange/edge_tables.h"
#include "method/score_store.h"
#include "score_states_testing.h"
#include "selection/nucleus_buffer.h"
#include "settings/args.h"
#include "vlk_algo_options.h"
#include "vlk_owned.h"
#include "vlk_test.h"

namespace {

using vlk::store::kMiB;

// The settings of one run, as parse_args leaves them (one thread per process unless said).
struct Setting {
  const char* name;
  int genes, samples, processes, module, max_parents, oto;
  const char* algo = "hc";
  const char* search = "";  // -A; PRIOR stands for a prior file of ContPrior
  int cache_mib = 0;        // --cache-size, with --cache of cache_type
  int blocks = -1;          // -y with --Bnum: 5 time points
  int cache_type = 3;
  int threads = 1;
};

// A matrix prior file of ContPrior. A test's own: a refused init in a child process ends it
// with exit(), which would remove a static one.
struct PriorFile : vlk_test::TempFile {
  PriorFile() : TempFile("x\tG1\tG2\nG3\t1\t0\nG4\t0\t1\n") {}
  // The text with PRIOR standing for this file.
  std::string in(std::string text) const {
    for (std::size_t at; (at = text.find("PRIOR")) != std::string::npos;)
      text.replace(at, 5, path());
    return text;
  }
};

struct Made {
  Args* a;
  explicit Made(const Setting& r, int rank, const PriorFile* prior = nullptr)
      : a(Args_new_rank(rank, r.processes)) {
    a->nodes = r.genes;
    a->samples = r.samples;
    a->module_size = r.module;
    a->algo_args->max_parents = r.max_parents;
    a->oto_interval = r.oto;
    a->score_args->threads = r.threads;
    a->score_args->options = VLK_KeyValues_parse("linear");
    if (std::strcmp(r.algo, "hc") != 0) a->algo_name = strdup(r.algo);
    a->algo_options =
        VLK_KeyValues_parse(prior != nullptr ? prior->in(r.search).c_str() : r.search);
    // parse_args's default for the second step: no cache unless asked.
    if (std::strcmp(r.algo, "tshc") == 0 && VLK_KeyValues_find_key(a->algo_options, "cache") < 0)
      VLK_KeyValues_add_string(a->algo_options, "cache", "off");
    if (r.cache_mib != 0) {
      a->cache_type = r.cache_type;
      a->cache_bytes = static_cast<std::uint64_t>(r.cache_mib) * kMiB;
    }
    if (r.blocks != -1) {
      a->algo_args->dynamic = 1;
      a->time_points = 5;
      a->bootstrap_blocks = r.blocks;
    }
    a->nucleus_data->n = nucleus_samples(a);
    whole.reset(vlk_test::state_data(r.genes, r.samples).release());
    a->whole_values = whole->X;
  }
  ~Made() { Args_delete(a); }
  Made(const Made&) = delete;
  Made& operator=(const Made&) = delete;

 private:
  vlk::Owned<VLK_Data, VLK_Data_delete> whole;
};

// What the store leaves of the budget after every charge of the start-up, for the score
// states of the run; nothing when a charge does not fit. Process `a->rank`, `node` processes
// sharing the store.
std::optional<std::uint64_t> left_for_the_score(const Args* a, std::uint64_t budget, int node) {
  std::uint64_t left = budget;
  for (const std::uint64_t charge :
       {a->cache_type != 0 ? a->cache_bytes : 0, edge_tables_bytes(Args_gene_layout(a)),
        nucleus_buffer_bytes(a)}) {
    if (charge > left) return std::nullopt;
    left -= charge;
  }
  if (!a->algo_args->dynamic) left = vlk::store::size_store(a, left, node).beside(left);
  return left;
}

const Setting kSettings[] = {
    // The bundled example and 3,000 simulated genes, at -np 3.
    {"example", 500, 26, 3, 100, 1, kNeverInterval},
    {"genes3000", 3000, 100, 3, 1000, 1, kNeverInterval},
    {"parents3_no_table", 300, 40, 2, 60, 3, -1},
    {"parents2_table_each_50", 400, 30, 4, 80, 2, 50},
    // The second step's sets of up to 12 parents outweigh the rest.
    {"two_step", 200, 60, 3, 150, 1, kNeverInterval, "tshc", "first=f.txt,m=12"},
    {"cache", 500, 26, 3, 100, 2, kNeverInterval, "hc", "", 5},
    {"cache_tree", 500, 26, 3, 100, 1, -1, "hc", "", 2, -1, 2},
    {"dynamic", 300, 20, 3, 100, 3, -1, "hc", "", 0, 4},
    // The second step's own scores: BNRC2 at level 3 alone; ContPrior's prior tables and its
    // inner score, BNRC or BNRC2; BDE's tables; and the second step's cache beside its state.
    {"two_step_bnrc2", 200, 40, 3, 100, 1, kNeverInterval, "tshc", "first=f.txt,m=8,s=BNRC2"},
    {"two_step_contprior", 200, 40, 3, 100, 1, kNeverInterval, "tshc",
     "first=f.txt,m=8,s=ContPrior,S={mat=PRIOR,w=1,c=0,d=0}"},
    {"two_step_contprior_bnrc2", 200, 40, 3, 100, 1, kNeverInterval, "tshc",
     "first=f.txt,m=8,s=ContPrior,S={mat=PRIOR,w=1,c=0,d=0,s=BNRC2}"},
    {"two_step_bde", 200, 400, 3, 100, 1, kNeverInterval, "tshc", "first=f.txt,m=40,s=BDE"},
    {"two_step_cached", 200, 40, 3, 100, 2, -1, "tshc", "first=f.txt,m=8,cache=on", 1},
    // Level 1 keeps the tables of 40 parents for each of 8 threads: level 3 takes less.
    {"two_step_threads", 200, 40, 3, 100, 1, kNeverInterval, "tshc", "first=f.txt,m=40", 0, -1, 3,
     8},
};

void PrintTo(const Setting& s, std::ostream* os) { *os << s.name; }

class BudgetNeed : public ::testing::TestWithParam<Setting> {};

// Over budgets around the need: one that the start-up passes runs on every process, with the
// store on nodes of one process or of all; the refusal's --total-mem is the least that passes.
// The score states get what they need of the budget the store leaves them, the second step's
// module building itself and scoring (it needs no more from a larger budget: it is asked at the
// least that any of these budgets leaves).
TEST_P(BudgetNeed, ABudgetThatPassesRunsAndTheRefusalNamesTheLeastThatDoes) {
  const Setting& r = GetParam();
  const PriorFile prior;
  const Made first(r, 0, &prior);
  const vlk::budget::Need need = vlk::budget::process_need(first.a);
  for (int rank = 0; rank < r.processes; ++rank)
    EXPECT_GE(need.tables, edge_tables_bytes(GeneLayout::make(r.genes, r.processes, rank)));
  const std::uint64_t least = vlk::store::mib_up(need.total());
  std::uint64_t least_left = UINT64_MAX;
  for (std::uint64_t mib = least > 4 ? least - 4 : 1; mib <= least + 24; ++mib) {
    const std::uint64_t budget = mib * kMiB;
    const std::string refusal = vlk::budget::refusal(need, budget);
    SCOPED_TRACE(std::to_string(mib) + " MiB: " + refusal);
    EXPECT_EQ(refusal.empty(), mib >= least);
    if (!refusal.empty()) {
      EXPECT_NE(refusal.find("; --total-mem " + std::to_string(least) + " holds it"),
                std::string::npos);
      continue;
    }
    for (int rank = 0; rank < r.processes; ++rank) {
      const Made m(r, rank, &prior);
      for (const int node : {1, r.processes}) {
        const std::optional<std::uint64_t> left = left_for_the_score(m.a, budget, node);
        ASSERT_TRUE(left.has_value()) << "a start-up charge fails on process " << rank;
        EXPECT_TRUE(vlk_test::states_have_a_level(m.a, *left)) << rank;
        least_left = std::min(least_left, *left);
      }
    }
  }
  if (VLK_KeyValues_find_key(first.a->algo_options, "first") >= 0) {
    EXPECT_TRUE(vlk_test::second_step_runs(first.a, least_left));
  }
}

INSTANTIATE_TEST_SUITE_P(Runs, BudgetNeed, ::testing::ValuesIn(kSettings),
                         [](const auto& info) { return std::string(info.param.name); });

// The score's part is its largest state, with what its init needs, whichever state that is;
// the second step's of its own score, with its cache beside it.
TEST(BudgetRefusal, TheScoreTakesItsLargestState) {
  const auto floor = [](const Setting& r) {
    const Made m(r, 0);
    return vlk::budget::score_floor(m.a);
  };
  const auto bytes = [](const Setting& r) {
    const Made m(r, 0);
    return vlk::budget::score_floor_bytes(m.a);
  };
  const Setting table{"t", 300, 100, 3, 100, 1, kNeverInterval};
  Setting nuclei = table;
  nuclei.oto = -1;
  Setting two_step = table;
  two_step.algo = "tshc";
  two_step.search = "first=f.txt,m=12";
  // The whole-data table scores all genes; the nuclei a hundred of them.
  EXPECT_GT(bytes(table), bytes(nuclei));
  Setting many = nuclei;
  many.module = 300;
  EXPECT_EQ(bytes(many), bytes(table));
  // Sets of 12 parents at the second step's grid of 21 values.
  EXPECT_GT(bytes(two_step), bytes(table));
  Setting first_only = two_step;
  first_only.search = "first=f.txt,m=12,firstonly";
  EXPECT_EQ(bytes(first_only), bytes(table));
  // BNRC2 keeps the level its score takes, 3, where BNRC falls back to level 1.
  Setting level3 = two_step;
  level3.search = "first=f.txt,m=12,s=BNRC2";
  EXPECT_GT(bytes(level3), bytes(two_step));
  EXPECT_EQ(floor(two_step).cache, 0u);
  // The second step's cache lives beside its state, and the state has the rest.
  Setting cached = two_step;
  cached.search = "first=f.txt,m=12,cache=on";
  EXPECT_EQ(floor(cached).state, floor(two_step).state);
  EXPECT_EQ(floor(cached).cache, vlk::algo::kTwoStepCacheBytes);
}

// What the budget counts of a score's init is exactly what makes it build a state its score
// takes: with a byte less, init refuses (BNRC2 falls back to a level its score aborts at). On
// a nucleus of 60 genes of 40 samples, for sets of up to max_parents parents.
TEST(BudgetRefusal, EachScoreNeedsWhatItsInitTakes) {
  struct Case {
    const char* name;
    const char* options;
    int max_parents;
    int threads;
  };
  const Case cases[] = {
      {"BNRC", "", 8, 1},
      // Level 1 keeps the tables of 40 parents for each of 8 threads: level 3 takes less.
      {"BNRC", "linear", 40, 8},
      {"BNRC2", "", 8, 1},
      {"ContPrior", "mat=PRIOR,w=1,c=0,d=0", 8, 1},
      {"ContPrior", "mat=PRIOR,w=1,c=0,d=0,s=BNRC2,S={hn=5}", 8, 2},
      {"ContPrior", "mat=PRIOR,mat=PRIOR,w=1:2,c=0:0,d=0:0,s=BDE", 8, 1},
      {"BDE", "", 40, 3},
  };
  const int p = 60, n = 40;
  const Made m(Setting{"nucleus", 200, n, 3, p, 1, -1}, 0);
  const auto data = vlk_test::state_data(p, n);
  const PriorFile prior;
  for (const Case& c : cases) {
    const std::string text = prior.in(c.options);
    SCOPED_TRACE(std::string(c.name) + " " + text);
    const vlk::Owned<VLK_KeyValues, VLK_KeyValues_delete> options(
        VLK_KeyValues_parse(text.c_str()));
    m.a->score_args->threads = c.threads;
    const std::uint64_t need =
        vlk::budget::init_need(m.a, c.name, options.get(), p, n, c.max_parents);
    EXPECT_TRUE(
        vlk_test::builds_and_scores(m.a, c.name, options.get(), data.get(), c.max_parents, need));
    EXPECT_FALSE(vlk_test::builds_and_scores(m.a, c.name, options.get(), data.get(), c.max_parents,
                                             need - 1));
  }
}

// A budget that holds the tables but not the score's state (the bundled example) and one that
// does not hold the tables (3,000 genes): refused with the whole need and the budget that holds it.
TEST(BudgetRefusal, TheRefusalSaysWhatAProcessNeedsInAll) {
  const Made example(kSettings[0], 0);
  const vlk::budget::Need need = vlk::budget::process_need(example.a);
  EXPECT_EQ(need.tables, 668000u);
  EXPECT_EQ(need.nucleus, 100u * 26 * 8);
  EXPECT_EQ(vlk::budget::refusal(need, kMiB),
            "ERROR: memory budget exceeded: a process needs 2 MiB in all (the edge-count and "
            "pair-count tables 668,000 bytes, the nucleus data set 20,800 bytes, the score's "
            "tables at their lowest level " +
                vlk::comma_text(need.score) +
                " bytes) and the budget is 1 MiB; --total-mem 2 holds it");
  example.a->memory = kMiB;
  EXPECT_FATAL_EXIT(vlk::budget::check_budget(example.a), vlk::budget::refusal(need, kMiB) + "\n");
  example.a->memory = 2 * kMiB;
  vlk::budget::check_budget(example.a);

  // The cache counts, as --total-mem pays for it too.
  const Made cached(kSettings[5], 0);
  const vlk::budget::Need with_cache = vlk::budget::process_need(cached.a);
  EXPECT_EQ(with_cache.cache, 5 * kMiB);
  EXPECT_NE(vlk::budget::refusal(with_cache, 6 * kMiB)
                .find(", the score cache 5,242,880 bytes, the score's tables"),
            std::string::npos);
  // The second step's cache, beside its state, is said apart.
  Setting two_step = kSettings[5];
  two_step.algo = "tshc";
  two_step.search = "first=f.txt,cache=on";
  const Made cached_twice(two_step, 0);
  const vlk::budget::Need both = vlk::budget::process_need(cached_twice.a);
  EXPECT_EQ(both.score_cache, vlk::algo::kTwoStepCacheBytes);
  EXPECT_NE(vlk::budget::refusal(both, 6 * kMiB)
                .find(", the score cache 5,242,880 bytes, the score's tables at their lowest "
                      "level " +
                      vlk::comma_text(both.score) +
                      " bytes, the second step's score cache 104,857,600 bytes) and the budget"),
            std::string::npos);

  const Made genes(kSettings[1], 0);
  const vlk::budget::Need big = vlk::budget::process_need(genes.a);
  EXPECT_EQ(big.tables, 24004000u);  // process 2's: 1,000 genes of rows of 3,001 and 3,000 cells
  EXPECT_EQ(big.nucleus, 800000u);
  for (const std::uint64_t given : {2u, 20u})
    EXPECT_NE(vlk::budget::refusal(big, given * kMiB)
                  .find(" and the budget is " + std::to_string(given) + " MiB; --total-mem " +
                        std::to_string(vlk::store::mib_up(big.total())) + " holds it"),
              std::string::npos);
}

}  // namespace
