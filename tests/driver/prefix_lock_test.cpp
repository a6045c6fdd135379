// One running job per output prefix: the lock on PREFIX.log, what it leaves of the file, that
// neither a job that was killed nor one that has finished keeps the next one out, and that a
// file system without locks costs the guard, not the run.
#include "output/prefix_lock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "vlk_fatal.h"
#include "vlk_test.h"

namespace {

namespace fs = std::filesystem;

class PrefixLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/vlk_prefix_lock_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
    prefix_ = dir_ + "/res";
    log_ = prefix_ + ".log";
  }
  void TearDown() override { fs::remove_all(dir_); }
  PrefixLock::Taken take(PrefixLock& lock) {
    std::string why;
    return lock.take(prefix_, &why);
  }
  std::string dir_, prefix_, log_;
};

using Taken = PrefixLock::Taken;

// Without a log in it the file is the lock's alone: made, held against a second taker, and
// gone once given up, after which the prefix is free again.
TEST_F(PrefixLockTest, HeldUntilGivenUpAndThenGone) {
  {
    PrefixLock first, second;
    ASSERT_EQ(take(first), Taken::yes);
    EXPECT_EQ(first.path(), log_);
    EXPECT_TRUE(fs::exists(log_));
    EXPECT_EQ(take(second), Taken::held);
    first.release();
    EXPECT_FALSE(fs::exists(log_));
    ASSERT_EQ(take(second), Taken::yes);
  }  // the destructor gives it up
  EXPECT_FALSE(fs::exists(log_));
  // A file that was there stays, a log of an earlier run or the empty file a killed run left:
  // a run removes only what it made.
  std::ofstream(log_) << "an earlier run's log\n";
  {
    PrefixLock lock;
    ASSERT_EQ(take(lock), Taken::yes);
  }
  EXPECT_EQ(vlk_test::read_file(log_), "an earlier run's log\n");
  std::ofstream{log_};
  {
    PrefixLock lock;
    ASSERT_EQ(take(lock), Taken::yes);
  }
  EXPECT_TRUE(fs::exists(log_));
}

