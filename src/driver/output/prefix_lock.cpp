#include "output/prefix_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "VLK_Str.h"
#include "vlk_output_file.h"

namespace {

// Whether fd is still the file at path: a run giving the prefix up removes the file, and a
// lock taken on the removed one would hold nothing.
bool still_at(int fd, const std::string& path) {
  struct stat held, now;
  return fstat(fd, &held) == 0 && stat(path.c_str(), &now) == 0 && held.st_dev == now.st_dev &&
         held.st_ino == now.st_ino;
}

// Closes a file that is not taken, removing it first when this attempt made it and it is
// still empty: a refused run leaves nothing of its own.
void drop_file(int fd, const std::string& path, bool made) {
  struct stat st;
  if (made && fstat(fd, &st) == 0 && st.st_size == 0 && still_at(fd, path)) unlink(path.c_str());
  close(fd);
}

// The file of fd emptied, as a stream that owns fd.
FILE* emptied_stream(int fd) {
  if (ftruncate(fd, 0) != 0) return nullptr;
  return fdopen(fd, "w");
}

}  // namespace

bool lock_unavailable(int err) {
  // NFS without a lock daemon answers ENOLCK, Lustre mounted noflock ENOSYS; others say the
  // operation is not supported or not valid on this file.
  return err == ENOLCK || err == ENOSYS || err == EOPNOTSUPP || err == ENOTSUP || err == EINVAL;
}

PrefixLock::~PrefixLock() { release(); }

PrefixLock::Taken PrefixLock::take(const std::string& prefix, std::string* why) {
  release();
  path_ = prefix + ".log";
  // A few tries: each one that fails this way lost a race with a run removing the file.
  for (int attempt = 0; attempt < 8; ++attempt) {
    bool made = false;
    const int fd = vlk::open_unchanged(path_, &file_, &made, why);
    if (fd < 0) return Taken::failed;
    int err = 0;
    do {
      err = lock_call_(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : errno;
    } while (err == EINTR);
    if (err == EWOULDBLOCK) {
      close(fd);  // the holder's file, even if this attempt made it a moment before
      return Taken::held;
    }
    if (err != 0 && !lock_unavailable(err)) {
      *why = std::strerror(err);
      drop_file(fd, file_, made);
      return Taken::lock_failed;
    }
    if (!still_at(fd, file_)) {
      close(fd);
      continue;
    }
    fd_ = fd;
    undo_.emplace(&PrefixLock::undo, this);
    if (err == 0) return Taken::yes;
    *why = std::strerror(err);
    return Taken::unguarded;
  }
  *why = "it is removed and made again all the time";
  return Taken::failed;
}

FILE* PrefixLock::log_stream() {
  if (fd_ < 0) {
    errno = EBADF;
    return nullptr;
  }
  FILE* fp = emptied_stream(fd_);
  if (fp == nullptr) return nullptr;
  // The stream holds the descriptor, and with it the lock; the file is the log and stays.
  fd_ = -1;
  undo_.reset();
  return fp;
}

void PrefixLock::undo(void* self) { static_cast<PrefixLock*>(self)->release(); }

void PrefixLock::release() {
  if (fd_ < 0) return;
  struct stat st;
  // Removed while still held, so that no other run can take the file in between.
  if (fstat(fd_, &st) == 0 && st.st_size == 0 && still_at(fd_, file_)) unlink(file_.c_str());
  close(fd_);
  fd_ = -1;
  undo_.reset();
}

HeldLog::HeldLog() : memory_(open_memstream(&text_, &size_)) {}

HeldLog::~HeldLog() {
  if (memory_ != nullptr) std::fclose(memory_);
  std::free(text_);
  drop();
}

bool HeldLog::hold(const std::string& path, std::string* why) {
  if (memory_ == nullptr) {
    *why = std::strerror(ENOMEM);
    return false;
  }
  drop();
  fd_ = vlk::open_unchanged(path, &file_, &made_, why);
  if (fd_ < 0) return false;
  undo_.emplace(&HeldLog::undo, this);
  return true;
}

bool HeldLog::hold(PrefixLock* lock, std::string* why) {
  if (memory_ == nullptr) {
    *why = std::strerror(ENOMEM);
    return false;
  }
  drop();
  lock_ = lock;
  return true;
}

FILE* HeldLog::commit(std::string* why) {
  FILE* file = nullptr;
  if (lock_ != nullptr) {
    file = lock_->log_stream();
  } else if (fd_ >= 0 && (file = emptied_stream(fd_)) != nullptr) {
    fd_ = -1;
    undo_.reset();
  }
  if (file == nullptr) {
    *why = std::strerror(errno);
    return nullptr;
  }
  lock_ = nullptr;
  errno = 0;
  const bool written = std::fflush(memory_) == 0 && std::fwrite(text_, 1, size_, file) == size_ &&
                       std::fflush(file) == 0;
  if (!written) {
    *why = std::strerror(errno != 0 ? errno : EIO);
    std::fclose(file);
    return nullptr;
  }
  std::fclose(memory_);
  memory_ = nullptr;
  std::free(text_);
  text_ = nullptr;
  return file;
}

void HeldLog::undo(void* self) { static_cast<HeldLog*>(self)->drop(); }

void HeldLog::drop() {
  lock_ = nullptr;
  if (fd_ >= 0) drop_file(fd_, file_, made_);
  fd_ = -1;
  undo_.reset();
}

namespace {

// Whether `path` leads to a regular file that the run would have written, and how large it is.
bool a_file_of_the_run(const std::string& path, off_t* size) {
  std::string target, why;
  struct stat st;
  if (path.empty() || !vlk::follow_for_writing(path, &target, &why) ||
      stat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
    return false;
  *size = st.st_size;
  return true;
}

}  // namespace

std::string kept_files_line(const std::string& result, const std::vector<std::string>& logs) {
  off_t size = 0;
  const bool has_result = a_file_of_the_run(result, &size);
  std::vector<std::string> kept;
  for (const std::string& log : logs)
    if (a_file_of_the_run(log, &size) && size > 0) kept.push_back(log);
  if (!has_result && kept.empty()) return "";
  std::string logs_text;
  if (kept.size() == 1)
    logs_text = "log " + kept[0];
  else if (kept.size() > 3)
    logs_text = std::to_string(kept.size()) + " logs " + kept.front() + " to " + kept.back();
  else if (!kept.empty())
    logs_text = "logs " + vlk::word_list(kept, " and ");
  std::string line = "The previous ";
  if (has_result) line += "result " + result + (kept.empty() ? "" : " and its ");
  line += logs_text;
  const bool one = kept.size() + (has_result ? 1 : 0) == 1;
  return line + (one ? " is kept.\n" : " are kept.\n");
}
