// Whether every score state a run builds gets what it needs from the budget left to it, asked of
// the score itself as each caller initialises it: a nucleus's (with -M parents) and the
// whole-data 1-to-1 table's (one parent over all genes, --lv raised) by the BNRC plan; the
// second step's of two-step hill climbing by building its module as the search builds it and
// scoring with it.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "VLK_BNRC.h"
#include "VLK_Data.h"
#include "VLK_KeyValues.h"
#include "VLK_Score.h"
#include "method/score_store.h"
#include "selection/one_to_one.h"
#include "settings/args.h"
#include "vlk_algo_options.h"
#include "vlk_owned.h"
#include "vlk_test.h"

namespace vlk_test {

// The values of the data sets of these tests: the states 0 to 4, so that BDE takes them too.
inline double state_value(int v, int s) { return (v * 7 + s * 3 + (v * s) % 5) % 5; }

// p genes of n samples of state_value.
inline vlk::Owned<VLK_Data, VLK_Data_delete> state_data(int p, int n) {
  vlk::Owned<VLK_Data, VLK_Data_delete> d(VLK_Data_new());
  d->p = p;
  d->n = n;
  d->X = static_cast<double*>(std::malloc(sizeof(double) * static_cast<std::size_t>(p * n)));
  for (int v = 0; v < p; ++v)
    for (int s = 0; s < n; ++s) d->X[static_cast<std::size_t>(v * n + s)] = state_value(v, s);
  d->Y = d->X;
  return d;
}

// The level a BNRC state of p nodes of n samples gets from `left` bytes: 0 when none fits.
inline int level_left(const Args* a, int max_parents, VLK_KeyValues* options, int p, int n,
                      std::uint64_t left) {
  VLK_ScoreArgs sa = *a->score_args;
  sa.max_parents = max_parents;
  sa.max_memory = left;
  sa.options = options;
  return VLK_BNRC_plan(&sa, p, n).level;
}

// The module `name` with `options`, initialised on `data` with the run's score arguments, sets
// of up to max_parents parents and a memory limit of `limit`, then asked the score of a child
// with two parents: whether both went through (in a child process, which a refusal ends).
inline bool builds_and_scores(const Args* a, const char* name, VLK_KeyValues* options,
                              VLK_Data* data, int max_parents, std::uint64_t limit) {
  const Ending end = run_fatal([&] {
    VLK_ScoreArgs sa = *a->score_args;
    sa.max_parents = max_parents;
    sa.options = options;
    sa.max_memory = limit;
    VLK_Score* score = VLK_Score_get(name);
    if (score == nullptr) _exit(3);
    VLK_Score_init(score, data, &sa);
    int parents[] = {1, 2};
    score->score(score->state, 0, parents, 2);
  });
  return end.exited && end.status == 0;
}

// The second step as two-step hill climbing builds it: its score ("s") with its options ("S"),
// sets of up to max(m, -M) parents, on a nucleus, with what the step's cache (cache=on) leaves
// of `left`.
inline ::testing::AssertionResult second_step_runs(const Args* a, std::uint64_t left) {
  const VLK_KeyValues* opts = a->algo_options;
  const char* s = VLK_KeyValues_get_string(opts, "s");
  const int M = a->algo_args->max_parents;
  const int m = std::max(vlk::algo::int_option(opts, "m", M), M);
  const vlk::Owned<VLK_KeyValues, VLK_KeyValues_delete> options(vlk::algo::list_option(opts, "S"));
  const std::uint64_t cache =
      vlk::algo::two_step_cache_on(opts) ? vlk::algo::kTwoStepCacheBytes : 0;
  const auto data = state_data(a->module_size, a->nucleus_data->n);
  if (builds_and_scores(a, s != nullptr ? s : vlk::algo::kTwoStepScore, options.get(), data.get(),
                        m, left - std::min(left, cache)))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the second step's module fails in " << left;
}

// The nucleus's and the whole-data table's states. The second step's module is built apart
// (second_step_runs), once, at the least a test's budgets leave it: a larger budget never
// takes it more.
inline ::testing::AssertionResult states_have_a_level(const Args* a, std::uint64_t left) {
  const int n = a->nucleus_data->n;
  const int M = a->algo_args->max_parents;
  if (level_left(a, M, a->score_args->options, a->module_size, n, left) < 1)
    return ::testing::AssertionFailure() << "a nucleus's state has no level in " << left;
  if (a->oto_interval >= 0 &&
      vlk::store::whole_table_plan(a, vlk::oto::whole_data_level(a->score_level), left).level < 1)
    return ::testing::AssertionFailure() << "the whole-data table's state has no level in " << left;
  return ::testing::AssertionSuccess();
}

}  // namespace vlk_test
