// The score store's set-up under MPI: one table per node that every process of it fills and
// reads, each process charged its share; all processes together go without it when a share
// does not fit on any one of them; none with dynamic data.
#include <gtest/gtest.h>
#include <mpi.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "VLK_ScoreStore.h"
#include "method/score_store.h"
#include "mpi_test.h"
#include "settings/args.h"
#include "vlk_test.h"

namespace {

struct StoreArgs {
  Args* a = Args_new();
  StoreArgs(int genes, int max_parents, std::uint64_t memory) {
    a->nodes = genes;
    a->algo_args->max_parents = max_parents;
    a->memory = memory;
  }
  ~StoreArgs() {
    std::free(a->score_store);
    Args_delete(a);
  }
  // Without `stand_in`, the node is the processes that share memory with this one.
  std::string alloc(int stand_in = -1) {
    vlk_test::CaptureErr err;
    score_store_alloc_as_nodes(a, stand_in);
    return err.text();
  }
};

int node_processes() {
  MPI_Comm node;
  MPI_Comm_split_type(MPI_COMM_WORLD, MPI_COMM_TYPE_SHARED, 0, MPI_INFO_NULL, &node);
  int size = 0;
  MPI_Comm_size(node, &size);
  MPI_Comm_free(&node);
  return size;
}

}  // namespace

TEST(ScoreStoreAlloc, OneTableEveryProcessOfTheNodeFillsAndReads) {
  const int genes = 40;
  StoreArgs s(genes, 3, std::uint64_t{1} << 30);
  const std::string log = s.alloc();
  const VLK_ScoreStore* store = s.a->score_store;
  ASSERT_NE(store, nullptr) << log;
  ASSERT_NE(store->sets, nullptr);
  // Sized to the genes: four slots per ordered pair, a power of two.
  EXPECT_EQ(store->set_slots, 8192u);
  const int L = node_processes();
  const std::uint64_t table = VLK_ScoreStore_bytes(genes);
  const std::uint64_t sets = 8192 * sizeof(VLK_ScoreSetSlot);
  EXPECT_EQ(s.a->memory, (std::uint64_t{1} << 30) - (table + L - 1) / L - (sets + L - 1) / L);
  EXPECT_NE(log.find("shared by " + std::to_string(L) + " processes of this node"),
            std::string::npos)
      << log;

  // Every cell starts unfilled; rank r fills row r, and every process then reads every row.
  double v = 0;
  for (int c = 0; c < genes; ++c)
    for (int p = 0; p < genes; ++p) EXPECT_EQ(VLK_ScoreStore_get(store, c, p, &v), 0);
  MPI_Barrier(MPI_COMM_WORLD);
  int rank = 0, P = 1;
  MPI_Comm_rank(MPI_COMM_WORLD, &rank);
  MPI_Comm_size(MPI_COMM_WORLD, &P);
  for (int p = 0; p < genes; ++p) VLK_ScoreStore_put(store, rank, p, rank * 100.0 + p);
  MPI_Barrier(MPI_COMM_WORLD);
  for (int r = 0; r < P; ++r)
    for (int p = 0; p < genes; ++p) {
      ASSERT_EQ(VLK_ScoreStore_get(store, r, p, &v), 1) << r << " " << p;
      EXPECT_EQ(v, r * 100.0 + p);
    }
  EXPECT_EQ(VLK_ScoreStore_get(store, P, 0, &v), 0);
  MPI_Barrier(MPI_COMM_WORLD);
}

// One process short of memory, the first or the last: no process makes the store, none is
// charged, and process 0 says so once with the figures of the process short of memory.
TEST(ScoreStoreAlloc, AShareThatDoesNotFitAnywhereLeavesItOutEverywhere) {
  int rank = 0, P = 1;
  MPI_Comm_rank(MPI_COMM_WORLD, &rank);
  MPI_Comm_size(MPI_COMM_WORLD, &P);
  for (const int short_rank : {0, P - 1}) {
    const std::uint64_t memory = rank == short_rank ? 100 : std::uint64_t{1} << 30;
    StoreArgs s(40, 1, memory);
    const std::string log = s.alloc();
    EXPECT_EQ(s.a->score_store, nullptr);
    EXPECT_EQ(s.a->memory, memory);
    // Said once, by process 0 (in its log and on the terminal).
    const int L = node_processes();
    const std::string share = vlk::store::figure_text((VLK_ScoreStore_bytes(40) + L - 1) / L);
    const std::string warning =
        "Score store: WARNING: the memory budget left after the score's tables (" +
        vlk::store::figure_text(0) + ") holds no share of the table (" + share + " per process)";
    // The share reads the same in the log's line of the table.
    EXPECT_NE(log.find("; share " + share + ".\n"), std::string::npos) << log;
    EXPECT_EQ(log.find(warning) != std::string::npos, rank == 0) << short_rank << "\n" << log;
    EXPECT_EQ(log.find("running without the table, ") != std::string::npos, rank == 0) << log;
  }
}

