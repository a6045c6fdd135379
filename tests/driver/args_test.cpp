/*
 * Checks the parser of the run settings (Args) from end to end: the defaults, how each option and
 * alias binds its field, the intervals and option entries it derives, the memory budget, each
 * refusal with its exact one-line message, the help text, where each process's log goes, and the
 * lock on an output prefix. Parsed runs one parse in this process. It builds an argv, calls
 * parse_args and then commit_logs, and on destruction closes any stream the parse put in VELK_ERR,
 * puts the old stream back and deletes the record. run_parse does the same inside
 * vlk_test::run_fatal, with standard output sent to a temporary file, so a parse that ends the
 * process can be judged by its status, its error text and what it printed. setting and field turn
 * a field into text, so whole tables of expected values can be compared row by row, and VELK_ERR
 * is the one global the tests share, which is why every Parsed restores it.
 */
#include "settings/args.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "VLK_Help.h"
#include "output/prefix_lock.h"
#include "search/skeleton.h"
#include "velkcom.h"
#include "vlk_test.h"

namespace {

// Both are 64-bit, so byte counts above 4 GiB, such as 8 * GiB = 8589934592 or 2000000 * MiB, are
// computed without wrapping.
constexpr std::uint64_t MiB = std::uint64_t{1} << 20;
constexpr std::uint64_t GiB = std::uint64_t{1} << 30;

// Shows a missing C string as "(null)", the same text setting() uses, so an absent field can be
// compared as text with the expected "(null)".
std::string str(const char* s) { return s ? s : "(null)"; }

// Renders a key-value list in the list library's own printed form, captured from a FILE* into a
// string. The tests read it as comma-separated entries such as "rev=off,t=1", so the order of the
// entries is part of every check.
std::string kv_text(const VLK_KeyValues* list) {
  return vlk_test::capture([&](FILE* fp) { VLK_KeyValues_print(list, fp); });
}

// Copies the list's size elements into a vector. A null list gives an empty vector, so "no list"
// and "an empty list" compare the same in the dynamic-points checks.
std::vector<int> ints(const VLK_IntArray* a) {
  return a ? std::vector<int>(a->data, a->data + a->size) : std::vector<int>{};
}

// True when the stream's descriptor is a character device with the same st_rdev as /dev/null. If
// either stat call fails, it answers false.
bool is_dev_null(FILE* fp) {
  struct stat s {
  }, null_s{};
  return fstat(fileno(fp), &s) == 0 && stat("/dev/null", &null_s) == 0 &&
         s.st_rdev == null_s.st_rdev && S_ISCHR(s.st_mode);
}

// One parsed command line: the record, and VELK_ERR put back (and a log file closed) when
// the parse switched it.
class Parsed {
 public:
  // The words follow a program name given as argv[0]. The copies in line give writable char
  // buffers, because parse_args takes char**. The vector is not changed after argv is filled, so
  // the pointers stay valid, and argv ends in nullptr as a real one does. VELK_ERR is saved before
  // the parse because the parse may replace it.
  Parsed(const std::vector<std::string>& words, int rank, int processes)
      : saved_err_(VELK_ERR), a_(Args_new_rank(rank, processes)) {
    std::vector<std::string> line = {"velknnsr"};
    line.insert(line.end(), words.begin(), words.end());
    std::vector<char*> argv;
    // data() on a non-const std::string yields the char* that argv needs.
    for (std::string& w : line) argv.push_back(w.data());
    argv.push_back(nullptr);
    // A refused command line ends the process here. That is why refusals are run through
    // EXPECT_FATAL_EXIT or run_parse and never directly.
    parse_args(a_, static_cast<int>(line.size()), argv.data());
    commit_logs(a_);  // as the start-up does once it has passed
    // Read after commit_logs, the step that can point VELK_ERR at a log file, at /dev/null or at
    // stderr.
    err_ = VELK_ERR;
  }
  // Closes the stream only when the parse switched it and it is not stderr. Under --log 2 with a
  // prefix, rank 0 is switched to stderr, which must stay open. The saved stream is put back
  // before the record is deleted. Args_delete is also where a run gives up its output prefix.
  ~Parsed() {
    if (err_ != saved_err_ && err_ != stderr) std::fclose(err_);
    VELK_ERR = saved_err_;
    Args_delete(a_);
  }
  // Copies are refused because each Parsed closes a stream and deletes a record, and a copy would
  // do both twice.
  Parsed(const Parsed&) = delete;
  Parsed& operator=(const Parsed&) = delete;
  // Read-only access to the parsed record, so the tests write p->field and *p as they would with a
  // plain pointer.
  const Args& operator*() const { return *a_; }
  const Args* operator->() const { return a_; }
  FILE* err() const { return err_; }
  // True when the parse replaced VELK_ERR, whatever it put in its place.
  bool err_switched() const { return err_ != saved_err_; }

