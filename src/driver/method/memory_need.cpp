#include "method/memory_need.h"

#include <strings.h>

#include <algorithm>

#include "VLK_BNRC.h"
#include "VLK_KeyValues.h"
#include "VLK_Util.h"
#include "exchange/edge_tables.h"
#include "method/score_store.h"
#include "selection/nucleus_buffer.h"
#include "vlk_algo_options.h"
#include "vlk_fatal.h"
#include "vlk_owned.h"

namespace vlk::budget {

namespace {

// A BNRC state of p nodes of n samples at its lowest level: the bytes of level 1, which the
// plan gives when no level fits.
std::uint64_t lowest_level(const Args* a, int max_parents, VLK_KeyValues* options, int p, int n) {
  VLK_ScoreArgs sa = *a->score_args;
  sa.max_parents = max_parents;
  sa.max_memory = 0;
  sa.options = options;
  return VLK_BNRC_plan(&sa, p, n).bytes;
}

// The second step of two-step hill climbing builds a state of its own score ("s") with its own
// options ("S") for sets of up to max(m, -M) parents.
std::uint64_t two_step_floor(const Args* a, int n) {
  const VLK_KeyValues* opts = a->algo_options;
  if (strcasecmp(a->algo_name, "tshc") != 0 || VLK_KeyValues_find_key(opts, "firstonly") >= 0)
    return 0;
  const char* s = VLK_KeyValues_get_string(opts, "s");
  if (strcasecmp(s != nullptr ? s : vlk::algo::kTwoStepScore, "bnrc") != 0) return 0;
  const int M = a->algo_args->max_parents;
  const vlk::Owned<VLK_KeyValues, VLK_KeyValues_delete> options(vlk::algo::list_option(opts, "S"));
  return lowest_level(a, std::max(vlk::algo::int_option(opts, "m", M), M), options.get(),
                      a->module_size, n);
}

std::string bytes(std::uint64_t b) { return comma_text(b) + " bytes"; }

}  // namespace

std::uint64_t score_floor_bytes(const Args* a) {
  if (!vlk::store::is_bnrc(a)) return 0;
  const int n = nucleus_samples(a);
  VLK_KeyValues* options = a->score_args->options;
  std::uint64_t floor = lowest_level(a, a->algo_args->max_parents, options, a->module_size, n);
  // The whole-data table scores single parents over every gene, of the nucleus's samples
  // (the pseudo bootstrap's columns for dynamic data).
  if (a->oto_interval >= 0) floor = std::max(floor, lowest_level(a, 1, options, a->nodes, n));
  return std::max(floor, two_step_floor(a, n));
}

Need process_need(const Args* a) {
  Need need{};
  for (int r = 0; r < a->processes; ++r)
    need.tables =
        std::max(need.tables, edge_tables_bytes(GeneLayout::make(a->nodes, a->processes, r)));
  need.nucleus = nucleus_buffer_bytes(a);
  need.cache = a->cache_type != 0 ? a->cache_bytes : 0;
  need.score = score_floor_bytes(a);
  return need;
}

std::uint64_t budget_given(const Args* a) {
  return a->memory + (a->cache_type != 0 ? a->cache_bytes : 0);
}

std::string refusal(const Need& need, std::uint64_t budget) {
  if (need.total() <= budget) return "";
  std::string parts = "the edge-count and pair-count tables " + bytes(need.tables) +
                      ", the nucleus data set " + bytes(need.nucleus);
  if (need.cache != 0) parts += ", the score cache " + bytes(need.cache);
  parts += ", the score's tables at their lowest level " + bytes(need.score);
  const std::uint64_t mib = vlk::store::mib_up(need.total());
  return "ERROR: memory budget exceeded: a process needs " + comma_text(mib) + " MiB in all (" +
         parts + ") and the budget is " + comma_text(budget / vlk::store::kMiB) +
         " MiB; --total-mem " + std::to_string(mib) + " holds it";
}

void check_budget(const Args* a) {
  const std::string line = refusal(process_need(a), budget_given(a));
  if (!line.empty()) vlk::fatal("%s\n", line.c_str());
}

}  // namespace vlk::budget
