// The program as a user starts it: velknnsr under mpirun on small simulated data with planted
// chains (examples/simulate_chains.awk), read back from its log files and its network file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "VLK_IO.h"
#include "VLK_Network.h"
#include "vlk_owned.h"
#include "vlk_test.h"

namespace {

namespace fs = std::filesystem;

// What every mpirun of these tests needs: OpenMPI starts as root only with the first two, more
// processes than cores with the third, and a sanitizer build reports OpenMPI's own leaks.
const bool mpirun_environment = [] {
  for (const char* v : {"OMPI_ALLOW_RUN_AS_ROOT", "OMPI_ALLOW_RUN_AS_ROOT_CONFIRM",
                        "OMPI_MCA_rmaps_base_oversubscribe"})
    setenv(v, "1", 1);
  setenv("ASAN_OPTIONS", "detect_leaks=0:allocator_may_return_null=1", 1);
  return true;
}();

using vlk_test::count;
using vlk_test::quoted;
using vlk_test::shell;
using Ended = vlk_test::Shelled;

// mpirun of the program with np processes of `threads` threads each.
Ended velknnsr(int np, const std::vector<std::string>& args, int limit = 100, int threads = 1) {
  std::string cmd = std::string(VLK_MPIEXEC) +
                    " --oversubscribe -x OMP_NUM_THREADS=" + std::to_string(threads) +
                    " -x OMP_WAIT_POLICY=passive -np " + std::to_string(np) + " " + VLK_PROGRAM;
  for (const std::string& a : args) cmd += " " + quoted(a);
  return shell(cmd, limit);
}

// A folder of its own for one test, removed afterwards.
class Scratch {
 public:
  Scratch() {
    char pattern[] = "/tmp/vlk_program_XXXXXX";
    dir_ = mkdtemp(pattern) ? pattern : "";
  }
  ~Scratch() {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  std::string operator/(const std::string& name) const { return dir_ + "/" + name; }

 private:
  std::string dir_;
};

// Simulated data (EDF) and its planted network (VLK3) in the scratch folder.
void simulate(const Scratch& dir, int genes, int samples, int chain, int seed) {
  const std::string cmd =
      "awk -v genes=" + std::to_string(genes) + " -v samples=" + std::to_string(samples) +
      " -v chain=" + std::to_string(chain) + " -v seed=" + std::to_string(seed) +
      " -v network=" + quoted(dir / "truth.vlk3") + " -f " +
      quoted(std::string(VLK_EXAMPLES_DIR) + "/simulate_chains.awk") + " > " +
      quoted(dir / "data.edf");
  ASSERT_EQ(shell(cmd).status, 0);
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

bool has_line(const std::vector<std::string>& lines, const std::string& pattern) {
  const std::regex re(pattern);
  for (const std::string& l : lines)
    if (std::regex_match(l, re)) return true;
  return false;
}

using Pair = std::pair<int, int>;

// The edges of a network file as (smaller, larger) node pairs, the most frequent first.
std::vector<Pair> frequent_pairs(const std::string& path) {
  vlk_test::CaptureErr quiet;
  vlk::Owned<VLK_Network, VLK_Network_delete> net(IO_read_file(path.c_str(), "VLK3", nullptr));
  std::vector<std::pair<double, Pair>> edges;
  for (size_t k = 0; k < VLK_Network_num_edges(net.get()); ++k) {
    VLK_Edge* e = VLK_Network_get_edge(net.get(), static_cast<int>(k));
    const int pa = e->parent->index, ch = e->child->index;
    edges.push_back(
        {VLK_Edge_get_property_double(e, "Freq", 0.0), {std::min(pa, ch), std::max(pa, ch)}});
  }
  std::stable_sort(edges.begin(), edges.end(),
                   [](const auto& x, const auto& y) { return x.first > y.first; });
  std::vector<Pair> out;
  for (const auto& e : edges) out.push_back(e.second);
  return out;
}

TEST(Program, StartUpAndTimingReportOnEveryProcess) {
  Scratch dir;
  simulate(dir, 30, 40, 3, 5);
  const Ended run = velknnsr(3, {"-a", "0", "-t", "6", "-m", "10", "--seed", "42", "--log", "1",
                                 "-o", dir / "run", dir / "data.edf"});
  ASSERT_EQ(run.status, 0) << run.out;
  for (int rank = 0; rank < 3; ++rank) {
    SCOPED_TRACE(rank);
    char name[32];
    std::snprintf(name, sizeof name, "run.log.%05d", rank);
    const auto log = lines_of(vlk_test::read_file(dir / name));
    ASSERT_GE(log.size(), 20u);
    EXPECT_EQ(log[0], "Velk-BN <NNSR> Rel. 0.14.2 ($Rev: 255 $)");
    EXPECT_EQ(log[1], "  rank=" + std::to_string(rank) + ", processes=3, threads=1");
    EXPECT_EQ(has_line(log, "THIS IS THE ROOT PROCESS\\."), rank == 0);
    EXPECT_TRUE(has_line(log, "Initialization finished at .*"));
    EXPECT_TRUE(has_line(log, "HOSTNAME: .*"));
    EXPECT_TRUE(has_line(log, "Random Seed:\t42"));
    EXPECT_TRUE(has_line(log, "Random Walk Interval: 853"));
    EXPECT_TRUE(has_line(log, "Exchange Interval: 853"));
    EXPECT_TRUE(has_line(log, "1-to-1 Interval: --"));
    EXPECT_TRUE(has_line(log, "Method: RSR"));
    EXPECT_TRUE(has_line(log, "For check: iterations=6, interval=100000, loops=0, rem=6"));
    EXPECT_EQ(has_line(log, "  Going to output into a file\\."), rank == 0);
    // The report closes every log, in this order.
    const std::vector<std::string> tail(log.end() - 14, log.end());
    const std::string num = "[0-9]+\\.[0-9]{6}",
                      span = "[0-9]+ day [0-9]{2} hour [0-9]{2} min [0-9]{2} sec";
    const std::vector<std::string> want = {
        "Total communication time: " + num + " \\[sec\\]",
        span,
        "Total single part time: " + num + " \\[sec\\]",
        span,
        "Total running time: " + span,
        "X-ALL-TIME\t" + num,
        "Inner running Time: " + span,
        "X-IN-TIME\t" + num,
        "Init Time: " + span,
        "X-INIT-TIME\t" + num,
        "Algo Time: " + span,
        "X-ALGO-TIME\t" + num,
    };
    for (size_t i = 0; i < want.size(); ++i)
      EXPECT_TRUE(std::regex_match(tail[i + 2], std::regex(want[i]))) << tail[i + 2];
    EXPECT_TRUE(std::regex_match(tail[0], std::regex("Finalizing MPI start at .*")));
    EXPECT_TRUE(std::regex_match(tail[1], std::regex("Finished at .*")));
  }
}

// Refusals end every process with the message, within seconds.
TEST(Program, RefusalsEndEveryProcess) {
  Scratch dir;
  simulate(dir, 12, 10, 3, 1);
  {
    std::ofstream broken(dir / "broken.edf");
    broken << "$Version\t1.0\nA\t1\t2\nB\t3\tinf\nC\t5\t6\nD\t7\t8\n";
  }
  {
    std::ofstream other(dir / "other.vlk3");
    other << "Velk VLK3 FORMAT\n[Information]\n\n[Nodes]\nA\tA\t0\nB\tB\t1\n\n[Edges]\n0\t1\n";
  }
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const std::vector<Case> cases = {
      // A reader error on process 0 alone.
      {{"-m", "2", dir / "broken.edf"}, "ERROR: not a finite value at line 3, column 3: inf"},
      {{"-m", "4", "--compare", dir / "other.vlk3", dir / "data.edf"},
       "ERROR: the compare file " + dir / "other.vlk3" +
           " has 2 nodes and the input data 12 genes"},
      {{"-m", "4", "--dag-inv", "0", dir / "data.edf"}, "ERROR: --dag-inv must be at least 1: 0"},
      {{"-m", "4", "--compare", dir / "truth.vlk3", "--cutoff-mode", "1", "--cutoffs",
        "0.5,0.1,0.1", dir / "data.edf"},
       "ERROR: the start of --cutoffs is above its end: 0.5 > 0.1, no cutoff"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const Ended run = velknnsr(3, c.args, 60);
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.out.find(c.message), std::string::npos) << run.out;
    // Before any work: no process began its nuclei (without -o their lines reach the terminal).
    EXPECT_EQ(run.out.find("Method:"), std::string::npos) << run.out;
  }
}

// A mistake on the command line, in the input or in the output ends the run before any work:
// the ERROR line reaches the terminal once (with -o the messages otherwise go to the log),
// every process leaves with status 1 within seconds and without the abort's banner, and the
// previous result and its log stay as they were; once the command line is read, a line after
// the ERROR says so. Every case runs a few times, since any process may reach it first.
struct Refusal {
  std::string name;
  std::vector<std::string> args;  // before "-o PREFIX" and the input; {} and {} name them
  std::string message;            // the ERROR line, without its newline
  bool read = true;               // refused after the command line was read
};

std::ostream& operator<<(std::ostream& os, const Refusal& r) { return os << r.name; }

class Refused : public ::testing::TestWithParam<Refusal> {};

// The folder of one refused run: the example data, the previous result, and what a case needs.
struct RefusalFolder {
  Scratch dir;
  std::string prefix = dir / "res";
  RefusalFolder() {
    std::ofstream(prefix + ".vlk3") << "the previous result\n";
    std::ofstream(prefix + ".log") << "the previous result's log\n";
    fs::create_directory(dir / "taken.vlk3");
    fs::create_symlink("/dev/full", dir / "full.vlk3");
    std::ofstream(dir / "na.edf") << "$Version\t1.0\ng1\t1\tNA\t3\ng2\t1\t2\t3\n";
    std::ofstream(dir / "genes.txt") << "AFFX-MurIL2_at\n";
    std::ofstream(dir / "strangers.txt") << "nobody\n";
    std::ofstream(dir / "empty.txt");
    std::ofstream(dir / "nul.txt") << std::string("AFFX-MurIL2_at\0\n", 16);
    std::ofstream(dir / "gap.txt") << "AFFX-MurIL2_at\n\n";
    std::ofstream(dir / "data.txt.gz") << std::string("\x1f\x8b\x08\0\0\0\0\0\0\x03", 10);
    std::ofstream(dir / "data.csv") << "Feature,A,B,C,D,E\ng1,1,2,3,4,5\ng2,5,3,1,2,4\n";
    std::ofstream(dir / "rows.csv") << "g1,1,2,3,4,5\ng2,5,3,1,2,4\n";
    mkfifo((dir / "fifo.log").c_str(), 0600);
    mkfifo((dir / "pipes.log.00001").c_str(), 0600);
    std::ofstream(dir / "nan.txt") << "x\tAFFX-MurIL2_at\nAFFX-MurIL4_at\tnan\n";
    std::ofstream(dir / "prior.vlk3")
        << "Velk VLK3 FORMAT\n[Information]\nEdge Attr\tedgeScore:double\n\n[Nodes]\n"
           "AFFX-MurIL2_at\tAFFX-MurIL2_at\t0\nAFFX-MurIL4_at\tAFFX-MurIL4_at\t1\n\n"
           "[Edges]\n0\t1\t0.5\n";
    mkfifo((dir / "fifo.txt").c_str(), 0600);
  }
  // {} is the folder, {data} the example data, {txt} the same as a TAB matrix.
  std::string place(const std::string& arg) const {
    std::string out = arg;
    const std::pair<std::string, std::string> names[] = {
        {"{data}", std::string(VLK_EXAMPLES_DIR) + "/exprsData.edf"},
        {"{txt}", std::string(VLK_EXAMPLES_DIR) + "/exprsData.txt"},
        {"{}", dir / ""}};
    for (const auto& [from, to] : names)
      for (size_t i; (i = out.find(from)) != std::string::npos;) out.replace(i, from.size(), to);
    return out;
  }
  // The files a refused run leaves: the previous result, its log and the fixtures.
  std::set<std::string> left() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir / ""))
      names.insert(entry.path().filename().string());
    return names;
  }
  static std::set<std::string> fixtures() {
    return {"res.vlk3",    "res.log",       "taken.vlk3",     "full.vlk3", "na.edf",
            "genes.txt",   "strangers.txt", "empty.txt",      "nul.txt",   "gap.txt",
            "data.txt.gz", "data.csv",      "rows.csv",       "nan.txt",   "prior.vlk3",
            "fifo.txt",    "fifo.log",      "pipes.log.00001"};
  }
};

