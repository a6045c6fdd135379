// The run's store of scores (VLK_ScoreStore.h): on static data, one table of the scores of
// every gene with no parent and with each other gene as its one parent, and with -M 2 or more a
// bounded store of parent sets, kept for the whole run and shared by the processes of a node.
//
// The store is an optimisation and never costs a run: the score's own tables get the memory
// budget first and the store only what is left; the node's block lives in a file of the
// shared-memory directory that process 0 of the node reserves whole before anyone touches it
// (a shortage is an error at once, never a bus error later), sized to what fits; and when any
// process cannot have its part, every process goes on without it (all or none), with the same
// results. The file's name exists only while the file is empty, so that a job killed at any
// moment leaves no memory behind; an empty file it leaves names its creator, and the next run on
// the node removes it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "VLK_BNRC.h"
#include "settings/args.h"

namespace vlk::store {

// The most slots of the parent sets of a node (96 MiB), and the fewest worth keeping.
inline constexpr std::size_t kSetSlots = std::size_t{1} << 22;
inline constexpr std::size_t kFewestSetSlots = std::size_t{1} << 12;

// A block of `bytes` for `node_processes` processes sharing it: each process's share (rounded
// up) and whether that share fits a budget of `budget` bytes.
struct Plan {
  std::uint64_t bytes;
  std::uint64_t share;
  bool fits;
};
Plan plan(std::uint64_t bytes, int node_processes, std::uint64_t budget);

// The slots of the parent sets for a run of `genes` genes: a power of two from kFewestSetSlots
// to kSetSlots, enough for the sets such a run meets again.
std::size_t set_slots_wanted(int genes);
// The most slots, a power of two of at most `wanted`, whose block `bytes_of` fits `room`; 0
// when fewer than kFewestSetSlots would.
std::size_t set_slots_fitting(std::size_t wanted, std::uint64_t room);

// Bytes of the node's block: a header (the count of processes done clearing their parts, on a
// line of its own), the table's cells, the slots.
inline constexpr std::uint64_t kBlockHeaderBytes = 64;
std::uint64_t block_bytes(int genes, std::size_t set_slots);

// Bytes of the run's score that come before the store: every state the run builds with what
// its init needs, and the second step's cache (vlk::budget::score_floor_bytes), and the state a
// nucleus builds beside the store at the level a budget of `budget` bytes gives it. 0 for a
// score other than BNRC.
std::uint64_t score_tables_bytes(const Args* a, std::uint64_t budget);
bool is_bnrc(const Args* a);
// What the whole-data 1-to-1 table's state would take with the score option "level" at
// `level` and a memory limit of `budget`.
VLK_BNRCPlan whole_table_plan(const Args* a, int level, std::uint64_t budget);

// What a process's store would be with `budget` bytes left of its budget before the store, on
// a node of `node_processes` processes: the budget the score's tables leave, the table's share
// and whether it fits, and the slots of the parent sets the rest holds (0 when none, or when
// the table does not fit or the run has no use for them) with their share.
struct Sizing {
  std::uint64_t left;
  Plan table;
  std::size_t slots;
  std::uint64_t set_share;
  // The budget left beside the store, for the whole-data 1-to-1 table's higher levels.
  std::uint64_t beside(std::uint64_t budget) const {
    return table.fits ? budget - table.share - set_share : budget;
  }
};
Sizing size_store(const Args* a, std::uint64_t budget, int node_processes);

// The MiB more in --total-mem that a process with `budget` bytes left before the store needs,
// with the store sized as that budget would size it (the score's tables and the parent sets
// grow with the budget too): for the table's share, for the fewest parent sets beside it, and
// for the whole-data 1-to-1 table to keep the level it would take without the store (asked for
// at `whole_level`) beside the table and the parent sets it has now. 0 when the budget does so
// already.
std::uint64_t mib_more_for_table(const Args* a, std::uint64_t budget, int node_processes);
std::uint64_t mib_more_for_sets(const Args* a, std::uint64_t budget, int node_processes);
std::uint64_t mib_more_for_whole_level(const Args* a, std::uint64_t budget, int node_processes,
                                       int whole_level);

inline constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
// Whole MiB that hold `bytes`.
std::uint64_t mib_up(std::uint64_t bytes);

// A byte count as the store's lines give it, in the log and in its WARNINGs alike:
// "N [bytes] (X.x [MiB])", the MiB cut to one decimal (never rounded up, so that no figure
// claims more than there is; the MiB a WARNING advises are rounded up instead).
std::string figure_text(std::uint64_t bytes);

// Where the node's block lives: the directory OpenMPI keeps its shared-memory windows in
// (OMPI_MCA_osc_sm_backing_directory, as `mpirun --mca osc_sm_backing_directory DIR` sets it),
// else /dev/shm when it is a directory, else the temporary directory. `passed_over` says why a
// directory named for OpenMPI could not be it (empty when none was or it could).
struct Backing {
  std::string dir;
  std::string named;
  std::string passed_over;
};
Backing backing_directory();
// Bytes free in a directory's file system (0 when it cannot be asked).
std::uint64_t free_bytes(const std::string& dir);

// The file of a node's block as one process holds it: open (closed when dropped), and mapped
// once reserved (unmapped when dropped unless kept). `why` says what failed.
class Reserved {
 public:
  Reserved() = default;
  Reserved(Reserved&& other) noexcept;
  Reserved& operator=(Reserved&& other) noexcept;
  Reserved(const Reserved&) = delete;
  Reserved& operator=(const Reserved&) = delete;
  ~Reserved();