 private:
  // The error stream from before the parse, restored on destruction.
  FILE* saved_err_;
  // Owned by this object and deleted on destruction.
  Args* a_;
  // VELK_ERR as the parse left it.
  FILE* err_ = nullptr;
};

// Runs parse_args in a child; returns how it ended, with its standard output.
struct ParseRun {
  // How the child ended. The tests read whether it exited, its status or signal, and the text it
  // wrote as errors.
  vlk_test::Ending end;
  // Everything the child wrote to standard output, read back from the temporary file.
  std::string out;
};

// Rank 0 of 4 unless other values are given. The temporary file belongs to the parent, so its
// content can still be read after the child has ended, whether it returned or exited from inside
// the parse.
ParseRun run_parse(const std::vector<std::string>& words, int rank = 0, int processes = 4) {
  vlk_test::TempFile out("");
  ParseRun run;
  run.end = vlk_test::run_fatal([&] {
    // Flushed first, so that nothing still buffered for the old standard output is written into
    // the file later.
    std::fflush(stdout);
    const int fd = open(out.path().c_str(), O_WRONLY | O_TRUNC);
    // Descriptor 1 now refers to the file, so usage and help text land there. The extra descriptor
    // is closed because 1 already holds the file open.
    dup2(fd, 1);
    close(fd);
    // A help request or a refusal ends the child inside this constructor. Otherwise the destructor
    // runs and the lambda returns.
    Parsed p(words, rank, processes);
  });
  // Read after run_fatal has returned, when the child has finished writing.
  run.out = vlk_test::read_file(out.path());
  return run;
}

// A setting as text: a number in its shortest exact form, a string as it is, "(null)" for a
// missing string, record or list, "(set)" for a record the row does not look into.
template <class T>
std::string setting(const T& v) {
  // The branch is chosen at compile time by the field's type. Exactly char* prints its text, a
  // floating-point value prints its shortest exact form, an integer prints its decimal digits, and
  // any other pointer shows only whether it is set. A const char* field would take the last
  // branch.
  if constexpr (std::is_same_v<T, char*>) {
    return str(v);
  } else if constexpr (std::is_floating_point_v<T>) {
    char buf[32];
    // to_chars with no format gives the shortest text that reads back as the same double, so 0.2
    // prints "0.2" where std::to_string would print "0.200000". 32 bytes hold any double in that
    // form.
    return std::string(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
  } else if constexpr (std::is_integral_v<T>) {
    // Handles signed and unsigned widths alike, such as the 64-bit memory budget 3221225472.
    return std::to_string(v);
  } else {
    // Fails the build if a row reads a struct or another non-pointer type, so every field in the
    // table is one of the four kinds handled above.
    static_assert(std::is_pointer_v<T>);
    return v == nullptr ? "(null)" : "(set)";
  }
}

// Field is a pointer to a data member, so field<&Args::x> is an ordinary function that fits the
// read pointer of a Row, as do the captureless lambdas next to it.
template <auto Field>
std::string field(const Args& a) {
  return setting(a.*Field);
}

// Like kv_text, but accepts a missing list.
std::string list_text(const VLK_KeyValues* list) { return list ? kv_text(list) : "(null)"; }

// Every default the run settings have before any work: right after Args_new, and after
// parse_args of a command line that names the input file and nothing else (rank 2 of 4
// processes), which derives the intervals and appends the default option entries.
TEST(ArgsDefaults, FreshAndAfterABareCommandLine) {
  // One setting: a name for the failure message, how to read the setting, and its expected text
  // after Args_new and after the bare parse.
  struct Row {
    const char* name;
    std::string (*read)(const Args&);
    const char* fresh;
    const char* bare;
  };
  // The bare column differs only where the parse derives or appends a value. The walk and exchange
  // intervals become the interval base over the process count, 2560 / 4 = 640. The 1-to-1 interval
  // becomes 2147483647 outside dynamic mode. The score list gains linear=on and the search list
  // gains t=1. The byte counts read 3 GiB (3221225472) for the memory budget and 500 MiB
  // (524288000) for the cache.
  const Row rows[] = {
      {"input file", field<&Args::input_file>, "(null)", "genes.edf"},
      {"input options", field<&Args::input_args>, "(null)", "(null)"},
      {"input type", field<&Args::input_type>, "edf", "edf"},
      {"output prefix", field<&Args::output_prefix>, "(null)", "(null)"},
      {"output threshold", field<&Args::output_threshold>, "0.2", "0.2"},
      {"output format", field<&Args::output_format>, "vlk3", "vlk3"},
      {"output options", field<&Args::output_args>, "(null)", "(null)"},
      {"whole values", field<&Args::whole_values>, "(null)", "(null)"},
      {"samples", field<&Args::samples>, "0", "0"},
      {"nodes", field<&Args::nodes>, "0", "0"},
      {"nucleus data genes",
       [](const Args& a) { return a.nucleus_data ? setting(a.nucleus_data->p) : "(null)"; }, "0",
       "0"},
      {"score name", field<&Args::score_name>, "BNRC", "BNRC"},
      {"score options", [](const Args& a) { return list_text(a.score_args->options); }, "(null)",
       "linear=on"},
      {"score max_parents", [](const Args& a) { return setting(a.score_args->max_parents); }, "10",
       "10"},
      {"algorithm name", field<&Args::algo_name>, "hc", "hc"},
      {"algorithm id", field<&Args::algo_id>, "0", "0"},
      {"search max_parents", [](const Args& a) { return setting(a.algo_args->max_parents); }, "1",
       "1"},
      {"search verbosity", [](const Args& a) { return setting(a.algo_args->verbosity); }, "-1",
       "-1"},
      {"search dynamic", [](const Args& a) { return setting(a.algo_args->dynamic); }, "0", "0"},
      {"search options", [](const Args& a) { return list_text(a.algo_options); }, "(null)", "t=1"},
      {"iterations", field<&Args::iterations>, "0", "0"},
      {"module size", field<&Args::module_size>, "1000", "1000"},
      {"rank", field<&Args::rank>, "2", "2"},
      {"processes", field<&Args::processes>, "4", "4"},
      {"exchange work lists", field<&Args::exchange_lists>, "(null)", "(null)"},
      {"reference file", field<&Args::reference_file>, "(null)", "(null)"},
      {"module ratio", field<&Args::module_ratio>, "0.1", "0.1"},
      {"minimum pair count", field<&Args::min_pair_count>, "1", "1"},
      {"reference network", field<&Args::reference>, "(null)", "(null)"},
      {"module list file", field<&Args::module_file>, "(null)", "(null)"},
      {"whole data", field<&Args::whole_data>, "(null)", "(null)"},
      {"share names", field<&Args::share_names>, "0", "0"},
      {"cutoffs", field<&Args::cutoffs>, "(null)", "(null)"},
      {"send records", field<&Args::send_records>, "(null)", "(null)"},
      {"whole network", field<&Args::whole_network>, "(null)", "(null)"},
      {"interval base", field<&Args::interval_base>, "2560", "2560"},
      {"walk threshold", field<&Args::rw_threshold>, "0.3", "0.3"},
      {"walk interval", field<&Args::rw_interval>, "-1", "640"},
      {"walk share", field<&Args::rw_ratio>, "0.5", "0.5"},
      {"walk share 2", field<&Args::rw_ratio2>, "0.75", "0.75"},
      {"walk steps", field<&Args::rw_steps>, "1000", "1000"},
      {"total iterations", field<&Args::total_iterations>, "100000", "100000"},
      {"method", field<&Args::method>, "1", "1"},
      {"debug", field<&Args::debug>, "0", "0"},
      {"check interval", field<&Args::check_interval>, "100000", "100000"},
      {"1-to-1 interval", field<&Args::oto_interval>, "0", "2147483647"},
      {"1-to-1 table", field<&Args::oto_table>, "(null)", "(null)"},
      {"write output", field<&Args::write_output>, "1", "1"},
      {"exchange interval", field<&Args::exchange_interval>, "-1", "640"},
      {"batch fill", field<&Args::batch_fill>, "0", "0"},
      {"DAG interval", field<&Args::dag_interval>, "100000", "100000"},
      {"last DAG evaluation", field<&Args::last_dag_eval>, "0", "0"},
      {"last evaluation", field<&Args::last_eval>, "0", "0"},
      {"cutoff mode", field<&Args::cutoff_mode>, "0", "0"},
      {"communication time", field<&Args::comm_time>, "0", "0"},
      {"single-part time", field<&Args::single_time>, "0", "0"},
      {"init timer type", [](const Args& a) { return setting(a.init_timer->type); }, "0", "0"},
      {"search timer type", [](const Args& a) { return setting(a.search_timer->type); }, "0", "0"},
      {"log mode", field<&Args::log_mode>, "0", "0"},
      {"sample resampling", field<&Args::resampling>, "-1", "-1"},
      {"bootstrap blocks", field<&Args::bootstrap_blocks>, "-1", "-1"},
      {"replicate counts", field<&Args::replicates>, "(null)", "(null)"},
      {"time points", field<&Args::time_points>, "0", "0"},
      {"memory budget", field<&Args::memory>, "3221225472", "3221225472"},
      {"time-point list", field<&Args::dynamic_points>, "(null)", "(null)"},
      {"whole-data score", field<&Args::init_score>, "0", "0"},
      {"score level", field<&Args::score_level>, "2", "2"},
      {"skeleton file", field<&Args::skeleton_file>, "(null)", "(null)"},
      {"skeleton type", field<&Args::skeleton_type>, "parents", "parents"},
      {"skeleton options", field<&Args::skeleton_args>, "(null)", "(null)"},
      {"output mode", field<&Args::output_mode>, "0", "0"},
      {"cache type", field<&Args::cache_type>, "0", "0"},
      {"cache bytes", field<&Args::cache_bytes>, "524288000", "524288000"},
      {"section timer sections", [](const Args& a) { return setting(a.timer->n); }, "7", "7"},
      {"walk acceptance", field<&Args::rw_accept>, "1", "1"},
  };
  // The seed must lie between these two clock readings, which bracket both the fresh record and
  // the parsed one.
  const std::time_t before = std::time(nullptr);
  // Same rank and process count as the parsed record, so the rank rows read 2 and 4 in both
  // columns.
  Args* fresh = Args_new_rank(2, 4);
  // Taken before the parse, so the test can see that a command line without -o leaves VELK_ERR as
  // it was.
  FILE* err = VELK_ERR;
  const Parsed bare({"genes.edf"}, 2, 4);
  const std::time_t after = std::time(nullptr);
  for (const Row& r : rows) {
    EXPECT_EQ(r.read(*fresh), r.fresh) << r.name << " after Args_new";
    EXPECT_EQ(r.read(*bare), r.bare) << r.name << " after a bare command line";
  }
  // The seed is the time of creation; without an output prefix the error stream stays.
  for (const Args* a : {static_cast<const Args*>(fresh), &*bare}) {
    // Both bounds are cut to 32 bits so they can be compared with the seed.
    EXPECT_GE(a->seed, static_cast<std::uint32_t>(before));
    EXPECT_LE(a->seed, static_cast<std::uint32_t>(after));
  }
  EXPECT_FALSE(bare.err_switched());
  EXPECT_EQ(VELK_ERR, err);
  // The appended "linear" entry carries the "on" default itself, as a bare key would.
  ASSERT_EQ(VLK_KeyValues_size(bare->score_args->options), 1u);
  EXPECT_EQ(VLK_KeyValues_get_type(bare->score_args->options, 0), VLK_TYPE_STRING);
  // That default value is why the entry prints as linear=on, as -S linear does in
  // AppendedOptionEntries.
  EXPECT_EQ(VLK_KeyValues_get_value(bare->score_args->options, 0), VLK_KeyValues_DEFAULT_VALUE);
  // Only fresh is freed by hand; bare is freed by its destructor at the end of the scope.
  Args_delete(fresh);
}

// Every named option reaches its field (log mode 3 keeps the log on /dev/null).
TEST(ParseArgs, EveryOptionBindsItsField) {
  // Rank 1 of 3. Every option here takes a value except --debug, which sets its flag alone. The
  // last word, with no option before it, becomes the input file.
  Parsed p({"-I",
            "delim=;",
            "--input-type",
            "matrix",
            "-o",
            "/tmp/vlk_args_every",
            "-O",
            "csml",
            "--output-args",
            "show_name=off",
            "--oth",
            "0.35",
            "-A",
            "rev=off",
            "-S",
            "hn=3",
            "--on",
            "off",
            "--algo",
            "hc2",
            "-m",
            "200",
            "-n",
            "300",
            "-M",
            "3",
            "-r",
            "0.25",
            "-c",
            "4",
            "--compare",
            "ref.vlk3",
            "--compare-module",
            "mods.txt",
            "--cutoffs",
            "0.1,0.5,0.1",
            "--cutoff-mode",
            "1",
            "-a",
            "2",
            "--oto",
            "9",
            "-t",
            "11",
            "-T",
            "12",
            "--rw-th",
            "0.45",
            "--rw-int",
            "13",
            "--ex-int",
            "14",
            "--ci",
            "15",
            "--seed",
            "4000000000",
            "--dag-inv",
            "16",
            "--RS",
            "-1",
            "--Bnum",
            "17",
            "--debug",
            "--log",
            "3",
            "--lv",
            "3",
            "--skeleton",
            "skel.txt",
            "--skeleton-type",
            "CHLIST",
            "--skeleton-args",
            "inv=on",
            "--output-mode",
            "1",
            "--cache",
            "3",
            "--cache-size",
            "10",
            "--total-mem",
            "2048",
            "--rw-pr",
            "0.9",
            "--rw-r",
            "0.6",
            "--rw-r2",
            "0.8",
            "data.txt"},
           1, 3);
  EXPECT_EQ(kv_text(p->input_args), "delim=;");
  EXPECT_EQ(str(p->input_type), "matrix");
  EXPECT_EQ(str(p->output_prefix), "/tmp/vlk_args_every");
  EXPECT_EQ(str(p->output_format), "csml");
  EXPECT_EQ(kv_text(p->output_args), "show_name=off");
  EXPECT_DOUBLE_EQ(p->output_threshold, 0.35);
  // The user's rev=off comes first and t=1 follows it, because -A named neither t nor trials.
  EXPECT_EQ(kv_text(p->algo_options), "rev=off,t=1");
  EXPECT_EQ(kv_text(p->score_args->options), "hn=3");
  // --on off turns off writing the final network.
  EXPECT_EQ(p->write_output, 0);
  EXPECT_EQ(str(p->algo_name), "hc2");
  EXPECT_EQ(p->module_size, 200);
  EXPECT_EQ(p->interval_base, 300);
  // -M goes to the search's parent limit, not to the score's max_parents.
  EXPECT_EQ(p->algo_args->max_parents, 3);
  EXPECT_DOUBLE_EQ(p->module_ratio, 0.25);
  EXPECT_EQ(p->min_pair_count, 4);
  EXPECT_EQ(str(p->reference_file), "ref.vlk3");
  EXPECT_EQ(str(p->module_file), "mods.txt");
  ASSERT_NE(p->cutoffs, nullptr);
  ASSERT_EQ(p->cutoffs->size, 3u);
  EXPECT_DOUBLE_EQ(p->cutoffs->data[1], 0.5);
  EXPECT_EQ(p->cutoff_mode, 1);
  // -a sets the method field.
  EXPECT_EQ(p->method, 2);
  EXPECT_EQ(p->oto_interval, 9);
  EXPECT_EQ(p->iterations, 11);
  EXPECT_EQ(p->total_iterations, 12);
  EXPECT_DOUBLE_EQ(p->rw_threshold, 0.45);
  EXPECT_EQ(p->rw_interval, 13);
  EXPECT_EQ(p->exchange_interval, 14);
  EXPECT_EQ(p->check_interval, 15);
  // 4000000000 does not fit a signed 32-bit int, so this checks that the seed is read as unsigned.
  EXPECT_EQ(p->seed, 4000000000u);
  EXPECT_EQ(p->dag_interval, 16);
  EXPECT_EQ(p->resampling, -1);
  EXPECT_EQ(p->bootstrap_blocks, 17);
  EXPECT_EQ(p->debug, 1);
  EXPECT_EQ(p->log_mode, 3);
  // On rank 1 under log mode 3 the error stream is /dev/null, not the prefix's log.
  EXPECT_TRUE(is_dev_null(p.err()));
  EXPECT_EQ(p->init_score, 0);
  EXPECT_EQ(p->score_level, 3);
  EXPECT_EQ(str(p->skeleton_file), "skel.txt");
  EXPECT_EQ(str(p->skeleton_type), "CHLIST");
  EXPECT_EQ(kv_text(p->skeleton_args), "inv=on");
  EXPECT_EQ(p->output_mode, 1);
  EXPECT_EQ(p->cache_type, 3);
  // --cache-size and --total-mem are given in MiB and stored as bytes: 10 becomes 10485760, and
  // 2048 becomes 2 GiB.
  EXPECT_EQ(p->cache_bytes, 10 * MiB);
  EXPECT_EQ(p->memory, 2048 * MiB);
  EXPECT_DOUBLE_EQ(p->rw_accept, 0.9);
  EXPECT_DOUBLE_EQ(p->rw_ratio, 0.6);
  EXPECT_DOUBLE_EQ(p->rw_ratio2, 0.8);
  EXPECT_EQ(str(p->input_file), "data.txt");
}

TEST(ParseArgs, AliasesBindTheSameFields) {
  // --rw-t is the same setting as -T, --check-int as --ci, --blocks as --Bnum, and -L as --log.
  // --input-args, --skel, --skel-type and --skel-args are the same as -I and the three skeleton
  // options.
  Parsed p({"--input-args", "allow_nan=on", "--rw-t", "21", "--check-int", "22", "--blocks", "23",
            "-L", "3", "-o", "/tmp/vlk_args_alias", "--skel", "s.txt", "--skel-type",
            "parents_targets", "--skel-args", "target=t.txt", "x.edf"},
           0, 2);
  EXPECT_EQ(kv_text(p->input_args), "allow_nan=on");
  EXPECT_EQ(p->total_iterations, 21);
  EXPECT_EQ(p->check_interval, 22);
  EXPECT_EQ(p->bootstrap_blocks, 23);
  EXPECT_EQ(p->log_mode, 3);
  EXPECT_EQ(str(p->skeleton_file), "s.txt");
  EXPECT_EQ(str(p->skeleton_type), "parents_targets");
  EXPECT_EQ(kv_text(p->skeleton_args), "target=t.txt");
}

// The settings derived from others, one command line each.
TEST(ParseArgs, DerivedSettings) {
  // One command line, the process count it is parsed for (always on rank 0), and the checks on the
  // result.
  struct Case {
    std::vector<std::string> words;
    int processes;
    std::function<void(const Args&)> check;
  };
  const std::vector<Case> cases = {
      {{"-n", "100"},
       8,
       [](const Args& a) {
         // The walk and exchange intervals default to the base divided by the process count, with
         // integer division: 100 / 8 = 12.
         EXPECT_EQ(a.interval_base, 100);
         EXPECT_EQ(a.rw_interval, 12);
         EXPECT_EQ(a.exchange_interval, 12);
         // Without dynamic mode the 1-to-1 interval is INT_MAX, 2147483647.
         EXPECT_EQ(a.oto_interval, 2147483647);
       }},
      {{"-n", "100"},
       200,
       [](const Args& a) {
         // 100 / 200 = 0. Outside dynamic mode these zero intervals are kept, unlike the 1-to-1
         // interval under -y below.
         EXPECT_EQ(a.rw_interval, 0);
         EXPECT_EQ(a.exchange_interval, 0);
       }},
      {{"--rw-int", "5", "--ex-int", "7"},
       4,
       [](const Args& a) {
         // Intervals given on the command line are kept as written, not derived.
         EXPECT_EQ(a.rw_interval, 5);
         EXPECT_EQ(a.exchange_interval, 7);
       }},
      {{"--oto", "-1"}, 4, [](const Args& a) { EXPECT_EQ(a.oto_interval, -1); }},
      {{"-y", "--Bnum", "5"},
       4,
       [](const Args& a) {
         EXPECT_EQ(a.algo_args->dynamic, 1);
         // -y turns dynamic mode on, and the 1-to-1 interval is derived from the default base:
         // 2560 / 4 = 640.
         EXPECT_EQ(a.oto_interval, 640);
         EXPECT_TRUE(ints(a.dynamic_points).empty());
       }},
      {{"--dynamic-points", "--Bnum", "5"},
       4,
       [](const Args& a) {
         // --dynamic-points with no value acts as -y and leaves the list empty.
         EXPECT_EQ(a.algo_args->dynamic, 1);
         EXPECT_EQ(a.oto_interval, 640);
         EXPECT_TRUE(ints(a.dynamic_points).empty());
       }},
      {{"--dynamic-points", "1,2,3", "--Bnum", "5"},
       4,
       [](const Args& a) {
         EXPECT_EQ(a.algo_args->dynamic, 1);
         EXPECT_EQ(ints(a.dynamic_points), (std::vector<int>{1, 2, 3}));
       }},
      {{"--dynamic-points", "4,", "10", "--Bnum", "5"},
       4,
       [](const Args& a) {
         // "4," ends in a comma, so the next word continues the list: "4," and "10" become {4,
         // 10}.
         EXPECT_EQ(ints(a.dynamic_points), (std::vector<int>{4, 10}));
       }},
      {{"-y", "--dynamic-points", "1,2,3", "--Bnum", "5"},
       4,
       [](const Args& a) {
         // Whenever -y appears, before or after --dynamic-points, the list ends up empty.
         EXPECT_EQ(a.algo_args->dynamic, 1);
         EXPECT_TRUE(ints(a.dynamic_points).empty());
       }},
      {{"--dynamic-points", "1,2", "-y", "--Bnum", "5"},
       4,
       [](const Args& a) { EXPECT_TRUE(ints(a.dynamic_points).empty()); }},
      {{"-y", "--oto", "5", "--Bnum", "5"}, 4, [](const Args& a) { EXPECT_EQ(a.oto_interval, 5); }},
      // base / P is 0 here; a 1-to-1 interval of 0 would divide by zero in the job loop
      {{"-y", "-n", "3", "--Bnum", "5"}, 4, [](const Args& a) { EXPECT_EQ(a.oto_interval, 1); }},
      {{"-y", "-n", "0", "--Bnum", "5"}, 4, [](const Args& a) { EXPECT_EQ(a.oto_interval, 1); }},
      // a derived negative interval would switch the table off: it is raised as well
      {{"-y", "-n", "-8", "--Bnum", "5"}, 4, [](const Args& a) { EXPECT_EQ(a.oto_interval, 1); }},
      {{"-n", "0"}, 4, [](const Args& a) { EXPECT_EQ(a.oto_interval, 2147483647); }},
      {{"-n", "-1"}, 4, [](const Args& a) { EXPECT_EQ(a.interval_base, 2560); }},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& w : c.words) line += w + " ";
    // The trace shows the words and the process count, such as "-n 100 P=8", so a failure names
    // its case.
    SCOPED_TRACE(line + "P=" + std::to_string(c.processes));
    // Each case gets its own Parsed, closed before the next case starts.
    Parsed p(c.words, 0, c.processes);
    c.check(*p);
  }
}

// The entries the program appends to -A and -S never override what the user wrote.
TEST(ParseArgs, AppendedOptionEntries) {
  // The words, the expected printed -A and -S lists, and the expected share_names flag.
  struct Case {
    std::vector<std::string> words;
    std::string algo_options;
    std::string score_options;
    int share_names;
  };
  // The rows show these rules. t=1 is appended unless -A names t or trials. linear=on is appended
  // to -S unless it names linear, hn, hi, hb or their long forms. tshc, in either spelling, also
  // appends cache=off unless -A names cache. share_names becomes 1 with tshc, with a skeleton file
  // or with a parent= file. --share-names alone leaves it 0 with hc2.
  const std::vector<Case> cases = {
      {{}, "t=1", "linear=on", 0},
      {{"-A", "t=5"}, "t=5", "linear=on", 0},
      {{"-A", "trials=4"}, "trials=4", "linear=on", 0},
      {{"-A", "t=5,trials=5"}, "t=5,trials=5", "linear=on", 0},
      {{"-A", "rev=off,v=1"}, "rev=off,v=1,t=1", "linear=on", 0},
      {{"-S", "level=3"}, "t=1", "level=3,linear=on", 0},
      {{"-S", "linear"}, "t=1", "linear=on", 0},
      {{"-S", "hn=5,hi=0.5"}, "t=1", "hn=5,hi=0.5", 0},
      {{"-S", "hyper_bg=2"}, "t=1", "hyper_bg=2", 0},
      {{"-S", "hyper_num=2"}, "t=1", "hyper_num=2", 0},
      {{"-S", "hyper_inc=2"}, "t=1", "hyper_inc=2", 0},
      {{"-S", "hb=2"}, "t=1", "hb=2", 0},
      {{"--algo", "TSHC", "-A", "first=F"}, "first=F,t=1,cache=off", "linear=on", 1},
      {{"--algo", "tshc", "--cache", "3", "-A", "first=F,cache=on,t=2"},
       "first=F,cache=on,t=2",
       "linear=on",
       1},
      {{"--algo", "tshc", "--share-names", "-A", "first=F"},
       "first=F,t=1,cache=off",
       "linear=on",
       1},
      {{"--algo", "hc2", "--share-names"}, "t=1", "linear=on", 0},
      // the skeleton and the parent-candidate file look genes up by name
      {{"--skeleton", "skel.txt"}, "t=1", "linear=on", 1},
      {{"--skel", "skel.txt", "--algo", "hc2"}, "t=1", "linear=on", 1},
      {{"-A", "parent=genes.txt"}, "parent=genes.txt,t=1", "linear=on", 1},
      {{"--algo", "hc2", "-A", "t=3,parent=genes.txt"}, "t=3,parent=genes.txt", "linear=on", 1},
      {{"--skeleton-type", "CHLIST", "--skel-args", "inv=on"}, "t=1", "linear=on", 0},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& w : c.words) line += w + " ";
    SCOPED_TRACE(line);
    // Every case is parsed on rank 0 of 4.
    Parsed p(c.words, 0, 4);
    EXPECT_EQ(kv_text(p->algo_options), c.algo_options);
    EXPECT_EQ(kv_text(p->score_args->options), c.score_options);
    EXPECT_EQ(p->share_names, c.share_names);
  }
}

