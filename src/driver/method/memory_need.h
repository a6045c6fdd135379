// What a process of the run needs of its memory budget (--total-mem), judged once at start-up:
// a budget too small ends the run there, with one line that says what would hold it, instead
// of every process failing alone at its first allocation or its first nucleus. The score store
// comes after this need and takes only what it leaves (method/score_store.h).
#pragma once

#include <cstdint>
#include <string>

#include "settings/args.h"

namespace vlk::budget {

// The largest of the score states the run builds (they live one at a time), each with what
// its init needs of the budget given to it so that the run goes on with it: a nucleus's; the
// whole-data 1-to-1 table's when the run computes one (--oto >= 0); and the second step's of
// two-step hill climbing, of its own score module with its own options, with the score cache
// that step builds beside it (cache=on). --cache's cache is charged apart, for the whole run.
struct ScoreFloor {
  std::uint64_t state;
  std::uint64_t cache;  // the second step's cache, when its state is the largest
};
ScoreFloor score_floor(const Args* a);
// The two together: what the score keeps of the budget before the store.
std::uint64_t score_floor_bytes(const Args* a);

// What the init of the score module `name` (any case) needs of max_memory for a state of p
// nodes of n samples and sets of up to max_parents parents, with `options` (the run's
// threads): BNRC the fewest bytes of the levels it may fall back to; BNRC2 the bytes of the
// level it asks for (3 unless "level" says otherwise), the only one its score takes; ContPrior
// its prior tables' bytes and what its inner module needs; BDE its tables' bytes for the data's
// largest number of states. 0 for another name.
std::uint64_t init_need(const Args* a, const char* name, const VLK_KeyValues* options, int p, int n,
                        int max_parents);

// The need of the process that needs the most (the edge tables differ a little by rank).
struct Need {
  std::uint64_t tables;       // the edge-count and pair-count tables
  std::uint64_t nucleus;      // the nucleus data set
  std::uint64_t cache;        // the score cache of --cache, 0 without one
  std::uint64_t score;        // score_floor's state
  std::uint64_t score_cache;  // score_floor's cache
  std::uint64_t total() const;
};
// Needs the data (their sizes; the values too with a BDE score); each process works it out
// alike, without any exchange.
Need process_need(const Args* a);

// The refusal of a budget below the need, without its newline; empty when the budget holds it.
std::string refusal(const Need& need, std::uint64_t budget);
// Ends the run (vlk::fatal) with the refusal when the budget, a->memory before any charge of
// the start-up, cannot hold the need.
void check_budget(const Args* a);

}  // namespace vlk::budget