// The parent sets only come with -M 2 or more; dynamic data get no store at all.
TEST(ScoreStoreAlloc, NoSetsAtOneParentAndNoStoreForDynamicData) {
  StoreArgs one(30, 1, std::uint64_t{1} << 30);
  one.alloc();
  ASSERT_NE(one.a->score_store, nullptr);
  EXPECT_EQ(one.a->score_store->sets, nullptr);
  EXPECT_EQ(one.a->score_store->set_slots, 0u);

  StoreArgs dynamic(30, 3, std::uint64_t{1} << 30);
  dynamic.a->algo_args->dynamic = 1;
  EXPECT_EQ(dynamic.alloc(), "Score store: not used with dynamic data.\n");
  EXPECT_EQ(dynamic.a->score_store, nullptr);
}

namespace {

// A tmpfs of 64 KiB, mounted by process 0 for every process (all on this host): a node's
// shared-memory directory with room for the table of 40 genes (12.6 KiB) and not for the fewest
// parent sets (96 KiB). Empty when it cannot be mounted here (root and the right to mount).
class TinyShm {
 public:
  TinyShm() {
    char dir[64] = {};
    if (vlk_test::rank() == 0) {
      char pattern[] = "/tmp/vlk_tiny_shm_XXXXXX";
      if (mkdtemp(pattern) != nullptr) {
        const std::string cmd =
            std::string("mount -t tmpfs -o size=64k tmpfs ") + pattern + " > /dev/null 2>&1";
        if (std::system(cmd.c_str()) == 0)
          std::snprintf(dir, sizeof dir, "%s", pattern);
        else
          rmdir(pattern);
      }
    }
    MPI_Bcast(dir, sizeof dir, MPI_CHAR, 0, MPI_COMM_WORLD);
    dir_ = dir;
  }
  ~TinyShm() {
    MPI_Barrier(MPI_COMM_WORLD);
    if (vlk_test::rank() == 0 && !dir_.empty()) {
      std::system(("umount " + dir_).c_str());
      rmdir(dir_.c_str());
    }
  }
  TinyShm(const TinyShm&) = delete;
  TinyShm& operator=(const TinyShm&) = delete;
  const std::string& dir() const { return dir_; }

 private:
  std::string dir_;
};

}  // namespace

// Nodes other than process 0's whose shared-memory directory has no room for the parent sets
// go without them, and process 0 says so once, naming the first such node's host and directory
// (with what it had free: the nodes standing on one tiny directory here take their tables of
// it at once) and how many more there are, the sets' size and the room that holds them beside
// the table (196,608 bytes twice and 12,864); process 0's node keeps its sets. Several nodes
// stand on this host: process 0 alone on the usual directory, the others on the tiny one, as
// one node or each as a node of its own.
TEST(ScoreStoreAlloc, ANodeWithoutRoomForTheSetsIsSaidWhicheverItIs) {
  const int rank = vlk_test::rank(), P = vlk_test::procs();
  if (P < 2) GTEST_SKIP() << "one process stands for one node only";
  const TinyShm tiny;
  if (tiny.dir().empty()) GTEST_SKIP() << "no tmpfs can be mounted here";
  const std::string host = vlk::store::host_name();
  const char* const variable = "OMPI_MCA_osc_sm_backing_directory";
  for (const bool one_node : {true, false}) {
    SCOPED_TRACE(one_node ? "the others one node" : "each a node");
    if (rank == 0)
      unsetenv(variable);
    else
      setenv(variable, tiny.dir().c_str(), 1);
    StoreArgs s(40, 3, std::uint64_t{1} << 30);
    const std::string log = s.alloc(rank == 0 ? 0 : one_node ? 1 : rank);
    unsetenv(variable);
    ASSERT_NE(s.a->score_store, nullptr) << log;
    EXPECT_EQ(s.a->score_store->sets != nullptr, rank == 0) << log;
    const int others = one_node ? 0 : P - 2;
    const std::string head =
        "Score store: WARNING: no room for the parent sets, 196,608 [bytes] (0.1 [MiB]), in the "
        "shared-memory " +
        std::string(others == 0 ? "directory" : "directories") + " of " + host + " (" + tiny.dir() +
        ": ";
    const std::string tail =
        " [MiB]) free, of which the table takes 12,864 [bytes] (0.0 [MiB]) and the sets at most "
        "half of the rest)" +
        (others == 0   ? std::string()
         : others == 1 ? std::string(" and of 1 other node")
                       : " and of " + std::to_string(others) + " other nodes") +
        "; the processes there run without them. A larger /dev/shm (a container's --shm-size) or "
        "mpirun --mca osc_sm_backing_directory DIR on a local directory with 1 MiB free would "
        "hold them.\n";
    const std::size_t at = log.find("Score store: WARNING: no room");
    EXPECT_EQ(vlk_test::count(log, "Score store: WARNING: no room"), rank == 0 ? 1u : 0u) << log;
    if (at != std::string::npos) {
      const std::string line = log.substr(at, log.find('\n', at) + 1 - at);
      EXPECT_TRUE(line.starts_with(head) && line.ends_with(tail)) << line;
    }
    EXPECT_EQ(log.find("running without the store"), std::string::npos) << log;
    // The run keeps its block to its end; the tiny directory is let go.
    const VLK_ScoreStore* store = s.a->score_store;
    munmap(reinterpret_cast<char*>(store->cells) - vlk::store::kBlockHeaderBytes,
           vlk::store::block_bytes(40, store->set_slots));
    MPI_Barrier(MPI_COMM_WORLD);
  }
}
