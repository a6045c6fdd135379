// The score store changes no result: the program writes the same network file, byte for byte,
// with the store and without it (a memory budget too small for the store's share), over the
// searches, parent limits, methods, score caches, process and thread counts, static and dynamic
// data.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "method/score_store.h"
#include "vlk_test.h"

namespace {

namespace fs = std::filesystem;

// 650 genes of 10 samples: the budgets below hold the edge tables, the whole-data score at
// level 1 and the nuclei, but not a share of the store's table, on 1, 2 or 3 processes.
constexpr int kGenes = 650;
int budget_without_store(int processes) { return processes == 1 ? 4 : 2; }  // MiB

struct Case {
  const char* name;
  int processes;
  int threads;
  std::vector<std::string> args;
  int cache_mib = 0;  // --cache-size, which the budget also pays
  // The nucleus size, the run's length and the data, when not those of the simulated genes.
  std::string tail = "";
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// The data of the runs, made once for all tests of this file.
class StoreData {
 public:
  static const std::string& dir() {
    static const StoreData data;
    return data.dir_;
  }

 private:
  StoreData() {
    char pattern[] = "/tmp/vlk_store_XXXXXX";
    dir_ = mkdtemp(pattern) != nullptr ? pattern : "";
    const std::string cmd = "awk -v genes=" + std::to_string(kGenes) +
                            " -v samples=10 -v seed=5 -f " VLK_EXAMPLES_DIR
                            "/simulate_chains.awk > " +
                            dir_ + "/data.edf && awk 'NR > 1 && NR <= 41 { print $1 }' " + dir_ +
                            "/data.edf > " + dir_ + "/first.txt && printf 'x\\tG00001\\tG00002\\n" +
                            "G00003\\t1\\t0\\nG00004\\t0\\t1\\n' > " + dir_ + "/prior.txt";
    if (dir_.empty() || std::system(cmd.c_str()) != 0) dir_.clear();
  }
  ~StoreData() {
    std::error_code ec;
    if (!dir_.empty()) fs::remove_all(dir_, ec);
  }
  std::string dir_;
};

// The shell command of one run of a case, its terminal output into PREFIX.out; `env` goes
// before mpirun.
std::string run_command(const Case& c, const std::string& prefix,
                        const std::vector<std::string>& extra, const std::string& env = "") {
  const std::string& dir = StoreData::dir();
  // OpenMPI starts as root and with more processes than cores only when told so; a sanitizer
  // build would report OpenMPI's own leaks.
  std::string cmd =
      "env OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1 "
      "OMPI_MCA_rmaps_base_oversubscribe=1 "
      "ASAN_OPTIONS=detect_leaks=0:allocator_may_return_null=1 " +
      env + " " + std::string(VLK_MPIEXEC) +
      " --oversubscribe -x OMP_WAIT_POLICY=passive -x OMP_NUM_THREADS=" +
      std::to_string(c.threads) + " -np " + std::to_string(c.processes) + " " + VLK_PROGRAM;
  // FIRST stands for the first-set file of two-step hill climbing, PRIOR for a prior file of
  // ContPrior.
  for (std::string a : c.args) {
    for (const auto& [name, file] : {std::pair{"FIRST", "/first.txt"}, {"PRIOR", "/prior.txt"}})
      if (const size_t at = a.find(name); at != std::string::npos) a.replace(at, 5, dir + file);
    cmd += " " + a;
  }
  for (const std::string& a : extra) cmd += " " + a;
  cmd += c.tail.empty() ? " -m 30 -T 12 -t 4 --ci 6 --seed 3 " + dir + "/data.edf" : " " + c.tail;
  cmd += " -o " + prefix;
  return cmd + " > " + prefix + ".out 2>&1";
}

// The network file, the log and the terminal output of one run.
struct Ended {
  std::string network;
  std::string log;
  std::string out;
};
Ended results(const std::string& prefix) {
  return {vlk_test::read_file(prefix + ".vlk3"), vlk_test::read_file(prefix + ".log"),
          vlk_test::read_file(prefix + ".out")};
}

// One run of a case, which must end with status 0 (with `status`, with that status).
Ended run(const Case& c, const std::string& tag, const std::vector<std::string>& extra,
          const std::string& env = "", int status = 0) {
  const std::string prefix = StoreData::dir() + "/" + c.name + "_" + tag;
  const std::string cmd = run_command(c, prefix, extra, env);
  const int ended = std::system(cmd.c_str());
  EXPECT_EQ(WIFEXITED(ended) ? WEXITSTATUS(ended) : -1, status)
      << cmd << "\n"
      << vlk_test::read_file(prefix + ".out");
  return results(prefix);
}

class StoreProgram : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override { ASSERT_FALSE(StoreData::dir().empty()); }
};

using vlk_test::count;

bool has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

}  // namespace