// Under --log 0 the log replaces the lock's file whole at the commit, and the lock passes to it:
// the previous log stays, locked, until the new one is in its place, which stays locked while
// its stream is open, and stays as the log.
TEST_F(PrefixLockTest, TheLockPassesToTheLogThatReplacesItsFile) {
  std::ofstream(log_) << "the previous run's log\n";
  PrefixLock mine;
  ASSERT_EQ(take(mine), Taken::yes);
  HeldLog held;
  std::string why;
  ASSERT_TRUE(held.hold(&mine, &why)) << why;
  std::fputs("this run\n", held.stream());
  ASSERT_TRUE(held.write(&why)) << why;
  EXPECT_EQ(vlk_test::read_file(log_), "the previous run's log\n");
  PrefixLock other;
  EXPECT_EQ(take(other), Taken::held);
  FILE* log = held.put_in_place(&why);
  ASSERT_NE(log, nullptr) << why;
  EXPECT_EQ(vlk_test::read_file(log_), "this run\n");
  std::fputs("the work\n", log);
  std::fflush(log);
  mine.release();  // the log's stream holds it
  EXPECT_EQ(take(other), Taken::held);
  EXPECT_EQ(vlk_test::read_file(log_), "this run\nthe work\n");
  std::fclose(log);
  EXPECT_EQ(take(other), Taken::yes);
  other.release();
  EXPECT_EQ(vlk_test::read_file(log_), "this run\nthe work\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), {}), 1);  // no new file left beside it
}

// A job killed while it holds the prefix keeps nobody out.
TEST_F(PrefixLockTest, AKilledHolderDoesNotBlock) {
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  if (child == 0) {
    PrefixLock lock;
    std::string why;
    const char ok = lock.take(prefix_, &why) == Taken::yes ? 'y' : 'n';
    (void)!write(ready[1], &ok, 1);
    pause();
    _exit(0);
  }
  char ok = 0;
  ASSERT_EQ(read(ready[0], &ok, 1), 1);
  ASSERT_EQ(ok, 'y');
  PrefixLock mine;
  EXPECT_EQ(take(mine), Taken::held);
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  close(ready[0]);
  close(ready[1]);
  EXPECT_EQ(take(mine), Taken::yes);
}

// A run that ends through the fatal path after taking the prefix leaves no lock file; one that
// cannot make the file says why.
TEST_F(PrefixLockTest, AFatalEndAndAMissingFolder) {
  const vlk_test::Ending end = vlk_test::run_fatal([&] {
    auto* lock = new PrefixLock;  // held for the rest of the process, as the run's is
    std::string why;
    if (lock->take(prefix_, &why) == Taken::yes) vlk::fatal("ERROR: refused later\n");
  });
  EXPECT_TRUE(end.exit1()) << end.err;
  EXPECT_FALSE(fs::exists(log_));
  PrefixLock lock;
  std::string why;
  EXPECT_EQ(lock.take(dir_ + "/none/res", &why), Taken::failed);
  EXPECT_EQ(why, "No such file or directory");
  EXPECT_FALSE(fs::exists(dir_ + "/none"));
}

// What flock answers on file systems that give no lock, against what it answers when the lock
// is someone else's or the call itself is wrong.
TEST(LockUnavailable, TellsAFileSystemWithoutLocksFromOtherFailures) {
  for (const int err : {ENOLCK, ENOSYS, EOPNOTSUPP, ENOTSUP, EINVAL})
    EXPECT_TRUE(lock_unavailable(err)) << std::strerror(err);
  for (const int err : {0, EWOULDBLOCK, EINTR, EBADF, EACCES, EIO})
    EXPECT_FALSE(lock_unavailable(err)) << std::strerror(err);
}

int no_locks(int, int) {
  errno = ENOLCK;
  return -1;
}

int bad_call(int, int) {
  errno = EBADF;
  return -1;
}

// Without locks the file still serves: it is made, goes again when it stays empty, and as the
// log it is replaced and stays.
TEST_F(PrefixLockTest, WithoutLocksTheFileStillServesUnguarded) {
  {
    PrefixLock lock(no_locks);
    std::string why;
    EXPECT_EQ(lock.take(prefix_, &why), Taken::unguarded);
    EXPECT_EQ(why, "No locks available");
    EXPECT_TRUE(fs::exists(log_));
  }
  EXPECT_FALSE(fs::exists(log_));

  std::ofstream(log_) << "an earlier run's log\n";
  PrefixLock lock(no_locks);
  std::string why;
  ASSERT_EQ(lock.take(prefix_, &why), Taken::unguarded);
  HeldLog held;
  ASSERT_TRUE(held.hold(&lock, &why)) << why;
  std::fputs("this run\n", held.stream());
  ASSERT_TRUE(held.write(&why)) << why;
  FILE* log = held.put_in_place(&why);
  ASSERT_NE(log, nullptr) << why;
  std::fclose(log);
  lock.release();
  EXPECT_EQ(vlk_test::read_file(log_), "this run\n");
}

// A lock that fails for another reason is refused with it; the attempt removes the file only
// when it made it.
TEST_F(PrefixLockTest, AFailedAttemptLeavesNoFileItMade) {
  PrefixLock lock(bad_call);
  std::string why;
  EXPECT_EQ(lock.take(prefix_, &why), Taken::lock_failed);
  EXPECT_EQ(why, "Bad file descriptor");
  EXPECT_FALSE(fs::exists(log_));
  std::ofstream{log_};
  EXPECT_EQ(lock.take(prefix_, &why), Taken::lock_failed);
  EXPECT_TRUE(fs::exists(log_));
  // A log file that is a folder cannot be opened; nothing is made in its place.
  fs::remove(log_);
  fs::create_directory(log_);
  PrefixLock plain;
  EXPECT_EQ(plain.take(prefix_, &why), Taken::failed);
  EXPECT_EQ(why, "Is a directory");
  EXPECT_TRUE(fs::is_directory(log_));
}

// A held log keeps the previous run's lines in its file until the commit, which writes this
// run's lines to a new file beside it, then puts that in its place; the stream then goes on in
// the file, and nothing else is left.
TEST_F(PrefixLockTest, AHeldLogIsWrittenOnlyAtTheCommit) {
  const std::string own = prefix_ + ".log.00001";
  std::ofstream(own) << "the previous run's log\n";
  chmod(own.c_str(), 0640);
  HeldLog log;
  std::string why;
  ASSERT_TRUE(log.hold(own, &why)) << why;
  std::fputs("this run's start-up\n", log.stream());
  std::fflush(log.stream());
  EXPECT_EQ(vlk_test::read_file(own), "the previous run's log\n");
  ASSERT_TRUE(log.write(&why)) << why;
  EXPECT_EQ(vlk_test::read_file(own), "the previous run's log\n");
  FILE* file = log.put_in_place(&why);
  ASSERT_NE(file, nullptr) << why;
  EXPECT_EQ(vlk_test::read_file(own), "this run's start-up\n");
  std::fputs("the work\n", file);
  std::fclose(file);
  EXPECT_EQ(vlk_test::read_file(own), "this run's start-up\nthe work\n");
  struct stat st;
  ASSERT_EQ(stat(own.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), {}), 1);
}

