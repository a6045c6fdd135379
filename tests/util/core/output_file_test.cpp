#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "vlk_fatal.h"
#include "vlk_output_file.h"
#include "vlk_test.h"

namespace {

namespace fs = std::filesystem;

class Folder {
 public:
  Folder() {
    char name[] = "/tmp/vlk_output_file_XXXXXX";
    path_ = mkdtemp(name);
  }
  ~Folder() { fs::remove_all(path_); }
  std::string operator/(const std::string& leaf) const { return path_ + "/" + leaf; }
  size_t entries() const {
    return static_cast<size_t>(std::distance(fs::directory_iterator(path_), {}));
  }

 private:
  std::string path_;
};

void put(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

bool write_whole(const std::string& path, const std::string& text, std::string* why) {
  vlk::OutputFile out;
  if (!out.open(path)) return *why = out.error(), false;
  std::fputs(text.c_str(), out.stream());
  if (!out.commit()) return *why = out.error(), false;
  return true;
}

// The content replaces the target only at the commit; a link keeps pointing where it did, and
// the replaced file keeps its mode.
TEST(OutputFile, ReplacesTheTargetWholeAtTheCommit) {
  Folder dir;
  const std::string file = dir / "result.txt", link = dir / "link.txt";
  put(file, "old\n");
  chmod(file.c_str(), 0640);
  fs::create_symlink(file, link);

  vlk::OutputFile out;
  ASSERT_TRUE(out.open(link)) << out.error();
  std::fputs("new\n", out.stream());
  EXPECT_EQ(vlk_test::read_file(file), "old\n");  // not yet
  ASSERT_TRUE(out.commit()) << out.error();
  EXPECT_EQ(vlk_test::read_file(file), "new\n");
  EXPECT_TRUE(fs::is_symlink(link));
  struct stat st;
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(dir.entries(), 2u);

  // Abandoned (or destroyed before the commit): the target stays, no temporary file remains.
  {
    vlk::OutputFile dropped;
    ASSERT_TRUE(dropped.open(file));
    std::fputs("lost\n", dropped.stream());
  }
  EXPECT_EQ(vlk_test::read_file(file), "new\n");
  EXPECT_EQ(dir.entries(), 2u);
}

TEST(OutputFile, RefusalsSayWhy) {
  Folder dir;
  fs::create_directory(dir / "sub");
  std::string why;
  EXPECT_FALSE(write_whole(dir / "sub", "x", &why));
  EXPECT_EQ(why, "it is a directory");
  EXPECT_FALSE(write_whole(dir / "none/file", "x", &why));
  EXPECT_EQ(why, "cannot create a file in " + (dir / "none") + ": No such file or directory");
  EXPECT_FALSE(write_whole("/dev/full", "x", &why));
  EXPECT_EQ(why, "cannot write it: No space left on device");
  EXPECT_TRUE(write_whole("/dev/null", "x", &why)) << why;

  EXPECT_FALSE(vlk::output_file_possible(dir / "sub", &why));
  EXPECT_FALSE(vlk::output_file_possible(dir / "none/file", &why));
  EXPECT_TRUE(vlk::output_file_possible(dir / "new.txt", &why)) << why;
  // A pipe is written in place; asking about it must not wait for a reader.
  ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
  EXPECT_TRUE(vlk::output_file_possible(dir / "pipe", &why)) << why;
  EXPECT_EQ(dir.entries(), 2u);  // sub and pipe: the probes leave nothing
}

// The commit that keeps the stream: the content is in place at once, and what is written after
// goes on in the file itself; nothing is left beside it.
TEST(OutputFile, ACommitCanKeepTheStream) {
  Folder dir;
  const std::string file = dir / "run.log";
  put(file, "the previous log\n");
  vlk::OutputFile out;
  ASSERT_TRUE(out.open(file)) << out.error();
  std::fputs("the start-up\n", out.stream());
  ASSERT_TRUE(out.sync()) << out.error();
  EXPECT_EQ(vlk_test::read_file(file), "the previous log\n");
  FILE* log = out.commit_keeping_stream();
  ASSERT_NE(log, nullptr) << out.error();
  EXPECT_EQ(vlk_test::read_file(file), "the start-up\n");
  std::fputs("the work\n", log);
  std::fclose(log);
  EXPECT_EQ(vlk_test::read_file(file), "the start-up\nthe work\n");
  EXPECT_EQ(dir.entries(), 1u);
}

// What a log is written to must be a regular file: a FIFO, or a device, is refused before any
// open, so that nothing waits for a reader. The result's writer takes them in place.
TEST(OutputFile, AFifoIsRefusedWhereOnlyAFileWillDo) {
  Folder dir;
  const std::string pipe = dir / "run.log";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  vlk::OutputFile out;
  EXPECT_FALSE(out.open(pipe, vlk::OutputFile::InPlace::refused));
  EXPECT_EQ(out.error(), "it is a FIFO, not a file");
  EXPECT_FALSE(out.open("/dev/null", vlk::OutputFile::InPlace::refused));
  EXPECT_EQ(out.error(), "it is a character device, not a file");
  std::string target, why;
  bool made = false;
  EXPECT_EQ(vlk::open_unchanged(pipe, &target, &made, &why), -1);
  EXPECT_EQ(why, "it is a FIFO, not a file");
  ASSERT_TRUE(out.open("/dev/null")) << out.error();
  EXPECT_TRUE(out.in_place());
  EXPECT_EQ(dir.entries(), 1u);
}

// A process that ends through the fatal path while the content is half-written (a writer
// refusing what it was given, say) leaves the previous target and no temporary file; a
// committed file and one abandoned before are not touched by it.
TEST(OutputFile, AFatalEndRemovesTheTemporaryFile) {
  Folder dir;
  const std::string file = dir / "result.txt";
  put(file, "old\n");
  const vlk_test::Ending end = vlk_test::run_fatal([&] {
    std::string why;
    if (!write_whole(dir / "other.txt", "kept\n", &why)) return;
    vlk::OutputFile out;
    if (!out.open(file)) return;
    std::fputs("half\n", out.stream());
    std::fflush(out.stream());
    vlk::fatal("ERROR: the writer refused it\n");
  });
  EXPECT_TRUE(end.exit1()) << end.status;
  EXPECT_EQ(end.err, "ERROR: the writer refused it\n");
  EXPECT_EQ(vlk_test::read_file(file), "old\n");
  EXPECT_EQ(vlk_test::read_file(dir / "other.txt"), "kept\n");
  EXPECT_EQ(dir.entries(), 2u);
}

// What a killed process leaves beside a target goes; what only looks like it stays: a user's
// hidden files of the target's name (an rsync partial file has six letters too), the
// temporaries of other targets, a link, a folder or another user's file of the mark, and what
// lies beside the file a link at the target points to.
TEST(OutputFile, StaleTemporariesAreRemoved) {
  Folder dir;
  fs::create_directory(dir / "real");
  put(dir / "real/rb.vlk3", "old\n");
  fs::create_symlink(dir / "real/rb.vlk3", dir / "link.vlk3");
  const std::vector<std::string> stale = {dir / ".rb.vlk3.vlktmp-000000",
                                          dir / ".rb.vlk3.vlktmp-a1B2c3"};  // sorted
  const std::vector<std::string> kept = {dir / ".rb.vlk3.backup",
                                         dir / ".rb.txt.Sunday",
                                         dir / ".rb.vlk3.Ab12Cd",
                                         dir / ".rb.vlk3.vlktmp-abc",
                                         dir / ".rb.vlk3.vlktmp-abcdefg",
                                         dir / ".rb.vlk3.vlktmp-a-b_c.",
                                         dir / ".other.vlk3.vlktmp-a1B2c3",
                                         dir / "rb.vlk3.vlktmp-a1B2c3",
                                         dir / "real/.rb.vlk3.vlktmp-ZZ9zz9"};
  for (const auto& f : stale) put(f, "x");
  for (const auto& f : kept) put(f, "x");
  std::vector<std::string> odd = {dir / ".rb.vlk3.vlktmp-Link00", dir / ".rb.vlk3.vlktmp-Dir000"};
  fs::create_symlink(dir / "real/rb.vlk3", odd[0]);
  fs::create_directory(odd[1]);
  if (geteuid() == 0) {  // only root can give a file away
    odd.push_back(dir / ".rb.vlk3.vlktmp-Other0");
    put(odd.back(), "x");
    ASSERT_EQ(chown(odd.back().c_str(), 65534, 65534), 0);
  }

  std::vector<std::string> removed = vlk::remove_stale_temporaries(dir / "rb.vlk3");
  std::sort(removed.begin(), removed.end());
  EXPECT_EQ(removed, stale);
  EXPECT_TRUE(vlk::remove_stale_temporaries(dir / "link.vlk3").empty());
  for (const auto& f : stale) EXPECT_FALSE(fs::exists(f)) << f;
  for (const auto& f : kept) EXPECT_TRUE(fs::exists(f)) << f;
  for (const auto& f : odd) EXPECT_TRUE(fs::exists(fs::symlink_status(f))) << f;
  EXPECT_EQ(vlk_test::read_file(dir / "real/rb.vlk3"), "old\n");
  EXPECT_TRUE(vlk::remove_stale_temporaries(dir / "none/rb.vlk3").empty());
}

// The logs' cleanup: the temporaries of PATH and of PATH followed by a dot and digits (the log
// of every process, however many a killed run had), and nothing that only looks like them.
TEST(OutputFile, StaleTemporariesOfEveryProcessesLogAreRemoved) {
  Folder dir;
  const std::vector<std::string> stale = {dir / ".res.log.00001.vlktmp-Ab12Cd",
                                          dir / ".res.log.123456.vlktmp-000000",
                                          dir / ".res.log.vlktmp-a1B2c3"};  // sorted
  const std::vector<std::string> kept = {dir / ".res.log.0000x.vlktmp-Ab12Cd",
                                         dir / ".res.log..vlktmp-Ab12Cd",
                                         dir / ".res.log.00001.vlktmp-abc",
                                         dir / ".res.log.00001.Ab12Cd",
                                         dir / ".res.log.00001.00002.vlktmp-Ab12Cd",
                                         dir / ".res.logs.00001.vlktmp-Ab12Cd",
                                         dir / "res.log.00001"};
  for (const auto& f : stale) put(f, "x");
  for (const auto& f : kept) put(f, "x");
  EXPECT_EQ(vlk::remove_stale_temporaries(dir / "res.log"), std::vector<std::string>{stale.back()});
  put(stale.back(), "x");
  std::vector<std::string> removed =
      vlk::remove_stale_temporaries(dir / "res.log", vlk::Temporaries::of_numbered_also);
  std::sort(removed.begin(), removed.end());
  EXPECT_EQ(removed, stale);
  for (const auto& f : kept) EXPECT_TRUE(fs::exists(f)) << f;
}

// The file a writer killed during its write leaves is one the next cleanup removes, and the
// only one: the target keeps its previous content.
TEST(OutputFile, AKilledWritersTemporaryIsRemoved) {
  Folder dir;
  const std::string file = dir / "rb.vlk3";
  put(file, "old\n");
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  if (child == 0) {
    vlk::OutputFile out;
    const char ok = out.open(file) ? 'y' : 'n';
    std::fputs("half a network\n", out.stream());
    std::fflush(out.stream());
    (void)!write(ready[1], &ok, 1);
    pause();
    _exit(0);
  }
  char ok = 0;
  ASSERT_EQ(read(ready[0], &ok, 1), 1);
  close(ready[0]);
  close(ready[1]);
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  ASSERT_EQ(ok, 'y');
  ASSERT_EQ(dir.entries(), 2u);

  const std::vector<std::string> removed = vlk::remove_stale_temporaries(file);
  ASSERT_EQ(removed.size(), 1u);
  EXPECT_TRUE(removed[0].starts_with(dir / ".rb.vlk3.vlktmp-")) << removed[0];
  EXPECT_EQ(dir.entries(), 1u);
  EXPECT_EQ(vlk_test::read_file(file), "old\n");
}

// The rule for an entry at a name a run writes, the kernel's protected_symlinks,
// protected_regular and protected_fifos at their strictest: in a sticky folder that others can
// write (everyone, or its group), only one's own entries and the folder owner's are used,
// whatever their kind and mode; elsewhere, and folders anywhere, every entry is.
TEST(LinkRule, FollowsWhatTheKernelsProtectedSymlinksRuleFollows) {
  constexpr uid_t me = 1000, other = 2000, third = 3000;
  struct Case {
    mode_t type;
    uid_t owner;
    mode_t folder_mode;
    uid_t folder_owner;
    bool used;
  };
  const Case cases[] = {
      {S_IFLNK, me, 01777, third, true},      // one's own link, even in /tmp
      {S_IFLNK, other, 01777, third, false},  // another user's link in /tmp
      {S_IFLNK, other, 01777, me, false},     // ... in one's own shared folder too
      {S_IFLNK, other, 01777, other, true},   // the folder owner's link
      {S_IFLNK, other, 01773, third, false},  // writable by everyone, readable or not
      {S_IFLNK, other, 00777, third, true},   // not sticky
      {S_IFLNK, other, 01775, third, false},  // sticky, writable by its group (a group scratch)
      {S_IFLNK, other, 01755, third, true},   // sticky, writable by its owner only
      {S_IFLNK, me, 00755, third, true},
      // Another user's entries in the user's own shared folder, as root met them: an empty file
      // (which a run removed), one that anyone may write (which received the log), FIFOs at the
      // log and at the result (where the run waited), a file of mode 0777 (which the result
      // took), and a link in a sticky folder that its group can write (which was followed).
      {S_IFREG | 0644, other, 01777, me, false},
      {S_IFREG | 0666, other, 01777, me, false},
      {S_IFIFO | 0644, other, 01777, me, false},
      {S_IFIFO | 0600, other, 01777, me, false},
      {S_IFREG | 0777, other, 01777, me, false},
      {S_IFLNK | 0777, other, 01775, me, false},
      {S_IFCHR | 0666, other, 01770, third, false},  // anything but a folder
      {S_IFREG | 0644, me, 01777, third, true},      // the user's own file is replaced
      {S_IFIFO | 0644, other, 01777, other, true},   // the folder owner's FIFO is written
      {S_IFREG | 0666, other, 00777, third, true},   // not sticky: anyone could replace it anyway
      {S_IFDIR | 0755, other, 01777, third, true},   // a folder on the way is never judged
  };
  for (const Case& c : cases)
    EXPECT_EQ(vlk::trusted_entry(c.type, c.owner, c.folder_mode, c.folder_owner, me), c.used)
        << std::oct << c.type << std::dec << " " << c.owner << " " << std::oct << c.folder_mode
        << std::dec << " " << c.folder_owner;
}

// Where writing a path leads, link by link: a relative target from the link's folder, an
// absolute one from the root, chains and ".." after a link; from a missing folder on the rest
// is kept as given (the open then fails as the kernel says); links that loop are refused.
TEST(FollowForWriting, ResolvesEveryLinkOnTheWay) {
  Folder dir;
  fs::create_directories(dir / "a/b");
  fs::create_symlink("a", dir / "to_a");
  fs::create_symlink("b/file", dir / "a/to_file");
  fs::create_symlink(dir / "a/b", dir / "abs_b");
  fs::create_symlink("../../to_a/to_file", dir / "a/b/chain");
  fs::create_symlink("missing/new", dir / "a/dangling");
  fs::create_symlink("loop2", dir / "loop1");
  fs::create_symlink("loop1", dir / "loop2");
  const std::pair<std::string, std::string> cases[] = {
      {dir / "plain", dir / "plain"},
      {dir / "to_a/to_file", dir / "a/b/file"},
      {dir / "abs_b/new", dir / "a/b/new"},
      {dir / "abs_b/chain", dir / "a/b/file"},
      {dir / "to_a/b/../../a/./b//x", dir / "a/b/x"},
      {dir / "a/dangling", dir / "a/missing/new"},
      {dir / "none/x/../y", dir / "none/x/../y"},
  };
  for (const auto& [path, want] : cases) {
    std::string target, why;
    EXPECT_TRUE(vlk::follow_for_writing(path, &target, &why)) << path << ": " << why;
    EXPECT_EQ(target, want) << path;
  }
  // A relative path stays relative.
  const fs::path cwd = fs::current_path();
  fs::current_path(dir / "a");
  std::string target, why;
  EXPECT_TRUE(vlk::follow_for_writing("../to_a/to_file", &target, &why)) << why;
  EXPECT_EQ(target, "../a/b/file");
  EXPECT_TRUE(vlk::follow_for_writing("to_file", &target, &why)) << why;
  EXPECT_EQ(target, "b/file");
  fs::current_path(cwd);

  EXPECT_FALSE(vlk::follow_for_writing(dir / "loop1", &target, &why));
  EXPECT_TRUE(why.starts_with("it goes through more than 40 symbolic links (a loop?), the last " +
                              dir / "loop"))
      << why;
}

// The case a shared folder invites: another user plants a link where a run will write, pointing
// at a file of the user's that the user's own folder hides. Every way of writing refuses it
// (the result, its start-up check, the logs' open) and names the link, its owner and its folder;
// the file stays as it was. The user's own link there is written through, and so are another
// user's links where the rule lets them be followed.
TEST(FollowForWriting, AnotherUsersLinkInASharedFolderIsNotFollowed) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can give a link to another user";
  constexpr uid_t nobody = 65534;
  Folder dir;
  const std::string keep = dir / "private/keep.txt";
  for (const auto& [folder, mode, owner] :
       {std::tuple{"shared", 01777, 0u}, {"open", 0777, 0u}, {"theirs", 01777, nobody}}) {
    ASSERT_TRUE(fs::create_directory(dir / folder));
    ASSERT_EQ(chmod((dir / folder).c_str(), static_cast<mode_t>(mode)), 0);
    ASSERT_EQ(chown((dir / folder).c_str(), owner, owner), 0);
  }
  ASSERT_TRUE(fs::create_directory(dir / "private"));
  ASSERT_EQ(chmod((dir / "private").c_str(), 0700), 0);
  const auto link = [&](const std::string& at, const std::string& to, uid_t owner) {
    fs::create_symlink(to, at);
    ASSERT_EQ(lchown(at.c_str(), owner, owner), 0);
  };

  struct Refused {
    std::string path, link;
  };
  link(dir / "shared/res.txt", keep, nobody);
  link(dir / "shared/dir", dir / "private", nobody);
  for (const Refused& c : {Refused{dir / "shared/res.txt", dir / "shared/res.txt"},
                           Refused{dir / "shared/dir/keep.txt", dir / "shared/dir"}}) {
    SCOPED_TRACE(c.path);
    put(keep, "the user's own\n");
    std::string target, why;
    EXPECT_FALSE(vlk::follow_for_writing(c.path, &target, &why));
    EXPECT_TRUE(
        why.starts_with("it goes through the symbolic link " + c.link + " of another user, "))
        << why;
    EXPECT_NE(why.find("(uid 65534), in " + dir / "shared" +
                       ", a sticky folder that everyone can write, owned by root (uid 0): a link "
                       "there is followed only when it is yours or the folder owner's"),
              std::string::npos)
        << why;
    std::string refused;
    EXPECT_FALSE(write_whole(c.path, "the network\n", &refused));
    EXPECT_EQ(refused, why);
    EXPECT_FALSE(vlk::output_file_possible(c.path, &refused));
    EXPECT_EQ(refused, why);
    bool made = false;
    EXPECT_EQ(vlk::open_unchanged(c.path, &target, &made, &refused), -1);
    EXPECT_EQ(refused, why);
    EXPECT_EQ(vlk_test::read_file(keep), "the user's own\n");
  }

  const std::pair<std::string, uid_t> followed[] = {
      {"shared/mine.txt", 0u}, {"open/res.txt", nobody}, {"theirs/res.txt", nobody}};
  for (const auto& [at, owner] : followed) {
    SCOPED_TRACE(at);
    put(keep, "the user's own\n");
    link(dir / at, keep, owner);
    std::string why;
    EXPECT_TRUE(write_whole(dir / at, "the network\n", &why)) << why;
    EXPECT_EQ(vlk_test::read_file(keep), "the network\n");
    EXPECT_TRUE(fs::is_symlink(dir / at));
  }
}

// The files that another user may have put at a name a run writes, in a sticky folder that
// everyone, or its group, can write: a file (empty, or open to all), a FIFO, and a file a
// user's own link leads to. Every way of writing refuses them, naming the file, its owner and
// the folder, and leaves them as they were (content, mode and owner); nothing waits for the
// FIFO. The user's own file there is replaced, and so is another user's in a folder that is
// not sticky.
TEST(FollowForWriting, AnotherUsersFileInASharedFolderIsNotWritten) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
  constexpr uid_t nobody = 65534;
  Folder dir;
  for (const auto& [folder, mode] :
       {std::pair{"shared", 01777}, {"group", 01770}, {"open", 0777}}) {
    ASSERT_TRUE(fs::create_directory(dir / folder));
    ASSERT_EQ(chmod((dir / folder).c_str(), static_cast<mode_t>(mode)), 0);
  }
  const auto theirs = [&](const std::string& at, mode_t mode) {
    ASSERT_EQ(lchown(at.c_str(), nobody, nobody), 0);
    if (mode != 0) {
      ASSERT_EQ(chmod(at.c_str(), mode), 0);
    }
  };
  put(dir / "shared/empty.log", "");
  theirs(dir / "shared/empty.log", 0644);
  put(dir / "shared/open.log", "theirs\n");
  theirs(dir / "shared/open.log", 0666);
  ASSERT_EQ(mkfifo((dir / "shared/pipe.vlk3").c_str(), 0644), 0);
  theirs(dir / "shared/pipe.vlk3", 0);
  put(dir / "group/res.vlk3", "theirs\n");
  theirs(dir / "group/res.vlk3", 0777);
  fs::create_symlink(dir / "group/res.vlk3", dir / "mine.vlk3");

