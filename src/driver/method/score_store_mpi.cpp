#include <limits.h>
#include <mpi.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>

#include "VLK_ScoreStore.h"
#include "method/score_store.h"
#include "selection/one_to_one.h"
#include "velkcom.h"
#include "vlk_fatal.h"

namespace {

using vlk::store::Reserved;

// The processes of this node, on a communicator of their own for as long as the record lives.
struct Node {
  MPI_Comm comm = MPI_COMM_NULL;
  int rank = 0;
  int size = 1;
  Node() {
    MPI_Comm_split_type(MPI_COMM_WORLD, MPI_COMM_TYPE_SHARED, 0, MPI_INFO_NULL, &comm);
    MPI_Comm_rank(comm, &rank);
    MPI_Comm_size(comm, &size);
  }
  ~Node() { MPI_Comm_free(&comm); }
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;
};

// What process 0 of a node tells the others of the block: where it is and, once reserved, its
// slots; when not ok, the WARNING's account of what was asked, where, and why not.
struct Made {
  int ok;
  std::uint64_t slots;
  char path[PATH_MAX];
  char dir[PATH_MAX];
  char why[768];
};

void copy_text(char* to, std::size_t size, const std::string& text) {
  std::snprintf(to, size, "%s", text.c_str());
}

// Whether every process of `comm` is ok; when one is not, every process has the account of the
// first that is not in `why`.
template <std::size_t N>
bool all_ok(MPI_Comm comm, bool ok, char (&why)[N]) {
  int rank = 0;
  MPI_Comm_rank(comm, &rank);
  struct {
    int ok;
    int rank;
  } own{ok ? 1 : 0, rank}, first{};
  MPI_Allreduce(&own, &first, 1, MPI_2INT, MPI_MINLOC, comm);
  if (first.ok != 0) return true;
  MPI_Bcast(why, static_cast<int>(N), MPI_CHAR, first.rank, comm);
  return false;
}

std::string shortage(std::uint64_t bytes, const std::string& where, const std::string& why,
                     std::uint64_t free) {
  const vlk::store::BytesTexts t = vlk::store::bytes_texts(bytes, free);
  return t.first + " of shared memory asked for in " + where + " could not be had: " + why + " (" +
         t.second + " free there)";
}

// Every block of `bytes` of the file. Two jobs reserving at once can each take part of the
// space and then both give it back: while the space is there after a failure, a few more tries
// after a wait of its own for each job let one of them have it.
bool reserve(Reserved* r, const std::string& dir, std::uint64_t bytes) {
  std::minstd_rand wait(static_cast<unsigned>(getpid()));
  bool ok = vlk::store::allocate(r, bytes);
  for (int attempt = 0; attempt < 3 && !ok && r->short_of_space; ++attempt) {
    if (vlk::store::free_bytes(dir) < bytes) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20 + wait() % 200));
    ok = vlk::store::allocate(r, bytes);
  }
  return ok;
}

// Process 0 of the node, its file open by every process of the node and without a name: the
// block, with the parent sets sized down to at most half of what the table leaves free there
// (other jobs of the node need some too), and without them when even that fails.
void reserve_block(Reserved* r, int genes, Made* m) {
  const std::string dir = m->dir;
  const std::uint64_t free = vlk::store::free_bytes(dir);
  const std::uint64_t table = vlk::store::block_bytes(genes, 0);
  if (m->slots != 0)
    m->slots = vlk::store::set_slots_fitting(m->slots, free > table ? (free - table) / 2 : 0);
  bool ok = reserve(r, dir, vlk::store::block_bytes(genes, m->slots));
  if (!ok && m->slots != 0) {
    m->slots = 0;
    ok = reserve(r, dir, table);
  }
  m->ok = ok ? 1 : 0;
  // What is free now: another job of the node may have taken some since.
  if (!ok)
    copy_text(m->why, sizeof m->why, shortage(table, dir, r->why, vlk::store::free_bytes(dir)));
}

// Each process of the node prepares its part of `units` units; all then wait for the whole
// block. The parts are plain stores: the release of each process's count and the acquire of
// the full count order them before any process's first use, on every CPU.
template <class Fill>
void clear_part(const Node& node, std::size_t units, Fill&& fill) {
  const std::size_t part = units / static_cast<std::size_t>(node.size);
  const std::size_t first = part * static_cast<std::size_t>(node.rank);
  fill(first, node.rank + 1 == node.size ? units - first : part);
}

void line(const char* what, const vlk::store::Plan& p, int processes) {
  std::fprintf(VELK_ERR, "Score store: %s %s, shared by %d processes of this node; share %s.\n",
               what, Args_bytes_text(p.bytes).c_str(), processes, Args_bytes_text(p.share).c_str());
}

// A WARNING of process 0 that costs the run time: in the log and on the terminal.
template <class... T>
void warn(const Args* a, const char* fmt, T... values) {
  if (a->rank == 0) vlk::report(fmt, values...);
}

