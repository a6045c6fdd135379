#include "settings/args.h"

#include <strings.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "VLK_AlgoArgs.h"
#include "VLK_ArgDef.h"
#include "VLK_BNRC.h"
#include "VLK_Help.h"
#include "VLK_IO.h"
#include "VLK_Str.h"
#include "VLK_Util.h"
#include "evaluation/cutoffs.h"
#include "method/method.h"
#include "output/output_network.h"
#include "output/prefix_lock.h"
#include "search/skeleton.h"
#include "velkcom.h"
#include "vlk_algo_options.h"
#include "vlk_fatal.h"
#include "vlk_io_options.h"
#include "vlk_number.h"
#include "vlk_output_file.h"
#include "vlk_owned.h"
#include "vlk_score_options.h"

const char* const Args_usage_text =
    "Usage:\n"
    "mpirun [MPI options...] velknnsr [options...] input_file\n"
    "\n"
    "Options:\n"
    " -h [command[,subcommand]]\n"
    " --help [command[,subcommand]]\n"
    "        Show help messages.  The following \"command\" can be specified.\n"
    "          \"module\" or \"mod\"\n"
    "             Displays the list of modules.  If the module name is given as\n"
    "             \"subcommand\", displays available options for the specified module.\n"
    " -m n   Module size (default: 1000)\n"
    " -T n   # of iterations. (default: 100000)\n"
    " -t n   # of iterations for random sampling phase. (default: 0)\n";

// What the log code holds of the prefix's files while the start-up may still refuse the run.
struct PrefixFiles {
  std::optional<vlk::UndoOnFatal> notice;  // process 0: the refusal's line on the kept files
  std::unique_ptr<HeldLog> log;            // this process's log file of the prefix, if any
};

