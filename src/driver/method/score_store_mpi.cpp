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

// The processes of this node, on a communicator of their own for as long as the record lives:
// those that share memory with this one, or those that name the same `stand_in` node.
struct Node {
  MPI_Comm comm = MPI_COMM_NULL;
  int rank = 0;
  int size = 1;
  explicit Node(int stand_in) {
    if (stand_in < 0)
      MPI_Comm_split_type(MPI_COMM_WORLD, MPI_COMM_TYPE_SHARED, 0, MPI_INFO_NULL, &comm);
    else
      MPI_Comm_split(MPI_COMM_WORLD, stand_in, 0, &comm);
    MPI_Comm_rank(comm, &rank);
    MPI_Comm_size(comm, &size);
  }
  ~Node() { MPI_Comm_free(&comm); }
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;
};

void copy_text(char* to, std::size_t size, const std::string& text) {
  std::snprintf(to, size, "%s", text.c_str());
}

// The WARNING's account of why a process has no block: what was asked, where, and why not;
// and whether the directory's room was short, which a larger one would remedy.
struct Why {
  char text[768];
  int short_of_space;

  void say(std::uint64_t bytes, const std::string& where, const Reserved& r, std::uint64_t free) {
    std::string account = vlk::store::figure_text(bytes) + " of shared memory asked for in " +
                          where + " could not be had: " + r.why;
    if (r.short_of_space) account += " (" + vlk::store::figure_text(free) + " free there)";
    copy_text(text, sizeof text, account);
    short_of_space = r.short_of_space ? 1 : 0;
  }
};

// What process 0 of a node tells the others of the block: where it is and, once reserved, its
// slots and the bytes the directory had free before; when not ok, why not.
struct Made {
  int ok;
  std::uint64_t slots;
  std::uint64_t free;
  char path[PATH_MAX];
  char dir[PATH_MAX];
  Why why;
};

// Whether every process of `comm` is ok; when one is not, every process has the account of the
// first that is not in `why`.
bool all_ok(MPI_Comm comm, bool ok, Why* why) {
  int rank = 0;
  MPI_Comm_rank(comm, &rank);
  struct {
    int ok;
    int rank;
  } own{ok ? 1 : 0, rank}, first{};
  MPI_Allreduce(&own, &first, 1, MPI_2INT, MPI_MINLOC, comm);
  if (first.ok != 0) return true;
  MPI_Bcast(why, sizeof *why, MPI_BYTE, first.rank, comm);
  return false;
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
  m->free = free;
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
  if (!ok) m->why.say(table, dir, *r, vlk::store::free_bytes(dir));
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
               what, vlk::store::figure_text(p.bytes).c_str(), processes,
               vlk::store::figure_text(p.share).c_str());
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
  warn(a,
       "Score store: WARNING: the memory budget left after the score's tables (%s) holds no "
       "share of the %s (%s per process); running without the %s, so that every nucleus scores "
       "what it could have read (%llu MiB more in --total-mem would hold it).\n",
       vlk::store::figure_text(most.figures[0]).c_str(), what,
       vlk::store::figure_text(most.figures[1]).c_str(), what,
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

// The parent sets that every process's budget holds (`slots`), which the shared-memory
// directory of some nodes had no room for (`lost` on the processes of such a node, in `dir`,
// which had `free` bytes): one WARNING, which names the first of these nodes, its directory and
// how many more there are, the sets' size and the room that would hold them. Collective.
void sets_lost(const Args* a, const Node& node, bool lost, const char* dir, std::uint64_t free,
               std::uint64_t slots) {
  int rank = 0;
  MPI_Comm_rank(MPI_COMM_WORLD, &rank);
  const int mine = lost && node.rank == 0 ? 1 : 0;
  int nodes = 0;
  MPI_Allreduce(&mine, &nodes, 1, MPI_INT, MPI_SUM, MPI_COMM_WORLD);
  if (nodes == 0) return;
  // The lowest rank of those with the most: the first node's process 0.
  struct {
    int lost;
    int rank;
  } own{mine, rank}, first{};
  MPI_Allreduce(&own, &first, 1, MPI_2INT, MPI_MAXLOC, MPI_COMM_WORLD);
  struct {
    char host[256];
    char dir[PATH_MAX];
    std::uint64_t free;
  } where{};
  if (rank == first.rank) {
    copy_text(where.host, sizeof where.host, vlk::store::host_name());
    copy_text(where.dir, sizeof where.dir, dir);
    where.free = free;
  }
  MPI_Bcast(&where, sizeof where, MPI_BYTE, first.rank, MPI_COMM_WORLD);
  // The sets take at most half of what the table leaves free (reserve_block).
  const std::uint64_t sets = slots * sizeof(VLK_ScoreSetSlot);
  const std::uint64_t table = vlk::store::block_bytes(a->nodes, 0);
  const std::string others =
      nodes == 1 ? std::string()
                 : " and of " + std::to_string(nodes - 1) + " other node" + (nodes == 2 ? "" : "s");
  warn(a,
       "Score store: WARNING: no room for the parent sets, %s, in the shared-memory %s of %s (%s: "
       "%s free, of which the table takes %s and the sets at most half of the rest)%s; the "
       "processes there run without them. A larger /dev/shm (a container's --shm-size) or "
       "mpirun --mca osc_sm_backing_directory DIR on a local directory with %llu MiB free would "
       "hold them.\n",
       vlk::store::figure_text(sets).c_str(), nodes == 1 ? "directory" : "directories", where.host,
       where.dir, vlk::store::figure_text(where.free).c_str(),
       vlk::store::figure_text(table).c_str(), others.c_str(),
       static_cast<unsigned long long>(vlk::store::mib_up(table + 2 * sets)));
}

// Process 0 of the node: the files a killed job left in the directory.
void remove_leftovers(const std::string& dir) {
  for (const vlk::store::Removed& r : vlk::store::remove_leftovers(dir))
    std::fprintf(VELK_ERR,
                 "Score store: removed %s (%s), left by a job that no longer runs on this "
                 "node.\n",
                 r.path.c_str(), vlk::store::figure_text(r.bytes).c_str());
}

}  // namespace