// The commit's roads that do not end in the new log, in a process of their own: a write that
// fails (a full disk, played by a file size limit) and a run that ends after its own log was
// written because another process could not write its (the fatal path). Every previous log
// stays byte for byte, a log the run made goes again, and no new file is left beside them.
TEST_F(PrefixLockTest, ACommitThatFailsKeepsThePreviousLog) {
  const std::string previous(5000, 'p');
  struct Case {
    const char* name;
    bool locked;     // the lock's file under --log 0, or a log of its own
    bool existed;    // a previous log was there
    bool full_disk;  // the write fails, or the run ends after it
  };
  const Case cases[] = {
      {"own log, full disk", false, true, true},
      {"own log, another process failed", false, true, false},
      {"lock's log, full disk", true, true, true},
      {"lock's log, another process failed", true, true, false},
      {"new lock's log, full disk", true, false, true},
      {"new own log, another process failed", false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir_);
    fs::create_directory(dir_);
    const std::string path = c.locked ? log_ : prefix_ + ".log.00002";
    if (c.existed) std::ofstream(path) << previous;
    const vlk_test::Ending end = vlk_test::run_fatal([&] {
      auto* lock = new PrefixLock;  // held for the rest of the process, as the run's is
      auto* log = new HeldLog;
      std::string why;
      if (c.locked ? lock->take(prefix_, &why) != Taken::yes || !log->hold(lock, &why)
                   : !log->hold(path, &why))
        vlk::fatal("ERROR: not held: %s\n", why.c_str());
      for (int line = 0; line < 1000; ++line) std::fprintf(log->stream(), "line %d\n", line);
      if (c.full_disk) {
        signal(SIGXFSZ, SIG_IGN);
        const struct rlimit small = {4096, 4096};
        setrlimit(RLIMIT_FSIZE, &small);
      }
      if (!log->write(&why)) vlk::fatal("ERROR: %s\n", why.c_str());
      vlk::fatal("ERROR: another process could not write its log\n");
    });
    EXPECT_TRUE(end.exit1()) << end.err;
    EXPECT_EQ(end.err, c.full_disk ? "ERROR: File too large\n"
                                   : "ERROR: another process could not write its log\n");
    EXPECT_EQ(fs::exists(path), c.existed);
    if (c.existed) {
      EXPECT_EQ(vlk_test::read_file(path), previous);
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), {}), c.existed ? 1 : 0);
  }
}

// Anything but a regular file at a log is refused at once, without waiting for a reader: when
// the log is held, when the lock takes it, and when a FIFO has been put there since the hold.
TEST_F(PrefixLockTest, AFifoAtTheLogIsRefusedAtOnce) {
  ASSERT_EQ(mkfifo(log_.c_str(), 0600), 0);
  std::string why;
  HeldLog held;
  EXPECT_FALSE(held.hold(log_, &why));
  EXPECT_EQ(why, "it is a FIFO, not a file");
  PrefixLock lock;
  EXPECT_EQ(lock.take(prefix_, &why), Taken::failed);
  EXPECT_EQ(why, "it is a FIFO, not a file");

  const std::string own = prefix_ + ".log.00001";
  std::ofstream(own) << "the previous run's log\n";
  HeldLog swapped;
  ASSERT_TRUE(swapped.hold(own, &why)) << why;
  fs::remove(own);
  ASSERT_EQ(mkfifo(own.c_str(), 0600), 0);
  std::fputs("this run\n", swapped.stream());
  EXPECT_FALSE(swapped.write(&why));
  EXPECT_EQ(why, "it is a FIFO, not a file");
  EXPECT_EQ(fs::status(own).type(), fs::file_type::fifo);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), {}), 2);
}

