// The score store's plan before any process shares it: how many parent-set slots a run gets,
// what of the budget the score keeps from the store and what more its WARNINGs advise, the
// reservation of the node's file and the removal of the files killed jobs left.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "VLK_BNRC.h"
#include "VLK_ScoreStore.h"
#include "method/score_store.h"
#include "score_states_testing.h"
#include "settings/args.h"
#include "vlk_test.h"

namespace {

namespace fs = std::filesystem;
using vlk::store::kFewestSetSlots;
using vlk::store::kMiB;
using vlk::store::kSetSlots;

TEST(StorePlan, SetSlotsFollowTheGenesWithinTheirBounds) {
  struct Case {
    int genes;
    std::size_t slots;
  };
  for (const Case& c : {Case{1, kFewestSetSlots}, Case{32, kFewestSetSlots}, Case{40, 8192},
                        Case{500, std::size_t{1} << 20}, Case{1024, kSetSlots},
                        Case{12625, kSetSlots}, Case{65534, kSetSlots}})
    EXPECT_EQ(vlk::store::set_slots_wanted(c.genes), c.slots) << c.genes;

  const std::uint64_t slot = sizeof(VLK_ScoreSetSlot);
  const std::size_t wanted = std::size_t{1} << 20;
  EXPECT_EQ(vlk::store::set_slots_fitting(wanted, wanted * slot), wanted);
  EXPECT_EQ(vlk::store::set_slots_fitting(wanted, wanted * slot - 1), wanted / 2);
  EXPECT_EQ(vlk::store::set_slots_fitting(wanted, kFewestSetSlots * slot), kFewestSetSlots);
  EXPECT_EQ(vlk::store::set_slots_fitting(wanted, kFewestSetSlots * slot - 1), 0u);
  EXPECT_EQ(vlk::store::set_slots_fitting(wanted, 0), 0u);
}

// What the score keeps from the store: a nucleus's state where nuclei build one beside it,
// and the whole-data 1-to-1 table's state at its lowest level.
TEST(StorePlan, TheScoreKeepsWhatItNeedsBesideTheStore) {
  Args* a = Args_new_rank(0, 1);
  a->nodes = 300;
  a->samples = 50;
  a->module_size = 100;
  a->nucleus_data->n = 50;
  a->oto_interval = kNeverInterval;
  const auto plan = [&](int p, int n, int max_parents, int level) {
    VLK_ScoreArgs sa = *a->score_args;
    sa.max_memory = a->memory;
    sa.max_parents = max_parents;
    VLK_KeyValues* options = VLK_KeyValues_new();
    VLK_KeyValues_put_int(options, "level", level);
    sa.options = options;
    const std::uint64_t bytes = VLK_BNRC_plan(&sa, p, n).bytes;
    VLK_KeyValues_delete(options);
    return bytes;
  };
  const std::uint64_t whole_lowest = plan(300, 50, 1, 1);
  ASSERT_LT(whole_lowest, plan(300, 50, 1, 3));

  // One parent: every pair is stored by the whole-data table before the first nucleus.
  a->algo_args->max_parents = 1;
  EXPECT_EQ(vlk::store::score_tables_bytes(a, a->memory), whole_lowest);
  // Three parents: the nucleus's state at its level as well; it is the larger here.
  a->algo_args->max_parents = 3;
  const std::uint64_t nucleus = plan(100, 50, 3, 3);
  EXPECT_EQ(vlk::store::score_tables_bytes(a, a->memory), std::max(nucleus, whole_lowest));
  // No whole-data table: the nuclei store the pairs themselves, each with its state.
  a->oto_interval = -1;
  a->algo_args->max_parents = 1;
  EXPECT_EQ(vlk::store::score_tables_bytes(a, a->memory), plan(100, 50, 1, 3));
  Args_delete(a);
}

void put(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

// A folder of its own, removed afterwards.
struct Folder {
  std::string path;
  Folder() {
    char pattern[] = "/tmp/vlk_store_plan_XXXXXX";
    path = mkdtemp(pattern) != nullptr ? pattern : "";
  }
  ~Folder() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  bool empty() const { return fs::is_empty(path); }
};

// The file's name goes before the block is reserved: the mappings share the block without it.
TEST(StoreFile, ReservedWholeAfterItsNameIsGoneAndSharedByItsMappings) {
  Folder dir;
  const std::uint64_t bytes = vlk::store::block_bytes(50, kFewestSetSlots);
  vlk::store::Reserved own = vlk::store::create_file(dir.path);
  ASSERT_GE(own.fd, 0) << own.why;
  EXPECT_EQ(fs::path(own.path).parent_path(), fs::path(dir.path));
  EXPECT_EQ(fs::file_size(own.path), 0u);
  vlk::store::Reserved other = vlk::store::open_file(own.path);
  ASSERT_GE(other.fd, 0) << other.why;
  ASSERT_EQ(unlink(own.path.c_str()), 0);

  ASSERT_TRUE(vlk::store::allocate(&own, bytes)) << own.why;
  // Every block is there already, not only the size.
  struct stat st;
  ASSERT_EQ(fstat(other.fd, &st), 0);
  EXPECT_EQ(static_cast<std::uint64_t>(st.st_size), bytes);
  EXPECT_GE(static_cast<std::uint64_t>(st.st_blocks) * 512, bytes);
  // A file shorter than the block is not taken for it.
  EXPECT_FALSE(vlk::store::map_block(&other, bytes + 1));
  EXPECT_EQ(other.why, "it is shorter than the block");

  ASSERT_TRUE(vlk::store::map_block(&own, bytes)) << own.why;
  ASSERT_TRUE(vlk::store::map_block(&other, bytes)) << other.why;
  auto* kept = static_cast<unsigned char*>(own.keep());
  EXPECT_EQ(own.fd, -1);
  kept[bytes - 1] = 7;
  EXPECT_EQ(static_cast<unsigned char*>(other.base)[bytes - 1], 7);
  munmap(kept, bytes);
  EXPECT_TRUE(dir.empty());
}

TEST(StoreFile, AFailedReservationSaysWhyAndLeavesNothing) {
  Folder dir;
  const vlk::store::Reserved missing = vlk::store::create_file(dir.path + "/none");
  EXPECT_EQ(missing.fd, -1);
  EXPECT_EQ(missing.why, "cannot create a file there: No such file or directory");
  // No room would not help there.
  EXPECT_FALSE(missing.short_of_space);
  const vlk::store::Reserved gone = vlk::store::open_file(dir.path + "/gone");
  EXPECT_EQ(gone.fd, -1);
  EXPECT_EQ(gone.why, "cannot open it: No such file or directory");
  EXPECT_TRUE(dir.empty());
}

// A directory named for OpenMPI's shared windows is the store's; one that cannot be is passed
// over with the reason, for the WARNING.
TEST(StoreFile, TheDirectoryIsOpenMpisWhenItNamesOne) {
  Folder dir;
  const char* saved = std::getenv("OMPI_MCA_osc_sm_backing_directory");
  const std::string before = saved != nullptr ? saved : "";
  const std::string file = dir.path + "/file";
  put(file, "x");
  struct Case {
    std::string named;
    bool used;
    const char* why;
  };
  for (const Case& c :
       {Case{dir.path, true, ""}, Case{dir.path + "/none", false, "No such file or directory"},
        Case{file, false, "not a directory"}}) {
    setenv("OMPI_MCA_osc_sm_backing_directory", c.named.c_str(), 1);
    const vlk::store::Backing b = vlk::store::backing_directory();
    EXPECT_EQ(b.dir == c.named, c.used) << c.named;
    EXPECT_FALSE(b.dir.empty());
    EXPECT_EQ(b.named, c.named);
    EXPECT_EQ(b.passed_over, c.why);
  }
  unsetenv("OMPI_MCA_osc_sm_backing_directory");
  EXPECT_EQ(vlk::store::backing_directory().passed_over, "");
  EXPECT_EQ(vlk::store::backing_directory().named, "");
  if (saved != nullptr) setenv("OMPI_MCA_osc_sm_backing_directory", before.c_str(), 1);
}

// A pid that no process has now: a child's, once it is gone.
long gone_pid() {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
  return static_cast<long>(child);
}

// A child that has ended and is not reaped yet: a zombie, which still holds its pid.
struct Zombie {
  pid_t pid = fork();
  Zombie() {
    if (pid == 0) _exit(0);
    siginfo_t info{};
    waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT);
  }
  ~Zombie() { waitpid(pid, nullptr, 0); }
  Zombie(const Zombie&) = delete;
  Zombie& operator=(const Zombie&) = delete;
};

// The files a killed job leaves are removed by the next run on the node; nothing else is: not a
// running job's file, not another host's, not a name of another form, not a folder, a link or
// another user's file.
TEST(StoreFile, LeftoversOfJobsThatNoLongerRunAreRemoved) {
  Folder dir;
  const std::string host = vlk::store::host_name();
  const long self = static_cast<long>(getpid()), gone = gone_pid();
  const unsigned long long started = vlk::store::process_start(self);
  ASSERT_NE(started, 0u);
  const Zombie zombie;
  const vlk::store::ProcessStat dead = vlk::store::process_stat(zombie.pid);
  ASSERT_EQ(dead.state, 'Z');
  EXPECT_EQ(vlk::store::process_stat(self).state, 'R');
  const auto name = [](const std::string& h, long pid, unsigned long long start) {
    return vlk::store::file_name_stem(h, pid, start) + "Ab12Cd";
  };
  enum Kind { kFile, kFolder, kLink };
  struct Case {
    std::string name;
    bool removed;
    Kind kind = kFile;
  };
  const std::vector<Case> cases = {
      {name(host, gone, 12345), true},
      {name(host, gone, 0), true},
      // The pid now belongs to a process that started later than the file's creator.
      {name(host, self, started + 1), true},
      {name(host, self, started), false},
      // The creator has ended, though its pid is not free yet.
      {name(host, zombie.pid, dead.start), true},
      {name(host, zombie.pid, 0), true},
      {name(host, self, 0), false},
      {name("other." + host, gone, 12345), false},
      {vlk::store::file_name_stem(host, gone, 12345) + "Ab12C", false},
      {vlk::store::file_name_stem(host, 0, 12345) + "Ab12Cd", false},
      {"velknnsr-store." + host + ".x" + std::to_string(gone) + ".1.Ab12Cd", false},
      {"velknnsr-store-Ab12Cd", false},
      {name(host, gone, 7), false, kFolder},
      {name(host, gone, 8), false, kLink},
  };
  const std::string target = dir.path + "/target";
  put(target, "kept");
  for (const Case& c : cases) {
    const std::string path = dir.path + "/" + c.name;
    if (c.kind == kFolder)
      fs::create_directory(path);
    else if (c.kind == kLink)
      fs::create_symlink(target, path);
    else
      put(path, "1234");
  }
  // Another user's file stays, whatever its name says (only root can make one here).
  const std::string foreign = dir.path + "/" + name(host, gone, 9);
  const bool has_foreign = geteuid() == 0;
  if (has_foreign) {
    put(foreign, "1234");
    ASSERT_EQ(chown(foreign.c_str(), 12345, 12345), 0);
  }

  const std::vector<vlk::store::Removed> removed = vlk::store::remove_leftovers(dir.path);
  std::size_t count = 0;
  for (const Case& c : cases) {
    const std::string path = dir.path + "/" + c.name;
    EXPECT_NE(fs::exists(fs::symlink_status(path)), c.removed) << c.name;
    if (!c.removed) continue;
    ++count;
    const bool listed = std::any_of(removed.begin(), removed.end(),
                                    [&](const auto& r) { return r.path == path && r.bytes == 4; });
    EXPECT_TRUE(listed) << c.name;
  }
  EXPECT_EQ(removed.size(), count);
  EXPECT_EQ(vlk_test::read_file(target), "kept");
  EXPECT_TRUE(!has_foreign || fs::exists(foreign));

  // The file of a running process names it: the next run leaves it alone.
  const vlk::store::Reserved live = vlk::store::create_file(dir.path);
  ASSERT_GE(live.fd, 0) << live.why;
  EXPECT_TRUE(vlk::store::remove_leftovers(dir.path).empty());
  EXPECT_TRUE(fs::exists(live.path));
}

// A byte figure of the store reads the same in its log lines and its WARNINGs: the MiB cut to
// one decimal, never rounded up (the MiB a WARNING advises are rounded up instead).
TEST(StoreText, AByteFigureHasOneText) {
  struct Case {
    std::uint64_t bytes;
    const char* text;
  };
  for (const Case& c : {
           Case{0, "0 [bytes] (0.0 [MiB])"},
           Case{666667, "666,667 [bytes] (0.6 [MiB])"},
           Case{1048575, "1,048,575 [bytes] (0.9 [MiB])"},
           Case{1048576, "1,048,576 [bytes] (1.0 [MiB])"},
           Case{1153433, "1,153,433 [bytes] (1.0 [MiB])"},
           Case{3380064, "3,380,064 [bytes] (3.2 [MiB])"},
           Case{72000000, "72,000,000 [bytes] (68.6 [MiB])"},
           Case{std::uint64_t{5} << 30, "5,368,709,120 [bytes] (5,120.0 [MiB])"},
       })
    EXPECT_EQ(vlk::store::figure_text(c.bytes), c.text);
}

// The MiB more that the store's WARNINGs advise hold when followed, however the score's tables
// and the parent sets grow into them, and no fewer would; and following them runs: every score
// state the run builds still has a level beside the store. On the bundled example's sizes (500
// genes of 26 samples, nuclei of 40), over budgets and process counts, at -M 3 and -M 1 and
// with two-step hill climbing, whose second step's sets of 12 parents need the most.
TEST(StoreAdvice, FollowingTheAdviceHolds) {
  struct Search {
    const char* name;
    int max_parents;
    const char* algo;
    const char* options;
  };
  int advised_level = 0;
  for (const Search& search : {Search{"M3", 3, "hc", ""}, Search{"M1", 1, "hc", ""},
                               Search{"two_step", 1, "tshc", "first=f.txt,m=12,cache=off"}}) {
    SCOPED_TRACE(search.name);
    Args* a = Args_new_rank(0, 1);
    a->nodes = 500;
    a->samples = 26;
    a->module_size = 40;
    a->nucleus_data->n = 26;
    a->algo_args->max_parents = search.max_parents;
    a->oto_interval = kNeverInterval;
    if (std::string(search.algo) != "hc") a->algo_name = strdup(search.algo);
    a->algo_options = VLK_KeyValues_parse(search.options);
    const int asked = 3;
    const auto sized = [&](std::uint64_t budget, int L) {
      return vlk::store::size_store(a, budget, L);
    };
    const auto keeps_level = [&](std::uint64_t budget, int L, bool sets) {
      const vlk::store::Sizing s = sized(budget, L);
      return s.table.fits && (!sets || s.slots != 0) &&
             vlk::store::whole_table_plan(a, asked, s.beside(budget)).level >=
                 vlk::store::whole_table_plan(a, asked, budget).level;
    };
    std::uint64_t least_left = UINT64_MAX;
    const auto runs = [&](std::uint64_t budget, int L) {
      const std::uint64_t left = sized(budget, L).beside(budget);
      least_left = std::min(least_left, left);
      return vlk_test::states_have_a_level(a, left);
    };
    for (int L = 1; L <= 4; ++L)
      for (std::uint64_t budget = kMiB / 4; budget <= 40 * kMiB; budget += kMiB / 4) {
        SCOPED_TRACE("budget " + std::to_string(budget) + ", " + std::to_string(L) + " processes");
        const std::uint64_t table = vlk::store::mib_more_for_table(a, budget, L);
        EXPECT_TRUE(sized(budget + table * kMiB, L).table.fits);
        EXPECT_TRUE(table == 0 || !sized(budget + (table - 1) * kMiB, L).table.fits);
        EXPECT_TRUE(runs(budget + table * kMiB, L));
        if (search.max_parents >= 2) {
          const std::uint64_t sets = vlk::store::mib_more_for_sets(a, budget, L);
          EXPECT_NE(sized(budget + sets * kMiB, L).slots, 0u);
          EXPECT_TRUE(runs(budget + sets * kMiB, L));
        }
        if (!sized(budget, L).table.fits) continue;
        const bool has_sets = sized(budget, L).slots != 0;
        const std::uint64_t level = vlk::store::mib_more_for_whole_level(a, budget, L, asked);
        EXPECT_TRUE(keeps_level(budget + level * kMiB, L, has_sets));
        EXPECT_TRUE(runs(budget + level * kMiB, L));
        if (level > 0) {
          ++advised_level;
          EXPECT_FALSE(keeps_level(budget + (level - 1) * kMiB, L, has_sets));
        }
      }
    if (VLK_KeyValues_find_key(a->algo_options, "first") >= 0) {
      EXPECT_TRUE(vlk_test::second_step_runs(a, least_left));
    }
    Args_delete(a);
  }
  EXPECT_GT(advised_level, 0);
}

}  // namespace