  const std::string tail = ": a file there is written only when it is yours or the folder owner's";
  const std::string everyone = ", a sticky folder that everyone can write, owned by root (uid 0)";
  const std::string group = ", a sticky folder that its group can write, owned by root (uid 0)";
  const std::pair<std::string, std::string> cases[] = {
      {dir / "shared/empty.log",
       "it is a file of another user, nobody (uid 65534), in " + dir / "shared" + everyone + tail},
      {dir / "shared/open.log",
       "it is a file of another user, nobody (uid 65534), in " + dir / "shared" + everyone + tail},
      {dir / "shared/pipe.vlk3",
       "it is a FIFO of another user, nobody (uid 65534), in " + dir / "shared" + everyone + tail},
      {dir / "mine.vlk3", "it leads to " + dir / "group/res.vlk3" +
                              ", a file of another user, nobody (uid 65534), in " + dir / "group" +
                              group + tail},
  };
  for (const auto& [path, refusal] : cases) {
    SCOPED_TRACE(path);
    std::string target, why;
    EXPECT_FALSE(vlk::follow_for_writing(path, &target, &why));
    EXPECT_EQ(why, refusal);
    EXPECT_FALSE(write_whole(path, "the network\n", &why));
    EXPECT_EQ(why, refusal);
    EXPECT_FALSE(vlk::output_file_possible(path, &why));
    EXPECT_EQ(why, refusal);
    bool made = true;
    EXPECT_EQ(vlk::open_unchanged(path, &target, &made, &why), -1);
    EXPECT_EQ(why, refusal);
  }
  struct stat st;
  for (const auto& [at, content, mode] : {std::tuple{"shared/empty.log", "", 0644},
                                          {"shared/open.log", "theirs\n", 0666},
                                          {"group/res.vlk3", "theirs\n", 0777}}) {
    EXPECT_EQ(vlk_test::read_file(dir / at), content) << at;
    ASSERT_EQ(stat((dir / at).c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, nobody) << at;
    EXPECT_EQ(st.st_mode & 07777, static_cast<mode_t>(mode)) << at;
  }
  EXPECT_TRUE(fs::is_fifo(dir / "shared/pipe.vlk3"));

  put(dir / "shared/own.vlk3", "old\n");
  put(dir / "open/res.vlk3", "theirs\n");
  theirs(dir / "open/res.vlk3", 0644);
  for (const char* at : {"shared/own.vlk3", "open/res.vlk3"}) {
    std::string why;
    EXPECT_TRUE(write_whole(dir / at, "the network\n", &why)) << at << ": " << why;
    EXPECT_EQ(vlk_test::read_file(dir / at), "the network\n");
  }
}

}  // namespace
