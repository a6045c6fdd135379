#include "method/memory_need.h"

#include <strings.h>

#include <algorithm>
#include <limits>

#include "ContPrior.h"
#include "VLK_BDE.h"
#include "VLK_BNRC.h"
#include "VLK_KeyValues.h"
#include "VLK_Util.h"
#include "exchange/edge_tables.h"
#include "method/score_store.h"
#include "selection/nucleus_buffer.h"
#include "vlk_algo_options.h"
#include "vlk_fatal.h"
#include "vlk_owned.h"
#include "vlk_saturating.h"

namespace vlk::budget {

namespace {

using KeyValuesPtr = vlk::Owned<VLK_KeyValues, VLK_KeyValues_delete>;

// The largest number of states of a gene of the data, as BDE's init counts them: the nuclei
// take their values from the data (the pseudo bootstrap's columns too).
int largest_states(const Args* a) {
  if (a->whole_values == nullptr) return 1;
  return BDE_states(a->whole_values, static_cast<std::size_t>(std::max(a->nodes, 0)) *
                                         static_cast<std::size_t>(std::max(a->samples, 0)));
}

// The second step of two-step hill climbing builds a state of its own score ("s") with its own
// options ("S") for sets of up to max(m, -M) parents, and with cache=on a score cache beside it.
ScoreFloor two_step_floor(const Args* a, int n) {
  const VLK_KeyValues* opts = a->algo_options;
  if (strcasecmp(a->algo_name, "tshc") != 0 || VLK_KeyValues_find_key(opts, "firstonly") >= 0)
    return {0, 0};
  const char* s = VLK_KeyValues_get_string(opts, "s");
  const int M = a->algo_args->max_parents;
  const KeyValuesPtr options(vlk::algo::list_option(opts, "S"));
  return {init_need(a, s != nullptr ? s : vlk::algo::kTwoStepScore, options.get(), a->module_size,
                    n, std::max(vlk::algo::int_option(opts, "m", M), M)),
          vlk::algo::two_step_cache_on(opts) ? vlk::algo::kTwoStepCacheBytes : 0};
}

std::string bytes(std::uint64_t b) { return comma_text(b) + " bytes"; }

}  // namespace

std::uint64_t init_need(const Args* a, const char* name, const VLK_KeyValues* options, int p, int n,
                        int max_parents) {
  VLK_ScoreArgs sa = *a->score_args;
  sa.max_parents = max_parents;
  sa.options = const_cast<VLK_KeyValues*>(options);  // read only
  if (strcasecmp(name, "BNRC") == 0) return VLK_BNRC_plan(&sa, p, n).least;
  if (strcasecmp(name, "BNRC2") == 0) {
    // Its score path takes level 3 (the default) alone: a state that fell back would end the
    // run at its first score with parents.
    sa.max_memory = std::numeric_limits<std::size_t>::max();
    return VLK_BNRC_plan(&sa, p, n).bytes;
  }
  if (strcasecmp(name, "ContPrior") == 0) {
    // init takes its tables' bytes off the budget and gives the inner module the rest.
    const vlk::score::ContPriorShare share = vlk::score::contprior_share(options, p);
    return saturating_add(share.tables, init_need(a, share.inner.c_str(), share.inner_options.get(),
                                                  p, n, max_parents));
  }
  if (strcasecmp(name, "BDE") == 0)
    return BDE_memory_size(n, max_parents, largest_states(a), sa.threads);
  return 0;
}

ScoreFloor score_floor(const Args* a) {
  const int n = nucleus_samples(a);
  const VLK_KeyValues* options = a->score_args->options;
  ScoreFloor floor{
      init_need(a, a->score_name, options, a->module_size, n, a->algo_args->max_parents), 0};
  // The whole-data table scores single parents over every gene, of the nucleus's samples
  // (the pseudo bootstrap's columns for dynamic data).
  if (a->oto_interval >= 0)
    floor.state = std::max(floor.state, init_need(a, a->score_name, options, a->nodes, n, 1));
  const ScoreFloor second = two_step_floor(a, n);
  return saturating_add(second.state, second.cache) > floor.state ? second : floor;
}

std::uint64_t score_floor_bytes(const Args* a) {
  const ScoreFloor floor = score_floor(a);
  return saturating_add(floor.state, floor.cache);
}

std::uint64_t Need::total() const {
  return saturating_add(
      saturating_add(saturating_add(tables, nucleus), saturating_add(cache, score)), score_cache);
}

Need process_need(const Args* a) {
  Need need{};
  for (int r = 0; r < a->processes; ++r)
    need.tables =
        std::max(need.tables, edge_tables_bytes(GeneLayout::make(a->nodes, a->processes, r)));
  need.nucleus = nucleus_buffer_bytes(a);
  need.cache = a->cache_type != 0 ? a->cache_bytes : 0;
  const ScoreFloor floor = score_floor(a);
  need.score = floor.state;
  need.score_cache = floor.cache;
  return need;
}

std::string refusal(const Need& need, std::uint64_t budget) {
  if (need.total() <= budget) return "";
  std::string parts = "the edge-count and pair-count tables " + bytes(need.tables) +
                      ", the nucleus data set " + bytes(need.nucleus);
  if (need.cache != 0) parts += ", the score cache " + bytes(need.cache);
  parts += ", the score's tables at their lowest level " + bytes(need.score);
  if (need.score_cache != 0) parts += ", the second step's score cache " + bytes(need.score_cache);
  const std::uint64_t mib = vlk::store::mib_up(need.total());
  return "ERROR: memory budget exceeded: a process needs " + comma_text(mib) + " MiB in all (" +
         parts + ") and the budget is " + comma_text(budget / vlk::store::kMiB) +
         " MiB; --total-mem " + std::to_string(mib) + " holds it";
}

void check_budget(const Args* a) {
  const std::string line = refusal(process_need(a), a->memory);
  if (!line.empty()) vlk::fatal("%s\n", line.c_str());
}

}  // namespace vlk::budget
