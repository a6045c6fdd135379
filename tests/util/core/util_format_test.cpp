/*
 * Tests of the core utility layer: start-up of the error stream and the warning and debug levels,
 * comma-grouped number printing, time spans, revision keyword parsing, and the ways a run can end
 * on an error. Printers are checked through capture, which hands them a FILE* and returns
 * everything they wrote to it. The fatal tests run their body through vlk_test::run_fatal and then
 * inspect how the process ended (exit status or signal), what reached VELK_ERR (err) and what
 * reached standard error (stderr_text). Comparing those two texts is how the tests tell a line
 * written to the log apart from one written to the terminal.
 */
#include <gtest/gtest.h>
#include <omp.h>

#include <climits>

#include "VLK_Util.h"
#include "velkcom.h"
#include "vlk_fatal.h"
#include "vlk_test.h"

using vlk_test::capture;

// VLK_set_debug_level returns the level it replaces: setting 3 returns the old 0, and setting 0
// afterwards returns that 3. The warning level is put back to 1 at the end, so later tests see the
// value VLK_init set.
TEST(Levels, InitSetsStreamAndLevels) {
  VLK_init();
  EXPECT_EQ(VELK_ERR, stderr);
  EXPECT_EQ(VLK_get_warning_level(), 1);
  VLK_set_warning_level(0);
  EXPECT_EQ(VLK_get_warning_level(), 0);
  VLK_set_warning_level(1);
  EXPECT_EQ(VLK_set_debug_level(3), 0);
  EXPECT_EQ(VLK_set_debug_level(0), 3);
}

TEST(Levels, PrintFlagsNamesTheBuild) {
  const std::string text = capture(VLK_print_flags);
  // An rfind anchored at position 0 finds a match only at the very start, so this checks that the
  // text begins with the heading.
  EXPECT_EQ(text.rfind("  Compile time flags:", 0), 0u);
  EXPECT_EQ(text.back(), '\n');
#ifdef USE_MPI
  EXPECT_NE(text.find(" USE_MPI"), std::string::npos);
#endif
}

TEST(Commas, SizeAndIntGroups) {
  struct Case {
    size_t v;
    const char* text;
  };
  // The SIZE_MAX case expects a 64-bit size_t.
  for (const Case& c : {Case{0, "0"}, Case{999, "999"}, Case{1000, "1,000"}, Case{1001, "1,001"},
                        Case{1234567, "1,234,567"}, Case{1000000000000ULL, "1,000,000,000,000"},
                        Case{SIZE_MAX, "18,446,744,073,709,551,615"}}) {
    EXPECT_EQ(capture([&](FILE* fp) { VLK_Util_print_size_t_comma(fp, c.v); }), c.text) << c.v;
  }
  struct ICase {
    int v;
    const char* text;
  };
  // INT_MIN is included because its magnitude, 2,147,483,648, does not fit in an int, so the
  // printer must handle it without negating the value.
  for (const ICase& c :
       {ICase{0, "0"}, ICase{-5, "-5"}, ICase{-1000, "-1,000"}, ICase{2000001, "2,000,001"},
        ICase{INT_MAX, "2,147,483,647"}, ICase{INT_MIN, "-2,147,483,648"}}) {
    EXPECT_EQ(capture([&](FILE* fp) { VLK_Util_print_int_comma(fp, c.v); }), c.text) << c.v;
  }
}

TEST(TimeSpans, TimevalBorrowsMicroseconds) {
  // The seconds differ by 2 but the microseconds by -800000, so one second is borrowed: 1 s +
  // 200000 us gives 1.2.
  const timeval start{10, 900000}, end{12, 100000};
  EXPECT_NEAR(VLK_Util_timeval_span(&start, &end), 1.2, 1e-12);
}