namespace {

// The default texts of the string settings; an option replaces them by heap copies.
char edf_text[] = "edf";
char vlk3_text[] = "vlk3";
char bnrc_text[] = "BNRC";
char hc_text[] = "hc";
char parents_text[] = "parents";
// "--dynamic-points" given without a list, and "-y".
char x_text[] = "x";
char* const x_default = x_text;

constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
constexpr std::uint64_t kDefaultMemory = std::uint64_t{3} << 30;
constexpr std::uint64_t kDefaultCacheBytes = 524288000;  // 500 MiB
constexpr int kMultiTimerSections = 7;

// Settings the command line passes through before they reach their fields.
struct Working {
  int interval_base = -1;
  int dynamic = 0;
  char* points = nullptr;
  int total_mem = 0;
  int share_names = -1;
  int cache_size = 0;
};

// The positional word: the input file, given once. A second word would silently replace it.
void input_file_word(const char* /*key*/, const char* value, void* aux) {
  Args* a = static_cast<Args*>(aux);
  // bash splits an unquoted list with braces, -A first=F,S={hb=2,hi=2}, into the words
  // first=F,S=hb=2 and first=F,S=hi=2: the second comes here.
  const bool split = std::strchr(value, '=') != nullptr ||
                     (a->input_file != nullptr && std::strchr(a->input_file, '=') != nullptr);
  if (a->input_file != nullptr)
    vlk::fatal("ERROR: more than one input file given: %s and %s%s\n",
               vlk::printable(a->input_file).c_str(), vlk::printable(value).c_str(),
               split ? " (a word with '=' is a piece of an option list that the shell split: quote "
                       "a list with braces, e.g. -A 'first=F,S={hb=2,hi=2}')"
                     : "");
  a->input_file = strdup(value);
  if (a->input_file == nullptr) vlk::fatal("ERROR: Args: Memory allocation failed.\n");
}

// The rows of the command line in table order, the positional row first and the closing row
// last; the compiler counts them.
auto option_table(Args* a, Working* w) {
  using namespace vlk;
  return std::to_array<VLK_ArgDef>({
      arg_call3(VLK_KeyValues_DEFAULT_KEY, input_file_word, a),
      arg_keyvalues("--input-args", &a->input_args),
      arg_keyvalues("-I", &a->input_args),
      arg_string("--input-type", &a->input_type),
      arg_string("-o", &a->output_prefix),
      arg_string("-O", &a->output_format),
      arg_keyvalues("--output-args", &a->output_args),
      arg_double("--oth", &a->output_threshold),
      arg_keyvalues("-A", &a->algo_options),
      arg_keyvalues("-S", &a->score_args->options),
      arg_onoff("--on", &a->write_output),
      arg_string("--algo", &a->algo_name),
      arg_int("-m", &a->module_size),
      arg_int("-n", &w->interval_base),
      arg_int("-M", &a->algo_args->max_parents),
      arg_double("-r", &a->module_ratio),
      arg_int("-c", &a->min_pair_count),
      arg_string("--compare", &a->reference_file),
      arg_string("--compare-module", &a->module_file),
      arg_doubles_comma("--cutoffs", &a->cutoffs),
      arg_int("--cutoff-mode", &a->cutoff_mode),
      arg_int("-a", &a->method),
      arg_int("--oto", &a->oto_interval),
      arg_int("-t", &a->iterations),
      arg_int("-T", &a->total_iterations),
      arg_int("--rw-t", &a->total_iterations),
      arg_double("--rw-th", &a->rw_threshold),
      arg_int("--rw-int", &a->rw_interval),
      arg_int("--ex-int", &a->exchange_interval),
      arg_int("--ci", &a->check_interval),
      arg_int("--check-int", &a->check_interval),
      arg_uint("--seed", &a->seed),
      arg_int("--dag-inv", &a->dag_interval),
      arg_int("--RS", &a->resampling),
      arg_flag_on("-y", &w->dynamic),
      arg_string_default("--dynamic-points", &w->points, &x_default),
      arg_int("--Bnum", &a->bootstrap_blocks),
      arg_int("--blocks", &a->bootstrap_blocks),
      arg_flag_on("--debug", &a->debug),
      arg_int("--log", &a->log_mode),
      arg_int("-L", &a->log_mode),
      arg_int("--total-mem", &w->total_mem),
      arg_call2("-h", help),
      arg_call2("--help", help),
      arg_call2("--H", obsolete_args),
      arg_call2("--IA", obsolete_args),
      arg_flag_on("--init", &a->init_score),
      arg_int("--lv", &a->score_level),
      arg_flag_on("--share-names", &w->share_names),
      arg_string("--skeleton", &a->skeleton_file),
      arg_string("--skel", &a->skeleton_file),
      arg_string("--skeleton-type", &a->skeleton_type),
      arg_string("--skel-type", &a->skeleton_type),
      arg_keyvalues("--skeleton-args", &a->skeleton_args),
      arg_keyvalues("--skel-args", &a->skeleton_args),
      arg_int("--output-mode", &a->output_mode),
      arg_int("--cache", &a->cache_type),
      arg_int("--cache-size", &w->cache_size),
      arg_double("--rw-pr", &a->rw_accept),
      arg_double("--rw-r", &a->rw_ratio),
      arg_double("--rw-r2", &a->rw_ratio2),
      arg_end(),
  });
}
// The positional row, 60 named rows and the closing row.
static_assert(std::tuple_size_v<decltype(option_table(nullptr, nullptr))> == 62);

bool has_key(const VLK_KeyValues* list, const char* key) {
  return VLK_KeyValues_find_key(list, key) >= 0;
}

template <size_t N>
bool has_any_key(const VLK_KeyValues* list, const std::array<const char*, N>& keys) {
  for (const char* key : keys)
    if (has_key(list, key)) return true;
  return false;
}

std::vector<std::string> split_commas(std::string_view text) {
  std::vector<std::string> tokens;
  for (;;) {
    const size_t comma = text.find(',');
    tokens.emplace_back(text.substr(0, comma));
    if (comma == std::string_view::npos) return tokens;
    text.remove_prefix(comma + 1);
  }
}

void free_unless(char* s, const char* static_default) {
  if (s != static_default) std::free(s);
}

// Dynamic data: the time-point text, or "-y", switches the search to dynamic mode. The
// 1-to-1 interval 0 means "derive it": once per job-loop call for static data, every
// base / P jobs for dynamic data (at least every job, since it divides the job count; a
// negative quotient from a negative base would switch the table off instead).
void derive_dynamic(Args* a, Working* w) {
  if (w->dynamic) {
    free_unless(w->points, x_default);
    w->points = x_default;
  }
  if (w->points == nullptr) {
    if (a->oto_interval == 0) a->oto_interval = kNeverInterval;
    return;
  }
  a->algo_args->dynamic = 1;
  if (std::strcmp(w->points, "x") != 0) {
    std::vector<int> points;
    if (const auto bad = vlk::parse_number_list<int>(w->points, ',', &points))
      vlk::fatal("ERROR: option \"--dynamic-points\": \"%s\" (field %zu of \"%s\") %s\n",
                 vlk::printable(bad->field).c_str(), bad->index + 1,
                 vlk::printable(w->points).c_str(), vlk::number_problem<int>(bad->status));
    if (a->dynamic_points == nullptr) a->dynamic_points = VLK_IntArray_new();
    for (const int t : points) VLK_IntArray_add(a->dynamic_points, t);
  }
  if (a->oto_interval == 0) {
    a->oto_interval = a->interval_base / a->processes;
    if (a->oto_interval < 1) a->oto_interval = 1;
  }
  free_unless(w->points, x_default);
  w->points = nullptr;
}

// The defaults appended to the option lists only fill in what the user left out.
void append_default_options(Args* a) {
  if (strcasecmp(a->score_name, "bnrc") == 0) {
    VLK_KeyValues*& options = a->score_args->options;
    if (options == nullptr) options = VLK_KeyValues_new();
    static constexpr std::array<const char*, 7> grid_keys = {"linear",    "hn", "hyper_num", "hi",
                                                             "hyper_inc", "hb", "hyper_bg"};
    if (!has_any_key(options, grid_keys))
      VLK_KeyValues_add(options, "linear", VLK_TYPE_STRING, VLK_KeyValues_DEFAULT_VALUE);
  }

  if (a->algo_options == nullptr) a->algo_options = VLK_KeyValues_new();
  if (!has_key(a->algo_options, "t") && !has_key(a->algo_options, "trials"))
    VLK_KeyValues_add_string(a->algo_options, "t", "1");
  const bool two_step = strcasecmp(a->algo_name, "tshc") == 0;
  if (two_step && !has_key(a->algo_options, "cache"))
    VLK_KeyValues_add_string(a->algo_options, "cache", "off");
  // Two-step hill climbing, the skeleton and the parent-candidate file look genes up by name
  // in the nucleus data set, which carries names only when they are shared.
  const bool by_name =
      two_step || a->skeleton_file != nullptr || has_key(a->algo_options, "parent");
  a->share_names = by_name ? 1 : 0;
}

// The option list of every module the command line reaches, judged as the module will judge
// it, so that a mistake in one ends the run now instead of when the module runs: the writer's
// at the end of the run. Each is judged where its module runs, with the files it reads there:
// the modules of every process (the score, the search, the skeleton) by every process alike...
void judge_module_options(const Args* a) {
  vlk::refuse_options(vlk::score::judge_options(a->score_name, a->score_args->options), "-S");
  vlk::refuse_options(vlk::algo::judge_options(a->algo_name, a->algo_options), "-A");
  // Read with the skeleton file only: without one the list is not used, so not judged.
  if (a->skeleton_file != nullptr)
    vlk::refuse_options(judge_skeleton_options(a->skeleton_args), "--skeleton-args");
}

// ... and those of process 0 alone, the data's reader and the final network's writer, by
// process 0: their files (an alias table, the nodes a NODELIST keeps) need be there alone.
void judge_root_module_options(const Args* a) {
  vlk::refuse_options(vlk::io::judge_data_options(a->input_type, a->input_args), "-I");
  if (a->write_output)
    vlk::refuse_options(vlk::io::judge_writer_options(a->output_format, a->output_args),
                        "--output-args");
}

// The second step of two-step hill climbing takes the run's score cache, and only the hash
// table takes its threads.
void check_two_step_cache(const Args* a) {
  if (strcasecmp(a->algo_name, "tshc") == 0 && vlk::algo::two_step_cache_on(a->algo_options) &&
      a->cache_type != 3)
    vlk::fatal(
        "ERROR: TwoStepHC: -A cache=on takes the score cache of --cache, which must be 3 (the "
        "hash table): --cache %d\n",
        a->cache_type);
}

// The files of a run are the prefix with ".log" or the format's extension: a prefix that ends
// in a folder ("out/", "out/.", "") would make them hidden files of that folder.
void check_output_prefix(const char* prefix) {
  if (prefix == nullptr) return;
  const std::string_view text(prefix);
  const std::string_view last = text.substr(text.find_last_of('/') + 1);
  if (!last.empty() && last != "." && last != "..") return;
  const std::string folder = last.empty() ? std::string(text) : std::string(text) + "/";
  vlk::fatal(
      "ERROR: the output prefix (-o) names no file: \"%s\"; it must end in a file name, to which "
      "the run adds .log and the format's extension (e.g. -o %sresult)\n",
      vlk::printable(text).c_str(), vlk::printable(folder).c_str());
}

// Settings that would stall or break the run are refused before any work: a chunk of zero
// or fewer nuclei never ends, a check interval of 0 divides by zero, and a step that does
// not advance never ends the cutoff or DAG schedule.
// The text the command line gave for `key`, the last one when given twice (it is the value the
// binding kept), as a refusal shows it: a number may read as another one in print ("%g" of
// 1.0000000001 is 1).
std::string typed(const VLK_KeyValues* given, const char* key) {
  std::string text;
  for (size_t i = 0; i < VLK_KeyValues_size(given); ++i)
    if (std::strcmp(VLK_KeyValues_get_key(given, i), key) == 0 &&
        VLK_KeyValues_get_type(given, i) == VLK_TYPE_STRING)
      text = static_cast<const char*>(VLK_KeyValues_get_value(given, i));
  return vlk::printable(text);
}

void validate_settings(const Args* a, const VLK_KeyValues* given, const char* dynamic_option) {
  // Sample resampling was never built: refused here, where every process meets it at once.
  if (a->resampling != -1) {
    if (a->rank == 0)
      std::fprintf(VELK_ERR, "Random Sampling specified: samples = %d\n", a->resampling);
    vlk::fatal("ERROR: input_data(): NOT IMPLEMENTED YET.\n");
  }
  if (a->iterations < 0) vlk::fatal("ERROR: -t must not be negative: %d\n", a->iterations);
  if (a->method < 0 || a->method > 2)
    vlk::fatal("ERROR: Unknown algorithm type (-a option) specified: %d\n", a->method);
  if (!vlk::run::known_algorithm(a->algo_name))
    vlk::fatal("ERROR: Unknown Algorithm specified: %s\n", vlk::printable(a->algo_name).c_str());
  // Methods 1 and 2 run the neighbour node sampling phase over the nuclei left by -t.
  if ((a->method == 1 || a->method == 2) && a->total_iterations < a->iterations)
    vlk::fatal("ERROR: -T must not be less than -t: -T %d, -t %d\n", a->total_iterations,
               a->iterations);
  // An edge joins two genes of one nucleus: a run of one-gene nuclei could find none.
  if (a->module_size < 2)
    vlk::fatal(
        "ERROR: the module size (-m) must be at least 2: %d (a nucleus of one gene holds no "
        "edge)\n",
        a->module_size);
  if (a->algo_args->max_parents < 1)
    vlk::fatal("ERROR: the maximum number of parents (-M) must be at least 1: %d\n",
               a->algo_args->max_parents);
  if (a->check_interval < 1) vlk::fatal("ERROR: --ci must be at least 1: %d\n", a->check_interval);
  if (a->dag_interval < 1) vlk::fatal("ERROR: --dag-inv must be at least 1: %d\n", a->dag_interval);
  // Parametric cutoffs are start, end and step.
  if (a->cutoff_mode == 1 && a->cutoffs != nullptr) {
    if (a->cutoffs->size != 3) vlk::fatal("ERROR: specify three values for --cutoffs\n");
    std::vector<double> list;
    const std::string error = vlk::run::expand_cutoffs(a->cutoffs->data[0], a->cutoffs->data[1],
                                                       a->cutoffs->data[2], &list);
    if (!error.empty()) vlk::fatal("%s", error.c_str());
  }
  if (a->cache_type != 0 && a->cache_type != 2 && a->cache_type != 3)
    vlk::fatal("ERROR: --cache must be 0 (no cache), 2 (prefix tree) or 3 (hash table): %d\n",
               a->cache_type);
  // The prefix-tree cache has no lock; these searches score from several threads at once.
  if (a->cache_type == 2 &&
      (strcasecmp(a->algo_name, "hc2") == 0 || strcasecmp(a->algo_name, "tshc") == 0))
    vlk::fatal(
        "ERROR: --cache 2 serves one scoring thread only and cannot be used with --algo "
        "%s; use --cache 3\n",
        a->algo_name);
  if (a->score_level < 1 || a->score_level > 3)
    vlk::fatal("ERROR: --lv must be 1, 2 or 3: %d\n", a->score_level);
  // A frequency is a share of nuclei: above 1 no edge could be written.
  if (!(a->output_threshold <= 1.0))
    vlk::fatal("ERROR: --oth must be at most 1 (an edge frequency, the share of nuclei): %s\n",
               typed(given, "--oth").c_str());
  // The skeleton is read by real jobs only; a process with dummy jobs alone must end as well.
  if (a->skeleton_file != nullptr) check_skeleton_args(a->skeleton_type, a->skeleton_args);
  // Every nucleus of dynamic data is a pseudo bootstrap of --Bnum series: without them the first
  // real job would stop its own process alone and leave the others waiting in an exchange.
  if (a->algo_args->dynamic && a->bootstrap_blocks == -1)
    vlk::fatal(
        "ERROR: Normal dynamic model not supported. %s needs --Bnum (or --blocks), the number "
        "of bootstrap blocks of a nucleus\n",
        dynamic_option);
  // The whole-data score state is built over all genes, while a search scores the positions
  // of its nucleus; nothing maps one onto the other.
  if (a->init_score)
    vlk::fatal(
        "ERROR: --init is not supported: the whole-data score cannot serve the nucleus "
        "searches\n");
  // A bad -O or --output-mode, or a file that cannot be made, would otherwise be found only
  // after the whole run.
  check_output_prefix(a->output_prefix);
  check_output_settings(a);
  // The modules' options, with the files they name: a file only some processes can read ends
  // the run on one verdict too. Process 0's verdict goes first, told to the others by itself
  // (inside a verdict of every process its refusal would tell nobody).
  Args_check_on_root(a, judge_root_module_options);
  vlk::judged_together([a] { judge_module_options(a); });
  check_two_step_cache(a);
  Args_check_on_root(a, check_output_file);
}

// The entry the binding of the command line stopped at: an option the table does not hold, an
// int option without its value, or a value the option's binding refused, with its reason.
[[noreturn]] void refuse_argument(const vlk::BindFailure& failed) {
  const std::string key = vlk::printable(failed.key);
  if (!failed.known) vlk::fatal("ERROR: unknown argument specified: %s\n", key.c_str());
  if (failed.no_value) vlk::fatal("ERROR: option %s needs a value\n", key.c_str());
  if (!failed.reason.empty()) vlk::fatal("%s", vlk::refused_value_line(failed).c_str());
  vlk::fatal("ERROR: invalid value for option %s\n", key.c_str());
}

// A text option given without its value receives the binder's "on", which a file name or a
// format name would then be: "-o" as the last word would write on.vlk3. An option list (-A, -S,
// ...) would be the list of one key "on", which no module takes. --dynamic-points has a default
// of its own.
void refuse_bare_texts(const VLK_KeyValues* list, const VLK_ArgDef* table) {
  for (size_t i = 0; i < VLK_KeyValues_size(list); ++i) {
    if (VLK_KeyValues_get_value(list, i) != VLK_KeyValues_DEFAULT_VALUE) continue;
    const char* key = VLK_KeyValues_get_key(list, i);
    for (const VLK_ArgDef* row = table; row->name != nullptr; ++row)
      if ((row->kind == VLK_TYPE_STRING || row->kind == VLK_TYPE_KEYVALUES) &&
          std::strcmp(row->name, key) == 0)
        vlk::fatal("ERROR: option %s needs a value\n", key);
  }
}

// A prefix that ends in the format's extension gives a file name with it twice (-o r.vlk3
// writes r.vlk3.vlk3): said, since the user surely meant the file r.vlk3.
void warn_doubled_extension(const Args* a) {
  if (a->output_prefix == nullptr || !a->write_output) return;
  const std::string path = final_network_path(a->output_prefix, a->output_format);
  const std::string extension = path.substr(std::strlen(a->output_prefix));  // ".vlk3"
  const std::string_view prefix = a->output_prefix;
  if (prefix.size() <= extension.size() ||
      strcasecmp(prefix.substr(prefix.size() - extension.size()).data(), extension.c_str()) != 0)
    return;
  vlk::report(
      "WARNING: the output prefix %s ends in the format's extension %s: the network goes to %s "
      "and the log to %s.log (-o %s writes %s)\n",
      a->output_prefix, extension.c_str(), path.c_str(), a->output_prefix,
      std::string(prefix.substr(0, prefix.size() - extension.size())).c_str(), a->output_prefix);
}

// The log of process `rank` under --log: a file of the prefix, kNullLog, or empty for the
// standard error stream.
constexpr const char* kNullLog = "/dev/null";

std::string log_name(const Args* a, int rank) {
  switch (a->log_mode) {
    case 1: {
      char digits[16];
      std::snprintf(digits, sizeof digits, "%05d", rank);
      return std::string(a->output_prefix) + ".log." + digits;
    }
    case 0:
      return rank == 0 ? std::string(a->output_prefix) + ".log" : kNullLog;
    case 2:
      return rank == 0 ? std::string() : kNullLog;
    default:
      return kNullLog;
  }
}

// The files of the prefix that this run replaces, and what a refusal says of them.
void say_what_is_kept(void* args) {
  const Args* a = static_cast<const Args*>(args);
  std::vector<std::string> logs;
  for (int rank = 0; rank < a->processes; ++rank) {
    std::string name = log_name(a, rank);
    if (!name.empty() && name != kNullLog) logs.push_back(std::move(name));
  }
  const std::string result =
      a->write_output ? final_network_path(a->output_prefix, a->output_format) : "";
  const std::string line = kept_files_line(result, logs);
  // After the line that ended the run, on the terminal: the logs are not written.
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
}

// From here until the start-up has passed, process 0 says on any refusal which previous files
// of the prefix it keeps.
void keep_prefix_files(Args* a) {
  if (a->output_prefix == nullptr) return;
  a->prefix_files = new PrefixFiles;
  if (a->rank == 0) a->prefix_files->notice.emplace(&say_what_is_kept, a);
}

// This process's log. A file of the prefix is held unchanged, the lines going to memory, until
// commit_logs.
void open_own_log(const Args* a) {
  const std::string name = log_name(a, a->rank);
  if (name.empty()) {
    VELK_ERR = stderr;
    return;
  }
  if (name == kNullLog) {
    FILE* log = std::fopen(name.c_str(), "w");
    if (log == nullptr)
      vlk::fatal("ERROR: cannot open log file: %s: %s\n", name.c_str(), std::strerror(errno));
    VELK_ERR = log;
    return;
  }
  auto held = std::make_unique<HeldLog>();
  std::string why;
  if (!held->hold(name, &why))
    vlk::fatal("ERROR: cannot open log file: %s: %s\n", name.c_str(), why.c_str());
  VELK_ERR = held->stream();
  a->prefix_files->log = std::move(held);
}

// Whether the run writes files of its prefix: the final network, or log files.
bool writes_prefix_files(const Args* a) {
  return a->write_output || a->log_mode == 0 || a->log_mode == 1;
}

// Process 0 takes the prefix before any file of it changes, then holds its log (under --log 0
// the taken file itself) and clears what an interrupted run left of its final network and of
// its logs. Where the file system gives no lock the run goes on unguarded, says so on the
// terminal, and leaves those leftovers: another job may be writing them.
void take_prefix_and_open_log(const Args* a) {
  PrefixLock* lock = a->prefix_lock;
  std::string why;
  const PrefixLock::Taken taken = lock->take(a->output_prefix, &why);
  const char* path = lock->path().c_str();
  switch (taken) {
    case PrefixLock::Taken::yes:
    case PrefixLock::Taken::unguarded:
      break;
    case PrefixLock::Taken::held:
      // The prefix's files are the running job's, not this run's previous ones.
      a->prefix_files->notice.reset();
      vlk::fatal(
          "ERROR: the output prefix %s is in use by another running job (it holds the lock of "
          "%s); if no job runs on it any more (a job on a node that crashed can leave its lock "
          "behind on some file systems), removing %s frees it\n",
          a->output_prefix, path, path);
    case PrefixLock::Taken::failed:
      if (a->log_mode == 0) vlk::fatal("ERROR: cannot open log file: %s: %s\n", path, why.c_str());
      [[fallthrough]];
    case PrefixLock::Taken::lock_failed:
      vlk::fatal("ERROR: cannot lock the output prefix %s: %s: %s\n", a->output_prefix, path,
                 why.c_str());
  }
  if (a->log_mode == 0) {
    auto held = std::make_unique<HeldLog>();
    if (!held->hold(lock, &why))
      vlk::fatal("ERROR: cannot open log file: %s: %s\n", path, why.c_str());
    VELK_ERR = held->stream();
    a->prefix_files->log = std::move(held);
  } else {
    open_own_log(a);
  }
  if (taken == PrefixLock::Taken::unguarded) {
    vlk::report(
        "WARNING: the output prefix %s is not guarded against another job: the file system "
        "gives no lock on %s (%s); the run goes on, and leaves any temporary files of "
        "interrupted runs in place\n",
        a->output_prefix, path, why.c_str());
    return;
  }
  std::vector<std::string> removed =
      vlk::remove_stale_temporaries(lock->path(), vlk::Temporaries::of_numbered_also);
  for (const VLK_IOFormat* row = IO_list; row->name != nullptr; ++row) {
    if (row->write_fp == nullptr) continue;
    for (std::string& name :
         vlk::remove_stale_temporaries(final_network_path(a->output_prefix, row->name)))
      removed.push_back(std::move(name));
  }
  for (const std::string& name : removed)
    std::fprintf(VELK_ERR, "Removed %s, a temporary file of an interrupted run\n", name.c_str());
}

// Process 0's log is its own file; the others' are null streams or files of their own, which
// any of them may fail to hold.
void open_log(Args* a) {
  if (a->output_prefix == nullptr) return;
  const bool lock = writes_prefix_files(a);
  if (lock && a->rank == 0) a->prefix_lock = new PrefixLock;
  Args_check_on_root(a, lock ? take_prefix_and_open_log : open_own_log);
  vlk::judged_together([a] {
    if (a->rank != 0) open_own_log(a);
  });
}

// A MiB count of the command line as bytes; a negative count has no meaning as a size.
std::uint64_t mib_bytes(int mib, const char* option) {
  if (mib < 0) vlk::fatal("ERROR: %s must not be negative: %d\n", option, mib);
  return static_cast<std::uint64_t>(mib) * kMiB;
}

}  // namespace

