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

// Closes a file, removing it first when this run made it and it is still empty and in its
// place: a run leaves nothing of its own, and removes nothing that was there before it.
void drop_file(int fd, const std::string& path, bool made) {
  struct stat st;
  if (made && fstat(fd, &st) == 0 && st.st_size == 0 && still_at(fd, path)) unlink(path.c_str());
  close(fd);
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
    const int err = try_lock(fd);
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
    made_ = made;
    undo_.emplace(&PrefixLock::undo, this);
    if (err == 0) return Taken::yes;
    *why = std::strerror(err);
    return Taken::unguarded;
  }
  *why = "it is removed and made again all the time";
  return Taken::failed;
}

int PrefixLock::try_lock(int fd) const {
  int err = 0;
  do {
    err = lock_call_(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : errno;
  } while (err == EINTR);
  return err;
}

bool PrefixLock::lock_also(int fd, std::string* why) {
  const int err = try_lock(fd);
  if (err == 0 || lock_unavailable(err)) return true;
  *why = std::string("cannot lock it: ") + std::strerror(err);
  return false;
}

void PrefixLock::hand_over() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  undo_.reset();
}

void PrefixLock::undo(void* self) { static_cast<PrefixLock*>(self)->release(); }

void PrefixLock::release() {
  if (fd_ < 0) return;
  // Removed while still held, so that no other run can take the file in between.
  drop_file(fd_, file_, made_);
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
  path_ = path;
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
  path_ = lock->path();
  return true;
}

bool HeldLog::write(std::string* why) {
  if (path_.empty()) {
    *why = std::strerror(EBADF);
    return false;
  }
  // The path is judged again as it is written: the file may have changed since the hold.
  if (!next_.open(path_, vlk::OutputFile::InPlace::refused)) {
    *why = next_.error();
    return false;
  }
  std::fflush(memory_);
  // A failed write leaves the stream's error, which sync reports.
  std::fwrite(text_, 1, size_, next_.stream());
  if (!next_.sync()) {
    *why = std::strerror(next_.error_number());
    return false;
  }
  written_ = size_;
  // The lock must be on the new file before it takes the locked one's place.
  if (lock_ != nullptr && !lock_->lock_also(fileno(next_.stream()), why)) {
    next_.abandon();
    return false;
  }
  return true;
}

FILE* HeldLog::put_in_place(std::string* why) {
  if (next_.stream() == nullptr) {
    *why = std::strerror(EBADF);
    return nullptr;
  }
  // Lines that came after write() belong in the file too.
  std::fflush(memory_);
  if (size_ > written_) std::fwrite(text_ + written_, 1, size_ - written_, next_.stream());
  FILE* file = next_.commit_keeping_stream();
  if (file == nullptr) {
    *why = next_.error();
    return nullptr;
  }
  if (lock_ != nullptr) lock_->hand_over();
  lock_ = nullptr;
  // The held file is no longer at the log's name: it closes, and nothing is removed.
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  undo_.reset();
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
