// Whether every score state a run builds gets a level from the budget left to it, asked of the
// score itself as each caller initialises it: a nucleus's (with -M parents), the whole-data
// 1-to-1 table's (one parent over all genes, --lv raised), and the second step's of two-step
// hill climbing (its own options, sets of up to max(m, -M) parents).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "VLK_BNRC.h"
#include "VLK_KeyValues.h"
#include "method/score_store.h"
#include "selection/one_to_one.h"
#include "settings/args.h"
#include "vlk_algo_options.h"

namespace vlk_test {

// The level a BNRC state of p nodes of n samples gets from `left` bytes: 0 when none fits.
inline int level_left(const Args* a, int max_parents, VLK_KeyValues* options, int p, int n,
                      std::uint64_t left) {
  VLK_ScoreArgs sa = *a->score_args;
  sa.max_parents = max_parents;
  sa.max_memory = left;
  sa.options = options;
  return VLK_BNRC_plan(&sa, p, n).level;
}

inline ::testing::AssertionResult states_have_a_level(const Args* a, std::uint64_t left) {
  const int n = a->nucleus_data->n;
  const int M = a->algo_args->max_parents;
  if (level_left(a, M, a->score_args->options, a->module_size, n, left) < 1)
    return ::testing::AssertionFailure() << "a nucleus's state has no level in " << left;
  if (a->oto_interval >= 0 &&
      vlk::store::whole_table_plan(a, vlk::oto::whole_data_level(a->score_level), left).level < 1)
    return ::testing::AssertionFailure() << "the whole-data table's state has no level in " << left;
  if (VLK_KeyValues_find_key(a->algo_options, "first") >= 0) {
    VLK_KeyValues* second = VLK_KeyValues_new();
    const int m = std::max(vlk::algo::int_option(a->algo_options, "m", M), M);
    const int level = level_left(a, m, second, a->module_size, n, left);
    VLK_KeyValues_delete(second);
    if (level < 1)
      return ::testing::AssertionFailure() << "the second step's state has no level in " << left;
  }
  return ::testing::AssertionSuccess();
}

}  // namespace vlk_test