Args* Args_new_rank(int rank, int processes) {
  auto* a = static_cast<Args*>(std::calloc(1, sizeof(Args)));
  if (a == nullptr) vlk::fatal("ERROR: Args: Memory allocation failed.\n");
  a->input_type = edf_text;
  a->output_threshold = 0.2;
  a->output_format = vlk3_text;
  a->seed = static_cast<std::uint32_t>(std::time(nullptr));
  a->nucleus_data = VLK_Data_new();
  a->score_name = bnrc_text;
  a->score_args = VLK_ScoreArgs_new();
  a->algo_name = hc_text;
  a->algo_args = VLK_AlgoArgs_new();
  a->algo_args->max_parents = 1;
  a->algo_args->verbosity = -1;
  a->module_size = 1000;
  a->rank = rank;
  a->processes = processes;
  a->module_ratio = 0.1;
  a->min_pair_count = 1;
  a->interval_base = 2560;
  a->rw_threshold = 0.3;
  a->rw_interval = -1;
  a->rw_ratio = 0.5;
  a->rw_ratio2 = 0.75;
  a->rw_steps = 1000;
  a->total_iterations = 100000;
  a->method = 1;
  a->check_interval = 100000;
  a->write_output = 1;
  a->exchange_interval = -1;
  a->dag_interval = 100000;
  a->init_timer = VLK_Timer_new();
  a->search_timer = VLK_Timer_new();
  a->resampling = -1;
  a->bootstrap_blocks = -1;
  a->memory = kDefaultMemory;
  a->score_level = 2;
  a->skeleton_type = parents_text;
  a->cache_bytes = kDefaultCacheBytes;
  a->timer = VLK_MultiTimer_new(kMultiTimerSections);
  a->rw_accept = 1.0;
  return a;
}