// One run with the store and one without, and the lines that say which.
TEST_P(StoreProgram, SameNetworkWithAndWithoutTheStore) {
  const Case& c = GetParam();
  const Ended with = run(c, "with", {});
  const Ended without =
      run(c, "without",
          {"--total-mem", std::to_string(budget_without_store(c.processes) + c.cache_mib)});
  if (has(c.name, "dynamic")) {
    EXPECT_TRUE(has(with.log, "Score store: not used with dynamic data.\n"));
  } else {
    EXPECT_TRUE(has(with.log, "Score store: table ")) << with.log;
    EXPECT_FALSE(has(with.log, "running without"));
    EXPECT_TRUE(has(with.log, "found stored"));
    EXPECT_TRUE(has(without.log, "running without the table, ")) << without.log;
    // Said once, on the terminal too: it costs the run its speed.
    EXPECT_EQ(count(without.out, "running without the table, "), 1u) << without.out;
    EXPECT_FALSE(has(without.log, "found stored"));
  }
  ASSERT_FALSE(with.network.empty());
  EXPECT_TRUE(with.network == without.network);
}

// The settings: searches, parent limits, methods, caches, processes x threads, data kinds.
INSTANTIATE_TEST_SUITE_P(
    Settings, StoreProgram,
    ::testing::Values(
        Case{"hc_M1", 1, 1, {"--algo", "hc"}},
        Case{"hc_M3_rsr_tree",
             1,
             2,
             {"--algo", "hc", "-M", "3", "-a", "0", "--cache", "2", "--cache-size", "1", "--oto",
              "-1"},
             1},
        Case{"hc2_M3_nnsr2_hash",
             2,
             1,
             {"--algo", "hc2", "-M", "3", "-a", "2", "--cache", "3", "--cache-size", "1", "--oto",
              "-1"},
             1},
        Case{"tshc_M2", 3, 1, {"--algo", "tshc", "-M", "2", "-A", "first=FIRST"}},
        Case{"hc2_M1_threads", 2, 3, {"--algo", "hc2", "--oto", "-1"}},
        Case{"dynamic_M3", 3, 1, {"--algo", "hc", "-M", "3", "-y", "--Bnum", "2", "--oto", "-1"}}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

namespace {

// A tmpfs of its own, standing for a node's small shared-memory directory (a container's
// /dev/shm); mounting one needs root and the right to mount, and a test without it is skipped.
class SmallTmpfs {
 public:
  explicit SmallTmpfs(const std::string& size, bool read_only = false) {
    char pattern[] = "/tmp/vlk_shm_XXXXXX";
    if (mkdtemp(pattern) == nullptr) return;
    dir_ = pattern;
    const std::string cmd = "mount -t tmpfs -o " + std::string(read_only ? "ro," : "") +
                            "size=" + size + " tmpfs " + dir_ + " > /dev/null 2>&1";
    mounted_ = std::system(cmd.c_str()) == 0;
  }
  ~SmallTmpfs() {
    if (mounted_) std::system(("umount " + dir_).c_str());
    if (!dir_.empty()) rmdir(dir_.c_str());
  }
  SmallTmpfs(const SmallTmpfs&) = delete;
  SmallTmpfs& operator=(const SmallTmpfs&) = delete;
  bool mounted() const { return mounted_; }
  const std::string& dir() const { return dir_; }
  // OpenMPI's backing directory of shared windows, as `mpirun --mca` would set it.
  std::string env() const { return "OMPI_MCA_osc_sm_backing_directory=" + dir_; }
  bool empty() const { return fs::is_empty(dir_); }

 private:
  std::string dir_;
  bool mounted_ = false;
};

// The store asks its shared memory of a directory too small for it: every process goes on
// without what does not fit, with one WARNING that says how much was asked where, and the
// network is the one the store gives.
TEST(StoreSharedMemory, TooLittleSharedMemoryCostsTheStoreNotTheRun) {
  ASSERT_FALSE(StoreData::dir().empty());
  const Case one{"shm_M1", 3, 1, {"--algo", "hc"}};
  const Case three{"shm_M3", 3, 1, {"--algo", "hc", "-M", "3"}};
  const Ended one_stored = run(one, "stored", {}), three_stored = run(three, "stored", {});
  ASSERT_FALSE(one_stored.network.empty());
  // A directory too small for the table (1 MiB, the table of 650 genes takes 3.4 MB) gets the
  // remedy; one that refuses the file whatever its size (read-only) its reason alone.
  struct Refusing {
    const char* tag;
    const char* size;
    bool read_only;
    const char* why;
  };
  for (const Refusing& c :
       {Refusing{"short", "1m", false,
                 "No space left on device (1,048,576 [bytes] (1.0 [MiB]) free there); running "
                 "without the store. A larger /dev/shm (a container's --shm-size) or mpirun "
                 "--mca osc_sm_backing_directory DIR on a local directory with 4 MiB free would "
                 "hold it.\n"},
        Refusing{"read_only", "8m", true,
                 "cannot create a file there: Read-only file system; running without the "
                 "store.\n"}}) {
    SCOPED_TRACE(c.tag);
    SmallTmpfs shm(c.size, c.read_only);
    if (!shm.mounted()) GTEST_SKIP() << "no tmpfs can be mounted here";
    const Ended r = run(one, c.tag, {}, shm.env());
    const std::string warning =
        "Score store: WARNING: 3,380,064 [bytes] (3.2 [MiB]) of shared memory asked for in " +
        shm.dir() + " could not be had: " + c.why;
    EXPECT_EQ(count(r.log, warning), 1u) << r.log;
    // On the terminal too, once: the nuclei run far more slowly without the store.
    EXPECT_EQ(count(r.out, warning), 1u) << r.out;
    EXPECT_FALSE(has(r.log, "found stored"));
    EXPECT_TRUE(r.network == one_stored.network);
    EXPECT_TRUE(shm.empty());
  }
  {
    // The table fits; the parent sets take at most half of what it leaves free.
    SmallTmpfs shm("8m");
    ASSERT_TRUE(shm.mounted());
    const Ended r = run(three, "sized", {}, shm.env());
    EXPECT_TRUE(has(r.log,
                    "Score store: parent sets 1,572,864 [bytes] (1.5 [MiB]), shared by 3 "
                    "processes of this node"))
        << r.log;
    EXPECT_TRUE(
        has(r.log, "Score store: reserved 4,952,928 [bytes] (4.7 [MiB]) in " + shm.dir() + ".\n"))
        << r.log;
    EXPECT_FALSE(has(r.log, "WARNING"));
    EXPECT_TRUE(r.network == three_stored.network);
    EXPECT_TRUE(shm.empty());
  }
}

// Two jobs on one node whose shared memory holds one store: one has it, the other goes on
// without it; neither dies of a bus error, and both write the same network.
TEST(StoreSharedMemory, TwoRunsOnOneNodeBothEndWell) {
  ASSERT_FALSE(StoreData::dir().empty());
  SmallTmpfs shm("5m");
  if (!shm.mounted()) GTEST_SKIP() << "no tmpfs can be mounted here";
  const Case c{"shm_two", 2, 1, {"--algo", "hc"}};
  const std::string first = StoreData::dir() + "/shm_two_a",
                    second = StoreData::dir() + "/shm_two_b";
  const std::string cmd = "(" + run_command(c, first, {}, shm.env()) + "; echo $? > " + first +
                          ".status) & (" + run_command(c, second, {}, shm.env()) + "; echo $? > " +
                          second + ".status) & wait";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  const Ended a = results(first), b = results(second);
  EXPECT_EQ(vlk_test::read_file(first + ".status"), "0\n") << a.out;
  EXPECT_EQ(vlk_test::read_file(second + ".status"), "0\n") << b.out;
  ASSERT_FALSE(a.network.empty());
  EXPECT_TRUE(a.network == b.network);
  // Reserving at once, both may give their part back: the one that tries again first has it.
  EXPECT_EQ(has(a.log, "found stored") + has(b.log, "found stored"), 1);
  for (const Ended* r : {&a, &b})
    EXPECT_NE(has(r->log, "found stored"), has(r->log, "; running without the store. ")) << r->log;
  EXPECT_TRUE(shm.empty());
}

// A folder standing for a node's shared-memory directory, named to the run as OpenMPI's.
struct Backing {
  std::string dir;
  explicit Backing(const std::string& name) : dir(StoreData::dir() + "/" + name) {
    fs::remove_all(dir);
    fs::create_directory(dir);
  }
  std::string env() const { return "OMPI_MCA_osc_sm_backing_directory=" + dir; }
  std::vector<std::string> names() const {
    std::vector<std::string> found;
    for (const auto& e : fs::directory_iterator(dir)) found.push_back(e.path().filename());
    return found;
  }
};

// A job killed while its store is reserved (the process reserving it is killed as soon as it
// has the block) leaves no file, and so no memory, behind; a file a job killed earlier left
// while it had its name (an empty one) goes with the next run on the node, which leaves a
// running job's file alone.
TEST(StoreSharedMemory, AKilledJobLeavesNothingBehind) {
  ASSERT_FALSE(StoreData::dir().empty());
  const Case c{"shm_kill", 3, 1, {"--algo", "hc", "-M", "3"}};
  const Backing shm("shm_kill");
  // OpenMPI's own segments, which a killed job leaves, go to a folder of the test's.
  const Backing vader("shm_kill_vader");
  run(c, "killed", {},
      shm.env() + " OMPI_MCA_btl_vader_backing_directory=" + vader.dir +
          " LD_PRELOAD=" + VLK_STORE_KILL + " ASAN_OPTIONS=detect_leaks=0:verify_asan_link_order=0",
      128 + SIGKILL);
  EXPECT_TRUE(shm.names().empty());
  fs::remove_all(vader.dir);

  const pid_t child = fork();
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
  const std::string host = vlk::store::host_name();
  const std::string gone = vlk::store::file_name_stem(host, child, 0) + "Ab12Cd";
  const std::string live =
      vlk::store::file_name_stem(host, getpid(), vlk::store::process_start(getpid())) + "Ab12Cd";
  for (const std::string& name : {gone, live}) std::ofstream(shm.dir + "/" + name) << "1234";
  const Ended r = run(c, "after", {}, shm.env());
  EXPECT_EQ(count(r.log, "Score store: removed " + shm.dir + "/" + gone +
                             " (4 [bytes] (0.0 [MiB])), left by a job that no longer runs on this "
                             "node.\n"),
            1u)
      << r.log;
  EXPECT_TRUE(has(r.log, "found stored"));
  EXPECT_EQ(shm.names(), std::vector<std::string>{live});
}

// A shared-memory directory named on mpirun's command line that is none: said on the terminal,
// and the store goes to the usual one.
TEST(StoreSharedMemory, ANamedDirectoryThatIsNoneIsSaid) {
  ASSERT_FALSE(StoreData::dir().empty());
  const Case c{"shm_named", 2, 1, {"--algo", "hc"}};
  const std::string missing = StoreData::dir() + "/no_such_dir";
  const Ended r = run(c, "missing", {}, "OMPI_MCA_osc_sm_backing_directory=" + missing);
  const std::string used = vlk::store::backing_directory().dir;
  const std::string warning =
      "Score store: WARNING: the shared-memory directory osc_sm_backing_directory names, " +
      missing + ", cannot be used (No such file or directory); the store goes to " + used +
      " instead.\n";
  EXPECT_EQ(count(r.out, warning), 1u) << r.out;
  EXPECT_EQ(count(r.log, warning), 1u) << r.log;
  EXPECT_TRUE(has(r.log, " in " + used + ".\n")) << r.log;
  EXPECT_TRUE(has(r.log, "found stored"));
}

// The MiB more a WARNING of the store advises, from its terminal output.
int advised_mib(const std::string& out) {
  const std::size_t at = out.find(" MiB more in --total-mem would ");
  if (at == std::string::npos) return -1;
  const std::size_t from = out.rfind('(', at);
  return from == std::string::npos ? -1 : std::atoi(out.c_str() + from + 1);
}

// The advice of the store's WARNINGs holds when followed: the budget it names runs without the
// WARNING, though the score's tables and the parent sets grow with the budget. The whole-data
// table's level on the bundled example at -M 3, 3 processes, nuclei of 40 genes; the table's
// share on the simulated genes.
TEST(StoreAdvice, FollowingTheAdviceEndsTheWarning) {
  ASSERT_FALSE(StoreData::dir().empty());
  struct Advised {
    Case c;
    int budget;
    const char* warning;
  };
  const std::string example = "-m 40 -T 3 --seed 3 " VLK_EXAMPLES_DIR "/exprsData.edf";
  for (const Advised& a : {Advised{{"advice_level", 3, 1, {"--algo", "hc", "-M", "3"}, 0, example},
                                   6,
                                   "takes level 1 instead of 3"},
                           Advised{{"advice_level8", 3, 1, {"--algo", "hc", "-M", "3"}, 0, example},
                                   8,
                                   "takes level 1 instead of 3"},
                           Advised{{"advice_table", 3, 1, {"--algo", "hc", "-M", "3"}},
                                   budget_without_store(3),
                                   "running without the table, "}}) {
    SCOPED_TRACE(a.c.name);
    const Ended warned = run(a.c, "warned", {"--total-mem", std::to_string(a.budget)});
    EXPECT_EQ(count(warned.out, a.warning), 1u) << warned.out;
    const int more = advised_mib(warned.out);
    ASSERT_GT(more, 0) << warned.out;
    const Ended followed = run(a.c, "followed", {"--total-mem", std::to_string(a.budget + more)});
    EXPECT_FALSE(has(followed.out, "WARNING")) << followed.out;
    EXPECT_FALSE(has(followed.log, "Score store: WARNING")) << followed.log;
  }
}

// The memory budget that the start-up's refusal advises runs to the end, and one MiB less is
// refused with that one line, before any work, whatever score the run builds: the second step's
// own (BNRC2 at level 3, ContPrior with its prior tables and inner score) with or without its
// cache, and the score caches of --cache.
TEST(BudgetAdvice, TheAdvisedBudgetRunsAndOneLessIsRefused) {
  ASSERT_FALSE(StoreData::dir().empty());
  const std::string refusal = "ERROR: memory budget exceeded: a process needs ";
  const auto advised = [](const std::string& out) {
    const std::size_t at = out.find("; --total-mem ");
    return at == std::string::npos ? -1 : std::atoi(out.c_str() + at + 14);
  };
  for (const Case& c :
       {Case{"budget_bnrc2", 3, 1, {"--algo", "tshc", "-A", "first=FIRST,m=6,s=BNRC2"}},
        Case{"budget_contprior",
             3,
             1,
             {"--algo", "tshc", "-A", "'first=FIRST,m=6,s=ContPrior,S={mat=PRIOR,w=1,c=0,d=0}'"}},
        Case{"budget_step_cache",
             3,
             1,
             {"--algo", "tshc", "--cache", "3", "--cache-size", "1", "-A", "first=FIRST,cache=on"}},
        Case{"budget_tree", 3, 1, {"--algo", "hc", "--cache", "2", "--cache-size", "2"}}}) {
    SCOPED_TRACE(c.name);
    const Ended asked = run(c, "asked", {"--total-mem", "1"}, "", 1);
    const int least = advised(asked.out);
    ASSERT_GT(least, 1) << asked.out;
    for (const int mib : {least - 1, least}) {
      SCOPED_TRACE(mib);
      const Ended r = run(c, std::to_string(mib), {"--total-mem", std::to_string(mib)}, "",
                          mib < least ? 1 : 0);
      if (mib < least) {
        EXPECT_EQ(count(r.out, refusal), 1u) << r.out;
        EXPECT_EQ(advised(r.out), least) << r.out;
        EXPECT_FALSE(has(r.log, "Method:"));
        EXPECT_TRUE(r.network.empty());
      } else {
        EXPECT_FALSE(r.network.empty()) << r.out;
      }
    }
  }
}

}  // namespace