// A run that ends before the commit, through the fatal path or by giving the log up, leaves the
// previous log as it was, and no file where there was none.
TEST_F(PrefixLockTest, ARunEndedBeforeTheCommitLeavesTheLogAsItWas) {
  for (const bool previous : {true, false}) {
    for (const bool fatal : {true, false}) {
      SCOPED_TRACE(std::string(previous ? "previous log" : "no log") + (fatal ? ", fatal" : ""));
      fs::remove(log_);
      if (previous) std::ofstream(log_) << "the previous run's log\n";
      const vlk_test::Ending end = vlk_test::run_fatal([&] {
        auto* lock = new PrefixLock;  // held for the rest of the process, as the run's is
        auto* log = new HeldLog;
        std::string why;
        if (lock->take(prefix_, &why) != Taken::yes || !log->hold(lock, &why)) return;
        auto* own = new HeldLog;
        if (!own->hold(prefix_ + ".log.00000", &why)) return;
        std::fputs("this run\n", log->stream());
        std::fputs("this run\n", own->stream());
        if (fatal) vlk::fatal("ERROR: refused at start-up\n");
        delete own;
        delete log;
        delete lock;
        std::exit(1);
      });
      EXPECT_TRUE(end.exit1()) << end.err;
      EXPECT_EQ(fs::exists(log_), previous);
      if (previous) {
        EXPECT_EQ(vlk_test::read_file(log_), "the previous run's log\n");
      }
      EXPECT_FALSE(fs::exists(prefix_ + ".log.00000"));
    }
  }
}

// Where the kernel's own rule is off, the lock's open would follow a link that another user
// planted in a shared folder: it is refused with the link's reason, and its file is untouched.
TEST_F(PrefixLockTest, AnotherUsersLinkIsNotTaken) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can give a link to another user";
  const std::string shared = dir_ + "/shared", keep = dir_ + "/keep.log";
  fs::create_directory(shared);
  chmod(shared.c_str(), 01777);
  std::ofstream(keep) << "the user's own\n";
  fs::create_symlink(keep, shared + "/res.log");
  ASSERT_EQ(lchown((shared + "/res.log").c_str(), 65534, 65534), 0);
  PrefixLock lock;
  std::string why;
  EXPECT_EQ(lock.take(shared + "/res", &why), Taken::failed);
  EXPECT_TRUE(why.starts_with("it goes through the symbolic link " + shared + "/res.log")) << why;
  HeldLog log;
  EXPECT_FALSE(log.hold(shared + "/res.log", &why));
  EXPECT_TRUE(why.starts_with("it goes through the symbolic link " + shared + "/res.log")) << why;
  EXPECT_EQ(vlk_test::read_file(keep), "the user's own\n");
}

// What a refused run says it keeps: the result when it is a file, the logs that have content,
// in one line; nothing when none is there.
TEST_F(PrefixLockTest, TheKeptFilesLine) {
  const std::string result = prefix_ + ".vlk3";
  std::vector<std::string> logs;
  for (int rank = 0; rank < 5; ++rank) logs.push_back(prefix_ + ".log.0000" + std::to_string(rank));
  const auto with = [&](std::initializer_list<int> ranks) {
    for (const std::string& log : logs) fs::remove(log);
    for (const int r : ranks) std::ofstream(logs[static_cast<size_t>(r)]) << "a log\n";
    std::ofstream{logs[4]};  // empty: no log
  };
  std::ofstream(result) << "a network\n";
  struct Case {
    bool result;
    std::initializer_list<int> logs;
    std::string line;
  };
  const Case cases[] = {
      {true, {}, "The previous result R is kept.\n"},
      {true, {0}, "The previous result R and its log L0 are kept.\n"},
      {false, {2}, "The previous log L2 is kept.\n"},
      {false, {0, 3}, "The previous logs L0 and L3 are kept.\n"},
      {true, {0, 1, 2}, "The previous result R and its logs L0, L1 and L2 are kept.\n"},
      {false, {0, 1, 2, 3}, "The previous 4 logs L0 to L3 are kept.\n"},
      {false, {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    with(c.logs);
    std::string want = c.line;
    for (size_t at; (at = want.find(" R")) != std::string::npos;) want.replace(at + 1, 1, result);
    for (size_t at; (at = want.find(" L")) != std::string::npos;)
      want.replace(at + 1, 2, logs[static_cast<size_t>(want[at + 2] - '0')]);
    EXPECT_EQ(kept_files_line(c.result ? result : "", logs), want);
  }
  // A result that is a folder, or missing, is none.
  fs::remove(result);
  with({});
  EXPECT_EQ(kept_files_line(result, logs), "");
  fs::create_directory(result);
  EXPECT_EQ(kept_files_line(result, logs), "");
}

}  // namespace
