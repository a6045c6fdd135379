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
#pragma once

#include <sys/file.h>

#include <cstdio>
#include <optional>
#include <string>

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
  std::optional<vlk::UndoOnFatal> undo_;  // while fd_ is held
};