void score_store_alloc(Args* a) { score_store_alloc_as_nodes(a, -1); }

void score_store_alloc_as_nodes(Args* a, int stand_in) {
  const Node node(stand_in);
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
      made.why.say(vlk::store::block_bytes(a->nodes, 0), where.dir, mine,
                   vlk::store::free_bytes(where.dir));
  }
  MPI_Bcast(&made, sizeof made, MPI_BYTE, 0, node.comm);
  if (node.rank != 0 && made.ok != 0) {
    mine = vlk::store::open_file(made.path);
    if (mine.fd < 0)
      made.why.say(vlk::store::block_bytes(a->nodes, made.slots), made.path, mine,
                   vlk::store::free_bytes(made.dir));
  }
  const bool opened = all_ok(node.comm, mine.fd >= 0, &made.why);
  if (node.rank == 0 && made.ok != 0) unlink(made.path);
  if (node.rank == 0) {
    if (opened)
      reserve_block(&mine, a->nodes, &made);
    else
      made.ok = 0;
  }
  MPI_Bcast(&made, sizeof made, MPI_BYTE, 0, node.comm);
  const std::uint64_t slots = made.slots;
  const std::uint64_t bytes = vlk::store::block_bytes(a->nodes, slots);
  if (made.ok != 0 && !vlk::store::map_block(&mine, bytes))
    made.why.say(bytes, made.dir, mine, vlk::store::free_bytes(made.dir));

  // All or none: the first process without its block says why, and where the directory's room
  // was short, what would hold it.
  if (!all_ok(MPI_COMM_WORLD, made.ok != 0 && mine.base != nullptr, &made.why)) {
    if (made.why.short_of_space == 0)
      warn(a, "Score store: WARNING: %s; running without the store.\n", made.why.text);
    else
      warn(a,
           "Score store: WARNING: %s; running without the store. A larger /dev/shm (a "
           "container's --shm-size) or mpirun --mca osc_sm_backing_directory DIR on a local "
           "directory with %llu MiB free would hold it.\n",
           made.why.text,
           static_cast<unsigned long long>(
               vlk::store::mib_up(vlk::store::block_bytes(a->nodes, 0))));
    return;
  }
  sets_lost(a, node, agreed[1] != 0 && slots == 0, made.dir, made.free, agreed[1]);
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
  std::fprintf(VELK_ERR, "Score store: reserved %s in %s.\n",
               vlk::store::figure_text(bytes).c_str(), made.dir);
  auto* s = static_cast<VLK_ScoreStore*>(std::malloc(sizeof(VLK_ScoreStore)));
  if (s == nullptr) vlk::fatal("ERROR: Memory allocation failure (score store)\n");
  *s = {cells, genes, sets, static_cast<std::size_t>(slots)};
  a->score_store = s;
  whole_table_level(a, before, node.size);
}