// MiB counts become 64-bit byte counts. The cache is charged to the budget once the start-up
// has judged it (vlk::budget::check_budget), even a cache larger than the budget.
TEST(ParseArgs, MemoryBudgetAndCache) {
  // The words, the expected budget and cache sizes in bytes, and the text the parse writes to
  // VELK_ERR.
  struct Case {
    std::vector<std::string> words;
    std::uint64_t memory;
    std::uint64_t cache_bytes;
    std::string err;
  };
  // The cache keeps its 500 MiB default unless --cache-size is given, whether or not a cache is
  // on. A budget smaller than the cache (100 MiB against 500 MiB) is still accepted at parse time.
  // Only a nonzero --cache writes the "Score cache enabled" line.
  const std::vector<Case> cases = {
      {{"--total-mem", "8192"}, 8 * GiB, 500 * MiB, ""},
      {{"--total-mem", "4096", "--cache-size", "100"}, 4 * GiB, 500 * MiB, ""},
      {{"--total-mem", "1024", "--cache", "3"},
       1024 * MiB,
       500 * MiB,
       "Score cache enabled.  Algorithm version: 3 \n"},
      {{"--cache", "3", "--cache-size", "100"},
       3 * GiB,
       100 * MiB,
       "Score cache enabled.  Algorithm version: 3 \n"},
      {{"--cache", "2", "--cache-size", "4096", "--total-mem", "8192"},
       8 * GiB,
       4 * GiB,
       "Score cache enabled.  Algorithm version: 2 \n"},
      {{"--total-mem", "100", "--cache", "3"},
       100 * MiB,
       500 * MiB,
       "Score cache enabled.  Algorithm version: 3 \n"},
      {{"--total-mem", "2000000"}, std::uint64_t{2000000} * MiB, 500 * MiB, ""},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& w : c.words) line += w + " ";
    SCOPED_TRACE(line);
    // Made before p, so p saves and restores the capture's stream and is destroyed first, before
    // the capture ends.
    vlk_test::CaptureErr err;
    Parsed p(c.words, 0, 4);
    EXPECT_EQ(p->memory, c.memory);
    EXPECT_EQ(p->cache_bytes, c.cache_bytes);
    EXPECT_EQ(err.text(), c.err);
  }
}

