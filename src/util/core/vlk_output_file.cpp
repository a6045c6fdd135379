#include "vlk_output_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string_view>
#include <utility>

#include "vlk_file_kind.h"

namespace vlk {

namespace {

std::string folder_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The mode a new file would get from fopen, or the mode of the file being replaced.
mode_t mode_for(const struct stat* existing) {
  if (existing != nullptr) return existing->st_mode & 07777;
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

std::string leaf_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The temporary files of `target` are "." + its name + ".vlktmp-" + six letters or digits
// (mkstemp's): a mark of their own, so that the cleanup never takes a user's hidden file for
// one of them.
constexpr std::string_view kTempMark = "vlktmp-";
constexpr size_t kTempSuffix = 6;

std::string temp_stem(const std::string& target) {
  return "." + leaf_of(target) + "." + std::string(kTempMark);
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Whether `name` is a temporary file of the file `leaf`, or with `numbered` of a file "leaf." and
// digits too.
bool is_temp_of(std::string_view name, std::string_view leaf, bool numbered) {
  if (!name.starts_with('.') || !name.substr(1).starts_with(leaf)) return false;
  name.remove_prefix(1 + leaf.size());
  if (numbered && name.starts_with('.')) {
    const size_t digits = std::find_if_not(name.begin() + 1, name.end(), is_digit) - name.begin();
    if (digits > 1 && name.substr(digits).starts_with(".")) name.remove_prefix(digits);
  }
  if (!name.starts_with('.') || !name.substr(1).starts_with(kTempMark)) return false;
  const std::string_view suffix = name.substr(1 + kTempMark.size());
  return suffix.size() == kTempSuffix && std::all_of(suffix.begin(), suffix.end(), [](char c) {
           return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || is_digit(c);
         });
}

// A new temporary file beside `target`; -1 with errno set when the folder takes none.
int make_temp(const std::string& target, std::string* temp) {
  std::string name = folder_of(target) + "/" + temp_stem(target) + std::string(kTempSuffix, 'X');
  const int fd = mkstemp(name.data());
  if (fd >= 0) *temp = name;
  return fd;
}

// The kernel's own bound on the links one lookup follows.
constexpr int kMaxLinks = 40;

// The components of a path, without the empty ones and ".".
std::deque<std::string> components(std::string_view path) {
  std::deque<std::string> out;
  while (!path.empty()) {
    const size_t slash = path.find('/');
    const std::string_view name = path.substr(0, slash);
    if (!name.empty() && name != ".") out.emplace_back(name);
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return out;
}

// `folder` and `name` as one path; an empty folder is the working folder.
std::string joined(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return folder.ends_with('/') ? folder + name : folder + "/" + name;
}

// The folder above `folder`, which holds no link: "" is the working folder, and a relative path
// climbs on with "..".
std::string parent_of(const std::string& folder) {
  if (folder == "/") return folder;
  const size_t slash = folder.rfind('/');
  const std::string last = slash == std::string::npos ? folder : folder.substr(slash + 1);
  if (folder.empty() || last == "..") return joined(folder, "..");
  if (slash == std::string::npos) return "";
  return slash == 0 ? "/" : folder.substr(0, slash);
}

std::string user_text(uid_t uid) {
  const std::string id = "uid " + std::to_string(uid);
  std::vector<char> buf(16384);
  struct passwd entry, *found = nullptr;
  if (getpwuid_r(uid, &entry, buf.data(), buf.size(), &found) != 0 || found == nullptr) return id;
  return std::string(found->pw_name) + " (" + id + ")";
}

std::string not_a_file(mode_t mode) {
  return std::string("it is ") + file_kind(mode) + ", not a file";
}

// Whether the entry `st` at `here`, in `folder`, may be used (trusted_entry); false with the
// end of the reason in *whose: the entry's owner, the folder and the folder's owner.
bool trusted_here(const struct stat& st, const std::string& folder, uid_t me, std::string* whose) {
  struct stat holder;
  if (stat(folder.c_str(), &holder) != 0 ||
      trusted_entry(st.st_mode, st.st_uid, holder.st_mode, holder.st_uid, me))
    return true;
  *whose = "of another user, " + user_text(st.st_uid) + ", in " + folder +
           ", a sticky folder that " +
           ((holder.st_mode & S_IWOTH) != 0 ? "everyone" : "its group") + " can write, owned by " +
           user_text(holder.st_uid);
  return false;
}

// Why the file a run would write, `target` as `st` says it is, may not be written; empty when
// it may. `lead` says how the path came to it ("it is " or "it leads to TARGET, ").
std::string file_refusal(const std::string& target, const struct stat& st,
                         const std::string& lead) {
  std::string whose;
  if (S_ISDIR(st.st_mode) || trusted_here(st, folder_of(target), geteuid(), &whose)) return "";
  return lead + file_kind(st.st_mode) + " " + whose +
         ": a file there is written only when it is yours or the folder owner's";
}

// The file opened as `fd` for `target`, judged again: it may have been put there since the
// path was judged. False with the reason in *why; with `regular_only`, anything but a regular
// file is refused too.
bool opened_file_usable(int fd, const std::string& target, bool regular_only, std::string* why) {
  struct stat st;
  if (fstat(fd, &st) != 0) {
    *why = std::strerror(errno);
    return false;
  }
  if (regular_only && !S_ISREG(st.st_mode)) {
    *why = not_a_file(st.st_mode);
    return false;
  }
  *why = file_refusal(target, st, "it is ");
  return why->empty();
}

}  // namespace

bool trusted_entry(mode_t type, uid_t owner, mode_t folder_mode, uid_t folder_owner, uid_t me) {
  const bool shared = (folder_mode & S_ISVTX) != 0 && (folder_mode & (S_IWOTH | S_IWGRP)) != 0;
  return S_ISDIR(type) || !shared || owner == me || owner == folder_owner;
}

bool follow_for_writing(const std::string& path, std::string* target, std::string* why) {
  std::deque<std::string> rest = components(path);
  std::string done = path.starts_with('/') ? "/" : "";  // holds no link
  const uid_t me = geteuid();
  int links = 0;
  while (!rest.empty()) {
    std::string name = std::move(rest.front());
    rest.pop_front();
    if (name == "..") {
      done = parent_of(done);
      continue;
    }
    const std::string here = joined(done, name);
    struct stat st;
    const bool known = lstat(here.c_str(), &st) == 0;
    if (!known || (!S_ISLNK(st.st_mode) && !S_ISDIR(st.st_mode) && !rest.empty())) {
      // Nothing to follow from here: the open meets what the kernel says of the rest.
      done = here;
      for (const std::string& more : rest) done = joined(done, more);
      break;
    }
    if (!S_ISLNK(st.st_mode)) {
      done = here;
      continue;
    }
    if (++links > kMaxLinks) {
      *why = "it goes through more than " + std::to_string(kMaxLinks) +
             " symbolic links (a loop?), the last " + here;
      return false;
    }
    std::string whose;
    if (!trusted_here(st, done.empty() ? "." : done, me, &whose)) {
      *why = "it goes through the symbolic link " + here + " " + whose +
             ": a link there is followed only when it is yours or the folder owner's";
      return false;
    }
    std::string to(static_cast<size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1, '\0');
    const ssize_t n = readlink(here.c_str(), to.data(), to.size());
    if (n < 0 || static_cast<size_t>(n) >= to.size()) {
      *why = "cannot read the symbolic link " + here + ": " +
             std::strerror(n < 0 ? errno : ENAMETOOLONG);
      return false;
    }
    to.resize(static_cast<size_t>(n));
    std::deque<std::string> more = components(to);
    rest.insert(rest.begin(), more.begin(), more.end());
    if (to.starts_with('/')) done = "/";
  }
  *target = done.empty() ? "." : done;
  struct stat st;
  if (lstat(target->c_str(), &st) != 0) return true;
  *why = file_refusal(*target, st, links == 0 ? "it is " : "it leads to " + *target + ", ");
  return why->empty();
}

int open_unchanged(const std::string& path, std::string* target, bool* made, std::string* why) {
  if (!follow_for_writing(path, target, why)) return -1;
  struct stat st;
  if (lstat(target->c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
    *why = not_a_file(st.st_mode);
    return -1;
  }
  // The checks have been made: a link put in the target's place since is not followed, and a
  // FIFO put there is not waited for (its open fails without a reader, or is judged below).
  constexpr int kFlags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  *made = true;
  int fd = open(target->c_str(), kFlags | O_EXCL, 0666);
  if (fd < 0 && errno == EEXIST) {
    *made = false;
    fd = open(target->c_str(), kFlags, 0666);
  }
  if (fd < 0) {
    *why = std::strerror(errno);
    return -1;
  }
  if (!*made && !opened_file_usable(fd, *target, true, why)) {
    close(fd);
    return -1;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

OutputFile::~OutputFile() { abandon(); }

// The process is ending before a commit: nothing of the content may stay behind.
void OutputFile::remove_temp(void* self) {
  const auto* out = static_cast<const OutputFile*>(self);
  if (!out->temp_.empty()) unlink(out->temp_.c_str());
}

bool OutputFile::fail(const std::string& what, int err) {
  error_ = err != 0 ? what + ": " + std::strerror(err) : what;
  errno_ = err;
  abandon();
  return false;
}

bool OutputFile::open(const std::string& path, InPlace in_place) {
  abandon();
  error_.clear();
  errno_ = 0;
  replacing_ = false;
  std::string why;
  if (!follow_for_writing(path, &target_, &why)) return fail(why, 0);
  struct stat st;
  const bool exists = lstat(target_.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) return fail("it is a directory", 0);
  replacing_ = exists && S_ISREG(st.st_mode);
  if (exists && !replacing_) {
    if (in_place == InPlace::refused) return fail(not_a_file(st.st_mode), 0);
    // A device or a pipe, judged again once open; a link put there since the check is not
    // followed.
    const int fd = ::open(target_.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return fail("cannot open it", errno);
    if (!opened_file_usable(fd, target_, false, &why)) {
      close(fd);
      return fail(why, 0);
    }
    if ((fp_ = fdopen(fd, "w")) == nullptr) {
      const int err = errno;
      close(fd);
      return fail("cannot open it", err);
    }
    return true;
  }
  const int fd = make_temp(target_, &temp_);
  if (fd < 0) return fail("cannot create a file in " + folder_of(target_), errno);
  undo_.emplace(&OutputFile::remove_temp, this);
  if (fchmod(fd, mode_for(exists ? &st : nullptr)) != 0 || (fp_ = fdopen(fd, "w")) == nullptr) {
    const int err = errno;
    close(fd);
    return fail("cannot create a file in " + folder_of(target_), err);
  }
  return true;
}

bool OutputFile::sync() {
  if (fp_ == nullptr) return fail("nothing was opened", EBADF);
  // A write already failed: its errno is the reason, if nothing has replaced it since.
  if (std::ferror(fp_)) return fail("cannot write it", errno != 0 ? errno : EIO);
  errno = 0;
  if (std::fflush(fp_) != 0 || std::ferror(fp_))
    return fail("cannot write it", errno != 0 ? errno : EIO);
  // The data must be on the disk before the rename makes it the file.
  if (!temp_.empty() && fsync(fileno(fp_)) != 0) return fail("cannot write it", errno);
  return true;
}

bool OutputFile::put_in_place() {
  if (!temp_.empty() && std::rename(temp_.c_str(), target_.c_str()) != 0)
    return fail("cannot put it in place", errno);
  temp_.clear();
  undo_.reset();
  return true;
}

bool OutputFile::commit() {
  if (!sync()) return false;
  if (std::fclose(std::exchange(fp_, nullptr)) != 0) return fail("cannot write it", errno);
  return put_in_place();
}

FILE* OutputFile::commit_keeping_stream() {
  if (!sync() || !put_in_place()) return nullptr;
  return std::exchange(fp_, nullptr);
}

void OutputFile::abandon() {
  if (fp_ != nullptr) std::fclose(fp_);
  fp_ = nullptr;
  if (!temp_.empty()) unlink(temp_.c_str());
  temp_.clear();
  undo_.reset();
}

bool output_file_possible(const std::string& path, std::string* why) {
  std::string target;
  if (!follow_for_writing(path, &target, why)) return false;
  struct stat st;
  if (lstat(target.c_str(), &st) == 0 && !S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode) &&
      !S_ISLNK(st.st_mode)) {
    // A device or a pipe is written in place; opening a pipe here would wait for its reader.
    if (access(target.c_str(), W_OK) == 0) return true;
    *why = std::string("cannot write to it: ") + std::strerror(errno);
    return false;
  }
  OutputFile probe;
  if (!probe.open(path)) {
    *why = probe.error();
    return false;
  }
  return true;  // the probe's temporary file goes with it
}

std::vector<std::string> remove_stale_temporaries(const std::string& path, Temporaries which) {
  const std::string folder = folder_of(path), leaf = leaf_of(path);
  std::vector<std::string> removed;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return removed;
  const uid_t me = geteuid();
  while (const dirent* entry = readdir(dir)) {
    if (!is_temp_of(entry->d_name, leaf, which == Temporaries::of_numbered_also)) continue;
    const std::string name = folder + "/" + entry->d_name;
    // A link, a folder or another user's file with this name is not a writer's leftover.
    struct stat st;
    if (lstat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == me &&
        unlink(name.c_str()) == 0)
      removed.push_back(name);
  }
  closedir(dir);
  return removed;
}

}  // namespace vlk