void Args_delete(Args* a) {
  if (a == nullptr) return;
  // The job loop lends the nucleus data set to the search arguments, which would free it again.
  if (a->algo_args != nullptr && a->algo_args->data == a->nucleus_data)
    a->algo_args->data = nullptr;
  // With shared names the nucleus's names are the whole data set's own strings.
  if (a->share_names && a->nucleus_data != nullptr) VLK_StrArray_clear(a->nucleus_data->names);
  std::free(a->input_file);
  VLK_KeyValues_delete(a->input_args);
  free_unless(a->input_type, edf_text);
  std::free(a->output_prefix);
  free_unless(a->output_format, vlk3_text);
  VLK_KeyValues_delete(a->output_args);
  if (a->nucleus_data != nullptr) VLK_Data_delete(a->nucleus_data);
  free_unless(a->score_name, bnrc_text);
  if (a->score_args != nullptr) {
    VLK_KeyValues_delete(a->score_args->options);
    VLK_ScoreArgs_delete(a->score_args);
  }
  free_unless(a->algo_name, hc_text);
  VLK_AlgoArgs_delete(a->algo_args);
  VLK_KeyValues_delete(a->algo_options);
  std::free(a->reference_file);
  std::free(a->module_file);
  VLK_DoubleArray_delete(a->cutoffs);
  VLK_Timer_delete(a->init_timer);
  VLK_Timer_delete(a->search_timer);
  VLK_IntArray_delete(a->dynamic_points);
  std::free(a->skeleton_file);
  free_unless(a->skeleton_type, parents_text);
  VLK_KeyValues_delete(a->skeleton_args);
  VLK_MultiTimer_delete(a->timer);
  delete a->prefix_files;
  delete a->prefix_lock;
  std::free(a);
}

