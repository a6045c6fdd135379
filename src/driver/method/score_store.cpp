#include "method/score_store.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <strings.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string_view>
#include <utility>

#include "VLK_BNRC.h"
#include "VLK_KeyValues.h"
#include "VLK_ScoreStore.h"
#include "VLK_Util.h"
#include "method/memory_need.h"
#include "vlk_fatal.h"

namespace vlk::store {

namespace {

bool is_directory(const char* path) {
  struct stat st;
  return path != nullptr && *path != '\0' && stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

std::string errno_text(const char* what, int err) { return std::string(what) + std::strerror(err); }

}  // namespace

Plan plan(std::uint64_t bytes, int node_processes, std::uint64_t budget) {
  const auto L = static_cast<std::uint64_t>(node_processes > 0 ? node_processes : 1);
  const std::uint64_t share = (bytes + L - 1) / L;
  return {bytes, share, share <= budget};
}

std::size_t set_slots_wanted(int genes) {
  // Four slots per ordered pair of genes: on the 500 genes of the example at -M 3 (200 nuclei
  // of 400 genes) they answer 93.8 % of the calls of sets, four times as many 94.1 %, a
  // sixteenth 82 %.
  const auto n = static_cast<std::uint64_t>(std::max(genes, 1));
  const std::uint64_t want = std::min<std::uint64_t>(4 * n * n, kSetSlots);
  return std::max<std::size_t>(std::bit_ceil(static_cast<std::size_t>(want)), kFewestSetSlots);
}

std::size_t set_slots_fitting(std::size_t wanted, std::uint64_t room) {
  std::size_t slots = wanted;
  while (slots >= kFewestSetSlots && slots * sizeof(VLK_ScoreSetSlot) > room) slots /= 2;
  return slots >= kFewestSetSlots ? slots : 0;
}

std::uint64_t block_bytes(int genes, std::size_t set_slots) {
  return kBlockHeaderBytes + VLK_ScoreStore_bytes(genes) + set_slots * sizeof(VLK_ScoreSetSlot);
}

bool is_bnrc(const Args* a) { return strcasecmp(a->score_name, "bnrc") == 0; }

VLK_BNRCPlan whole_table_plan(const Args* a, int level, std::uint64_t budget) {
  VLK_ScoreArgs sa = *a->score_args;
  sa.max_memory = budget;
  sa.max_parents = 1;
  VLK_KeyValues* options =
      sa.options != nullptr ? VLK_KeyValues_clone(sa.options) : VLK_KeyValues_new();
  if (options == nullptr || VLK_KeyValues_put_int(options, "level", level) == nullptr)
    vlk::fatal("ERROR: Memory allocation failure (1-to-1 score options)\n");
  sa.options = options;
  const VLK_BNRCPlan p = VLK_BNRC_plan(&sa, a->nodes, a->samples);
  VLK_KeyValues_delete(options);
  return p;
}

std::uint64_t score_tables_bytes(const Args* a, std::uint64_t budget) {
  if (!is_bnrc(a)) return 0;
  // Every state the run builds keeps the memory its init needs, so that the run goes on (the
  // start-up has judged that the budget holds it). The whole-data 1-to-1 table is
  // computed once, beside the store it fills: the store comes before its higher levels, which
  // save seconds once where the store saves the score of every nucleus.
  const std::uint64_t floor = vlk::budget::score_floor_bytes(a);
  // A nucleus builds its state for the sets of two or more parents, and for single parents
  // until the whole-data table has stored every pair: that state's level, as the budget gives
  // it, is kept from the store.
  if (a->algo_args->max_parents < 2 && a->oto_interval >= 0) return floor;
  VLK_ScoreArgs sa = *a->score_args;
  sa.max_memory = budget;
  sa.max_parents = a->algo_args->max_parents;
  return std::max(floor,
                  std::uint64_t{VLK_BNRC_plan(&sa, a->module_size, a->nucleus_data->n).bytes});
}

Sizing size_store(const Args* a, std::uint64_t budget, int node_processes) {
  const std::uint64_t need = score_tables_bytes(a, budget);
  Sizing s{};
  s.left = budget > need ? budget - need : 0;
  s.table = plan(VLK_ScoreStore_bytes(a->nodes), node_processes, s.left);
  if (s.table.fits && a->algo_args->max_parents >= 2) {
    const std::uint64_t room =
        (s.left - s.table.share) * static_cast<std::uint64_t>(std::max(node_processes, 1));
    s.slots = set_slots_fitting(set_slots_wanted(a->nodes), room);
    if (s.slots != 0)
      s.set_share = plan(s.slots * sizeof(VLK_ScoreSetSlot), node_processes, 0).share;
  }
  return s;
}

std::uint64_t mib_up(std::uint64_t bytes) { return bytes / kMiB + (bytes % kMiB != 0 ? 1 : 0); }

namespace {

// The MiB that, added to `budget`, leave `shortfall` (the bytes a budget lacks) at 0. Each
// step adds what the budget reached lacks: a larger budget can lack more than its growth gave
// (the score's tables and the parent sets take more of it), so the steps go on until one holds.
template <class Shortfall>
std::uint64_t mib_more(std::uint64_t budget, Shortfall shortfall) {
  std::uint64_t more = 0;
  // Each step adds a MiB at least; the score's levels and the slots' doublings are few.
  for (int step = 0; step < 4096; ++step) {
    const std::uint64_t lacking = shortfall(budget + more * kMiB);
    if (lacking == 0) break;
    more += mib_up(lacking);
  }
  return more;
}

// What a budget lacks for the table's share, and for the fewest parent sets beside it when the
// run wants them.
std::uint64_t store_shortfall(const Args* a, const Sizing& s, int node_processes, bool sets) {
  if (!s.table.fits) return s.table.share - s.left;
  if (!sets || a->algo_args->max_parents < 2 || s.slots != 0) return 0;
  const std::uint64_t fewest =
      plan(kFewestSetSlots * sizeof(VLK_ScoreSetSlot), node_processes, 0).share;
  return fewest - std::min(fewest, s.left - s.table.share);
}

}  // namespace

std::uint64_t mib_more_for_table(const Args* a, std::uint64_t budget, int node_processes) {
  return mib_more(budget, [&](std::uint64_t b) {
    return store_shortfall(a, size_store(a, b, node_processes), node_processes, false);
  });
}

std::uint64_t mib_more_for_sets(const Args* a, std::uint64_t budget, int node_processes) {
  return mib_more(budget, [&](std::uint64_t b) {
    return store_shortfall(a, size_store(a, b, node_processes), node_processes, true);
  });
}

std::uint64_t mib_more_for_whole_level(const Args* a, std::uint64_t budget, int node_processes,
                                       int whole_level) {
  // The store stays as whole as it is: the budget that keeps the level holds its table and,
  // when the run has them, its parent sets, however their sizes grow with it.
  const bool sets = size_store(a, budget, node_processes).slots != 0;
  return mib_more(budget, [&](std::uint64_t b) -> std::uint64_t {
    const Sizing s = size_store(a, b, node_processes);
    if (const std::uint64_t lacking = store_shortfall(a, s, node_processes, sets)) return lacking;
    const std::uint64_t beside = s.beside(b);
    // The level the table would take alone rises with the budget too: the one to keep.
    const int alone = whole_table_plan(a, whole_level, b).level;
    if (whole_table_plan(a, whole_level, beside).level >= alone) return 0;
    const std::uint64_t keep = whole_table_plan(a, alone, UINT64_MAX).bytes;
    return keep - std::min(keep, beside);
  });
}

std::string figure_text(std::uint64_t bytes) {
  const std::uint64_t tenths = bytes % kMiB * 10 / kMiB;
  return comma_text(bytes) + " [bytes] (" + comma_text(bytes / kMiB) + "." +
         std::to_string(tenths) + " [MiB])";
}

Backing backing_directory() {
  Backing b;
  if (const char* ompi = std::getenv("OMPI_MCA_osc_sm_backing_directory");
      ompi != nullptr && *ompi != '\0') {
    b.named = ompi;
    struct stat st;
    if (stat(ompi, &st) != 0)
      b.passed_over = std::strerror(errno);
    else if (!S_ISDIR(st.st_mode))
      b.passed_over = "not a directory";
    else
      b.dir = ompi;
  }
  if (b.dir.empty()) {
    const char* tmp = std::getenv("TMPDIR");
    b.dir = is_directory("/dev/shm") ? "/dev/shm" : is_directory(tmp) ? tmp : "/tmp";
  }
  return b;
}

std::uint64_t free_bytes(const std::string& dir) {
  struct statvfs fs;
  if (statvfs(dir.c_str(), &fs) != 0) return 0;
  return static_cast<std::uint64_t>(fs.f_bavail) * fs.f_frsize;
}

Reserved::Reserved(Reserved&& other) noexcept
    : fd(std::exchange(other.fd, -1)),
      base(std::exchange(other.base, nullptr)),
      mapped(std::exchange(other.mapped, 0)),
      path(std::move(other.path)),
      why(std::move(other.why)),
      short_of_space(other.short_of_space) {}

Reserved& Reserved::operator=(Reserved&& other) noexcept {
  if (this != &other) {
    drop();
    fd = std::exchange(other.fd, -1);
    base = std::exchange(other.base, nullptr);
    mapped = std::exchange(other.mapped, 0);
    path = std::move(other.path);
    why = std::move(other.why);
    short_of_space = other.short_of_space;
  }
  return *this;
}

Reserved::~Reserved() { drop(); }

void Reserved::drop() {
  if (base != nullptr) munmap(base, mapped);
  if (fd >= 0) close(fd);
  base = nullptr;
  fd = -1;
}

void* Reserved::keep() {
  void* kept = std::exchange(base, nullptr);
  drop();
  return kept;
}

std::string host_name() {
  char host[256] = {};
  if (gethostname(host, sizeof host - 1) != 0 || host[0] == '\0') return "host";
  std::string name = host;
  std::replace(name.begin(), name.end(), '/', '_');
  return name;
}

ProcessStat process_stat(long pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  if (!std::getline(in, stat)) return {0, 0};
  // The command's name, in parentheses, may hold spaces: the fields are counted after it.
  const std::size_t close = stat.rfind(')');
  if (close == std::string::npos) return {0, 0};
  std::istringstream fields(stat.substr(close + 1));
  // The state is field 3 and the start time field 22.
  ProcessStat p{0, 0};
  std::string field;
  if (!(fields >> p.state)) return {0, 0};
  for (int at = 4; at < 22; ++at) fields >> field;
  if (!(fields >> p.start)) p.start = 0;
  return p;
}

unsigned long long process_start(long pid) { return process_stat(pid).start; }

namespace {

constexpr std::string_view kFilePrefix = "velknnsr-store.";

// The creator named by a store file's name of this host: false for any other name.
bool creator_of(std::string_view name, const std::string& host, long* pid,
                unsigned long long* start) {
  if (!name.starts_with(kFilePrefix)) return false;
  name.remove_prefix(kFilePrefix.size());
  // HOST.PID.START.XXXXXX, read from the end: a host's name may hold dots.
  std::string_view fields[3];
  for (std::string_view& field : fields) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) return false;
    field = name.substr(dot + 1);
    name = name.substr(0, dot);
  }
  if (fields[0].size() != 6 || name != host) return false;
  const auto number = [](std::string_view text, unsigned long long* value) {
    const auto [end, err] = std::from_chars(text.data(), text.data() + text.size(), *value);
    return !text.empty() && err == std::errc{} && end == text.data() + text.size();
  };
  unsigned long long p = 0;
  // A pid of 0 or less would name a process group to kill().
  if (!number(fields[2], &p) || !number(fields[1], start) || p == 0 || p > INT_MAX) return false;
  *pid = static_cast<long>(p);
  return true;
}

// Whether the process `pid` that started at `start` (0: not known) runs: a pid given to a
// later process is not it, and a zombie (or a process being reaped) has ended.
bool runs(long pid, unsigned long long start) {
  if (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) return false;
  const ProcessStat now = process_stat(pid);
  if (now.state == 'Z' || now.state == 'X') return false;
  return start == 0 || now.start == 0 || now.start == start;
}

}  // namespace