TEST(ParseArgs, ChargesThatExceedTheBudgetStop) {
  // Each charge subtracts from memory, the bytes still left: 100 − 60 − 40 = 0. After that any
  // charge, even of 1 byte, ends the run with a message naming what needed the bytes.
  Args* a = Args_new_rank(0, 1);
  a->memory = 100;
  Args_charge_memory(a, 60, "the edge tables");
  Args_charge_memory(a, 40, "the edge tables");
  EXPECT_EQ(a->memory, 0u);
  EXPECT_FATAL_EXIT(Args_charge_memory(a, 1, "the score"),
                    "ERROR: memory budget exceeded: the score needs 1 bytes, 0 bytes are left "
                    "(--total-mem)\n");
  // 8 GiB − 5 GiB leaves 3 GiB, so a 4 GiB charge is more than is left.
  a->memory = 8 * GiB;
  Args_charge_memory(a, 5 * GiB, "the edge tables");
  EXPECT_EQ(a->memory, 3 * GiB);
  EXPECT_FATAL_EXIT(Args_charge_memory(a, 4 * GiB, "the score"),
                    "ERROR: memory budget exceeded: the score needs 4294967296 bytes, 3221225472 "
                    "bytes are left (--total-mem)\n");
  // What is left still reads 3 GiB after the refused charge.
  EXPECT_EQ(a->memory, 3 * GiB);
  Args_delete(a);
}

// Args_run_seed is the seed plus the rank times 1000, wrapped to 32 bits. Rank 2 with seed
// 4294967295 gives 4294969295 − 4294967296 = 1999. Rank 5000000 with seed 123 gives 5000000123 mod
// 2^32 = 705032827. Rank 2147483 with seed 1700000000 gives 3847483000, which does not wrap but
// exceeds the signed range.
TEST(ParseArgs, RunSeedIsUnsigned32Bit) {
  struct Case {
    int rank;
    std::uint32_t seed;
  };
  for (const Case c : std::vector<Case>{{0, 5},
                                        {3, 7},
                                        {2, 4294967295u},
                                        {12, 4294960000u},
                                        {2147483, 1700000000u},
                                        {5000000, 123u}}) {
    Args* a = Args_new_rank(c.rank, 1);
    a->seed = c.seed;
    // Computed in 64 bits, so the expected value cannot wrap before the explicit modulo.
    const std::uint64_t exact = std::uint64_t(c.rank) * 1000 + c.seed;
    EXPECT_EQ(Args_run_seed(a), static_cast<std::uint32_t>(exact % (std::uint64_t{1} << 32)))
        << c.rank << " " << c.seed;
    Args_delete(a);
  }
}

// Words the table rejects, and the budget checks, end the process with status 1.
TEST(ParseArgs, RejectedCommandLines) {
  // The words and the exact text the child writes as errors.
  struct Case {
    std::vector<std::string> words;
    std::string err;
  };
  // A value missing at the end, or replaced by an option word such as -t or -m, is refused; for a
  // text option even a lone "-" is. A value joined to a long option with '=' is not split off, so
  // --share-names=1 is unknown. Control bytes in a refused word are shown escaped (\t, \n), so the
  // message stays on one line. The two -o rows fail at different steps: the folder of the final
  // network is checked first, and with --on 0 the log file is checked instead.
  const std::vector<Case> cases = {
      {{"--bogus", "x.edf"}, "ERROR: unknown argument specified: --bogus\n"},
      {{"x.edf", "-m", "10", "-Q", "1"}, "ERROR: unknown argument specified: -Q\n"},
      {{"x.edf", "-m"}, "ERROR: option -m needs a value\n"},
      {{"-T", "-t", "5"}, "ERROR: option -T needs a value\n"},
      {{"--on", "maybe"}, "ERROR: option \"--on\": \"maybe\" is neither on, t, 1 nor off, f, 0\n"},
      // A text option without its value would take the text "on".
      {{"x.edf", "-o"}, "ERROR: option -o needs a value\n"},
      {{"--compare", "-m", "5", "x.edf"}, "ERROR: option --compare needs a value\n"},
      {{"x.edf", "-O", "--skel", "s.txt"}, "ERROR: option -O needs a value\n"},
      {{"x.edf", "--compare-module"}, "ERROR: option --compare-module needs a value\n"},
      {{"--skel-type", "-"}, "ERROR: option --skel-type needs a value\n"},
      // An option list without its value would be the list of one key "on".
      {{"x.edf", "--output-args"}, "ERROR: option --output-args needs a value\n"},
      {{"-S", "-m", "5", "x.edf"}, "ERROR: option -S needs a value\n"},
      // A list the parser refuses, or that names an empty key (which the library's parse would
      // drop without a word): one line, naming the option, with control bytes escaped.
      {{"-A", "t={1"}, "ERROR: option \"-A\": unclosed '{' at character 3 of \"t={1\"\n"},
      {{"--output-args", "x=1}"},
       "ERROR: option \"--output-args\": unmatched '}' at character 4 of \"x=1}\"\n"},
      {{"-S", "=3"}, "ERROR: option \"-S\": an empty key before '=' at character 1 of \"=3\"\n"},
      {{"-A", "S={=3}"},
       "ERROR: option \"-A\": an empty key before '=' at character 4 of \"S={=3}\"\n"},
      {{"-I", "a={b\nc"}, "ERROR: option \"-I\": unclosed '{' at character 3 of \"a={b\\nc\"\n"},
      {{"--bo\tgus", "x.edf"}, "ERROR: unknown argument specified: --bo\\tgus\n"},
      {{"a.edf", "-m", "10", "b.edf"}, "ERROR: more than one input file given: a.edf and b.edf\n"},
      // What bash makes of -A first=F,S={hb=2,hi=2,hn=3} unquoted.
      {{"-A", "first=F,S=hb=2", "first=F,S=hi=2", "first=F,S=hn=3"},
       "ERROR: more than one input file given: first=F,S=hi=2 and first=F,S=hn=3 (a word with '=' "
       "is a piece of an option list that the shell split: quote a list with braces, e.g. -A "
       "'first=F,S={hb=2,hi=2}')\n"},
      {{"--share-names=1"}, "ERROR: unknown argument specified: --share-names=1\n"},
      {{"--H", "3"}, "ERROR: Obsolete argument specified: --H\n"},
      {{"x.edf", "--IA"}, "ERROR: Obsolete argument specified: --IA\n"},
      {{"--total-mem", "-1"}, "ERROR: --total-mem must not be negative: -1\n"},
      {{"--cache", "3", "--cache-size", "-5"},
       "Score cache enabled.  Algorithm version: 3 \n"
       "ERROR: --cache-size must not be negative: -5\n"},
      {{"-o", "/nonexistent-dir/run"},
       "ERROR: cannot write the final network to /nonexistent-dir/run.vlk3: cannot create a file "
       "in /nonexistent-dir: No such file or directory\n"},
      {{"-o", "/nonexistent-dir/run", "--on", "0"},
       "ERROR: cannot open log file: /nonexistent-dir/run.log: No such file or directory\n"},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& w : c.words) line += w + " ";
    SCOPED_TRACE(line);
    // Rank 0 of 4. Each case runs in a child of its own.
    const ParseRun run = run_parse(c.words);
    EXPECT_TRUE(run.end.exit1()) << "status " << run.end.status << " signal " << run.end.signal;
    EXPECT_EQ(run.end.err, c.err);
    // A refusal prints nothing on standard output.
    EXPECT_EQ(run.out, "");
  }
}