namespace {

// A value ending in ',' waits for the next word; when no word continues it ("-h mod," last),
// the binding drops it and the help would print the usage as for a bare -h. The help gets the
// text it was given instead, and answers that it names no module.
void unfinished_help(int argc, char** argv) {
  for (int i = 1; i + 1 < argc; ++i) {
    const std::string_view key = argv[i], value = argv[i + 1];
    const bool continued = i + 2 < argc && argv[i + 2][0] != '-';
    if ((key == "-h" || key == "--help") && value.ends_with(',') && !continued)
      help(argv[i], argv[i + 1]);
  }
}

}  // namespace

void parse_args(Args* a, int argc, char** argv) {
  // Every process reads the same command line: what one refuses, all do.
  vlk::EveryProcessAlike same_command_line;
  Working w;
  const auto table = option_table(a, &w);
  unfinished_help(argc, argv);

  // The command line binds as VLK_KeyValues_set_args binds it, but the refusal names the reason
  // of a refused value in one line.
  const vlk::Owned<VLK_KeyValues, VLK_KeyValues_delete> list(
      VLK_KeyValues_parse_args(argc, argv, table.data()));
  if (list == nullptr) vlk::fatal("ERROR: Args: Memory allocation failed.\n");
  if (const std::optional<vlk::BindFailure> failed = vlk::bind_failure(list.get(), table.data()))
    refuse_argument(*failed);
  refuse_bare_texts(list.get(), table.data());
  keep_prefix_files(a);

  if (w.total_mem != 0) a->memory = mib_bytes(w.total_mem, "--total-mem");
  if (w.interval_base != -1) a->interval_base = w.interval_base;

  // -y wins over a list of --dynamic-points.
  const char* dynamic_option = w.dynamic ? "-y" : "--dynamic-points";
  derive_dynamic(a, &w);
  if (a->rw_interval == -1) a->rw_interval = a->interval_base / a->processes;
  if (a->exchange_interval == -1) a->exchange_interval = a->interval_base / a->processes;

  append_default_options(a);
  // Refused settings are reported on the terminal, before a log file is made.
  validate_settings(a, list.get(), dynamic_option);
  open_log(a);
  warn_doubled_extension(a);

  // Two-step hill climbing's "cache=on" picks the cache of its second step by this type.
  a->score_args->cache_type = a->cache_type;
  if (a->cache_type != 0) {
    std::fprintf(VELK_ERR, "Score cache enabled.  Algorithm version: %d \n", a->cache_type);
    // Charged once the start-up has judged the budget (vlk::budget::check_budget), which
    // refuses a budget too small for it with the rest of the need.
    if (w.cache_size != 0) a->cache_bytes = mib_bytes(w.cache_size, "--cache-size");
  }
}

