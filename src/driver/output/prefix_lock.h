// The output prefix of a run (-o) names its result and its logs, so it belongs to one running
// job at a time: process 0 holds an advisory lock (flock) on the file PREFIX.log for the whole
// run. Under --log 0 that file is process 0's log, and the lock lasts as long as the log's
// stream; under the other log modes it is made for the lock (when missing) and removed again
// when the prefix is given up, or when the process ends through the fatal path. The lock goes
// with the process that holds it, so a killed job never blocks the next one; the empty file
// it may leave goes when the next run on the prefix gives it up.
//
// The guard is only as good as the file system's flock: where it gives none (an NFS client
// without a lock daemon, Lustre mounted noflock), the run goes on unguarded rather than not at
// all, and where it locks per node only, two jobs on different nodes do not see each other.
//
// The logs of the prefix keep the previous run's lines until the start-up has passed (HeldLog):
// a run refused at start-up costs neither the previous result nor its log.
#pragma once

#include <sys/file.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "vlk_fatal.h"

// Whether a failed flock's errno says that the file system gives no lock at all (as opposed
// to a lock another process holds, or a fault of the call).
bool lock_unavailable(int err);

class PrefixLock {
 public:
  // The lock call; tests replace it to play a file system without locks.
  using LockCall = int (*)(int fd, int operation);

  explicit PrefixLock(LockCall lock_call = ::flock) : lock_call_(lock_call) {}
  ~PrefixLock();  // release()
  PrefixLock(const PrefixLock&) = delete;
  PrefixLock& operator=(const PrefixLock&) = delete;

  enum class Taken {
    yes,          // the lock is held
    unguarded,    // the file is open as for yes, but its file system gives no lock (*why)
    held,         // another process holds the lock
    failed,       // the file cannot be made or opened (*why)
    lock_failed,  // the file is there but flock failed otherwise (*why)
  };
  // Takes the lock of `prefix`, making PREFIX.log when it is missing. When the lock is neither
  // taken nor unavailable, nothing of the file changes, and a file this call made goes again.
  // A symbolic link on the way is followed only as vlk::follow_for_writing allows (failed with
  // its reason otherwise), so that where the kernel's own rule is off no link that another user
  // planted in a shared folder is followed.
  Taken take(const std::string& prefix, std::string* why);
  // The taken file, emptied, as a stream for the log: the lock then lasts until that stream is
  // closed, and the file stays. Null with errno set when it cannot be had.
  FILE* log_stream();
  // Gives the prefix up (a no-op after log_stream): the file goes when it is empty, a lock's file
  // and no log.
  void release();
  const std::string& path() const { return path_; }

 private:
  static void undo(void* self);

  LockCall lock_call_;
  int fd_ = -1;
  std::string path_;
  std::string file_;  // the file path_ leads to: path_ itself, or where its link points
  std::optional<vlk::UndoOnFatal> undo_;  // while fd_ is held
};

// A log file of the run while its start-up may still refuse the run: the process's lines go to
// memory (stream()) and the file keeps the previous run's log, until commit() empties the file
// and writes them there. A run that ends before the commit leaves the file as it was (a file it
// made goes again while still empty); the lines that end it reach the terminal all the same.
class HeldLog {
 public:
  HeldLog();
  ~HeldLog();  // what was not committed goes; the file stays as it was
  HeldLog(const HeldLog&) = delete;
  HeldLog& operator=(const HeldLog&) = delete;

  // The log is the file that writing `path` leads to, opened now and left as it is. False with
  // the reason in *why (a missing folder, a link another user planted in a shared folder, ...).
  bool hold(const std::string& path, std::string* why);
  // The log is the file of a taken prefix lock (under --log 0), whose stream keeps the lock.
  bool hold(PrefixLock* lock, std::string* why);
  // Where the lines go until the commit.
  FILE* stream() const { return memory_; }
  // Empties the file and writes the lines kept so far: the file's stream from then on, the
  // caller's to keep; null with the reason in *why, the lines then still in stream().
  FILE* commit(std::string* why);

 private:
  static void undo(void* self);
  void drop();

  char* text_ = nullptr;
  size_t size_ = 0;
  FILE* memory_ = nullptr;
  PrefixLock* lock_ = nullptr;  // the file is the lock's
  int fd_ = -1;                 // the file is this log's own
  bool made_ = false;
  std::string file_;
  std::optional<vlk::UndoOnFatal> undo_;  // while fd_ is held
};

// The line with which a run refused at start-up says which previous files of its prefix stay:
// `result` (the final network's file, or empty) when it leads to a regular file, and those of
// `logs` that lead to regular files with content (an empty one is no log); a path the run would
// not follow (vlk::follow_for_writing) is none of them. Empty when none of them is.
std::string kept_files_line(const std::string& result, const std::vector<std::string>& logs);