TEST(TimeSpans, RoundingVersusTruncation) {
  int d, h, m, s;
  // 93784 = 86400 + 2*3600 + 3*60 + 4, which is 1 day 2 hours 3 minutes 4 seconds.
  VLK_Util_sec_to_day_hour_min_sec(93784.0, &d, &h, &m, &s);
  EXPECT_EQ((std::vector<int>{d, h, m, s}), (std::vector<int>{1, 2, 3, 4}));
  // 59.5 rounds up to 60, and the carry turns it into one minute with zero seconds.
  VLK_Util_sec_to_day_hour_min_sec(59.5, &d, &h, &m, &s);
  EXPECT_EQ((std::vector<int>{d, h, m, s}), (std::vector<int>{0, 0, 1, 0}));

  EXPECT_EQ(capture([](FILE* fp) { VLK_Util_print_sec_in_day_hour_min_sec(fp, 59.5); }),
            "0 day 00 hour 01 min 00 sec\n");
  EXPECT_EQ(capture([](FILE* fp) { VLK_Util_print_sec_in_day_hour_min_sec(fp, 93784.4); }),
            "1 day 02 hour 03 min 04 sec\n");
  // The span is 59.9 s, but the worded line shows 59 sec, so this path truncates where the
  // breakdown above rounds; the exact total follows with six decimals.
  const timeval start{100, 0}, end{159, 900000};
  EXPECT_EQ(capture([&](FILE* fp) { VLK_Util_print_timeval_span(fp, &start, &end); }),
            "0 day 00 hour 00 min 59 sec\n59.900000\tsec in total.\n");
}

TEST(Revision, Keywords) {
  EXPECT_STREQ(VLK_Util_get_svn_rev("$Rev: 255 $"), "255");
  // Only the form "$Rev: <value> $" yields a value; a missing colon, a missing closing part or an
  // empty string all give "-".
  EXPECT_STREQ(VLK_Util_get_svn_rev("$Rev 255 $"), "-");
  EXPECT_STREQ(VLK_Util_get_svn_rev("$Rev:"), "-");
  EXPECT_STREQ(VLK_Util_get_svn_rev(":"), "-");
  EXPECT_STREQ(VLK_Util_get_svn_rev(""), "-");
  // A 300-character value gives "-" while a 240-character value comes back whole, so there is a
  // length limit somewhere between the two.
  const std::string long_kw = "$Rev: " + std::string(300, '9') + " $";
  EXPECT_STREQ(VLK_Util_get_svn_rev(long_kw.c_str()), "-");
  const std::string fits = "$Rev: " + std::string(240, '7') + " $";
  EXPECT_EQ(std::string(VLK_Util_get_svn_rev(fits.c_str())), std::string(240, '7'));
}

TEST(Fatal, EndingsAndText) {
  EXPECT_FATAL_EXIT(vlk::fatal("ERROR: bad %d\n", 3), "ERROR: bad 3\n");
  EXPECT_FATAL_ABORT(vlk::fatal_abort("FATAL ERROR: x()\n"), "FATAL ERROR: x()\n");
  // An empty body ends normally with status 0, so run_fatal reports a plain exit without inventing
  // a failure.
  const auto end = vlk_test::run_fatal([] {});
  EXPECT_TRUE(end.exited);
  EXPECT_EQ(end.status, 0);
}

