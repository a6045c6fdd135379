// What a process of the run needs of its memory budget (--total-mem), judged once at start-up:
// a budget too small ends the run there, with one line that says what would hold it, instead
// of every process failing alone at its first allocation or its first nucleus. The score store
// comes after this need and takes only what it leaves (method/score_store.h).
#pragma once

#include <cstdint>
#include <string>

#include "settings/args.h"

namespace vlk::budget {

// Bytes of the score's states at their lowest level: the largest that the run builds (they
// live one at a time): a nucleus's; the whole-data 1-to-1 table's when the run computes one
// (--oto >= 0); and the second step's of two-step hill climbing when its score is BNRC. 0 for
// a score other than BNRC.
std::uint64_t score_floor_bytes(const Args* a);

// The need of the process that needs the most (the edge tables differ a little by rank).
struct Need {
  std::uint64_t tables;   // the edge-count and pair-count tables
  std::uint64_t nucleus;  // the nucleus data set
  std::uint64_t cache;    // the score cache of --cache, 0 without one
  std::uint64_t score;    // score_floor_bytes
  std::uint64_t total() const { return tables + nucleus + cache + score; }
};
// Needs the data's sizes; each process works it out alike, without any exchange.
Need process_need(const Args* a);

// The budget --total-mem gives a process, whatever parse_args has charged to it (the cache).
// Before the start-up's charges only.
std::uint64_t budget_given(const Args* a);

// The refusal of a budget below the need, without its newline; empty when the budget holds it.
std::string refusal(const Need& need, std::uint64_t budget);
// Ends the run (vlk::fatal) with the refusal when the budget cannot hold the need.
void check_budget(const Args* a);

}  // namespace vlk::budget