void commit_logs(Args* a) {
  PrefixFiles* files = a->prefix_files;
  if (files == nullptr) return;
  const auto refuse = [a](const std::string& why) {
    vlk::fatal("ERROR: cannot write log file: %s: %s\n", log_name(a, a->rank).c_str(), why.c_str());
  };
  // Every process writes its new log beside the previous one; one that cannot (a full disk)
  // ends them all in order, and every previous log stays, which the notice says.
  vlk::judged_together([files, &refuse] {
    std::string why;
    if (files->log != nullptr && !files->log->write(&why)) refuse(why);
  });
  // From here the previous logs are replaced.
  files->notice.reset();
  vlk::judged_together([files, &refuse] {
    if (files->log == nullptr) return;
    std::string why;
    FILE* log = files->log->put_in_place(&why);
    if (log == nullptr) refuse(why);
    VELK_ERR = log;
    files->log.reset();
  });
}

namespace {

// What becomes of a module's options, for the help of every module velknnsr passes some.
constexpr const char* kJudgedNote =
    "velknnsr judges the options before any work: a key the module does not take, a value of the "
    "wrong kind or outside its choices, or a file it cannot read ends the run with one ERROR "
    "line.\n";

// The words -h takes before a module name.
constexpr const char* kHelpWords[] = {"module", "mod"};

// The option lists of velknnsr to which it appends defaults of its own (append_default_options).
enum class Appends { nothing, score, search };

// How velknnsr passes a module of the help registry its options.
struct ModuleRoad {
  const char* name;
  const char* road;
  // The setting and the value that pick the module, when one does: the road is then marked
  // "(the default)" when that is the setting's default.
  const char* option;
  const char* value;
  Appends appends;
};

constexpr ModuleRoad kModuleRoads[] = {
    {"EDF", "-I, --input-args, with --input-type edf", "--input-type", "edf", Appends::nothing},
    {"DataMatrix", "-I, --input-args, with any other --input-type", nullptr, nullptr,
     Appends::nothing},
    {"hc", "-A, with --algo hc", "--algo", "hc", Appends::search},
    {"hc2", "-A, with --algo hc2", "--algo", "hc2", Appends::search},
    {"tshc", "-A, with --algo tshc", "--algo", "tshc", Appends::search},
    {"BNRC", "-S (every run's score); -A S={...} with --algo tshc", nullptr, nullptr,
     Appends::score},
    {"ContPrior", "-A S={...} with --algo tshc and -A s=ContPrior", nullptr, nullptr,
     Appends::nothing},
    {"TXT", "--output-args with -O TXT; -A firstnetopt={...} with --algo tshc", nullptr, nullptr,
     Appends::nothing},
    {"CSML", "--output-args with -O CSML", nullptr, nullptr, Appends::nothing},
    {"NODELIST", "--output-args with -O NODELIST", nullptr, nullptr, Appends::nothing},
    {"GON", "--output-args with -O GON", nullptr, nullptr, Appends::nothing},
    {"PALIST", "-A firstnetopt={...} with --algo tshc (its default firstnettype)", nullptr, nullptr,
     Appends::nothing},
    {"skeleton", "--skeleton-args, with --skeleton", nullptr, nullptr, Appends::nothing},
};

// The library's help registry and velknnsr's own module: what -h module lists and -h
// module,NAME finds.
const VLK_HelpEntry* help_table() {
  static const std::vector<VLK_HelpEntry> rows = [] {
    std::vector<VLK_HelpEntry> all;
    for (const VLK_HelpEntry* row = VLK_Help_lists; row->help != nullptr; ++row)
      all.push_back(*row);
    all.push_back({skeleton_help, "skeleton", "program"});
    all.push_back({nullptr, nullptr, nullptr});
    return all;
  }();
  return rows.data();
}

const ModuleRoad* road_of(const char* name) {
  for (const ModuleRoad& road : kModuleRoads)
    if (strcasecmp(road.name, name) == 0) return &road;
  return nullptr;
}

using vlk::word_list;

std::string default_of(const char* option) {
  for (const ArgsOption& o : Args_options())
    if (o.name == option) return o.default_text;
  return "";
}

// The road, and whether the setting that picks the module picks it by default.
std::string road_text(const ModuleRoad& road) {
  std::string text = road.road;
  if (road.option != nullptr && strcasecmp(default_of(road.option).c_str(), road.value) == 0)
    text += " (the default)";
  return text;
}

VLK_KeyValues*& list_of(Args* a, Appends which) {
  return which == Appends::score ? a->score_args->options : a->algo_options;
}

std::string entry_text(const VLK_KeyValues* list, size_t i) {
  const std::string key = VLK_KeyValues_get_key(list, i);
  const void* value = VLK_KeyValues_get_value(list, i);
  if (value == VLK_KeyValues_DEFAULT_VALUE) return key;
  if (VLK_KeyValues_get_type(list, i) != VLK_TYPE_STRING || value == nullptr) return key + "=...";
  return key + "=" + static_cast<const char*>(value);
}

// The entries that parse_args appends to the list of a command line whose list names `key`
// alone (none: an empty list), under --algo `algo`.
std::vector<std::string> appended(Appends which, const char* algo, const char* key) {
  Args* a = Args_new_rank(0, 1);
  if (algo != nullptr) a->algo_name = strdup(algo);
  VLK_KeyValues*& list = list_of(a, which);
  list = VLK_KeyValues_new();
  if (key != nullptr) VLK_KeyValues_add_string(list, key, "x");
  const size_t given = VLK_KeyValues_size(list);
  append_default_options(a);
  const VLK_KeyValues* after = list_of(a, which);
  std::vector<std::string> entries;
  for (size_t i = given; i < VLK_KeyValues_size(after); ++i)
    entries.push_back(entry_text(after, i));
  Args_delete(a);
  return entries;
}

// The keys the module's list may name: the probes that tell which keys keep an entry out.
std::vector<std::string> keys_of(Appends which) {
  std::vector<std::string> keys;
  if (which == Appends::score) {
    vlk::bnrc::Options o;
    for (const VLK_ArgDef& row : vlk::bnrc::option_table(&o))
      if (row.name != nullptr) keys.emplace_back(row.name);
  } else {
    const vlk::Owned<VLK_GreedyArgs, VLK_GreedyArgs_delete> g(VLK_GreedyArgs_parse(nullptr));
    for (const VLK_ArgDef& row : VLK_GreedyArgs_table(g.get()))
      if (row.name != nullptr) keys.emplace_back(row.name);
    for (const char* key : vlk::algo::kTwoStepKeys) keys.emplace_back(key);
  }
  return keys;
}

// What velknnsr itself does to a module's options, after the module's own help.
void program_note(FILE* fp, const VLK_HelpEntry& row) {
  const ModuleRoad* road = road_of(row.name);
  if (road == nullptr) return;
  std::fprintf(fp, "velknnsr passes these with %s.\n", road_text(*road).c_str());
  std::fputs(kJudgedNote, fp);
  if (road->appends == Appends::nothing) return;
  const char* algo = road->appends == Appends::search ? road->name : nullptr;
  const char* list = road->appends == Appends::search ? "-A" : "-S";
  for (const std::string& entry : appended(road->appends, algo, nullptr)) {
    std::vector<std::string> keeping_out;
    for (const std::string& key : keys_of(road->appends)) {
      const std::vector<std::string> with = appended(road->appends, algo, key.c_str());
      if (std::find(with.begin(), with.end(), entry) == with.end()) keeping_out.push_back(key);
    }
    std::fprintf(fp, "Without %s in %s, velknnsr adds %s.\n", word_list(keeping_out).c_str(), list,
                 entry.c_str());
  }
  if (road->appends == Appends::search) {
    Args* a = Args_new_rank(0, 1);
    std::fprintf(fp,
                 "Its searches keep up to %d parent candidates per node and take the parent limit "
                 "of -M (default %s).\n",
                 a->algo_args->candidates, default_of("-M").c_str());
    Args_delete(a);
  }
}

// The words after "module,NAME": at most one, which the module's help must take.
void check_help_words(const std::vector<std::string>& tokens, std::span<const char* const> known) {
  std::vector<std::string> taken(known.begin(), known.end());
  for (size_t k = 2; k < tokens.size(); ++k) {
    const std::string& word = tokens[k];
    const bool fits = k == 2 && std::any_of(known.begin(), known.end(), [&](const char* w) {
                        return strcasecmp(word.c_str(), w) == 0;
                      });
    if (fits) {
      taken.clear();  // nothing follows a sub category
      continue;
    }
    std::string before = tokens[0];
    for (size_t j = 1; j < k; ++j) before += "," + tokens[j];
    vlk::fatal("ERROR: unknown word for --help (-h) option: %s (known after %s: %s)\n",
               word.empty() ? "\"\"" : vlk::printable(word).c_str(), vlk::printable(before).c_str(),
               taken.empty() ? "none" : word_list(taken, ", ").c_str());
  }
}

// The modules velknnsr reaches that take no options at all: -h module names them, and -h
// module,NAME says so.
struct BareModule {
  std::string name;
  const char* category;
  const char* what;
  std::string refused;  // where a key given to it is refused
};

std::vector<BareModule> bare_modules() {
  std::vector<BareModule> bare;
  for (const VLK_IOFormat* row = IO_list; row->name != nullptr; ++row)
    if (row->write_fp != nullptr && !vlk::io::writer_takes_options(row->name))
      bare.push_back({row->name, "io", "network output module",
                      std::string("--output-args with -O ") + row->name});
  bare.push_back(
      {"BDE", "score", "discrete BDe network score", "-A S={...} with --algo tshc and s=BDE"});
  return bare;
}

// Every module -h module,NAME takes, for a refusal.
std::string module_names() {
  std::vector<std::string> names, without;
  for (const VLK_HelpEntry* row = help_table(); row->help != nullptr; ++row)
    names.emplace_back(row->name);
  for (const BareModule& m : bare_modules()) without.push_back(m.name);
  return word_list(names, ", ") + "; without options: " + word_list(without, ", ");
}

void print_modules(FILE* fp) {
  std::fprintf(fp, "Modules with options of their own, and how velknnsr passes them theirs:\n");
  for (const VLK_HelpEntry* row = help_table(); row->help != nullptr; ++row) {
    const ModuleRoad* road = road_of(row->name);
    std::fprintf(fp, "  %-11s %s\n", row->name,
                 road != nullptr ? road_text(*road).c_str() : "(not reached from velknnsr)");
  }
  std::vector<std::string> writers;
  for (const BareModule& m : bare_modules())
    if (std::strcmp(m.category, "io") == 0) writers.push_back(m.name);
  std::fprintf(fp, "The writers %s take no options (-O; --output-args is refused with them).\n",
               word_list(writers, " and ").c_str());
  std::fprintf(fp,
               "The BDE score takes no options (-A s=BDE with --algo tshc; S={...} is refused "
               "with it).\n");
  std::fputs(kJudgedNote, fp);
  std::fprintf(fp, "-h module,NAME shows the options of one of them.\n");
}

}  // namespace