  int fd = -1;
  void* base = nullptr;
  std::uint64_t mapped = 0;
  std::string path;
  std::string why;
  bool short_of_space = false;  // what failed was the file system's room (space_is_short)

  // The mapping outlives this record (the run keeps it to its end); the file is closed.
  void* keep();

 private:
  void drop();
};
// Whether an error number says that a file system had no room (no space, no inode, a quota, a
// file size limit), which a larger or another directory would remedy, and not that it refuses
// the file whatever its size (read-only, no permission).
bool space_is_short(int err);
// An empty file in `dir`, open, whose name says which process of which host made it.
Reserved create_file(const std::string& dir);
// The same file opened by another process of the node.
Reserved open_file(const std::string& path);
// Every block of the first `bytes` of the file allocated now: the file system answers a
// shortage here, where a page touched later would end the process with a bus error. On failure
// the file is empty again.
bool allocate(Reserved* r, std::uint64_t bytes);
// The first `bytes` of the file mapped shared; the file must hold them.
bool map_block(Reserved* r, std::uint64_t bytes);

// The files a run's store left in `dir` whose creator no longer runs on this host (a job
// killed while the file still had its name; a creator that is a zombie runs no more): removed,
// when they are regular files of this user. A file whose creator runs, or that another host
// made, is left alone. Creators are judged by pid in this process's pid namespace.
struct Removed {
  std::string path;
  std::uint64_t bytes;
};
std::vector<Removed> remove_leftovers(const std::string& dir);
// The name create_file gives a file of process `pid` (started at `start`, in clock ticks after
// boot) on `host`, before the six characters that make it unique.
std::string file_name_stem(const std::string& host, long pid, unsigned long long start);
// This host's name as file names carry it, and when a process started (0 when unknown).
std::string host_name();
unsigned long long process_start(long pid);
// A process as /proc tells it: its state letter ('R', 'S', 'Z' a zombie, 'X' dead...; 0 when
// there is no such process) and when it started (0 when unknown).
struct ProcessStat {
  char state;
  unsigned long long start;
};
ProcessStat process_stat(long pid);

}  // namespace vlk::store

// Sets up args->score_store for static data, says in the log what it holds and what this
// process is charged, or why the run goes without it. Collective over all processes; needs the
// data read and the edge tables and the nucleus buffer charged.
void score_store_alloc(Args* args);
// The same with the processes that give the same `stand_in` (0 or more) standing for the
// processes of one node, all of them on this host: several nodes on one machine, for tests.
void score_store_alloc_as_nodes(Args* args, int stand_in);
