// What a process needs of its memory budget, judged at start-up: the refusal says what holds
// the run, and a budget that passes holds every charge of the start-up and every score state
// of the run at its lowest level, with the score store sized beside them.
#include "method/memory_need.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>

#include "VLK_KeyValues.h"
#include "VLK_Util.h"
#include "exchange/edge_tables.h"
#include "method/score_store.h"
#include "score_states_testing.h"
#include "selection/nucleus_buffer.h"
#include "settings/args.h"
#include "vlk_test.h"

namespace {

using vlk::store::kMiB;

// The settings of one run, as parse_args leaves them (one thread per process).
struct Setting {
  const char* name;
  int genes, samples, processes, module, max_parents, oto;
  const char* algo = "hc";
  const char* search = "";  // -A
  int cache_mib = 0;        // --cache 3 with --cache-size
  int blocks = -1;          // -y with --Bnum: 5 time points
};

struct Made {
  Args* a;
  explicit Made(const Setting& r, int rank) : a(Args_new_rank(rank, r.processes)) {
    a->nodes = r.genes;
    a->samples = r.samples;
    a->module_size = r.module;
    a->algo_args->max_parents = r.max_parents;
    a->oto_interval = r.oto;
    a->score_args->threads = 1;
    a->score_args->options = VLK_KeyValues_parse("linear");
    if (std::strcmp(r.algo, "hc") != 0) a->algo_name = strdup(r.algo);
    a->algo_options = VLK_KeyValues_parse(r.search);
    if (r.cache_mib != 0) {
      a->cache_type = 3;
      a->cache_bytes = static_cast<std::uint64_t>(r.cache_mib) * kMiB;
    }
    if (r.blocks != -1) {
      a->algo_args->dynamic = 1;
      a->time_points = 5;
      a->bootstrap_blocks = r.blocks;
    }
    a->nucleus_data->n = nucleus_samples(a);
  }
  ~Made() { Args_delete(a); }
  Made(const Made&) = delete;
  Made& operator=(const Made&) = delete;
};

// Every charge of the start-up fits what is left, and every score state of the run gets a
// level from what the store leaves. Process `a->rank`, `node` processes sharing the store.
::testing::AssertionResult runs(const Args* a, std::uint64_t budget, int node) {
  std::uint64_t left = budget - (a->cache_type != 0 ? a->cache_bytes : 0);
  for (const std::uint64_t charge :
       {edge_tables_bytes(Args_gene_layout(a)), nucleus_buffer_bytes(a)}) {
    if (charge > left) return ::testing::AssertionFailure() << "a start-up charge fails";
    left -= charge;
  }
  if (!a->algo_args->dynamic) left = vlk::store::size_store(a, left, node).beside(left);
  return vlk_test::states_have_a_level(a, left);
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
    {"dynamic", 300, 20, 3, 100, 3, -1, "hc", "", 0, 4},
};

void PrintTo(const Setting& s, std::ostream* os) { *os << s.name; }

class BudgetNeed : public ::testing::TestWithParam<Setting> {};

// Over budgets around the need: one that the start-up passes runs on every process, with the
// store on nodes of one process or of all; the refusal's --total-mem is the least that passes.
TEST_P(BudgetNeed, ABudgetThatPassesRunsAndTheRefusalNamesTheLeastThatDoes) {
  const Setting& r = GetParam();
  const Made first(r, 0);
  const vlk::budget::Need need = vlk::budget::process_need(first.a);
  for (int rank = 0; rank < r.processes; ++rank)
    EXPECT_GE(need.tables, edge_tables_bytes(GeneLayout::make(r.genes, r.processes, rank)));
  const std::uint64_t least = vlk::store::mib_up(need.total());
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
      const Made m(r, rank);
      for (const int node : {1, r.processes}) EXPECT_TRUE(runs(m.a, budget, node)) << rank;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Runs, BudgetNeed, ::testing::ValuesIn(kSettings),
                         [](const auto& info) { return std::string(info.param.name); });

// The score's part is its largest state at the lowest level, whichever state that is.
TEST(BudgetRefusal, TheScoreTakesItsLargestState) {
  const auto floor = [](const Setting& r) {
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
  EXPECT_GT(floor(table), floor(nuclei));
  Setting many = nuclei;
  many.module = 300;
  EXPECT_EQ(floor(many), floor(table));
  // Sets of 12 parents at the second step's grid of 21 values.
  EXPECT_GT(floor(two_step), floor(table));
  two_step.search = "first=f.txt,m=12,firstonly";
  EXPECT_EQ(floor(two_step), floor(table));
  two_step.search = "first=f.txt,m=12,s=BDE";
  EXPECT_EQ(floor(two_step), floor(table));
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