TEST_P(Refused, TheLineReachesTheTerminalAndNothingIsLost) {
  const Refusal& c = GetParam();
  for (int attempt = 0; attempt < 3; ++attempt) {
    SCOPED_TRACE(attempt);
    RefusalFolder folder;
    std::vector<std::string> args;
    bool input = false, output = false;
    for (const std::string& a : c.args) {
      // A placeholder after another value, not after an option, is the input file.
      const bool after_option = !args.empty() && args.back().starts_with("-");
      input = input || (a.starts_with("{") && !after_option);
      output = output || a == "-o";
      args.push_back(folder.place(a));
    }
    if (!output) args.insert(args.begin(), {"-o", folder.prefix});
    args.insert(args.begin(), {"-m", "100"});  // a run of the example, if nothing stops it
    if (!input) args.push_back(folder.place("{data}"));
    const Ended run = velknnsr(3, args, 60);
    EXPECT_EQ(run.status, 1) << run.out;
    // Every process finds a start-up refusal alike: one line, and no abort banner.
    const std::string line = folder.place(c.message) + "\n";
    EXPECT_EQ(count(run.out, line), 1u) << run.out;
    EXPECT_EQ(run.out.find("MPI_ABORT was invoked"), std::string::npos) << run.out;
    // Refused at start-up, before any nucleus: the log of the run is held until the start-up
    // has passed, so the previous one is still there (below), and process 0's lines, which
    // --log 2 sends to the terminal, never reach the nuclei.
    EXPECT_EQ(run.out.find("Method:"), std::string::npos) << run.out;
    EXPECT_EQ(vlk_test::read_file(folder.prefix + ".vlk3"), "the previous result\n");
    EXPECT_EQ(vlk_test::read_file(folder.prefix + ".log"), "the previous result's log\n");
    EXPECT_EQ(folder.left(), RefusalFolder::fixtures());
    // Said once, after the ERROR line, of the prefix's files (the other prefixes have none).
    // The result of the run's format: with another -O than VLK3 there is none before it.
    std::string format = "vlk3";
    for (size_t k = 0; k + 1 < args.size(); ++k)
      if (args[k] == "-O") format = args[k + 1];
    std::transform(format.begin(), format.end(), format.begin(), ::tolower);
    const std::string kept = format == "vlk3"
                                 ? "The previous result " + folder.prefix + ".vlk3 and its log " +
                                       folder.prefix + ".log are kept.\n"
                                 : "The previous log " + folder.prefix + ".log is kept.\n";
    const bool says = c.read && !output;
    EXPECT_EQ(count(run.out, kept), says ? 1u : 0u) << run.out;
    if (says) {
      EXPECT_GT(run.out.find(kept), run.out.find(line)) << run.out;
    }
    EXPECT_EQ(count(run.out, "The previous"), says ? 1u : 0u) << run.out;
  }
}