// Settings that would stall or break the run: one line each, status 1, before any work
// (no cache line, no log file).
TEST(ParseArgs, RefusedSettings) {
  // The words and the exact text the refusal writes.
  struct Case {
    std::vector<std::string> words;
    std::string err;
  };
  // -t is checked whatever -a says. -T is checked against -t only where the method uses -T;
  // AcceptedNextToTheRefusals passes -a 0 -t 300 -T 100. The cutoff step is checked only in cutoff
  // mode 1. --cache 2 is refused with hc2 and with tshc in either spelling. --oth quotes the last
  // value as it was typed. Each -o message appends "result" to the given text and adds a '/' only
  // where the text lacks one. --RS 0 prints its sampling line before the refusal.
  const std::vector<Case> cases = {
      {{"-t", "-1"}, "ERROR: -t must not be negative: -1\n"},
      {{"-a", "0", "-t", "-100"}, "ERROR: -t must not be negative: -100\n"},
      {{"-t", "200", "-T", "100"}, "ERROR: -T must not be less than -t: -T 100, -t 200\n"},
      {{"-a", "2", "-t", "1", "--rw-t", "0"}, "ERROR: -T must not be less than -t: -T 0, -t 1\n"},
      {{"-T", "-5"}, "ERROR: -T must not be less than -t: -T -5, -t 0\n"},
      {{"--ci", "0"}, "ERROR: --ci must be at least 1: 0\n"},
      {{"--check-int", "-100"}, "ERROR: --ci must be at least 1: -100\n"},
      {{"-a", "0", "-t", "0", "--ci", "0"}, "ERROR: --ci must be at least 1: 0\n"},
      {{"--dag-inv", "0"}, "ERROR: --dag-inv must be at least 1: 0\n"},
      {{"--dag-inv", "-3"}, "ERROR: --dag-inv must be at least 1: -3\n"},
      {{"--cutoff-mode", "1", "--cutoffs", "0.1,0.5,0"},
       "ERROR: the step of --cutoffs must be positive: 0\n"},
      {{"--cutoffs", "0.5,0.1,-0.1", "--cutoff-mode", "1"},
       "ERROR: the step of --cutoffs must be positive: -0.1\n"},
      {{"--cutoff-mode", "1", "--cutoffs", "0.1,0.5,nan"},
       "ERROR: option \"--cutoffs\": \"nan\" (field 3 of \"0.1,0.5,nan\") is not a finite "
       "number\n"},
      {{"--cache", "2", "--algo", "hc2"},
       "ERROR: --cache 2 serves one scoring thread only and cannot be used with --algo hc2; use "
       "--cache 3\n"},
      {{"--algo", "TSHC", "--cache", "2", "--cache-size", "10"},
       "ERROR: --cache 2 serves one scoring thread only and cannot be used with --algo TSHC; use "
       "--cache 3\n"},
      {{"--init"},
       "ERROR: --init is not supported: the whole-data score cannot serve the nucleus "
       "searches\n"},
      {{"x.edf", "--init", "--lv", "3"},
       "ERROR: --init is not supported: the whole-data score cannot serve the nucleus "
       "searches\n"},
      {{"-y", "x.edf"},
       "ERROR: Normal dynamic model not supported. -y needs --Bnum (or --blocks), the number of "
       "bootstrap blocks of a nucleus\n"},
      {{"x.edf", "--dynamic-points"},
       "ERROR: Normal dynamic model not supported. --dynamic-points needs --Bnum (or --blocks), "
       "the number of bootstrap blocks of a nucleus\n"},
      {{"--dynamic-points", "1,2", "-y"},
       "ERROR: Normal dynamic model not supported. -y needs --Bnum (or --blocks), the number of "
       "bootstrap blocks of a nucleus\n"},
      {{"-a", "3"}, "ERROR: Unknown algorithm type (-a option) specified: 3\n"},
      {{"-a", "-1"}, "ERROR: Unknown algorithm type (-a option) specified: -1\n"},
      {{"--algo", "foo"}, "ERROR: Unknown Algorithm specified: foo\n"},
      {{"--algo", "h\nc"}, "ERROR: Unknown Algorithm specified: h\\nc\n"},
      // A frequency above 1, shown as typed (as a number it would print as 1), the last one given.
      {{"--oth", "1.0000000001"},
       "ERROR: --oth must be at most 1 (an edge frequency, the share of nuclei): 1.0000000001\n"},
      {{"--oth", "0.5", "--oth", "2e0"},
       "ERROR: --oth must be at most 1 (an edge frequency, the share of nuclei): 2e0\n"},
      {{"-m", "0"},
       "ERROR: the module size (-m) must be at least 2: 0 (a nucleus of one gene holds no edge)\n"},
      {{"-m", "1"},
       "ERROR: the module size (-m) must be at least 2: 1 (a nucleus of one gene holds no edge)\n"},
      // A prefix whose files would be hidden files of a folder.
      {{"-o", "/tmp/run/"},
       "ERROR: the output prefix (-o) names no file: \"/tmp/run/\"; it must end in a file name, "
       "to which the run adds .log and the format's extension (e.g. -o /tmp/run/result)\n"},
      {{"-o", "", "--on", "0", "--log", "2"},
       "ERROR: the output prefix (-o) names no file: \"\"; it must end in a file name, to which "
       "the run adds .log and the format's extension (e.g. -o result)\n"},
      {{"x.edf", "-o", "/tmp/.."},
       "ERROR: the output prefix (-o) names no file: \"/tmp/..\"; it must end in a file name, to "
       "which the run adds .log and the format's extension (e.g. -o /tmp/../result)\n"},
      {{"-o", "."},
       "ERROR: the output prefix (-o) names no file: \".\"; it must end in a file name, to which "
       "the run adds .log and the format's extension (e.g. -o ./result)\n"},
      {{"-M", "0"}, "ERROR: the maximum number of parents (-M) must be at least 1: 0\n"},
      {{"--lv", "4"}, "ERROR: --lv must be 1, 2 or 3: 4\n"},
      {{"--lv", "0"}, "ERROR: --lv must be 1, 2 or 3: 0\n"},
      {{"--cutoff-mode", "1", "--cutoffs", "0.1,0.5"},
       "ERROR: specify three values for --cutoffs\n"},
      {{"--cutoff-mode", "1", "--cutoffs", "0.5,0.1,0.1"},
       "ERROR: the start of --cutoffs is above its end: 0.5 > 0.1, no cutoff\n"},
      {{"--cache", "1"},
       "ERROR: --cache must be 0 (no cache), 2 (prefix tree) or 3 (hash table): 1\n"},
      {{"--cache", "4"},
       "ERROR: --cache must be 0 (no cache), 2 (prefix tree) or 3 (hash table): 4\n"},
      {{"--dynamic-points", "0,1x,2", "--Bnum", "2"},
       "ERROR: option \"--dynamic-points\": \"1x\" (field 2 of \"0,1x,2\") is not an integer\n"},
      {{"--dynamic-points", "0,1,2", "--Bnum", "-1"},
       "ERROR: Normal dynamic model not supported. --dynamic-points needs --Bnum (or --blocks), "
       "the number of bootstrap blocks of a nucleus\n"},
      {{"--RS", "0"},
       "Random Sampling specified: samples = 0\nERROR: input_data(): NOT IMPLEMENTED YET.\n"},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& w : c.words) line += w + " ";
    SCOPED_TRACE(line);
    // EXPECT_FATAL_EXIT lets the test go on after the parse ends the process. Each parse runs on
    // rank 0 of 4.
    EXPECT_FATAL_EXIT(Parsed p(c.words, 0, 4), c.err);
  }
  // Refused before the log file is made.
  char dir[] = "/tmp/vlk_args_refused_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string prefix = std::string(dir) + "/out";
  EXPECT_FATAL_EXIT(Parsed p({"-o", prefix, "--ci", "0"}, 0, 4),
                    "ERROR: --ci must be at least 1: 0\n");
  // No .log exists, so the refusal came before the log file was opened.
  EXPECT_NE(access((prefix + ".log").c_str(), F_OK), 0);
  // rmdir removes only an empty folder, which this one is when no log was made.
  rmdir(dir);
}

// The limits of those checks, and the settings next to them, are accepted.

// The option list of every module the command line reaches is judged with the settings, as the
// module would judge it when it runs (a writer only at the end of the run): one line, the
// module's own where it has one, then where the list came from and what the module takes.
TEST(ParseArgs, ModuleOptionsAreJudgedWithTheSettings) {
  // Each module refusal ends with where the list came from and the keys its module takes. These
  // strings hold the tails that several cases share.
  const std::string bnrc_keys =
      "which takes level, hyper_num, hn, hyper_inc, hi, hyper_bg, hb, "
      "linear and v)\n";
  const std::string bnrc = " (-S for the BNRC score, " + bnrc_keys;
  const std::string greedy_keys =
      "trials, t, max_loops, fast, skeleton, skel, dag, dag_th, parent, rev and v)\n";
  const std::string hc = " (-A for the greedy search (--algo hc), which takes " + greedy_keys;
  const std::string tshc =
      " (-A for the two-step search (--algo tshc), which takes first, p, m, s, S, firstnet, "
      "firstnettype, firstnetopt, firstonly, cache, " +
      greedy_keys;
  const std::string csml =
      " (--output-args for the CSML writer, which takes probe, alias, alias_keycol, "
      "alias_newcol, edge, show_name, show_property and place_holder)\n";
  const std::string edf =
      " (-I for the EDF reader (--input-type edf), which takes delim, d, D, allow_nan, nan, v, "
      "primarykey, secondarykey, log and ext)\n";
  // A one-gene prior matrix that ContPrior's mat= can read, so the later cases fail for the reason
  // they name and not for a missing file.
  const vlk_test::TempFile prior("\tg1\ng1\t1\n");
  // The start of a tshc -A list whose S={...} is left open. Each case closes it; for example, mat
  // + "abs=1:2}" ends the ContPrior list with abs=1:2.
  const std::string mat = "first=F,s=ContPrior,S={mat=" + prior.path() + ",w=1,c=0,d=0,";
  struct Case {
    std::vector<std::string> words;
    std::string err;
  };
  // The origin in a message nests with the lists: a list inside a list inside -A reads "S={...} of
  // S={...} of -A". A file value must be a regular file, so /dev/null and /tmp are refused. -O
  // names are accepted in either case (CSML, csml).
  const std::vector<Case> cases = {
      // The score.
      {{"-S", "foo=1"}, "ERROR: BNRC: Unknown argument specified: foo" + bnrc},
      // A value refused by the binding: its reason, and no line calling the key unknown.
      {{"-S", "hb=abc"}, "ERROR: option \"hb\": \"abc\" is not a number" + bnrc},
      {{"-S", "linear=off"},
       "ERROR: option \"linear\": \"off\" is not taken: the switch is given alone (linear) or "
       "as linear=on" +
           bnrc},
      {{"-S", "hn"}, "ERROR: option \"hn\": a number is needed, none was given" + bnrc},
      {{"-S", "hn=-3"}, "ERROR: BNRC: Not supported number of hyperparameters = -3" + bnrc},
      {{"-S", "level=4"}, "ERROR: BNRC: Not supported (implemented) level = 4" + bnrc},
      {{"-S", "hb=400"},
       "ERROR: BNRC: the hyperparameter grid hb=400, hi=0.4 gives no positive finite beta at grid "
       "value 0: inf" +
           bnrc},
      // The searches.
      {{"-A", "foo=1"}, "ERROR: Greedy: unknown argument specified: foo" + hc},
      {{"-A", "parents=genes.txt"}, "ERROR: Greedy: unknown argument specified: parents" + hc},
      {{"-A", "t=0"}, "ERROR: Greedy: the number of trials (t, trials) must be at least 1: 0" + hc},
      {{"--algo", "hc2", "-A", "trials=-2"},
       "ERROR: Greedy: the number of trials (t, trials) must be at least 1: -2 (-A for the greedy "
       "search, version 2 (--algo hc2), which takes " +
           greedy_keys},
      {{"-A", "max_loops=0"},
       "ERROR: Greedy: the number of loops (max_loops) must be at least 1: 0" + hc},
      {{"--algo", "tshc"}, "ERROR: TwoStepHC: First parent set file not specified." + tshc},
      {{"--algo", "tshc", "-A", "first=F,s=NOPE"},
       "ERROR: TwoStepHC: unknown score module: NOPE" + tshc},
      // A control byte in a refused value is shown escaped: the refusal stays one line.
      {{"--algo", "tshc", "-A", "first=F,s=Cont\nPrior"},
       "ERROR: TwoStepHC: unknown score module: Cont\\nPrior" + tshc},
      {{"--algo", "tshc", "-A", "first=F,bogus"},
       "ERROR: Greedy: unknown argument specified: bogus" + tshc},
      {{"--algo", "tshc", "-A", "first=F,p=abc"},
       "ERROR: option \"p\": \"abc\" is not an integer" + tshc},
      {{"--algo", "tshc", "-A", "first=F,m=0"},
       "ERROR: TwoStepHC: option \"m\" must be at least 1: 0" + tshc},
      {{"--algo", "tshc", "-A", "first=F,t=0"},
       "ERROR: Greedy: the number of trials (t, trials) must be at least 1: 0" + tshc},
      // A list where a file name belongs: the search would read its first network from standard
      // input.
      {{"--algo", "tshc", "-A", "first=F,firstnet={x=y}"},
       "ERROR: option \"firstnet\": a text is needed, not a list {...}" + tshc},
      {{"--algo", "tshc", "-A", "first={F}"},
       "ERROR: option \"first\": a text is needed, not a list {...}" + tshc},
      // What the lists nested in -A take is their modules'.
      {{"--algo", "tshc", "-A", "first=F,S={hn=0}"},
       "ERROR: BNRC: Not supported number of hyperparameters = 0 (S={...} of -A for the BNRC "
       "score, " +
           bnrc_keys},
      // BNRC2's fused score takes level 3 alone: it would abort at the first parent set.
      {{"--algo", "tshc", "-A", "first=F,s=BNRC2,S={level=2}"},
       "FATAL ERROR: BNRC: score2(): supported only level-3. (S={...} of -A for the BNRC2 score, " +
           bnrc_keys},
      {{"--algo", "tshc", "-A", "first=F,s=BDE,S={x}"},
       "ERROR: unknown argument specified: x (S={...} of -A for the BDE score, which takes no "
       "options)\n"},
      {{"--algo", "tshc", "-A", "first=F,s=ContPrior,S={mat=/nonexistent/p.txt,w=1,c=0,d=0}"},
       "ERROR: option \"mat\": cannot read /nonexistent/p.txt: No such file or directory (S={...} "
       "of -A for the ContPrior score)\n"},
      {{"--algo", "tshc", "-A", mat + "S={level=9}}"},
       "ERROR: BNRC: Not supported (implemented) level = 9 (S={...} of S={...} of -A for the BNRC "
       "score, " +
           bnrc_keys},
      // A file number that ContPrior's init would only warn of, once in every nucleus.
      {{"--algo", "tshc", "-A", mat + "abs=1:2}"},
       "ERROR: ContPrior: 'abs' 2 is out of range: it numbers the prior files from 1 to 1, in the "
       "order given (S={...} of -A for the ContPrior score, which takes score, s, S, w, weight, c, "
       "center, d, undefined, abs, key, mat, vlk3 and csml)\n"},
      // Read at start-up and again by the module: only a regular file is opened, never waited at.
      {{"--algo", "tshc", "-A", "first=F,s=ContPrior,S={mat=/dev/null,w=1,c=0,d=0}"},
       "ERROR: option \"mat\": /dev/null is a character device, not a file: it is read at start-up "
       "and again when the module runs (S={...} of -A for the ContPrior score)\n"},
      {{"--algo", "tshc", "-A", "first=F,firstnet=N,firstnettype=TXT,firstnetopt={ppi=maybe}"},
       "ERROR: option \"ppi\": \"maybe\" is neither on, t, 1 nor off, f, 0 (firstnetopt={...} "
       "of -A for the TXT reader, which takes ppi, PPI, selfloop, w and ch)\n"},
      {{"--algo", "tshc", "-A", "first=F,firstnet=N,firstnettype=GON"},
       "ERROR: IO: Unknown file type: GON (-A for the two-step search (--algo tshc), whose "
       "firstnettype takes TXT, VLK2, VLK3, CSML, DAG, BSF, TXTS, PALIST or PARAOS)\n"},
      // The writer of -O, before any work instead of after the last nucleus.
      {{"-O", "CSML", "--output-args", "edge=foo"},
       "ERROR: CSML: Unknown edge mode: foo (--output-args for the CSML writer, whose edge takes "
       "fact or process)\n"},
      {{"-O", "CSML", "--output-args", "bogus=1"}, "ERROR: unknown option: bogus" + csml},
      {{"-O", "csml", "--output-args", "alias_keycol=abc"},
       "ERROR: option \"alias_keycol\": \"abc\" is not an integer" + csml},
      {{"-O", "CSML", "--output-args", "alias=/nonexistent/a.txt"},
       "ERROR: option \"alias\": cannot read /nonexistent/a.txt: No such file or directory "
       "(--output-args for the CSML writer)\n"},
      {{"-O", "GON", "--output-args", "alias=/tmp"},
       "ERROR: option \"alias\": cannot read /tmp: it is a directory (--output-args for the GON "
       "writer)\n"},
      {{"-O", "NODELIST", "--output-args", "x=1"},
       "ERROR: unknown argument: x (--output-args for the NODELIST writer, which takes "
       "filter_nodes, betweenness and closeness)\n"},
      {{"-O", "TXT", "--output-args", "bogus=1"},
       "EROR: TXT_write_fp(): unknown argumnet specified: bogus (--output-args for the TXT writer, "
       "which takes header, H, prop, P, alias and A)\n"},
      {{"--output-args", "bogus=1"},
       "ERROR: unknown option: bogus (--output-args for the VLK3 writer, which takes no "
       "options)\n"},
      // The readers of the data.
      {{"-I", "bogus=1"}, "ERROR: unknown option: bogus" + edf},
      {{"-I", "allow_nan=maybe"},
       "ERROR: option \"allow_nan\": \"maybe\" is neither on, t, 1 nor off, f, 0" + edf},
      {{"-I", "delim=semicolon"},
       "ERROR: VLK_EDF: Unknown delimiter type: semicolon (-I for the EDF reader (--input-type "
       "edf), whose delim takes comma or tab)\n"},
      {{"--input-type", "matrix", "-I", "label_columns=x"},
       "ERROR: option \"label_columns\": \"x\" is not an integer (-I for the data matrix reader "
       "(an --input-type other than edf), which takes header_rows, h, H, label_columns, l, L, C, "
       "c, categorical, cat, alias_table, alias_keycol, alias_newcol, delim, csv, trans, "
       "discretize, D, ignore, I, DUL and dup)\n"},
      // The skeleton's options, with a skeleton to read.
      {{"--skeleton", "sk.txt", "--skel-args", "bogus=1"},
       "ERROR: unknown option: bogus (--skeleton-args for the skeleton (--skeleton), which takes "
       "target and inv)\n"},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& w : c.words) line += w + " ";
    SCOPED_TRACE(line);
    // Each refusal ends the process on rank 0 of 4, checked against its exact text.
    EXPECT_FATAL_EXIT(Parsed p(c.words, 0, 4), c.err);
  }
  // Options of a module that the run does not reach are not judged: the writer's, with no final
  // network to write, and the skeleton's, with no skeleton to read.
  Parsed p({"--on", "off", "--output-args", "bogus=1", "x.edf"}, 0, 1);
  // --on off means no final network, so the writer's bogus option passes unjudged.
  EXPECT_EQ(p->write_output, 0);
  Parsed q({"--skel-args", "bogus=1", "x.edf"}, 0, 1);
  // Without --skeleton, --skel-args is not judged and no skeleton file is set.
  EXPECT_EQ(q->skeleton_file, nullptr);
  // The files of the data's reader and of the writer are read by process 0 alone: they are
  // judged there, and need not be where the other processes run.
  const std::vector<std::string> root_files[] = {
      {"-O", "GON", "--output-args", "alias=/nonexistent/a.txt", "x.edf"},
      {"-O", "NODELIST", "--output-args", "filter_nodes=/nonexistent/keep.txt", "x.edf"},
      {"--input-type", "matrix", "-I", "alias_table=/nonexistent/a.txt", "x.txt"}};
  for (const std::vector<std::string>& words : root_files) {
    SCOPED_TRACE(words[3]);
    // Rank 1 of 3 never opens those files, so it parses normally in this process.
    const Parsed other(words, 1, 3);
    // The same words on rank 0 end with status 1 inside a child.
    EXPECT_EQ(vlk_test::run_fatal([&] { Parsed root(words, 0, 3); }).status, 1);
  }
}