std::string file_name_stem(const std::string& host, long pid, unsigned long long start) {
  return std::string(kFilePrefix) + host + "." + std::to_string(pid) + "." + std::to_string(start) +
         ".";
}

bool space_is_short(int err) { return err == ENOSPC || err == EDQUOT || err == EFBIG; }

Reserved create_file(const std::string& dir) {
  Reserved r;
  const long pid = static_cast<long>(getpid());
  std::string name = dir + "/" + file_name_stem(host_name(), pid, process_start(pid)) + "XXXXXX";
  const int fd = mkstemp(name.data());
  if (fd < 0) {
    const int err = errno;
    r.why = errno_text("cannot create a file there: ", err);
    r.short_of_space = space_is_short(err);
    return r;
  }
  r.fd = fd;
  r.path = name;
  return r;
}

Reserved open_file(const std::string& path) {
  Reserved r;
  r.path = path;
  r.fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (r.fd < 0) r.why = errno_text("cannot open it: ", errno);
  return r;
}

bool allocate(Reserved* r, std::uint64_t bytes) {
  const int err = posix_fallocate(r->fd, 0, static_cast<off_t>(bytes));
  if (err == 0) return true;
  r->why = errno_text("", err);
  r->short_of_space = space_is_short(err);
  // Whatever part of it was had goes back.
  if (ftruncate(r->fd, 0) != 0) r->why += errno_text(" (and it cannot be emptied: ", errno) + ")";
  return false;
}

bool map_block(Reserved* r, std::uint64_t bytes) {
  struct stat st;
  if (fstat(r->fd, &st) != 0 || static_cast<std::uint64_t>(st.st_size) < bytes) {
    r->why = "it is shorter than the block";
    return false;
  }
  void* base = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, r->fd, 0);
  if (base == MAP_FAILED) {
    r->why = errno_text("cannot map it: ", errno);
    return false;
  }
  r->base = base;
  r->mapped = bytes;
  return true;
}

std::vector<Removed> remove_leftovers(const std::string& dir) {
  std::vector<Removed> removed;
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return removed;
  const std::string host = host_name();
  while (const dirent* e = readdir(d)) {
    long pid = 0;
    unsigned long long start = 0;
    if (!creator_of(e->d_name, host, &pid, &start) || runs(pid, start)) continue;
    struct stat st;
    if (fstatat(dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
        st.st_uid != geteuid())
      continue;
    if (unlinkat(dirfd(d), e->d_name, 0) == 0)
      removed.push_back({dir + "/" + e->d_name, static_cast<std::uint64_t>(st.st_size)});
  }
  closedir(d);
  return removed;
}

}  // namespace vlk::store