const Refusal kRefusals[] = {
    {"method", {"-a", "3"}, "ERROR: Unknown algorithm type (-a option) specified: 3"},
    {"algorithm", {"--algo", "foo"}, "ERROR: Unknown Algorithm specified: foo"},
    {"search_key",
     {"-A", "foo=1"},
     "ERROR: Greedy: unknown argument specified: foo (-A for the greedy search (--algo hc), which "
     "takes trials, t, max_loops, fast, skeleton, skel, dag, dag_th, parent, rev and v)"},
    {"no_trials",
     {"-A", "t=0"},
     "ERROR: Greedy: the number of trials (t, trials) must be at least 1: 0 (-A for the greedy "
     "search (--algo hc), which takes trials, t, max_loops, fast, skeleton, skel, dag, dag_th, "
     "parent, rev and v)"},
    {"two_step_without_first",
     {"--algo", "tshc"},
     "ERROR: TwoStepHC: First parent set file not specified. (-A for the two-step search (--algo "
     "tshc), which takes first, p, m, s, S, firstnet, firstnettype, firstnetopt, firstonly, cache, "
     "trials, t, max_loops, fast, skeleton, skel, dag, dag_th, parent, rev and v)"},
    {"score_grid",
     {"-S", "hn=-3"},
     "ERROR: BNRC: Not supported number of hyperparameters = -3 (-S for the BNRC score, which "
     "takes level, hyper_num, hn, hyper_inc, hi, hyper_bg, hb, linear and v)"},
    {"score_key",
     {"-S", "foo"},
     "ERROR: BNRC: Unknown argument specified: foo (-S for the BNRC score, which takes level, "
     "hyper_num, hn, hyper_inc, hi, hyper_bg, hb, linear and v)"},
    // A module's option that only its run would refuse (the writer's, after the last nucleus),
    // or only warn of and go without, is refused with the settings.
    {"writer_edge_mode",
     {"-O", "CSML", "--output-args", "edge=foo"},
     "ERROR: CSML: Unknown edge mode: foo (--output-args for the CSML writer, whose edge takes "
     "fact or process)"},
    {"writer_alias_table",
     {"-O", "GON", "--output-args", "alias={}missing.txt"},
     "ERROR: option \"alias\": cannot read {}missing.txt: No such file or directory "
     "(--output-args for the GON writer)"},
    {"writer_without_options",
     {"--output-args", "header"},
     "ERROR: unknown option: header (--output-args for the VLK3 writer, which takes no options)"},
    {"reader_key",
     {"-I", "label_columns=1"},
     "ERROR: unknown option: label_columns (-I for the EDF reader (--input-type edf), which takes "
     "delim, d, D, allow_nan, nan, v, primarykey, secondarykey, log and ext)"},
    {"skeleton_key",
     {"--skeleton", "{}genes.txt", "--skel-args", "bogus=1"},
     "ERROR: unknown option: bogus (--skeleton-args for the skeleton (--skeleton), which takes "
     "target and inv)"},
    {"threshold_above_one",
     {"--oth", "1.5"},
     "ERROR: --oth must be at most 1 (an edge frequency, the share of nuclei): 1.5"},
    {"level", {"--lv", "5"}, "ERROR: --lv must be 1, 2 or 3: 5"},
    {"parents", {"-M", "0"}, "ERROR: the maximum number of parents (-M) must be at least 1: 0"},
    {"module_zero",
     {"-m", "0"},
     "ERROR: the module size (-m) must be at least 2: 0 (a nucleus of one gene holds no edge)"},
    {"module_one",
     {"-m", "1"},
     "ERROR: the module size (-m) must be at least 2: 1 (a nucleus of one gene holds no edge)"},
    {"module_above_genes",
     {"-m", "501"},
     "ERROR: the module size (-m) must be between 2 and the number of genes (500): 501"},
    {"compare_missing",
     {"--compare", "{}missing.vlk3"},
     "ERROR: IO: Cannot open file: {}missing.vlk3"},
    {"cutoffs",
     {"--cutoff-mode", "1", "--cutoffs", "0.1,0.5"},
     "ERROR: specify three values for --cutoffs"},
    {"cache",
     {"--cache", "4"},
     "ERROR: --cache must be 0 (no cache), 2 (prefix tree) or 3 (hash table): 4"},
    {"parents_text", {"-M", "abc"}, "ERROR: option \"-M\": \"abc\" is not an integer", false},
    {"nuclei_text", {"-T", "1e4"}, "ERROR: option \"-T\": \"1e4\" is not an integer", false},
    {"module_text", {"-m", "1e2"}, "ERROR: option \"-m\": \"1e2\" is not an integer", false},
    {"threshold_text", {"--oth", "abc"}, "ERROR: option \"--oth\": \"abc\" is not a number", false},
    {"seed_range",
     {"--seed", "4294967296"},
     "ERROR: option \"--seed\": \"4294967296\" is out of the range of an unsigned 32-bit "
     "integer (0 to 4294967295)",
     false},
    {"data_field", {"{}na.edf"}, "ERROR: not a number at line 2, column 3: \"NA\""},
    {"matrix_as_edf",
     {"{txt}"},
     "ERROR: input_data(): {txt} is not EDF: line 1 (\"Feature\\tA...\") holds no value, the "
     "header row of a matrix; a TAB-delimited matrix with one header row and 1 label column "
     "reads with --input-type matrix -I header_rows=1,label_columns=1"},
    {"input_is_a_folder",
     {"{}taken.vlk3"},
     "ERROR: input_data(): the input file {}taken.vlk3 is a directory"},
    {"skeleton_missing",
     {"--skeleton", "{}missing.txt"},
     "ERROR: --skeleton: cannot open {}missing.txt: No such file or directory"},
    {"skeleton_folder",
     {"--skeleton", "{}taken.vlk3"},
     "ERROR: --skeleton: {}taken.vlk3 is a directory, not a file"},
    {"skeleton_empty",
     {"--skeleton", "{}empty.txt"},
     "ERROR: --skeleton: {}empty.txt is empty: no name in it"},
    {"skeleton_without_genes",
     {"--skeleton", "{}strangers.txt"},
     "ERROR: --skeleton: no name in {}strangers.txt is a gene of the data set (1 read)"},
    {"skeleton_target_missing",
     {"--skeleton", "{}genes.txt", "--skel-type", "parents_targets", "--skel-args",
      "target={}missing.txt"},
     "ERROR: target= of --skeleton-args: cannot open {}missing.txt: No such file or directory"},
    {"two_step_cache",
     {"--algo", "tshc", "-A", "first={}genes.txt,cache=on"},
     "ERROR: TwoStepHC: -A cache=on takes the score cache of --cache, which must be 3 (the hash "
     "table): --cache 0"},
    {"second_input",
     {"{data}", "{}other.edf"},
     "ERROR: more than one input file given: {data} and {}other.edf",
     false},
    {"output_folder_missing",
     {"--log", "2", "-o", "{}none/res"},
     "ERROR: cannot write the final network to {}none/res.vlk3: cannot create a file in "
     "{}none: No such file or directory"},
    {"output_is_a_folder",
     {"--log", "3", "-o", "{}taken"},
     "ERROR: cannot write the final network to {}taken.vlk3: it is a directory"},
    {"output_without_value", {"{data}", "-o"}, "ERROR: option -o needs a value"},
    // A FIFO at a log would leave the start-up waiting for a reader.
    {"log_fifo",
     {"-o", "{}fifo"},
     "ERROR: cannot open log file: {}fifo.log: it is a FIFO, not a file"},
    {"lock_fifo",
     {"--log", "2", "-o", "{}fifo"},
     "ERROR: cannot lock the output prefix {}fifo: {}fifo.log: it is a FIFO, not a file"},
    {"own_log_fifo",
     {"--log", "1", "-o", "{}pipes"},
     "process 1: ERROR: cannot open log file: {}pipes.log.00001: it is a FIFO, not a file"},
    {"output_prefix_a_folder",
     {"-o", "{}"},
     "ERROR: the output prefix (-o) names no file: \"{}\"; it must end in a file name, to which "
     "the run adds .log and the format's extension (e.g. -o {}result)"},
    {"one_sample",
     {"--input-type", "matrix", "-I", "header_rows=1,label_columns=26", "{txt}"},
     "ERROR: input_data(): too few samples for the score: samples = 1, and -M 1 needs at least 5"},
    {"module_list_missing",
     {"--compare-module", "{}missing.txt"},
     "ERROR: --compare-module: cannot open {}missing.txt: No such file or directory"},
    {"two_step_first_empty",
     {"--algo", "tshc", "-A", "first={}empty.txt"},
     "ERROR: first= of -A: {}empty.txt is empty: no name in it"},
    {"two_step_first_without_genes",
     {"--algo", "tshc", "-A", "first={}strangers.txt"},
     "ERROR: first= of -A: no name in {}strangers.txt is a gene of the data set (1 read)"},
    {"skeleton_empty_line",
     {"--skeleton", "{}gap.txt"},
     "ERROR: --skeleton: line 2 of {}gap.txt is empty: every line must name a node"},
    {"parent_missing",
     {"-A", "parent={}missing.txt"},
     "ERROR: parent= of -A: cannot open {}missing.txt: No such file or directory"},
    {"parent_binary",
     {"-A", "parent={}nul.txt"},
     "ERROR: parent= of -A: line 1 of {}nul.txt holds a NUL byte"},
    {"first_network_folder",
     {"--algo", "tshc", "-A", "first={}genes.txt,firstnet={}taken.vlk3"},
     "ERROR: firstnet= of -A: {}taken.vlk3 is a directory, not a file"},
    {"first_network_binary",
     {"--algo", "tshc", "-A", "first={}genes.txt,firstnet={}nul.txt"},
     "ERROR: firstnet= of -A: line 1 of {}nul.txt holds a NUL byte"},
    {"dynamic_without_blocks",
     {"-y"},
     "ERROR: Normal dynamic model not supported. -y needs --Bnum (or --blocks), the number of "
     "bootstrap blocks of a nucleus"},
    {"resampling", {"--RS", "3"}, "ERROR: input_data(): NOT IMPLEMENTED YET."},
    {"compressed",
     {"{}data.txt.gz"},
     "ERROR: input_data(): the input file {}data.txt.gz looks gzip-compressed, and the input is "
     "read as plain text: decompress it first (gzip -dc {}data.txt.gz > {}data.txt) and give the "
     "plain file"},
    {"compressed_matrix",
     {"--input-type", "matrix", "-I", "header_rows=1,label_columns=1", "{}data.txt.gz"},
     "ERROR: input_data(): the input file {}data.txt.gz looks gzip-compressed, and the input is "
     "read as plain text: decompress it first (gzip -dc {}data.txt.gz > {}data.txt) and give the "
     "plain file"},
    {"csv_as_edf",
     {"{}data.csv"},
     "ERROR: input_data(): {}data.csv is not EDF: line 1 (\"Feature,A...\") holds no value, the "
     "header row of a matrix; a comma-delimited matrix with one header row and 1 label column "
     "reads with --input-type matrix -I header_rows=1,label_columns=1,csv"},
    {"csv_without_header_as_edf",
     {"{}rows.csv"},
     "ERROR: input_data(): {}rows.csv is not EDF: line 1 (\"g1,1...\") is split by commas, not "
     "TABs; a comma-delimited matrix with no header row and 1 label column reads with "
     "--input-type matrix -I label_columns=1,csv"},
    // ContPrior's prior files, read at start-up as every nucleus would read them.
    {"prior_empty",
     {"--algo", "tshc", "-A", "first={}genes.txt,s=ContPrior,S={mat={}empty.txt,w=1,c=0,d=0}"},
     "ContPrior: ERROR: Failed to read the header."},
    {"prior_without_columns",
     {"--algo", "tshc", "-A", "first={}genes.txt,s=ContPrior,S={mat={}genes.txt,w=1,c=0,d=0}"},
     "ERROR: ContPrior: Matrix file has no columns."},
    {"prior_not_finite",
     {"--algo", "tshc", "-A", "first={}genes.txt,s=ContPrior,S={mat={}nan.txt,w=1,c=0,d=0}"},
     "ERROR: not a finite value at line 2, column 2: nan"},
    {"prior_network_refused",
     {"--algo", "tshc", "-A", "first={}genes.txt,s=ContPrior,S={vlk3={}genes.txt,w=1,c=0,d=0}"},
     "ERROR: IO: Input file broken."},
    {"prior_key_missing",
     {"--algo", "tshc", "-A",
      "first={}genes.txt,s=ContPrior,S={vlk3={}prior.vlk3,key=conf,w=1,c=0,d=0}"},
     "ERROR: ContPrior: Specified score key \"conf\" not found in network file: {}prior.vlk3"},
    {"prior_abs_out_of_range",
     {"--algo", "tshc", "-A", "first={}genes.txt,s=ContPrior,S={mat={}nan.txt,w=1,c=0,d=0,abs=3}"},
     "ERROR: ContPrior: 'abs' 3 is out of range: it numbers the prior files from 1 to 1, in the "
     "order given (S={...} of -A for the ContPrior score, which takes score, s, S, w, weight, c, "
     "center, d, undefined, abs, key, mat, vlk3 and csml)"},
    // A FIFO where a file is read at start-up and again later would hang the start-up.
    {"fifo_skeleton",
     {"--skeleton", "{}fifo.txt"},
     "ERROR: --skeleton: {}fifo.txt is a FIFO, not a file: it is read at start-up and again when "
     "the module runs"},
    {"fifo_prior",
     {"--algo", "tshc", "-A", "first={}genes.txt,s=ContPrior,S={mat={}fifo.txt,w=1,c=0,d=0}"},
     "ERROR: option \"mat\": {}fifo.txt is a FIFO, not a file: it is read at start-up and again "
     "when the module runs (S={...} of -A for the ContPrior score)"},
    {"fifo_compare",
     {"--compare", "{}fifo.txt"},
     "ERROR: --compare: {}fifo.txt is a FIFO, not a file: it is read twice at start-up"},
    {"fifo_filter_nodes",
     {"-O", "NODELIST", "--output-args", "filter_nodes={}fifo.txt"},
     "ERROR: option \"filter_nodes\": {}fifo.txt is a FIFO, not a file: it is read at start-up "
     "and again when the module runs (--output-args for the NODELIST writer)"},
    {"fifo_alias_table",
     {"--input-type", "matrix", "-I", "header_rows=1,label_columns=1,alias_table={}fifo.txt",
      "{txt}"},
     "ERROR: option \"alias_table\": {}fifo.txt is a FIFO, not a file: it is read at start-up and "
     "again when the module runs (-I for the data matrix reader (an --input-type other than "
     "edf))"},
    // The tables fit the budget, the score's state of the whole-data table does not.
    {"memory_budget",
     {"--total-mem", "1"},
     "ERROR: memory budget exceeded: a process needs 2 MiB in all (the edge-count and pair-count "
     "tables 668,000 bytes, the nucleus data set 20,800 bytes, the score's tables at their lowest "
     "level 513,996 bytes) and the budget is 1 MiB; --total-mem 2 holds it"},
    {"memory_budget_with_cache",
     {"--total-mem", "2", "--cache", "3", "--cache-size", "1"},
     "ERROR: memory budget exceeded: a process needs 3 MiB in all (the edge-count and pair-count "
     "tables 668,000 bytes, the nucleus data set 20,800 bytes, the score cache 1,048,576 bytes, "
     "the score's tables at their lowest level 513,996 bytes) and the budget is 2 MiB; "
     "--total-mem 3 holds it"},
    // A cache larger than the budget: the budget's refusal, with what holds it.
    {"memory_budget_cache_above_it",
     {"--total-mem", "1", "--cache", "2", "--cache-size", "2"},
     "ERROR: memory budget exceeded: a process needs 4 MiB in all (the edge-count and pair-count "
     "tables 668,000 bytes, the nucleus data set 20,800 bytes, the score cache 2,097,152 bytes, "
     "the score's tables at their lowest level 513,996 bytes) and the budget is 1 MiB; "
     "--total-mem 4 holds it"},
    // A grid of two billion values, judged from its numbers (its values took minutes).
    {"memory_budget_huge_grid",
     {"-S", "hb=2,hi=0,hn=2147483647"},
     "ERROR: memory budget exceeded: a process needs 8,536,066 MiB in all (the edge-count and "
     "pair-count tables 668,000 bytes, the nucleus data set 20,800 bytes, the score's tables at "
     "their lowest level 8,950,712,346,356 bytes) and the budget is 3,072 MiB; --total-mem "
     "8536066 holds it"},
};

