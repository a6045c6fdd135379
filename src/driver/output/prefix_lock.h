// The output prefix of a run (-o) names its result and its logs, so it belongs to one running
// job at a time: process 0 holds an advisory lock (flock) on the file PREFIX.log for the whole
// run. Under --log 0 that file is process 0's log, and the lock passes to the log's new file
// when that replaces it, lasting as long as the log's stream; under the other log modes the
// file is made for the lock (when missing) and removed again when the prefix is given up, or
// when the process ends through the fatal path, but only when the run made it: a file that was
// there stays. The lock goes with the process that holds it, so a killed job never blocks the
// next one; the empty file it may leave stays, and serves the next run's lock.
//
// The guard is only as good as the file system's flock: where it gives none (an NFS client
// without a lock daemon, Lustre mounted noflock), the run goes on unguarded rather than not at
// all, and where it locks per node only, two jobs on different nodes do not see each other.
//
// The logs of the prefix keep the previous run's lines until the start-up has passed (HeldLog),
// and are then replaced whole: a run refused at start-up, or one that cannot write its new logs
// (a full disk), costs neither the previous result nor its logs.
#pragma once

#include <sys/file.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "vlk_fatal.h"
#include "vlk_output_file.h"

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
  // The file is judged as vlk::open_unchanged judges it (failed with its reason otherwise): no
  // link, file or FIFO that another user put in a shared folder is used, whether or not the
  // kernel's own rules are on, and no FIFO is waited for.
  Taken take(const std::string& prefix, std::string* why);
  // Locks `fd` as well, the new file that is to replace the taken one as the log (under --log
  // 0): true when it is locked, or when the file system gives no lock at all; false with the
  // reason in *why.
  bool lock_also(int fd, std::string* why);
  // The file locked by lock_also has replaced the taken one: the lock is its stream's from now
  // on, and the taken file's descriptor closes; nothing is removed.
  void hand_over();
  // Gives the prefix up (a no-op after hand_over): the file goes when this run made it and it is
  // still empty, a lock's file and no log.
  void release();
  const std::string& path() const { return path_; }

 private:
  static void undo(void* self);
  int try_lock(int fd) const;  // 0, or flock's errno

  LockCall lock_call_;
  int fd_ = -1;
  bool made_ = false;  // take made the file
  std::string path_;
  std::string file_;  // the file path_ leads to: path_ itself, or where its link points
  std::optional<vlk::UndoOnFatal> undo_;  // while fd_ is held
};

// A log file of the run while its start-up may still refuse the run: the process's lines go to
// memory (stream()) and the file keeps the previous run's log until the commit, which writes
// them to a new file beside it and puts that in its place whole. The commit comes in two steps,
// so that the logs of several processes are replaced only once every one of them is written:
// write() (which may fail: a full disk), then put_in_place(). A run that ends before
// put_in_place leaves the file as it was (a file it made goes again while still empty), and no
// new file; the lines that end it reach the terminal all the same.
class HeldLog {
 public:
  HeldLog();
  ~HeldLog();  // what was not committed goes; the file stays as it was
  HeldLog(const HeldLog&) = delete;
  HeldLog& operator=(const HeldLog&) = delete;

  // The log is the file that writing `path` leads to, opened now and left as it is. False with
  // the reason in *why (a missing folder, a link another user planted in a shared folder, a
  // FIFO, ...).
  bool hold(const std::string& path, std::string* why);
  // The log is the file of a taken prefix lock (under --log 0), whose lock passes to the new
  // file.
  bool hold(PrefixLock* lock, std::string* why);
  // Where the lines go until the commit.
  FILE* stream() const { return memory_; }
  // Writes the lines kept so far to a new file beside the log, on the disk, judging the log's
  // path again; false with the reason in *why, the new file gone and the log as it was.
  bool write(std::string* why);
  // After write: the new file replaces the log, and its stream, the caller's to keep, goes on
  // in it. Null with the reason in *why, the log then as it was.
  FILE* put_in_place(std::string* why);

 private:
  static void undo(void* self);
  void drop();

  char* text_ = nullptr;
  size_t size_ = 0;
  size_t written_ = 0;  // of text_, by write()
  FILE* memory_ = nullptr;
  std::string path_;            // the log as the run names it
  PrefixLock* lock_ = nullptr;  // the file is the lock's
  int fd_ = -1;                 // the file is this log's own
  bool made_ = false;
  std::string file_;
  vlk::OutputFile next_;                  // the new file, from write() on
  std::optional<vlk::UndoOnFatal> undo_;  // while fd_ is held
};

// The line with which a run refused at start-up says which previous files of its prefix stay:
// `result` (the final network's file, or empty) when it leads to a regular file, and those of
// `logs` that lead to regular files with content (an empty one is no log); a path the run would
// not follow (vlk::follow_for_writing) is none of them. Empty when none of them is.
std::string kept_files_line(const std::string& result, const std::vector<std::string>& logs);