void show_help() { std::fputs(Args_usage_text, stdout); }

void help(const char* /*key*/, const char* value) {
  // Every process meets the same command line; process 0 alone answers.
  const bool answers = vlk::mpi_place().rank == 0;
  if (value == nullptr || value == VLK_KeyValues_DEFAULT_VALUE) {
    if (answers) std::fputs(Args_usage_text, stdout);
  } else {
    const std::vector<std::string> tokens = split_commas(value);
    const std::string& command = tokens[0];
    const bool module_word =
        std::any_of(std::begin(kHelpWords), std::end(kHelpWords),
                    [&](const char* w) { return strcasecmp(command.c_str(), w) == 0; });
    if (!module_word)
      vlk::fatal("ERROR: Unknown command for --help (-h) option: %s (known: %s)\n",
                 vlk::printable(command).c_str(),
                 word_list({std::begin(kHelpWords), std::end(kHelpWords)}, ", ").c_str());
    if (tokens.size() == 1) {
      if (answers) print_modules(stdout);
    } else {
      const std::string& name = tokens[1];
      if (name.empty())
        vlk::fatal("ERROR: no module name for --help (-h) option: %s (known: %s)\n",
                   vlk::printable(value).c_str(), module_names().c_str());
      const VLK_HelpEntry* row = vlk::help_find(help_table(), name.c_str());
      const std::vector<BareModule> bare = bare_modules();
      const auto none = std::find_if(bare.begin(), bare.end(), [&](const BareModule& m) {
        return strcasecmp(m.name.c_str(), name.c_str()) == 0;
      });
      if (row == nullptr && none == bare.end())
        vlk::fatal("ERROR: unknown module for --help (-h) option: %s (known: %s)\n",
                   vlk::printable(name).c_str(), module_names().c_str());
      check_help_words(tokens,
                       row != nullptr ? vlk::help_words(*row) : std::span<const char* const>{});
      if (answers && row != nullptr)
        vlk::help_msg(help_table(), stdout, nullptr, name.c_str(),
                      tokens.size() >= 3 ? tokens[2].c_str() : nullptr, program_note);
      else if (answers)
        std::printf(
            "<%s module [%s]>:\n\"%s\" (%s): takes no options; any key is refused (%s).\n\n",
            none->name.c_str(), none->category, none->name.c_str(), none->what,
            none->refused.c_str());
    }
  }
  std::fflush(stdout);
  std::fflush(VELK_ERR);
  Args_finalize_mpi();
  std::exit(0);
}