INSTANTIATE_TEST_SUITE_P(Program, Refused, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return info.param.name; });

// Process 0 reaches a start-up refusal long after the others, because its file arrives late
// (the data through a pipe that a writer fills after longer than the endings wait for a missing
// process; a file that every process checks, on a file system slow to open it, as a large file
// on a slow file system is): the run still ends as for a refusal every process meets, its line
// once, without naming a process and without the abort's banner. Process 0 runs in late/, the
// others in now/, where the file is a plain file.
TEST(Program, ARefusalThatProcess0MeetsLateEndsTheRunInStep) {
  struct Case {
    std::string file;    // relative: in late/ and in now/
    std::string source;  // what the files hold
    bool pipe;           // late/ holds a pipe (the data's); otherwise a file slow to open
    std::vector<std::string> args;
    std::string message;
  };
  const std::string data = std::string(VLK_EXAMPLES_DIR) + "/exprsData.edf";
  const Case cases[] = {
      // Refused before process 0 reads the data.
      {"data.edf",
       data,
       true,
       {"--RS", "3", "data.edf"},
       "ERROR: input_data(): NOT IMPLEMENTED YET."},
      // Met by every process, by process 0 once its file opens.
      {"sk.txt",
       "/dev/null",
       false,
       {"--skeleton", "sk.txt", data},
       "ERROR: --skeleton: sk.txt is empty: no name in it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    Scratch dir;
    fs::create_directory(dir / "late");
    fs::create_directory(dir / "now");
    if (c.pipe)
      ASSERT_EQ(mkfifo((dir / "late/" + c.file).c_str(), 0600), 0);
    else
      std::ofstream(dir / "late/" + c.file) << vlk_test::read_file(c.source);
    std::ofstream(dir / "now/" + c.file) << vlk_test::read_file(c.source);
    std::string args = " -m 100 -o " + quoted(dir / "res");
    for (const std::string& a : c.args) args += " " + quoted(a);
    // Process 0 in late/, the others in now/: one mpirun of two kinds of processes.
    const std::string slow = " -x LD_PRELOAD=" + quoted(VLK_NO_FLOCK) +
                             " -x VLK_TEST_SLOW_OPEN=late/" + c.file +
                             " -x VLK_TEST_SLOW_SECONDS=12 -x ASAN_OPTIONS=detect_leaks=0:"
                             "allocator_may_return_null=1:verify_asan_link_order=0";
    const std::string kind = (c.pipe ? "" : slow) + " -x OMP_NUM_THREADS=1 -wdir ";
    const std::string mpirun = std::string(VLK_MPIEXEC) + kind + quoted(dir / "late") + " -np 1 " +
                               VLK_PROGRAM + args + " :" + kind + quoted(dir / "now") + " -np 2 " +
                               VLK_PROGRAM + args;
    // The writer opens the pipe itself (exec), so that killing it ends it whatever it waits for.
    const std::string writer = "(sleep 12; exec cat " + quoted(c.source) + " > " +
                               quoted(dir / "late/" + c.file) + ") >/dev/null 2>&1 & w=$!; ";
    const Ended run = c.pipe ? shell(writer + mpirun + "; s=$?; kill $w 2>/dev/null; exit $s", 60)
                             : shell(mpirun, 60);
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_EQ(count(run.out, c.message + "\n"), 1u) << run.out;
    EXPECT_EQ(count(run.out, "MPI_ABORT was invoked"), 0u) << run.out;
    EXPECT_EQ(count(run.out, "process 1: ") + count(run.out, "process 2: "), 0u) << run.out;
  }
}

// The files that process 0 alone reads (the writer's, the data reader's) are judged on process
// 0, with one verdict for all: the others' folders need not hold them, and a file that process
// 0 lacks is refused once, without naming a process. Process 0 runs in n0/, the others in n1/.
TEST(Program, FilesThatProcess0ReadsAreJudgedThere) {
  Scratch dir;
  simulate(dir, 12, 10, 3, 1);
  fs::create_directory(dir / "n0");
  fs::create_directory(dir / "n1");
  std::ofstream(dir / "n0/keep.txt") << "G00001\nG00002\n";
  std::ofstream(dir / "n1/other.txt") << "G00001\n";
  const auto run = [&](const std::string& file) {
    std::string args = " -m 4 -T 20 --seed 3 -O NODELIST -o " + quoted(dir / "res") +
                       " --output-args filter_nodes=" + file + " " + quoted(dir / "data.edf");
    const std::string kind = " -x OMP_NUM_THREADS=1 -wdir ";
    return shell(std::string(VLK_MPIEXEC) + " --oversubscribe" + kind + quoted(dir / "n0") +
                     " -np 1 " + VLK_PROGRAM + args + " :" + kind + quoted(dir / "n1") + " -np 2 " +
                     VLK_PROGRAM + args,
                 60);
  };
  const Ended kept = run("keep.txt");
  EXPECT_EQ(kept.status, 0) << kept.out;
  EXPECT_TRUE(fs::exists(dir / "res.nodelist"));
  const Ended refused = run("other.txt");
  EXPECT_EQ(refused.status, 1) << refused.out;
  EXPECT_EQ(count(refused.out,
                  "ERROR: option \"filter_nodes\": cannot read other.txt: No such file or "
                  "directory (--output-args for the NODELIST writer)\n"),
            1u)
      << refused.out;
  EXPECT_EQ(count(refused.out, "process 0: "), 0u) << refused.out;
  EXPECT_EQ(count(refused.out, "MPI_ABORT was invoked"), 0u) << refused.out;
}

// The help under several processes: process 0 alone answers and every process ends with status
// 0; a request it cannot serve ends the run with status 1 and its line once, without an abort.
TEST(Program, HelpAnswersOnce) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string line;
  };
  const Case cases[] = {
      {{"-h"}, 0, "Usage:\n"},
      {{"-h", "module"}, 0, "Modules with options of their own"},
      {{"--help", "mod,BNRC"}, 0, "<BNRC module [score]>:\n"},
      {{"-h", "mod,nonsense"},
       1,
       "ERROR: unknown module for --help (-h) option: nonsense (known: EDF, "},
      {{"-h", "score"},
       1,
       "ERROR: Unknown command for --help (-h) option: score (known: module, mod)\n"},
      {{"-h", "module,hc,extra"},
       1,
       "ERROR: unknown word for --help (-h) option: extra (known after module,hc: none)\n"},
      // A last word ending in ',' that nothing continues is still the request it was.
      {{"-h", "mod,"}, 1, "ERROR: no module name for --help (-h) option: mod, (known: EDF, "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const Ended run = velknnsr(3, c.args, 60);
    EXPECT_EQ(run.status, c.status) << run.out;
    EXPECT_EQ(count(run.out, c.line), 1u) << run.out;
    EXPECT_EQ(run.out.find("MPI_ABORT"), std::string::npos) << run.out;
    // The help ends the run before its start-up, which prints the banner first.
    EXPECT_EQ(run.out.find("Velk-BN"), std::string::npos) << run.out;
  }
}

