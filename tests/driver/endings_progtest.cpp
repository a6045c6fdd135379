// How a run under mpirun ends on an error, by who meets it: an error every process meets alike
// is printed once and all leave with status 1 without the abort's banner; one that a process
// meets alone names the process and aborts the run; a process that meets alone what the others
// were to meet alike does not wait for them forever.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "vlk_test.h"

namespace {

namespace fs = std::filesystem;

// The endings program under mpirun with 3 processes.
vlk_test::Shelled endings(const std::string& args, int limit = 60) {
  return vlk_test::shell(
      "env OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1 "
      "OMPI_MCA_rmaps_base_oversubscribe=1 "
      "ASAN_OPTIONS=detect_leaks=0:allocator_may_return_null=1 " +
          std::string(VLK_MPIEXEC) + " --oversubscribe -np 3 " + VLK_ENDINGS + " " + args,
      limit);
}

// A run that ends through MPI_Abort. On a loaded machine OpenMPI's mpirun itself now and then
// hangs in its own teardown after an abort, when every process of the job has ended already
// (a few runs in a hundred with ten jobs at once on 8 cores); a run ended by the time limit
// is tried once more. A run of ours that hangs, hangs both times.
vlk_test::Shelled aborting_endings(const std::string& args) {
  vlk_test::Shelled e = endings(args, 40);
  if (e.status == 124 || e.status == 137) e = endings(args, 40);
  return e;
}

using vlk_test::count;

const char* const kAbortBanner = "MPI_ABORT was invoked";

TEST(Endings, AnErrorEveryProcessMeetsIsPrintedOnceAndEndsWithoutAbort) {
  const vlk_test::Shelled e = endings("alike");
  EXPECT_EQ(e.status, 1) << e.out;
  EXPECT_EQ(count(e.out, "ERROR: refused alike: 7\n"), 1u) << e.out;
  EXPECT_EQ(count(e.out, "ERROR: said before the end\n"), 1u) << e.out;
  EXPECT_EQ(count(e.out, kAbortBanner), 0u) << e.out;
}

TEST(Endings, EveryProcessKeepsTheLineInALogOfItsOwn) {
  char pattern[] = "/tmp/vlk_endings_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  const vlk_test::Shelled e = endings("logs " + dir + "/log");
  EXPECT_EQ(e.status, 1) << e.out;
  EXPECT_EQ(count(e.out, "ERROR: refused alike: 7\n"), 1u) << e.out;
  for (int rank = 0; rank < 3; ++rank)
    EXPECT_EQ(vlk_test::read_file(dir + "/log." + std::to_string(rank)),
              "ERROR: said before the end\nERROR: refused alike: 7\n")
        << rank;
  fs::remove_all(dir);
}

TEST(Endings, AnErrorOneProcessMeetsNamesItAndAbortsTheRun) {
  const vlk_test::Shelled e = aborting_endings("alone");
  EXPECT_NE(e.status, 0);
  EXPECT_EQ(count(e.out, "process 1: ERROR: found by one process\n"), 1u) << e.out;
  EXPECT_EQ(count(e.out, "ERROR: found by one process\n"), 1u) << e.out;
  // The others, waiting in a barrier, are ended with it (OpenMPI's banner says so, when its own
  // messaging keeps up under load: it is not asked for here), not by the time limit.
  EXPECT_TRUE(vlk_test::ended_by_itself(e)) << e.status;
}

// The others never come: after its grace period the process ends the run as for an error of
// its own, instead of waiting with them forever.
TEST(Endings, AProcessLeftAloneWithAnErrorOfAllDoesNotWaitForever) {
  const vlk_test::Shelled e = aborting_endings("stray");
  EXPECT_NE(e.status, 0);
  EXPECT_EQ(count(e.out, "process 2: ERROR: met by one process only\n"), 1u) << e.out;
  EXPECT_TRUE(vlk_test::ended_by_itself(e)) << e.status;
}

// Checks that each process makes for itself end on one verdict: when one process fails, every
// process leaves together after it, in order; the line, with the lines reported before it, is
// printed once on the terminal and kept in the log of the process that met it and in process
// 0's, naming the process. When every process fails, nothing names one; when none does, the
// lines reported alike are printed once and the run goes on.
TEST(Endings, ChecksEndOnOneVerdictThatEveryProcessWaitsFor) {
  char pattern[] = "/tmp/vlk_endings_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  const std::string said = "ERROR: said before the end\n",
                    line = "ERROR: refused in the verdict: 7\n";
  struct Case {
    std::string mode;
    int status;
    std::string terminal;           // once on the terminal
    std::vector<std::string> logs;  // of processes 0, 1 and 2
  };
  const Case cases[] = {
      {"verdict_one",
       1,
       "process 1: " + said + "process 1: " + line,
       {"process 1: " + said + "process 1: " + line, said + line, ""}},
      {"verdict_all", 1, said + line, {said + line, said + line, said + line}},
      {"verdict_pass",
       0,
       "ERROR: reported alike\n",
       {"ERROR: reported alike\n", "ERROR: reported alike\n", "ERROR: reported alike\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    const vlk_test::Shelled e = endings(c.mode + " " + dir + "/log");
    EXPECT_EQ(e.status, c.status) << e.out;
    EXPECT_EQ(count(e.out, c.terminal), 1u) << e.out;
    EXPECT_EQ(count(e.out, "ERROR: "), count(c.terminal, "ERROR: ")) << e.out;
    EXPECT_EQ(count(e.out, "passed the verdict\n"), c.status == 0 ? 3u : 0u) << e.out;
    EXPECT_EQ(count(e.out, kAbortBanner), 0u) << e.out;
    for (int rank = 0; rank < 3; ++rank)
      EXPECT_EQ(vlk_test::read_file(dir + "/log." + std::to_string(rank)), c.logs[rank]) << rank;
  }
  fs::remove_all(dir);
}

// Two threads that meet an error at once: one ends the process, the other waits for the end;
// each undo step runs once and the line is printed once.
TEST(Endings, TwoThreadsThatFailAtOnceEndTheProcessOnce) {
  const vlk_test::Shelled e = aborting_endings("threads");
  ASSERT_EQ(count(e.out, "2 threads\n"), 1u) << e.out;
  EXPECT_NE(e.status, 0);
  EXPECT_EQ(count(e.out, "ERROR: met by two threads at once\n"), 1u) << e.out;
  EXPECT_EQ(count(e.out, "process 1: ERROR: met by two threads at once\n"), 1u) << e.out;
  EXPECT_EQ(count(e.out, "undo step 1 ran\n"), 1u) << e.out;
  EXPECT_EQ(count(e.out, "undo step 2 ran\n"), 1u) << e.out;
  EXPECT_TRUE(vlk_test::ended_by_itself(e)) << e.status;
}

}  // namespace