void obsolete_args(const char* key, const char* /*value*/) {
  vlk::fatal("ERROR: Obsolete argument specified: %s\n", key);
}

void show_settings(const Args* a) {
  std::fprintf(VELK_ERR, "show_settings() =====================================\n");
  std::fprintf(VELK_ERR, "MPI_rank=%d\n", a->rank);
  std::fprintf(VELK_ERR, "iterations=%d\n", a->iterations);
  std::fprintf(VELK_ERR, "=====================================================\n");
  std::fflush(VELK_ERR);
}

std::uint32_t Args_run_seed(const Args* a) {
  return static_cast<std::uint32_t>(a->rank) * 1000u + a->seed;
}

void Args_charge_memory(Args* a, std::uint64_t bytes, const char* what) {
  if (bytes > a->memory)
    vlk::fatal("ERROR: memory budget exceeded: %s needs %" PRIu64 " bytes, %" PRIu64
               " bytes are left (--total-mem)\n",
               what, bytes, a->memory);
  a->memory -= bytes;
}

std::string Args_bytes_text(std::uint64_t bytes) {
  return vlk::comma_text(bytes) + " [bytes] (" + vlk::comma_text(bytes >> 20) + " [MiB])";
}

void Args_print_bytes(std::uint64_t bytes) { std::fputs(Args_bytes_text(bytes).c_str(), VELK_ERR); }

#ifndef USE_MPI
Args* Args_new() { return Args_new_rank(0, 1); }
void Args_finalize_mpi() {}
void Args_check_on_root(const Args* a, void (*check)(const Args*)) {
  if (a->rank == 0) check(a);
}
#endif

std::vector<ArgsOption> Args_options() {
  Args* a = Args_new_rank(0, 1);
  Working w;
  const auto table = option_table(a, &w);
  const auto text = [&](const VLK_ArgDef& row) -> std::string {
    // The working values stand for fields that keep the defaults.
    if (row.target == &w.interval_base) return std::to_string(a->interval_base);
    if (row.target == &w.total_mem) return std::to_string(a->memory >> 20);
    if (row.target == &w.cache_size) return std::to_string(a->cache_bytes >> 20);
    if (row.target == &a->seed) return "the clock";
    switch (row.kind) {
      case VLK_TYPE_INT:
        return std::to_string(*static_cast<const int*>(row.target));
      case VLK_TYPE_DOUBLE: {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%g", *static_cast<const double*>(row.target));
        return buf;
      }
      case VLK_TYPE_STRING: {
        const char* value = *static_cast<char* const*>(row.target);
        return value != nullptr ? value : "none";
      }
      case VLK_ARG_ONOFF:
        return *static_cast<const int*>(row.target) ? "on" : "off";
      case VLK_ARG_FLAG_ON:
        return "off";
      case VLK_ARG_CALL2:
        return "\u2014";
      default:  // option lists, string defaults: nothing until given
        return "none";
    }
  };
  std::vector<ArgsOption> out;
  for (const VLK_ArgDef& row : table)
    if (row.name != nullptr && std::strcmp(row.name, VLK_KeyValues_DEFAULT_KEY) != 0)
      out.push_back({row.name, text(row)});
  Args_delete(a);
  return out;
}