// Data that pass every check but let the run find fewer edges than it seems to are said once on
// the terminal, by process 0, in a WARNING, and the run goes on: constant genes (NaN aside),
// and a matrix of one label column read with the default two, which loses its first sample.
TEST(Program, DataWarningsReachTheTerminalOnce) {
  Scratch dir;
  simulate(dir, 12, 10, 3, 4);
  // Genes 2 and 5 constant, with one missing value each.
  ASSERT_EQ(
      shell("awk -F'\\t' 'BEGIN {OFS = \"\\t\"} NR == 3 || NR == 6 {for (i = 2; i <= NF; ++i) "
            "$i = i == 3 ? \"NAN\" : 7} {print}' " +
            quoted(dir / "data.edf") + " > " + quoted(dir / "constant.edf"))
          .status,
      0);
  const std::string matrix = std::string(VLK_EXAMPLES_DIR) + "/exprsData.txt";
  struct Case {
    std::vector<std::string> args;
    std::string warning;
  };
  const Case cases[] = {
      {{"-m", "6", "-I", "allow_nan=on", dir / "constant.edf"},
       "WARNING: 2 of the 12 genes are constant (their values, NaN aside, are all equal; the first "
       "is G00002): a constant gene can have no edge\n"},
      {{"-m", "20", "--input-type", "matrix", "-I", "header_rows=1", matrix},
       "WARNING: the second field of every row of " + matrix +
           " is a number, which the default label_columns=2 takes for the gene's alias: a matrix "
           "with one label column loses its first sample so (25 samples read); -I "
           "label_columns=1 reads it, and for a column of identifiers -I label_columns=2 is right "
           "and silences this WARNING\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.warning);
    std::vector<std::string> args = {"-a", "0", "-t", "3", "--seed", "1", "-o", dir / "res"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Ended run = velknnsr(3, args, 60);
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(count(run.out, c.warning), 1u) << run.out;
    EXPECT_EQ(count(vlk_test::read_file(dir / "res.log"), c.warning), 1u);
  }
}

// Under --log 1 every process holds its own log until the start-up has passed: a refusal keeps
// them all, and says so with the result; a log that one process alone cannot hold (here a
// folder in its place) ends the run in order, naming that process.
TEST(Program, ARefusedRunKeepsTheLogOfEveryProcess) {
  RefusalFolder folder;
  std::vector<std::string> logs;
  for (const char* rank : {"00000", "00001", "00002"}) {
    logs.push_back(folder.prefix + ".log." + rank);
    std::ofstream(logs.back()) << "the previous log of process " << rank << "\n";
  }
  const std::vector<std::string> args = {
      "-m", "100", "--log", "1", "-o", folder.prefix, folder.place("{data}")};
  std::vector<std::string> refused = args;
  refused.insert(refused.begin(), {"--skeleton", folder.place("{}missing.txt")});
  const Ended run = velknnsr(3, refused, 60);
  EXPECT_EQ(run.status, 1) << run.out;
  EXPECT_EQ(count(run.out, "The previous result " + folder.prefix + ".vlk3 and its logs " +
                               logs[0] + ", " + logs[1] + " and " + logs[2] + " are kept.\n"),
            1u)
      << run.out;
  for (const std::string& log : logs)
    EXPECT_EQ(vlk_test::read_file(log),
              "the previous log of process " + log.substr(log.size() - 5) + "\n");

  fs::remove(logs[1]);
  fs::create_directory(logs[1]);
  const Ended held = velknnsr(3, args, 60);
  EXPECT_EQ(held.status, 1) << held.out;
  EXPECT_EQ(
      count(held.out, "process 1: ERROR: cannot open log file: " + logs[1] + ": Is a directory\n"),
      1u)
      << held.out;
  EXPECT_EQ(count(held.out, "MPI_ABORT was invoked"), 0u) << held.out;
  EXPECT_EQ(vlk_test::read_file(logs[0]), "the previous log of process 00000\n");
  EXPECT_EQ(vlk_test::read_file(folder.prefix + ".vlk3"), "the previous result\n");
}

// A link that another user planted where the run writes, in a sticky folder that everyone can
// write, pointing at a file of the user's: the run is refused at start-up with one line naming
// the link, for the result as for the log, and the file stays as it was. The user's own link in
// the same folder is written through.
TEST(Program, AnotherUsersLinkInASharedFolderIsNotFollowed) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can give a link to another user";
  Scratch dir;
  simulate(dir, 12, 10, 3, 1);
  const std::string shared = dir / "shared", keep = dir / "private/keep.vlk3",
                    keep_log = dir / "private/keep.log";
  fs::create_directory(shared);
  ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
  fs::create_directory(dir / "private");
  ASSERT_EQ(chmod((dir / "private").c_str(), 0700), 0);
  std::ofstream(keep) << "the user's own network\n";
  std::ofstream(keep_log) << "the user's own log\n";
  for (const auto& [at, to] :
       {std::pair{shared + "/res.vlk3", keep}, {shared + "/res2.log", keep_log}}) {
    fs::create_symlink(to, at);
    ASSERT_EQ(lchown(at.c_str(), 65534, 65534), 0);
  }
  const std::string why_tail = ", in " + shared +
                               ", a sticky folder that everyone can write, owned by root (uid 0): "
                               "a link there is followed only when it is yours or the folder "
                               "owner's\n";
  const std::pair<std::string, std::string> cases[] = {
      {"res", "ERROR: cannot write the final network to " + shared +
                  "/res.vlk3: it goes through the symbolic link " + shared +
                  "/res.vlk3 of another user, "},
      {"res2", "ERROR: cannot open log file: " + shared +
                   "/res2.log: it goes through the symbolic link " + shared +
                   "/res2.log of another user, "},
  };
  for (const auto& [prefix, line] : cases) {
    SCOPED_TRACE(prefix);
    const Ended run = velknnsr(3,
                               {"-a", "0", "-t", "3", "-m", "4", "--seed", "1", "-o",
                                shared + "/" + prefix, dir / "data.edf"},
                               60);
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_EQ(count(run.out, line), 1u) << run.out;
    EXPECT_EQ(count(run.out, why_tail), 1u) << run.out;
    EXPECT_EQ(count(run.out, "MPI_ABORT was invoked"), 0u) << run.out;
    EXPECT_EQ(vlk_test::read_file(keep), "the user's own network\n");
    EXPECT_EQ(vlk_test::read_file(keep_log), "the user's own log\n");
  }

  fs::create_symlink(keep, shared + "/mine.vlk3");
  const Ended mine = velknnsr(3, {"-a", "0", "-t", "3", "-m", "4", "--seed", "1", "-o",
                                  shared + "/mine", dir / "data.edf"});
  EXPECT_EQ(mine.status, 0) << mine.out;
  EXPECT_TRUE(vlk_test::read_file(keep).starts_with("Velk VLK3 FORMAT\n"));
  EXPECT_TRUE(fs::is_symlink(shared + "/mine.vlk3"));
}

// The files that another user may have put at the names a run writes, in a sticky folder that
// everyone (shared/, 1777) or its group (group/, 1775, of a group the user nobody is not in) can
// write: an empty lock file under --log 1 (which a run removed), a log open to all (which
// received the log), FIFOs at the log and at the result (where the run waited), a result of
// mode 0777 (whose mode the new result took) and a link to the user's private file (which was
// followed). Each run is refused at start-up with one line naming the file, its owner and the
// folder, and every file stays as it was; the user's own files there are replaced as before.
TEST(Program, AnotherUsersFilesInASharedFolderAreRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can give files to another user";
  constexpr uid_t nobody = 65534;
  Scratch dir;
  simulate(dir, 12, 10, 3, 1);
  const std::string shared = dir / "shared", group = dir / "group", keep = dir / "private/keep";
  for (const auto& [folder, mode] : {std::pair{shared, 01777}, {group, 01775}}) {
    fs::create_directory(folder);
    ASSERT_EQ(chown(folder.c_str(), 0, 0), 0);
    ASSERT_EQ(chmod(folder.c_str(), static_cast<mode_t>(mode)), 0);
  }
  fs::create_directory(dir / "private");
  ASSERT_EQ(chmod((dir / "private").c_str(), 0700), 0);
  std::ofstream(keep) << "the user's own\n";
  const auto theirs = [&](const std::string& at, mode_t mode) {
    ASSERT_EQ(lchown(at.c_str(), nobody, nobody), 0);
    if (mode != 0) {
      ASSERT_EQ(chmod(at.c_str(), mode), 0);
    }
  };
  std::ofstream{shared + "/a.log"};
  theirs(shared + "/a.log", 0644);
  std::ofstream{shared + "/b.log"};
  theirs(shared + "/b.log", 0666);
  ASSERT_EQ(mkfifo((shared + "/c.log").c_str(), 0644), 0);
  theirs(shared + "/c.log", 0);
  ASSERT_EQ(mkfifo((shared + "/d.vlk3").c_str(), 0644), 0);
  theirs(shared + "/d.vlk3", 0);
  std::ofstream(shared + "/e.vlk3") << "theirs\n";
  theirs(shared + "/e.vlk3", 0777);
  fs::create_symlink(keep, group + "/f.vlk3");
  theirs(group + "/f.vlk3", 0);
  // What every entry of the two folders is: its kind, owner, mode and content.
  const auto state = [&] {
    std::set<std::string> entries;
    for (const std::string& folder : {shared, group})
      for (const auto& entry : fs::directory_iterator(folder)) {
        struct stat st;
        lstat(entry.path().c_str(), &st);
        const bool regular = S_ISREG(st.st_mode);
        entries.insert(entry.path().string() + " " + std::to_string(st.st_mode) + " " +
                       std::to_string(st.st_uid) + " " +
                       (regular ? vlk_test::read_file(entry.path()) : ""));
      }
    return entries;
  };
  const std::set<std::string> before = state();

  const std::string everyone = ", a sticky folder that everyone can write, owned by root (uid 0): ";
  const std::string file_tail =
      "a file there is written only when it is yours or the folder "
      "owner's\n";
  const std::string of_nobody = " of another user, nobody (uid 65534), in ";
  struct Case {
    std::string prefix, log, line;
  };
  const Case cases[] = {
      {shared + "/a", "1",
       "ERROR: cannot lock the output prefix " + shared + "/a: " + shared + "/a.log: it is a file" +
           of_nobody + shared + everyone + file_tail},
      {shared + "/b", "0",
       "ERROR: cannot open log file: " + shared + "/b.log: it is a file" + of_nobody + shared +
           everyone + file_tail},
      {shared + "/c", "0",
       "ERROR: cannot open log file: " + shared + "/c.log: it is a FIFO" + of_nobody + shared +
           everyone + file_tail},
      {shared + "/d", "2",
       "ERROR: cannot write the final network to " + shared + "/d.vlk3: it is a FIFO" + of_nobody +
           shared + everyone + file_tail},
      {shared + "/e", "0",
       "ERROR: cannot write the final network to " + shared + "/e.vlk3: it is a file" + of_nobody +
           shared + everyone + file_tail},
      {group + "/f", "0",
       "ERROR: cannot write the final network to " + group +
           "/f.vlk3: it goes through the symbolic link " + group + "/f.vlk3" + of_nobody + group +
           ", a sticky folder that its group can write, owned by root (uid 0): a link there is "
           "followed only when it is yours or the folder owner's\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prefix);
    const Ended run = velknnsr(3,
                               {"-a", "0", "-t", "3", "-m", "4", "--seed", "1", "--log", c.log,
                                "-o", c.prefix, dir / "data.edf"},
                               60);
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_EQ(count(run.out, c.line), 1u) << run.out;
    EXPECT_EQ(count(run.out, "ERROR"), 1u) << run.out;
    EXPECT_EQ(count(run.out, "MPI_ABORT was invoked"), 0u) << run.out;
    EXPECT_EQ(run.out.find("Method:"), std::string::npos) << run.out;
    // None of the prefix's files is the user's: the refusal says nothing of keeping them.
    EXPECT_EQ(count(run.out, "The previous"), 0u) << run.out;
    EXPECT_EQ(state(), before);
    EXPECT_EQ(vlk_test::read_file(keep), "the user's own\n");
  }

  // The user's own log and result in the same folders are replaced as before.
  for (const std::string& prefix : {shared + "/own", group + "/own"}) {
    std::ofstream(prefix + ".log") << "the previous log\n";
    std::ofstream(prefix + ".vlk3") << "the previous result\n";
    const Ended run = velknnsr(
        3, {"-a", "0", "-t", "3", "-m", "4", "--seed", "1", "-o", prefix, dir / "data.edf"});
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_TRUE(vlk_test::read_file(prefix + ".vlk3").starts_with("Velk VLK3 FORMAT\n"));
    EXPECT_NE(vlk_test::read_file(prefix + ".log").find("Random Seed:"), std::string::npos);
  }
}

// A full disk when the logs are written at the end of the start-up (a 512 KiB tmpfs, filled): the
// previous logs stay byte for byte, under --log 1 every one of them even when only one process
// could not write its log (its log a link into the full tmpfs, the others on another disk), no
// new file is left beside them, and the refusal says which files are kept. Once there is room,
// the same run replaces them.
TEST(Program, AFullDiskAtTheLogsKeepsThePreviousLogs) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
  Scratch dir;
  simulate(dir, 12, 10, 3, 1);
  const std::string full = dir / "full";
  fs::create_directory(full);
  if (shell("mount -t tmpfs -o size=512k tmpfs " + quoted(full)).status != 0)
    GTEST_SKIP() << "mount is not allowed here (a container without CAP_SYS_ADMIN?)";
  struct Unmount {
    std::string at;
    ~Unmount() { shell("umount " + vlk_test::quoted(at)); }
  } unmount{full};

  const std::string disk = dir / "disk";
  fs::create_directory(disk);
  std::ofstream(full + "/res.vlk3") << "the previous result\n";
  std::ofstream(disk + "/res.vlk3") << "the previous result\n";
  std::vector<std::string> logs;  // every previous log, to be kept
  const auto previous = [](const std::string& log) { return "the previous log " + log + "\n"; };
  for (const std::string& log :
       {full + "/res.log", full + "/res.log.00000", full + "/res.log.00001",
        full + "/res.log.00002", disk + "/res.log.00000", full + "/one.log",
        disk + "/res.log.00002"}) {
    std::ofstream(log) << previous(log);
    logs.push_back(log);
  }
  fs::create_symlink(full + "/one.log", disk + "/res.log.00001");
  ASSERT_NE(shell("dd if=/dev/zero of=" + quoted(full + "/filler") + " bs=4k").status, 0);
  const auto temporaries = [&] {
    size_t n = 0;
    for (const std::string& folder : {full, disk})
      for (const auto& entry : fs::directory_iterator(folder))
        n += entry.path().filename().string().find(".vlktmp-") != std::string::npos ? 1 : 0;
    return n;
  };

  const std::string kept_one =
      "The previous result " + full + "/res.vlk3 and its log " + full + "/res.log are kept.\n";
  struct Case {
    std::string prefix, log, line, kept;
  };
  const Case cases[] = {
      {full + "/res", "0",
       "process 0: ERROR: cannot write log file: " + full + "/res.log: No space left on device\n",
       kept_one},
      {full + "/res", "1",
       "ERROR: cannot write log file: " + full + "/res.log.00000: No space left on device\n",
       "The previous result " + full + "/res.vlk3 and its logs " + full + "/res.log.00000, " +
           full + "/res.log.00001 and " + full + "/res.log.00002 are kept.\n"},
      {disk + "/res", "1",
       "process 1: ERROR: cannot write log file: " + disk +
           "/res.log.00001: No space left on device\n",
       "The previous result " + disk + "/res.vlk3 and its logs " + disk + "/res.log.00000, " +
           disk + "/res.log.00001 and " + disk + "/res.log.00002 are kept.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prefix + " --log " + c.log);
    const Ended run = velknnsr(3,
                               {"-a", "0", "-t", "3", "-m", "4", "--seed", "1", "--log", c.log,
                                "-o", c.prefix, dir / "data.edf"},
                               60);
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_EQ(count(run.out, c.line), 1u) << run.out;
    EXPECT_EQ(count(run.out, "ERROR"), 1u) << run.out;
    EXPECT_EQ(count(run.out, c.kept), 1u) << run.out;
    EXPECT_GT(run.out.find(c.kept), run.out.find(c.line)) << run.out;
    EXPECT_EQ(count(run.out, "MPI_ABORT was invoked"), 0u) << run.out;
    for (const std::string& log : logs) EXPECT_EQ(vlk_test::read_file(log), previous(log)) << log;
    EXPECT_EQ(temporaries(), 0u);
  }

  fs::remove(full + "/filler");
  const Ended run = velknnsr(3, {"-a", "0", "-t", "3", "-m", "4", "--seed", "1", "--log", "1", "-o",
                                 disk + "/res", dir / "data.edf"});
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_TRUE(fs::is_symlink(disk + "/res.log.00001"));
  EXPECT_NE(vlk_test::read_file(full + "/one.log").find("Random Seed:"), std::string::npos);
  EXPECT_EQ(temporaries(), 0u);
}

// The final network on a full device: an ERROR line, status 1, and the link left in place.
TEST(Program, AFullDeviceIsReported) {
  RefusalFolder folder;
  const Ended run = velknnsr(3, {"-a", "0", "-t", "3", "-m", "20", "--seed", "1", "-o",
                                 folder.dir / "full", folder.place("{data}")});
  EXPECT_EQ(run.status, 1) << run.out;
  EXPECT_NE(run.out.find("ERROR: cannot write the final network to " + folder.dir / "full.vlk3" +
                         ": cannot write it: No space left on device\n"),
            std::string::npos)
      << run.out;
  EXPECT_TRUE(fs::is_symlink(folder.dir / "full.vlk3"));
}

// A reference the two evaluation roads would count differently is refused at start-up with the
// line of the file that holds the offending edge: a self-loop, or an edge given twice.
TEST(Program, AReferenceWithASelfLoopOrARepeatedEdgeIsRefused) {
  Scratch dir;
  simulate(dir, 12, 10, 3, 1);
  const std::string truth = vlk_test::read_file(dir / "truth.vlk3");
  const auto lines = lines_of(truth);
  const size_t first_edge =
      std::find(lines.begin(), lines.end(), "[Edges]") - lines.begin() + 2;  // counted from 1
  ASSERT_LE(first_edge, lines.size());
  const std::string repeated = lines[first_edge - 1];
  const size_t tab = repeated.find('\t');
  const std::string pa = repeated.substr(0, tab), ch = repeated.substr(tab + 1);
  const std::string added = std::to_string(lines.size() + 1);
  const std::pair<std::string, std::string> cases[] = {
      {"5\t5\n", "line " + added + " holds the self-loop 5 -> 5"},
      {repeated + "\n", "line " + added + " repeats the edge " + pa + " -> " + ch + " of line " +
                            std::to_string(first_edge)},
  };
  for (const auto& [line, problem] : cases) {
    SCOPED_TRACE(problem);
    std::ofstream(dir / "ref.vlk3") << truth << line;
    const Ended run = velknnsr(3,
                               {"-m", "4", "--compare", dir / "ref.vlk3", "--cutoffs", "0.5", "-o",
                                dir / "res", dir / "data.edf"},
                               60);
    EXPECT_EQ(run.status, 1) << run.out;
    const std::string message = "ERROR: the compare file " + dir / "ref.vlk3" + ": " + problem +
                                "; the evaluation counts each edge between two genes once\n";
    const size_t at = run.out.find(message);
    EXPECT_NE(at, std::string::npos) << run.out;
    EXPECT_EQ(run.out.find(message, at + 1), std::string::npos) << "printed twice:\n" << run.out;
    EXPECT_FALSE(fs::exists(dir / "res.vlk3"));
    // Refused at start-up: the log, held until the start-up passes, was never written.
    EXPECT_FALSE(fs::exists(dir / "res.log"));
  }
}

// Two jobs on one output prefix: while one runs, the second is refused naming the prefix and
// leaves the first one's log as it was; a job killed while it held the prefix keeps nobody
// out, and the next job on the prefix clears the hidden temporary file that a kill during the
// final write leaves, and only that. A finished job leaves nothing but its result (and its log
// under --log 0).
TEST(Program, OneRunningJobPerOutputPrefix) {
  Scratch dir;
  simulate(dir, 30, 20, 3, 2);
  const std::string prefix = dir / "res";
  const std::string data = dir / "data.edf";
  // A job of many minutes, in the background.
  const Ended started =
      shell("(" + std::string(VLK_MPIEXEC) + " --oversubscribe -x OMP_NUM_THREADS=1 -np 2 " +
            VLK_PROGRAM + " -m 10 -T 100000000 --seed 1 -o " + quoted(prefix) + " " + quoted(data) +
            " > " + quoted(dir / "first.out") + " 2>&1 & echo $!)");
  ASSERT_EQ(started.status, 0);
  const pid_t first = static_cast<pid_t>(std::stol(started.out));
  const auto running = [&] { return kill(first, 0) == 0; };
  const auto has_begun = [&] {
    return vlk_test::read_file(prefix + ".log").find("Random Seed:") != std::string::npos;
  };
  for (int i = 0; i < 200 && !has_begun(); ++i) usleep(100000);
  ASSERT_TRUE(has_begun()) << vlk_test::read_file(dir / "first.out");
  const std::string first_log = vlk_test::read_file(prefix + ".log");

  for (const char* log : {"0", "2"}) {
    SCOPED_TRACE(log);
    const Ended second =
        velknnsr(3, {"-a", "0", "-t", "3", "-m", "10", "--log", log, "-o", prefix, data}, 60);
    EXPECT_EQ(second.status, 1) << second.out;
    EXPECT_NE(second.out.find("ERROR: the output prefix " + prefix +
                              " is in use by another running job (it holds the lock of " + prefix +
                              ".log); "),
              std::string::npos)
        << second.out;
    EXPECT_NE(second.out.find("removing " + prefix + ".log frees it\n"), std::string::npos)
        << second.out;
    // Refused at once, while its command line is read: process 0's start-up lines, which
    // --log 2 sends to the terminal, begin with the banner.
    EXPECT_EQ(second.out.find("Velk-BN"), std::string::npos) << second.out;
    EXPECT_TRUE(vlk_test::read_file(prefix + ".log").starts_with(first_log));
    // The prefix's files are the running job's: the refused one says nothing of them.
    EXPECT_EQ(count(second.out, "The previous"), 0u) << second.out;
  }
  EXPECT_TRUE(running());

  kill(first, SIGKILL);
  for (int i = 0; i < 200 && running(); ++i) usleep(100000);
  ASSERT_FALSE(running());
  usleep(500000);  // the killed job's processes let go of the lock as they end
  const std::string stale = dir / ".res.vlk3.vlktmp-Ab12Cd";
  std::ofstream(stale) << "half a network";
  std::ofstream(dir / ".res.vlk3.Ab12Cd") << "the user's own";
  // What a kill during the logs' commit leaves, under --log 0 and --log 1.
  const std::string stale_logs[] = {dir / ".res.log.vlktmp-Ab12Cd",
                                    dir / ".res.log.00002.vlktmp-Ab12Cd"};
  for (const std::string& log : stale_logs) std::ofstream(log) << "half a log";
  for (const char* log : {"0", "2"}) {
    SCOPED_TRACE(log);
    const bool own_log = std::string(log) == "0";
    // Under --log 2 the prefix's lock needs a file of its own, which the run removes again.
    if (!own_log) fs::remove(prefix + ".log");
    Ended next;
    for (int i = 0; i < 20; ++i) {  // until every process of the killed job has ended
      next = velknnsr(
          3, {"-a", "0", "-t", "3", "-m", "10", "--seed", "1", "--log", log, "-o", prefix, data});
      if (next.out.find("is in use by another running job") == std::string::npos) break;
      usleep(500000);
    }
    ASSERT_EQ(next.status, 0) << next.out;
    EXPECT_FALSE(fs::exists(stale));
    for (const std::string& log : stale_logs) EXPECT_FALSE(fs::exists(log)) << log;
    if (own_log) {
      EXPECT_NE(vlk_test::read_file(prefix + ".log")
                    .find("Removed " + stale + ", a temporary file of an interrupted run\n"),
                std::string::npos);
    }
    std::set<std::string> left;
    for (const auto& entry : fs::directory_iterator(dir / ""))
      left.insert(entry.path().filename().string());
    std::set<std::string> want = {"data.edf", "truth.vlk3", "first.out", "res.vlk3",
                                  ".res.vlk3.Ab12Cd"};
    if (own_log) want.insert("res.log");
    EXPECT_EQ(left, want);
  }
}

// Where the file system gives no lock (flock failing as on an NFS client without its lock daemon,
// or on Lustre mounted noflock) the run goes on: one WARNING on the terminal, the same network as
// a guarded run, its log, and a leftover temporary kept, since another job may be writing it.
TEST(Program, RunsUnguardedWhereTheFileSystemGivesNoLock) {
  Scratch dir;
  simulate(dir, 30, 20, 3, 2);
  const std::string prefix = dir / "res", data = dir / "data.edf";
  const std::vector<std::string> args = {"-a",     "0", "-t", "3",    "-m", "10",
                                         "--seed", "1", "-o", prefix, data};
  ASSERT_EQ(velknnsr(2, args).status, 0);
  const std::string guarded = vlk_test::read_file(prefix + ".vlk3");
  ASSERT_FALSE(guarded.empty());
  fs::remove(prefix + ".vlk3");
  fs::remove(prefix + ".log");
  const std::string stale = dir / ".res.vlk3.vlktmp-Ab12Cd";
  std::ofstream(stale) << "half a network";

  struct Case {
    int err;
    const char* reason;
    const char* log;
  };
  for (const Case& c :
       {Case{ENOLCK, "No locks available", "0"}, Case{ENOSYS, "Function not implemented", "2"}}) {
    SCOPED_TRACE(c.reason);
    std::string cmd = std::string(VLK_MPIEXEC) +
                      " --oversubscribe -x OMP_NUM_THREADS=1 -x OMP_WAIT_POLICY=passive"
                      " -x LD_PRELOAD=" +
                      quoted(VLK_NO_FLOCK) + " -x VLK_TEST_FLOCK_ERRNO=" + std::to_string(c.err) +
                      " -x ASAN_OPTIONS=detect_leaks=0:allocator_may_return_null=1:"
                      "verify_asan_link_order=0 -np 2 " +
                      VLK_PROGRAM + " --log " + c.log;
    for (const std::string& a : args) cmd += " " + quoted(a);
    const Ended run = shell(cmd, 60);
    ASSERT_EQ(run.status, 0) << run.out;
    const std::string warning = "WARNING: the output prefix " + prefix +
                                " is not guarded against another job: the file system gives no "
                                "lock on " +
                                prefix + ".log (" + c.reason +
                                "); the run goes on, and leaves any temporary files of "
                                "interrupted runs in place\n";
    EXPECT_EQ(count(run.out, warning), 1u) << run.out;
    EXPECT_EQ(vlk_test::read_file(prefix + ".vlk3"), guarded);
    EXPECT_TRUE(fs::exists(stale));
    if (std::string(c.log) == "0") {
      const std::string log = vlk_test::read_file(prefix + ".log");
      EXPECT_EQ(count(log, warning), 1u) << log;
      EXPECT_NE(log.find("Random Seed:"), std::string::npos) << log;
    } else {
      EXPECT_FALSE(fs::exists(prefix + ".log"));  // made for the lock alone, and empty
    }
    fs::remove(prefix + ".vlk3");
    fs::remove(prefix + ".log");
  }
}

// The real search on chains of 4 genes: every planted pair is found, and the planted pairs are
// most of the most frequent edges, on every process count.
TEST(Program, FindsPlantedChainsOnEveryProcessCount) {
  Scratch dir;
  simulate(dir, 40, 100, 4, 3);
  std::set<Pair> planted;
  for (int g = 1; g < 40; ++g)
    if (g % 4 != 0) planted.emplace(g - 1, g);
  for (int np : {1, 2, 3}) {
    SCOPED_TRACE(np);
    const std::string out = dir / ("run" + std::to_string(np));
    const Ended run = velknnsr(np, {"-m", "20", "-t", "100", "-T", "400", "--ci", "100", "--seed",
                                    "1", "--output-mode", "1", "-o", out, dir / "data.edf"});
    ASSERT_EQ(run.status, 0) << run.out;
    const auto lines = lines_of(vlk_test::read_file(out + ".vlk3"));
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[2], "Edge Attr\tedgeScore:double\tFreq:double\tDir:double\tCount:int");
    const auto found = frequent_pairs(out + ".vlk3");
    size_t hits = 0, top = 0;
    for (size_t i = 0; i < found.size(); ++i) {
      const bool is_planted = planted.count(found[i]) != 0;
      hits += is_planted;
      if (i < planted.size()) top += is_planted;
    }
    EXPECT_EQ(hits, planted.size());
    EXPECT_GE(top, 20u);
  }
}

// The threads of a process share the work inside a nucleus and change nothing of its result:
// two processes of one and of three threads write the same files, for the searches that use
// threads in their moves and in their 1-to-1 tables alike.
TEST(Program, ThreadsChangeNoByteOfTheResult) {
  Scratch dir;
  simulate(dir, 40, 60, 4, 9);
  for (const char* algo : {"hc", "hc2"}) {
    SCOPED_TRACE(algo);
    std::string first;
    for (int threads : {1, 3}) {
      const std::string out = dir / (std::string(algo) + std::to_string(threads));
      const Ended run = velknnsr(2,
                                 {"--algo", algo, "-m", "16", "-M", "2", "-t", "40", "-T", "120",
                                  "--ci", "60", "--seed", "4", "-o", out, dir / "data.edf"},
                                 100, threads);
      ASSERT_EQ(run.status, 0) << run.out;
      const std::string network = vlk_test::read_file(out + ".vlk3");
      const size_t edges = network.find("[Edges]\n");
      ASSERT_NE(edges, std::string::npos);
      ASSERT_GT(network.size(), edges + 20) << "no edge was written";
      if (first.empty())
        first = network;
      else
        EXPECT_EQ(network, first);
    }
  }
}

// With a fixed search (every nucleus the chain 0 -> 1 -> ... over all genes) the network is the
// chain with frequency 1 and the same file on every process count; against the chain as the
// reference every evaluation is exact, and --dag-inv 300 makes every third one a DAG evaluation.
TEST(Program, FixedSearchGivesOneNetworkAndItsEvaluations) {
  Scratch dir;
  constexpr int kGenes = 8;
  simulate(dir, kGenes, 30, kGenes, 2);
  std::string first;
  for (int np : {1, 2, 3}) {
    SCOPED_TRACE(np);
    const std::string out = dir / ("chain" + std::to_string(np));
    const Ended run =
        shell(std::string(VLK_MPIEXEC) + " --oversubscribe -x OMP_NUM_THREADS=1 -np " +
              std::to_string(np) + " " + VLK_PROGRAM_CHAIN + " -m " + std::to_string(kGenes) +
              " -T 600 --ci 100 --dag-inv 300 --compare " + quoted(dir / "truth.vlk3") +
              " --cutoffs 0.5 --seed 3 -o " + quoted(out) + " " + quoted(dir / "data.edf"));
    ASSERT_EQ(run.status, 0) << run.out;
    const std::string network = vlk_test::read_file(out + ".vlk3");
    if (first.empty()) first = network;
    EXPECT_EQ(network, first);
    const auto log = lines_of(vlk_test::read_file(out + ".log"));
    std::string kinds;
    for (const std::string& l : log) {
      if (l.starts_with("COMR:\t")) kinds += 'C';
      if (l.starts_with("DAGCMPR:\t")) kinds += 'D';
    }
    // The DAG evaluations carry the gathered network's COMR line before their own.
    EXPECT_EQ(kinds, "CCCDCCCD");
    for (int it : {100, 200, 300, 600}) {
      const std::string row = std::to_string(it) + "\t0.500\t7\t0\t0\t0\t1.000\t1.000";
      EXPECT_TRUE(has_line(log, "COMR:\t" + row)) << it;
      if (it % 300 == 0) {
        EXPECT_TRUE(has_line(log, "DAGCMPR:\t" + row)) << it;
      }
    }
  }
  const auto lines = lines_of(first);
  const auto edges = std::find(lines.begin(), lines.end(), "[Edges]");
  ASSERT_NE(edges, lines.end());
  std::vector<std::string> want;
  for (int g = 1; g < kGenes; ++g)
    want.push_back(std::to_string(g - 1) + "\t" + std::to_string(g) + "\t1.000000\t1.000000\t600");
  EXPECT_EQ(std::vector<std::string>(edges + 1, lines.end()), want);
}

// The README's run, on the first 150 genes of the example data: the command as the README gives
// it, with the program, the input and the output prefix put in their places, writes the network
// whose first lines the README shows.
TEST(Program, ReadmeCommandRunsOnACutOfTheExample) {
  const std::string readme = vlk_test::read_file(std::string(VLK_SOURCE_DIR) + "/README.md");
  // From the step before mpirun (its environment) to the step after it.
  const size_t mpirun = readme.find("mpirun ");
  ASSERT_NE(mpirun, std::string::npos);
  const size_t at = readme.rfind("&& ", mpirun) + 3;
  const size_t end = readme.find(" && head -n 8 result.vlk3", at);
  ASSERT_NE(end, std::string::npos);
  std::string command = readme.substr(at, end - at);
  ASSERT_EQ(command.find('\n'), std::string::npos) << command;

  Scratch dir;
  ASSERT_EQ(shell("head -n 151 " + quoted(std::string(VLK_EXAMPLES_DIR) + "/exprsData.edf") +
                  " > " + quoted(dir / "cut.edf"))
                .status,
            0);
  auto replace = [&](const std::string& from, const std::string& to) {
    const size_t i = command.find(from);
    ASSERT_NE(i, std::string::npos) << from;
    command.replace(i, from.size(), to);
  };
  replace("mpirun ", std::string(VLK_MPIEXEC) + " ");
  replace("build/src/driver/velknnsr", VLK_PROGRAM);
  replace("examples/exprsData.edf", quoted(dir / "cut.edf"));
  replace("-o result", "-o " + quoted(dir / "result"));
  const Ended run = shell(command);
  ASSERT_EQ(run.status, 0) << command << "\n" << run.out;

  // The README's first lines of the file, up to the first node, which differs on a cut.
  const size_t shown = readme.find("```\nVelk VLK3 FORMAT\n");
  ASSERT_NE(shown, std::string::npos);
  const auto want = lines_of(readme.substr(shown + 4, readme.find("[Nodes]", shown) - shown - 4));
  const auto got = lines_of(vlk_test::read_file(dir / "result.vlk3"));
  ASSERT_GT(got.size(), want.size() + 150);
  EXPECT_EQ(std::vector<std::string>(got.begin(), got.begin() + want.size()), want);
  EXPECT_EQ(got[want.size()], "[Nodes]");
  EXPECT_TRUE(got[want.size() + 1].starts_with("AFFX-MurIL2_at\tAFFX-MurIL2_at\t0\t"));
  EXPECT_FALSE(frequent_pairs(dir / "result.vlk3").empty());
}

}  // namespace