// The advice of the process that needs the most MiB more, with its figures, on every process:
// following it holds for every process.
struct Advice {
  std::uint64_t mib;
  std::uint64_t figures[2];
};
Advice most_needed(const Advice& own) {
  struct {
    long mib;
    int rank;
  } mine{static_cast<long>(std::min<std::uint64_t>(own.mib, LONG_MAX)), 0}, most{};
  MPI_Comm_rank(MPI_COMM_WORLD, &mine.rank);
  MPI_Allreduce(&mine, &most, 1, MPI_LONG_INT, MPI_MAXLOC, MPI_COMM_WORLD);
  Advice advice = own;
  MPI_Bcast(&advice, sizeof advice, MPI_BYTE, most.rank, MPI_COMM_WORLD);
  return advice;
}

// No share of `what` fits some process's budget beside the score's tables: `own` is this
// process's advice (0 MiB when its share fits) with what it has left and its share. Collective.
void over_budget(const Args* a, const char* what, const Advice& own) {
  const Advice most = most_needed(own);
  const vlk::store::BytesTexts t = vlk::store::bytes_texts(most.figures[0], most.figures[1]);
  warn(a,
       "Score store: WARNING: the memory budget left after the score's tables (%s) holds no "
       "share of the %s (%s per process); running without the %s, so that every nucleus scores "
       "what it could have read (%llu MiB more in --total-mem would hold it).\n",
       t.first.c_str(), what, t.second.c_str(), what,
       static_cast<unsigned long long>(std::max<std::uint64_t>(most.mib, 1)));
}

// The store's share may leave the whole-data 1-to-1 table's state a lower level than the
// budget would give it alone: the table, computed once, takes longer. `before` is the budget
// the process had before the store. Collective.
void whole_table_level(const Args* a, std::uint64_t before, int node_processes) {
  if (!vlk::store::is_bnrc(a) || a->oto_interval < 0) return;
  const int asked = vlk::oto::whole_data_level(a->score_level);
  const int alone = vlk::store::whole_table_plan(a, asked, before).level;
  const int beside = vlk::store::whole_table_plan(a, asked, a->memory).level;
  Advice own{0, {static_cast<std::uint64_t>(beside), static_cast<std::uint64_t>(alone)}};
  if (beside < alone)
    own.mib = std::max<std::uint64_t>(
        vlk::store::mib_more_for_whole_level(a, before, node_processes, asked), 1);
  const Advice most = most_needed(own);
  if (most.mib == 0) return;
  warn(a,
       "Score store: WARNING: beside the store the whole-data 1-to-1 table's score takes level "
       "%d instead of %d, which computes the table (once) more slowly (%llu MiB more in "
       "--total-mem would keep level %d).\n",
       static_cast<int>(most.figures[0]), static_cast<int>(most.figures[1]),
       static_cast<unsigned long long>(most.mib), static_cast<int>(most.figures[1]));
}

// Process 0 of the node: the files a killed job left in the directory.
void remove_leftovers(const std::string& dir) {
  for (const vlk::store::Removed& r : vlk::store::remove_leftovers(dir))
    std::fprintf(VELK_ERR,
                 "Score store: removed %s (%s), left by a job that no longer runs on this "
                 "node.\n",
                 r.path.c_str(), Args_bytes_text(r.bytes).c_str());
}

}  // namespace