// A log file (or the null stream of the other processes) hides the line that ends the run; it
// goes to standard error as well, once, and only there when it belongs there alone.
TEST(Fatal, TheLineThatEndsTheRunReachesStandardError) {
  auto fatal_end = vlk_test::run_fatal([] { vlk::fatal("ERROR: bad %d\n", 4); });
  EXPECT_TRUE(fatal_end.exit1());
  EXPECT_EQ(fatal_end.err, "ERROR: bad 4\n");
  EXPECT_EQ(fatal_end.stderr_text, "ERROR: bad 4\n");

  auto abort_end = vlk_test::run_fatal([] { vlk::fatal_abort("FATAL ERROR: z()\n"); });
  EXPECT_TRUE(abort_end.aborted());
  EXPECT_EQ(abort_end.stderr_text, "FATAL ERROR: z()\n");

  // fatal_stderr writes only to standard error: err stays empty.
  auto own_end = vlk_test::run_fatal([] { vlk::fatal_stderr("ERROR: only here\n"); });
  EXPECT_TRUE(own_end.exit1());
  EXPECT_EQ(own_end.err, "");
  EXPECT_EQ(own_end.stderr_text, "ERROR: only here\n");

  // When VELK_ERR is itself stderr, the line must appear once, not twice.
  auto on_stderr = vlk_test::run_fatal([] {
    VELK_ERR = stderr;
    vlk::fatal("ERROR: once\n");
  });
  EXPECT_EQ(on_stderr.stderr_text, "ERROR: once\n");
}

// Checks judged together stop at their error, their objects destroyed on the way out, and the
// process ends after them, its undo steps run, with the lines where the endings print them: the
// log keeps what it would have kept, the terminal gets every line. Checks that pass go on.
TEST(Fatal, AVerdictEndsTheChecksAtTheirErrorAndTheProcessAfterThem) {
  // The destructor's line shows whether the checks' objects are destroyed on the way out of
  // judged_together.
  struct Noted {
    ~Noted() { std::fputs("destroyed\n", VELK_ERR); }
  };
  const auto note = [](void*) { std::fputs("undone\n", VELK_ERR); };
  // Expected trace: report writes to both streams; fatal_stderr stops the block before "went on";
  // Noted is destroyed; the verdict then ends the process, so the undo note prints and "after the
  // verdict" never does.
  const auto failed = vlk_test::run_fatal([&] {
    const vlk::UndoOnFatal undo(note, nullptr);
    vlk::judged_together([] {
      const Noted noted;
      vlk::report("ERROR: said first\n");
      vlk::fatal_stderr("ERROR: on the terminal only\n");
      std::fputs("went on\n", VELK_ERR);
    });
    std::fputs("after the verdict\n", VELK_ERR);
  });
  EXPECT_TRUE(failed.exit1());
  EXPECT_EQ(failed.err, "ERROR: said first\ndestroyed\nundone\n");
  EXPECT_EQ(failed.stderr_text, "ERROR: said first\nERROR: on the terminal only\n");

  // A report alone does not fail the verdict: the code after it runs and the exit status is 0.
  const auto passed = vlk_test::run_fatal([] {
    vlk::judged_together([] { vlk::report("ERROR: reported\n"); });
    std::fputs("after the verdict\n", VELK_ERR);
  });
  EXPECT_TRUE(passed.exited);
  EXPECT_EQ(passed.status, 0);
  EXPECT_EQ(passed.err, "ERROR: reported\nafter the verdict\n");
  EXPECT_EQ(passed.stderr_text, "ERROR: reported\n");
}

// An error inside an OpenMP region of the checks ends the process as outside any verdict: the
// verdict's way out may not leave the region, one thread wide (OMP_NUM_THREADS=1) included.
TEST(Fatal, AnErrorInsideAParallelRegionOfTheChecksEndsTheProcess) {
  // Each thread count runs in its own process, and the status and signal are printed so that an
  // abort can be told apart from an exit.
  for (const int threads : {1, 2}) {
    SCOPED_TRACE(threads);
    const auto ended = vlk_test::run_fatal([threads] {
      vlk::judged_together([threads] {
#pragma omp parallel num_threads(threads)
        {
          // Only thread 0 calls fatal, so exactly one error line is expected.
          if (omp_get_thread_num() == 0) vlk::fatal("ERROR: in the region\n");
        }
      });
    });
    EXPECT_TRUE(ended.exit1()) << "status " << ended.status << " signal " << ended.signal;
    EXPECT_EQ(ended.err, "ERROR: in the region\n");
  }
}