// Each line parses to the end in a child, exits with status 0 and writes no ERROR.
TEST(ParseArgs, AcceptedNextToTheRefusals) {
  const std::vector<std::vector<std::string>> cases = {
      {"-t", "0", "-T", "0"},
      {"-t", "150", "--ci", "100", "-T", "1000"},
      {"-t", "500", "-T", "500"},
      {"-a", "0", "-t", "300", "-T", "100"},  // RSR runs -t nuclei; -T is not used
      {"-a", "0", "-T", "-5"},
      {"--ci", "1", "--dag-inv", "1"},
      {"--cutoff-mode", "1", "--cutoffs", "0.1,0.5,0.1"},
      {"--cutoffs", "0.1,0.5,0"},  // a plain list of cutoffs
      {"--cutoff-mode", "2", "--cutoffs", "0.3,0.2,-1"},
      {"--cache", "2"},
      {"--cache", "2", "--algo", "HC"},
      {"--cache", "3", "--algo", "hc2"},
      {"--cache", "3", "--algo", "tshc", "-A", "first=F"},
      {"--algo", "tshc", "-A", "first=F,s=BNRC,S={hn=3,hi=0.5},p=10,m=2,t=2"},
      {"--lv", "3"},
      {"--lv", "1", "-S", "level=1"},
      {"-a", "0", "-M", "3", "-m", "2"},
      {"-A", "t=2,max_loops=1,rev=off"},
      {"-S", "hb=300,hn=3,hi=100"},
      {"--dynamic-points", "--Bnum", "2"},  // a list of its own default
      {"--input-type", "on", "--algo", "hc"},
  };
  for (const std::vector<std::string>& words : cases) {
    std::string line;
    for (const std::string& w : words) line += w + " ";
    SCOPED_TRACE(line);
    const ParseRun run = run_parse(words);
    // exited is true only if the child was not killed by a signal.
    EXPECT_TRUE(run.end.exited);
    EXPECT_EQ(run.end.status, 0);
    EXPECT_EQ(run.end.err.find("ERROR"), std::string::npos) << run.end.err;
  }
}

// A prefix that ends in the format's extension (-o r.vlk3) writes r.vlk3.vlk3: said once, with
// the files the run writes.
TEST(ParseArgs, APrefixEndingInTheExtensionIsSaid) {
  // A new folder for the prefix r, removed with everything in it at the end.
  char dir[] = "/tmp/vlk_args_doubled_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string r = std::string(dir) + "/r";
  struct Case {
    std::vector<std::string> words;
    std::string warning;  // empty: none
  };
  // The extension is compared without regard to case, so ".CSML" matches the CSML writer's
  // ".csml". There is no warning when the format's extension differs (-O TXT), when no network is
  // written (--on off), or when the name has no dot before the extension ("rvlk3").
  const std::vector<Case> cases = {
      {{"-o", r + ".vlk3"},
       "WARNING: the output prefix " + r +
           ".vlk3 ends in the format's extension .vlk3: the "
           "network goes to " +
           r + ".vlk3.vlk3 and the log to " + r + ".vlk3.log (-o " + r + " writes " + r +
           ".vlk3)\n"},
      {{"-O", "CSML", "-o", r + ".CSML"},
       "WARNING: the output prefix " + r +
           ".CSML ends in the format's extension .csml: the "
           "network goes to " +
           r + ".CSML.csml and the log to " + r + ".CSML.log (-o " + r + " writes " + r +
           ".CSML)\n"},
      {{"-O", "TXT", "-o", r + ".vlk3"}, ""},
      {{"--on", "off", "-o", r + ".vlk3"}, ""},
      {{"-o", r + "vlk3"}, ""},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& w : c.words) line += w + " ";
    SCOPED_TRACE(line);
    std::vector<std::string> words = c.words;
    // --log 3 keeps the log out of the folder, and x.edf supplies the input file.
    words.insert(words.end(), {"--log", "3", "x.edf"});
    const ParseRun run = run_parse(words);
    EXPECT_EQ(run.end.status, 0);
    EXPECT_EQ(run.end.stderr_text, c.warning);  // on the terminal, the log being elsewhere
  }
  // remove_all, because a parse may leave files in the folder.
  std::filesystem::remove_all(dir);
}

// What -h prints, line by line.
const std::string kUsage = [] {
  // Each line gets a newline after it and the empty string gives a blank line. The lambda is
  // called once, when the constant is initialized.
  const char* const lines[] = {
      "Usage:",
      "mpirun [MPI options...] velknnsr [options...] input_file",
      "",
      "Options:",
      " -h [command[,subcommand]]",
      " --help [command[,subcommand]]",
      "        Show help messages.  The following \"command\" can be specified.",
      "          \"module\" or \"mod\"",
      "             Displays the list of modules.  If the module name is given as",
      "             \"subcommand\", displays available options for the specified module.",
      " -m n   Module size (default: 1000)",
      " -T n   # of iterations. (default: 100000)",
      " -t n   # of iterations for random sampling phase. (default: 0)",
  };
  std::string text;
  for (const char* line : lines) text += std::string(line) + "\n";
  return text;
}();