void score_store_alloc(Args* a) {
  const Node node;
  const vlk::store::Backing where = vlk::store::backing_directory();
  if (node.rank == 0) remove_leftovers(where.dir);
  // Dynamic data resample every nucleus: no two nuclei see the same rows.
  if (a->algo_args->dynamic) {
    std::fprintf(VELK_ERR, "Score store: not used with dynamic data.\n");
    return;
  }
  // The score's own tables come first; the store has what they leave.
  const std::uint64_t before = a->memory;
  const vlk::store::Sizing own = vlk::store::size_store(a, before, node.size);
  const vlk::store::Plan table = own.table;
  const bool sets_wanted = a->algo_args->max_parents >= 2;
  // One shape on every process: the table everywhere or nowhere, and the fewest slots.
  std::uint64_t agreed[2] = {table.fits ? 1u : 0u, own.slots};
  MPI_Allreduce(MPI_IN_PLACE, agreed, 2, MPI_UINT64_T, MPI_MIN, MPI_COMM_WORLD);
  line("table", table, node.size);
  if (agreed[0] == 0) {
    over_budget(a, "table",
                {table.fits ? 0 : vlk::store::mib_more_for_table(a, before, node.size),
                 {own.left, table.share}});
    return;
  }
  if (sets_wanted && agreed[1] == 0) {
    const std::uint64_t fewest =
        vlk::store::plan(vlk::store::kFewestSetSlots * sizeof(VLK_ScoreSetSlot), node.size, 0)
            .share;
    over_budget(a, "parent sets",
                {own.slots != 0 ? 0 : vlk::store::mib_more_for_sets(a, before, node.size),
                 {own.left - table.share, fewest}});
  }
  if (!where.passed_over.empty())
    warn(a,
         "Score store: WARNING: the shared-memory directory osc_sm_backing_directory names, "
         "%s, cannot be used (%s); the store goes to %s instead.\n",
         where.named.c_str(), where.passed_over.c_str(), where.dir.c_str());

  // The file's name lives only while the file is empty: process 0 of the node makes it, every
  // process of the node opens it, the name goes, and only then is the block reserved. A job
  // killed on the way leaves at most an empty file that names its creator, which the next run
  // on the node removes.
  Made made{};
  made.slots = agreed[1];
  Reserved mine;
  if (node.rank == 0) {
    copy_text(made.dir, sizeof made.dir, where.dir);
    mine = vlk::store::create_file(where.dir);
    made.ok = mine.fd >= 0 ? 1 : 0;
    copy_text(made.path, sizeof made.path, mine.path);
    if (made.ok == 0)
      copy_text(made.why, sizeof made.why,
                shortage(vlk::store::block_bytes(a->nodes, 0), where.dir, mine.why,
                         vlk::store::free_bytes(where.dir)));
  }
  MPI_Bcast(&made, sizeof made, MPI_BYTE, 0, node.comm);
  if (node.rank != 0 && made.ok != 0) {
    mine = vlk::store::open_file(made.path);
    if (mine.fd < 0)
      copy_text(made.why, sizeof made.why,
                shortage(vlk::store::block_bytes(a->nodes, made.slots), made.path, mine.why,
                         vlk::store::free_bytes(made.dir)));
  }
  const bool opened = all_ok(node.comm, mine.fd >= 0, made.why);
  if (node.rank == 0 && made.ok != 0) unlink(made.path);
  if (node.rank == 0) {
    if (opened)
      reserve_block(&mine, a->nodes, &made);
    else
      made.ok = 0;
  }
  MPI_Bcast(&made, sizeof made, MPI_BYTE, 0, node.comm);
  if (agreed[1] != 0 && made.ok != 0 && made.slots == 0)
    warn(a,
         "Score store: WARNING: no room for the parent sets in the shared-memory directory; "
         "running without them.\n");
  const std::uint64_t slots = made.slots;
  const std::uint64_t bytes = vlk::store::block_bytes(a->nodes, slots);
  if (made.ok != 0 && !vlk::store::map_block(&mine, bytes))
    copy_text(made.why, sizeof made.why,
              shortage(bytes, made.dir, mine.why, vlk::store::free_bytes(made.dir)));

  // All or none: the first process without its block says why.
  if (!all_ok(MPI_COMM_WORLD, made.ok != 0 && mine.base != nullptr, made.why)) {
    warn(a,
         "Score store: WARNING: %s; running without the store. A larger /dev/shm (a "
         "container's --shm-size) or mpirun --mca osc_sm_backing_directory DIR on a local "
         "directory with %llu MiB free would hold it.\n",
         made.why,
         static_cast<unsigned long long>(vlk::store::mib_up(vlk::store::block_bytes(a->nodes, 0))));
    return;
  }
  const int genes = a->nodes;
  auto* header = static_cast<std::uint64_t*>(mine.keep());
  auto* cells = header + vlk::store::kBlockHeaderBytes / sizeof(std::uint64_t);
  auto* sets = slots != 0 ? reinterpret_cast<VLK_ScoreSetSlot*>(cells + VLK_ScoreStore_cells(genes))
                          : nullptr;
  clear_part(node, VLK_ScoreStore_cells(genes), [&](std::size_t from, std::size_t count) {
    VLK_ScoreStore_clear(cells, from, count);
  });
  if (sets != nullptr)
    clear_part(node, slots, [&](std::size_t from, std::size_t count) {
      std::fill_n(sets + from, count, VLK_ScoreSetSlot{0, 0, 0});
    });
  std::atomic_ref<std::uint64_t> cleared(*header);
  cleared.fetch_add(1, std::memory_order_release);
  MPI_Barrier(node.comm);
  while (cleared.load(std::memory_order_acquire) < static_cast<std::uint64_t>(node.size)) {
  }

  Args_charge_memory(a, table.share, "the score store");
  if (sets != nullptr) {
    const vlk::store::Plan set_plan =
        vlk::store::plan(slots * sizeof(VLK_ScoreSetSlot), node.size, a->memory);
    line("parent sets", set_plan, node.size);
    Args_charge_memory(a, set_plan.share, "the score store's parent sets");
  }
  std::fprintf(VELK_ERR, "Score store: reserved %s in %s.\n", Args_bytes_text(bytes).c_str(),
               made.dir);
  auto* s = static_cast<VLK_ScoreStore*>(std::malloc(sizeof(VLK_ScoreStore)));
  if (s == nullptr) vlk::fatal("ERROR: Memory allocation failure (score store)\n");
  *s = {cells, genes, sets, static_cast<std::size_t>(slots)};
  a->score_store = s;
  whole_table_level(a, before, node.size);
}
