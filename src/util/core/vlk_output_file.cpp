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

bool is_temp_of(std::string_view name, const std::string& stem) {
  if (name.size() != stem.size() + kTempSuffix || !name.starts_with(stem)) return false;
  const std::string_view suffix = name.substr(stem.size());
  return std::all_of(suffix.begin(), suffix.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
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

}  // namespace

bool link_followable(uid_t link_owner, mode_t folder_mode, uid_t folder_owner, uid_t me) {
  const bool shared = (folder_mode & S_ISVTX) != 0 && (folder_mode & S_IWOTH) != 0;
  return link_owner == me || !shared || link_owner == folder_owner;
}

bool follow_for_writing(const std::string& path, std::string* target, std::string* why) {
  std::deque<std::string> rest = components(path);
  std::string done = path.starts_with('/') ? "/" : "";  // holds no link
  const uid_t me = geteuid();
  for (int links = 0; !rest.empty();) {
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
    const std::string folder = done.empty() ? "." : done;
    struct stat holder;
    if (stat(folder.c_str(), &holder) == 0 &&
        !link_followable(st.st_uid, holder.st_mode, holder.st_uid, me)) {
      *why = "it goes through the symbolic link " + here + " of another user, " +
             user_text(st.st_uid) + ", in " + folder +
             ", a sticky folder that everyone can write, owned by " + user_text(holder.st_uid) +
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
  return true;
}

int open_unchanged(const std::string& path, std::string* target, bool* made, std::string* why) {
  if (!follow_for_writing(path, target, why)) return -1;
  // The link check has been made: a link put in the target's place since is not followed.
  constexpr int kFlags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC;
  *made = true;
  int fd = open(target->c_str(), kFlags | O_EXCL, 0666);
  if (fd < 0 && errno == EEXIST) {
    *made = false;
    fd = open(target->c_str(), kFlags, 0666);
  }
  if (fd < 0) *why = std::strerror(errno);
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
  abandon();
  return false;
}

bool OutputFile::open(const std::string& path) {
  abandon();
  error_.clear();
  replacing_ = false;
  std::string why;
  if (!follow_for_writing(path, &target_, &why)) return fail(why, 0);
  struct stat st;
  const bool exists = lstat(target_.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) return fail("it is a directory", 0);
  replacing_ = exists && S_ISREG(st.st_mode);
  if (exists && !replacing_) {
    // A device or a pipe; a link put there since the check is not followed.
    const int fd = ::open(target_.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 || (fp_ = fdopen(fd, "w")) == nullptr) {
      const int err = errno;
      if (fd >= 0) close(fd);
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

bool OutputFile::commit() {
  if (fp_ == nullptr) return fail("nothing was opened", EBADF);
  // A write already failed: its errno is the reason, if nothing has replaced it since.
  if (std::ferror(fp_)) return fail("cannot write it", errno != 0 ? errno : EIO);
  errno = 0;
  const bool flushed = std::fflush(fp_) == 0 && !std::ferror(fp_);
  int err = errno != 0 ? errno : EIO;
  // The data must be on the disk before the rename makes it the result.
  const bool synced = flushed && (temp_.empty() || fsync(fileno(fp_)) == 0);
  if (flushed && !synced) err = errno;
  const int closed = std::fclose(fp_);
  if (flushed && synced && closed != 0) err = errno;
  fp_ = nullptr;
  if (!flushed || !synced || closed != 0) return fail("cannot write it", err);
  if (!temp_.empty() && std::rename(temp_.c_str(), target_.c_str()) != 0)
    return fail("cannot put it in place", errno);
  temp_.clear();
  undo_.reset();
  return true;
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

std::vector<std::string> remove_stale_temporaries(const std::string& path) {
  const std::string folder = folder_of(path), stem = temp_stem(path);
  std::vector<std::string> removed;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return removed;
  const uid_t me = geteuid();
  while (const dirent* entry = readdir(dir)) {
    if (!is_temp_of(entry->d_name, stem)) continue;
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