// A module's block as the registry prints it, with velknnsr's own lines before its end.
std::string module_block(const char* name, const std::string& note, const char* sub = nullptr) {
  // The registry's help block for name, with the sub category passed on when one is given.
  std::string block = vlk_test::capture([&](FILE* fp) { VLK_Help_msg(fp, nullptr, name, sub); });
  // pop_back drops the block's last character, so the notes and a closing newline take its place.
  // The capture must not be empty.
  block.pop_back();
  return block + note + "\n";
}

// What every module's help says of the options velknnsr passes it.
const std::string kJudged =
    "velknnsr judges the options before any work: a key the module does not take, a value of the "
    "wrong kind or outside its choices, or a file it cannot read ends the run with one ERROR "
    "line.\n";

// Every help request exits with status 0, prints its text on standard output and writes nothing as
// errors.
TEST(Help, UsageAndModuleHelpEndWithStatusZero) {
  const std::string bnrc_help =
      module_block("BNRC",
                   "velknnsr passes these with -S (every run's score); -A S={...} with --algo "
                   "tshc.\n" +
                       kJudged +
                       "Without hyper_num, hn, hyper_inc, hi, hyper_bg, hb or linear in -S, "
                       "velknnsr adds linear.\n");
  // The closing note shared by the help of hc and tshc.
  const std::string searches =
      "Its searches keep up to 10 parent candidates per node and take the parent limit of -M "
      "(default 1).\n";
  struct Case {
    std::vector<std::string> words;
    std::string out;
  };
  // -h acts where it stands. Words before it are parsed, words after it are never looked at, and
  // the settings are not checked. Module names are matched without regard to case (BNRC, bde,
  // vlk2).
  const std::vector<Case> cases = {
      {{"-h"}, kUsage},
      {{"--help"}, kUsage},
      {{"x.edf", "-m", "10", "-h"}, kUsage},
      // the callback runs at its position: what follows is never looked at
      {{"-h", "--bogus"}, kUsage},
      // the help ends the process before the settings are checked
      {{"--ci", "0", "--init", "-h"}, kUsage},
      {{"-h", "module,BNRC"}, bnrc_help},
      {{"-h", "mod,hc"},
       module_block("hc", "velknnsr passes these with -A, with --algo hc (the default).\n" +
                              kJudged + "Without trials or t in -A, velknnsr adds t=1.\n" +
                              searches)},
      {{"-h", "mod,tshc"},
       module_block("tshc", "velknnsr passes these with -A, with --algo tshc.\n" + kJudged +
                                "Without trials or t in -A, velknnsr adds t=1.\nWithout cache in "
                                "-A, velknnsr adds cache=off.\n" +
                                searches)},
      {{"-h", "mod,EDF"},
       module_block("EDF",
                    "velknnsr passes these with -I, --input-args, with --input-type edf (the "
                    "default).\n" +
                        kJudged)},
      // the sub category goes to the module
      {{"-h", "mod,TXT,output"},
       module_block("TXT",
                    "velknnsr passes these with --output-args with -O TXT; -A "
                    "firstnetopt={...} with --algo tshc.\n" +
                        kJudged,
                    "output")},
      // velknnsr's own module, and the modules without options that the manual lists.
      {{"-h", "mod,Skeleton"},
       "<skeleton module [program]>:\n" +
           vlk_test::capture([](FILE* fp) { skeleton_help(fp, nullptr); }) +
           "velknnsr passes these with --skeleton-args, with --skeleton.\n" + kJudged + "\n"},
      {{"-h", "module,bde"},
       "<BDE module [score]>:\n\"BDE\" (discrete BDe network score): takes no options; any key is "
       "refused (-A S={...} with --algo tshc and s=BDE).\n\n"},
      {{"-h", "module,vlk2"},
       "<VLK2 module [io]>:\n\"VLK2\" (network output module): takes no options; any key is "
       "refused (--output-args with -O VLK2).\n\n"},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& w : c.words) line += w + " ";
    SCOPED_TRACE(line);
    const ParseRun run = run_parse(c.words);
    EXPECT_TRUE(run.end.exited);
    EXPECT_EQ(run.end.status, 0);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.end.err, "");
  }
  // An option the table rejects before -h ends the run before the help.
  const ParseRun bad = run_parse({"--bogus", "-h"});
  EXPECT_TRUE(bad.end.exit1());
  // Nothing reaches standard output.
  EXPECT_EQ(bad.out, "");
}

// Without a module name: every module of the help registry, with the options of velknnsr that
// pass it its own.
TEST(Help, TheModulesAndTheirRoads) {
  // -h module with no name lists every module.
  const ParseRun run = run_parse({"-h", "module"});
  EXPECT_EQ(run.end.status, 0);
  std::vector<std::string> lines;
  // Splits the output at each newline; any text after the last newline would be dropped.
  for (size_t at = 0, end; (end = run.out.find('\n', at)) != std::string::npos; at = end + 1)
    lines.push_back(run.out.substr(at, end - at));
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines.front(),
            "Modules with options of their own, and how velknnsr passes them theirs:");
  EXPECT_EQ(lines.back(), "-h module,NAME shows the options of one of them.");
  // The modules without options of their own, and what becomes of options, before that.
  EXPECT_EQ(lines[lines.size() - 4],
            "The writers VLK, VLK2, VLK3, LIST and BSF take no options (-O; --output-args is "
            "refused with them).");
  EXPECT_EQ(lines[lines.size() - 3],
            "The BDE score takes no options (-A s=BDE with --algo tshc; S={...} is refused with "
            "it).");
  // A newline is added back because the split removed it and kJudged ends with one.
  EXPECT_EQ(lines[lines.size() - 2] + "\n", kJudged);
  std::vector<std::string> listed;
  // The module rows lie between the header and the last four lines. Each row starts with two
  // spaces and the name, which ends at the next space, so "  EDF         -I, ..." yields "EDF".
  for (size_t k = 1; k + 4 < lines.size(); ++k) {
    listed.push_back(lines[k].substr(2, lines[k].find(' ', 2) - 2));
    EXPECT_EQ(lines[k].find("(not reached from velknnsr)"), std::string::npos) << lines[k];
  }
  std::vector<std::string> registry;
  // The registry ends at an entry whose help is null. Its names, in order, followed by skeleton,
  // must be exactly the rows printed.
  for (const VLK_HelpEntry* row = VLK_Help_lists; row->help != nullptr; ++row)
    registry.emplace_back(row->name);
  registry.emplace_back("skeleton");  // velknnsr's own
  EXPECT_EQ(listed, registry);
  // The route printed for EDF and for hc2, spacing included.
  EXPECT_NE(run.out.find("\n  EDF         -I, --input-args, with --input-type edf (the default)\n"),
            std::string::npos);
  EXPECT_NE(run.out.find("\n  hc2         -A, with --algo hc2\n"), std::string::npos);
}

// A request the help cannot serve names what there is and ends with status 1, nothing printed
// on standard output.
TEST(Help, RequestsItCannotServe) {
  // The names listed by each refusal of an unknown or missing module.
  const std::string modules =
      "EDF, DataMatrix, hc, hc2, tshc, BNRC, ContPrior, TXT, CSML, NODELIST, GON, PALIST, "
      "skeleton; "
      "without options: VLK, VLK2, VLK3, LIST, BSF, BDE";
  struct Case {
    std::vector<std::string> words;
    std::string err;
  };
  // The command word is checked first. Each later word is checked against what the words before it
  // allow, and an empty word shows as "". In "mod,,BNRC" the empty second word counts as a missing
  // module name.
  const std::vector<Case> cases = {
      {{"--help", "foo"},
       "ERROR: Unknown command for --help (-h) option: foo (known: module, mod)\n"},
      {{"-h", "foo,bar"},
       "ERROR: Unknown command for --help (-h) option: foo (known: module, mod)\n"},
      {{"-h", "score"},
       "ERROR: Unknown command for --help (-h) option: score (known: module, mod)\n"},
      // a word after the module name is one its help takes, and nothing follows that
      {{"-h", "MOD,bnrc,any"},
       "ERROR: unknown word for --help (-h) option: any (known after MOD,bnrc: none)\n"},
      {{"-h", "module,hc,extra"},
       "ERROR: unknown word for --help (-h) option: extra (known after module,hc: none)\n"},
      {{"-h", "mod,TXT,sideways"},
       "ERROR: unknown word for --help (-h) option: sideways (known after mod,TXT: input, "
       "output)\n"},
      {{"-h", "mod,TXT,input,extra"},
       "ERROR: unknown word for --help (-h) option: extra (known after mod,TXT,input: none)\n"},
      {{"-h", "mod,hc,"},
       "ERROR: unknown word for --help (-h) option: \"\" (known after mod,hc: none)\n"},
      {{"-h", "module,nonsense"},
       "ERROR: unknown module for --help (-h) option: nonsense (known: " + modules + ")\n"},
      {{"-h", "mod,,BNRC"},
       "ERROR: no module name for --help (-h) option: mod,,BNRC (known: " + modules + ")\n"},
      // a value ending in ',' that no word continues is the request it was, not a bare -h
      {{"-h", "mod,"},
       "ERROR: no module name for --help (-h) option: mod, (known: " + modules + ")\n"},
      {{"-h", "mod,", "-m", "3"},
       "ERROR: no module name for --help (-h) option: mod, (known: " + modules + ")\n"},
  };
  for (const Case& c : cases) {
    // Every case has at least two words, so words[1] is always there.
    SCOPED_TRACE(c.words[1]);
    const ParseRun run = run_parse(c.words);
    EXPECT_TRUE(run.end.exit1()) << run.end.status;
    EXPECT_EQ(run.end.err, c.err);
    EXPECT_EQ(run.out, "");
  }
}

// What the help says velknnsr adds to -S and -A is what parse_args adds: the entry follows a
// list without the keys the help names, and no list that names one of them.
TEST(Help, TheNotesSayWhatTheCommandLineGets) {
  // A value each key accepts, used to show that naming the key stops the appended entry.
  const std::map<std::string, std::string> values = {
      {"hyper_num", "3"}, {"hn", "3"},      {"hyper_inc", "0.5"}, {"hi", "0.5"}, {"hyper_bg", "2"},
      {"hb", "2"},        {"linear", "on"}, {"trials", "2"},      {"t", "2"},    {"cache", "off"}};
  struct Case {
    std::string module;
    std::vector<std::string> words;  // what picks the module
    std::string list;
  };
  // The module, the words that select it, and the option list it reads.
  const Case cases[] = {{"BNRC", {}, "-S"}, {"hc", {}, "-A"}, {"tshc", {"--algo", "tshc"}, "-A"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.module);
    // The entries parse_args puts after those of a list holding `given`.
    const auto added = [&](const std::string& given) {
      std::vector<std::string> words = c.words;
      // tshc is refused without first=, so its list always starts with first=F.
      std::string list = c.module == "tshc" ? "first=F" : "";  // tshc needs its first set
      if (!given.empty()) list += (list.empty() ? "" : ",") + given;
      if (!list.empty()) words.insert(words.end(), {c.list, list});
      Parsed p(words, 0, 4);
      const std::string bound = kv_text(c.list == "-S" ? p->score_args->options : p->algo_options);
      // rfind(list, 0) == 0 checks that the bound list starts with what was written.
      EXPECT_EQ(bound.rfind(list, 0), 0u) << bound;
      return bound.substr(list.size()) + ",";
    };
    const ParseRun run = run_parse({"-h", "mod," + c.module});
    // Matches each whole-line note "Without KEYS in LIST, velknnsr adds ENTRY.". Group 1 holds the
    // keys and group 2 the entry.
    const std::regex note("\nWithout (.*) in " + c.list + ", velknnsr adds (.*)\\.(?=\n)");
    int notes = 0;
    for (std::sregex_iterator m(run.out.begin(), run.out.end(), note), end; m != end; ++m) {
      ++notes;
      std::string entry = (*m)[2];
      if (entry.find('=') == std::string::npos) entry += "=on";  // a bare key prints so
      SCOPED_TRACE(entry);
      // Commas on both sides make only whole entries match, so t=1 cannot match inside t=10.
      EXPECT_NE(("," + added("")).find("," + entry + ","), std::string::npos);
      // Removing the commas and " or" leaves the keys separated by spaces, so "trials or t"
      // becomes "trials t".
      const std::string keys = std::regex_replace((*m)[1].str(), std::regex(",| or"), "");
      std::istringstream in(keys);
      for (std::string key; in >> key;) {
        SCOPED_TRACE(key);
        // Every key the help names must have a value in the table above.
        ASSERT_EQ(values.count(key), 1u);
        // With any one of those keys in the list, the entry must not be appended.
        EXPECT_EQ(("," + added(key + "=" + values.at(key))).find("," + entry + ","),
                  std::string::npos);
      }
    }
    // tshc has two notes (t=1 and cache=off); the other modules have one.
    EXPECT_EQ(notes, c.module == "tshc" ? 2 : 1) << run.out;
  }
}

// The defaults the usage text names are the program's.
TEST(Help, TheUsageNamesTheDefaults) {
  // Each entry carries an option's name and its default as text.
  const std::vector<ArgsOption> options = Args_options();
  for (const char* option : {"-m", "-T", "-t"}) {
    SCOPED_TRACE(option);
    // Finds the usage line of the option, such as "\n -m n ".
    const size_t line = kUsage.find(std::string("\n ") + option + " n ");
    ASSERT_NE(line, std::string::npos);
    // 10 is the length of "(default: ", so at points to the value itself, such as "1000" for -m.
    const size_t at = kUsage.find("(default: ", line) + 10;
    // The value ends at the next ')'.
    const std::string shown = kUsage.substr(at, kUsage.find(')', at) - at);
    const auto o = std::find_if(options.begin(), options.end(),
                                [&](const ArgsOption& a) { return a.name == option; });
    ASSERT_NE(o, options.end());
    EXPECT_EQ(shown, o->default_text);
  }
}

TEST(Help, ShowHelpPrintsTheUsage) {
  // The same redirection as in run_parse, but around show_help instead of a parse.
  const ParseRun run = [] {
    vlk_test::TempFile out("");
    ParseRun r;
    r.end = vlk_test::run_fatal([&] {
      std::fflush(stdout);
      const int fd = open(out.path().c_str(), O_WRONLY | O_TRUNC);
      dup2(fd, 1);
      close(fd);
      show_help();
      // Flushed so the text reaches the file even if show_help returns instead of ending the
      // child.
      std::fflush(stdout);
    });
    r.out = vlk_test::read_file(out.path());
    return r;
  }();
  // The child ends with status 0 in either case.
  EXPECT_EQ(run.end.status, 0);
  EXPECT_EQ(run.out, kUsage);
}

// The block goes to VELK_ERR and, for this record, holds only the rank and the iteration count
// between two rule lines.
TEST(ShowSettings, PrintsTheBlock) {
  Args* a = Args_new_rank(3, 4);
  a->iterations = 250;
  vlk_test::CaptureErr err;
  show_settings(a);
  EXPECT_EQ(err.text(),
            "show_settings() =====================================\n"
            "MPI_rank=3\n"
            "iterations=250\n"
            "=====================================================\n");
  Args_delete(a);
}

// The log file each of 3 processes writes, for every log mode; the cache line shows which
// stream became VELK_ERR.
class LogFiles : public ::testing::Test {
 protected:
  // Each test gets a new folder, so it cannot read a log left by another run.
  void SetUp() override {
    char dir[] = "/tmp/vlk_args_log_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
    prefix_ = dir_ + "/out";
  }
  // Removes every log name these tests create, then the folder. rmdir fails, leaving the folder,
  // if any other file remains.
  void TearDown() override {
    for (const char* f : {".log", ".log.00000", ".log.00001", ".log.00002", ".log.00012"})
      unlink((prefix_ + f).c_str());
    rmdir(dir_.c_str());
  }
  // True when the file prefix + suffix exists.
  bool exists(const std::string& suffix) const {
    return access((prefix_ + suffix).c_str(), F_OK) == 0;
  }
  std::string dir_, prefix_;
};

// Mode 1 makes one log per rank, named prefix.log followed by the rank in five digits, so rank 12
// of 16 writes .log.00012.
TEST_F(LogFiles, ModeOneWritesOneFilePerRank) {
  for (int rank = 0; rank < 3; ++rank) {
    // --cache 3 writes its line to whatever stream VELK_ERR became, so the line shows up in that
    // rank's file.
    Parsed p({"-o", prefix_, "--log", "1", "--cache", "3"}, rank, 3);
    EXPECT_TRUE(p.err_switched());
    EXPECT_FALSE(is_dev_null(p.err()));
  }
  for (const char* f : {".log.00000", ".log.00001", ".log.00002"}) {
    SCOPED_TRACE(f);
    // Each file holds only its own rank's line, and is complete because each Parsed closed its
    // file at the end of its loop pass.
    EXPECT_EQ(vlk_test::read_file(prefix_ + f), "Score cache enabled.  Algorithm version: 3 \n");
  }
  // Mode 1 leaves no shared .log.
  EXPECT_FALSE(exists(".log"));
  { Parsed p({"-o", prefix_, "-L", "1"}, 12, 16); }
  EXPECT_TRUE(exists(".log.00012"));
}

// Mode 0, the default: rank 0 writes prefix.log and the other ranks write to /dev/null.
TEST_F(LogFiles, ModeZeroWritesRankZeroOnly) {
  for (int rank = 0; rank < 3; ++rank) {
    Parsed p({"-o", prefix_, "--cache", "2"}, rank, 3);
    EXPECT_EQ(is_dev_null(p.err()), rank != 0) << rank;
  }
  EXPECT_EQ(vlk_test::read_file(prefix_ + ".log"), "Score cache enabled.  Algorithm version: 2 \n");
  EXPECT_FALSE(exists(".log.00000"));
}

// In mode 2, rank 0 keeps stderr and the others get /dev/null. Modes 3 and -1 send every rank to
// /dev/null, so no log file appears.
TEST_F(LogFiles, ModeTwoAndOtherModes) {
  for (int rank = 0; rank < 3; ++rank) {
    Parsed p({"-o", prefix_, "--log", "2"}, rank, 3);
    if (rank == 0)
      EXPECT_EQ(p.err(), stderr);
    else
      EXPECT_TRUE(is_dev_null(p.err()));
  }
  for (const char* mode : {"3", "-1"}) {
    for (int rank = 0; rank < 3; ++rank) {
      Parsed p({"-o", prefix_, "--log", mode}, rank, 3);
      EXPECT_TRUE(is_dev_null(p.err())) << mode << " " << rank;
    }
  }
  EXPECT_FALSE(exists(".log"));
  EXPECT_FALSE(exists(".log.00000"));
}

// Another running job on the prefix (holding its lock): the run is refused naming the prefix,
// before its log is emptied, in every log mode; without it the run takes the prefix, gives it
// up at the end (Args_delete here), and clears the hidden temporary files that a job killed
// while writing its final network left.
TEST_F(LogFiles, APrefixAnotherJobHoldsIsRefused) {
  // The other job's log. A refusal must leave it as it is.
  std::ofstream(prefix_ + ".log") << "the other job's log\n";
  {
    PrefixLock other;
    std::string why;
    // Taken::yes means this lock now holds the prefix, as a running job would.
    ASSERT_EQ(other.take(prefix_, &why), PrefixLock::Taken::yes);
    for (const char* mode : {"0", "1", "2"}) {
      SCOPED_TRACE(mode);
      // Run in a child, because the refusal ends the process.
      const ParseRun run = run_parse({"-o", prefix_, "--log", mode, "x.edf"}, 0, 3);
      EXPECT_TRUE(run.end.exit1());
      EXPECT_EQ(run.end.err, "ERROR: the output prefix " + prefix_ +
                                 " is in use by another running job (it holds the lock of " +
                                 prefix_ +
                                 ".log); if no job runs on it any more (a job on a node that "
                                 "crashed can leave its lock behind on some file systems), "
                                 "removing " +
                                 prefix_ + ".log frees it\n");
      EXPECT_EQ(vlk_test::read_file(prefix_ + ".log"), "the other job's log\n");
      // No mode-1 file is started either.
      EXPECT_FALSE(exists(".log.00000"));
    }
  }
  // Names of the form .NAME.EXT.vlktmp-SUFFIX next to the prefix, which the run removes and
  // reports in its log.
  const std::string stale[] = {dir_ + "/.out.vlk3.vlktmp-Ab12Cd",
                               dir_ + "/.out.csml.vlktmp-000000"};
  for (const std::string& f : stale) std::ofstream(f) << "half a network";
  // Another prefix's temporary, and a user's file of the old form.
  const std::string kept[] = {dir_ + "/.other.vlk3.vlktmp-Ab12Cd", dir_ + "/.out.vlk3.Ab12Cd"};
  for (const std::string& f : kept) std::ofstream(f) << "not this run's";
  {
    // Made after other's scope has ended, so the prefix is free.
    Parsed p({"-o", prefix_, "x.edf"}, 0, 3);
    // Flushed while the stream is open, so the removal lines are in the file when it is read.
    std::fflush(p.err());
  }
  const std::string log = vlk_test::read_file(prefix_ + ".log");
  for (const std::string& f : stale) {
    EXPECT_NE(access(f.c_str(), F_OK), 0) << f;
    EXPECT_NE(log.find("Removed " + f + ", a temporary file of an interrupted run\n"),
              std::string::npos)
        << log;
  }
  for (const std::string& f : kept) {
    EXPECT_EQ(access(f.c_str(), F_OK), 0) << f;
    unlink(f.c_str());
  }
  // Under --log 1 the lock's file goes when the prefix is given up.
  unlink((prefix_ + ".log").c_str());
  { Parsed p({"-o", prefix_, "--log", "1", "x.edf"}, 0, 3); }
  // Under --log 1 the lock's .log is removed when the prefix is given up, leaving only rank 0's
  // .log.00000.
  EXPECT_FALSE(exists(".log"));
  EXPECT_TRUE(exists(".log.00000"));
}

// Without -o, every mode leaves VELK_ERR as it was, even on rank 1.
TEST_F(LogFiles, NoPrefixKeepsTheStream) {
  for (const char* mode : {"0", "1", "2"}) {
    FILE* before = VELK_ERR;
    Parsed p({"--log", mode}, 1, 3);
    EXPECT_EQ(p.err(), before) << mode;
  }
}

}  // namespace
