// The files a module reads at start-up and again when it runs: only a regular file is opened,
// and nothing there makes the look wait.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "vlk_option_judge.h"
#include "vlk_test.h"

namespace {

TEST(InputFile, OnlyARegularFileIsOpenedAndNothingWaits) {
  char dir[] = "/tmp/vlk_input_file_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string fifo = std::string(dir) + "/fifo";
  // A FIFO without a writer: a blocking open would wait here for ever.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const vlk_test::TempFile file("content\n");
  struct Case {
    std::string path;
    const char* kind;  // null: a regular file, or an error
    int error;
    std::string refusal;  // judge_input_file's line; empty: taken
  };
  const std::string option = "ERROR: option \"alias\": ";
  const Case cases[] = {
      {file.path(), nullptr, 0, ""},
      {"/nonexistent/a.txt", nullptr, ENOENT,
       option + "cannot read /nonexistent/a.txt: No such file or directory"},
      {dir, "a directory", 0, option + "cannot read " + dir + ": it is a directory"},
      {fifo, "a FIFO", 0,
       option + fifo +
           " is a FIFO, not a file: it is read at start-up and again when the module runs"},
      {"/dev/null", "a character device", 0,
       option +
           "/dev/null is a character device, not a file: it is read at start-up and again when "
           "the module runs"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const vlk::InputFile f = vlk::open_input_file(c.path.c_str());
    EXPECT_EQ(f.fp != nullptr, c.kind == nullptr && c.error == 0);
    EXPECT_EQ(f.error, c.error);
    EXPECT_STREQ(f.kind, c.kind);
    EXPECT_EQ(f.directory(), c.path == dir);
    if (f.fp != nullptr) {
      char buf[16] = {};
      EXPECT_NE(std::fgets(buf, sizeof buf, f.fp.get()), nullptr);
      EXPECT_STREQ(buf, "content\n");
    }
    const vlk::OptionVerdict v = vlk::judge_input_file("alias", c.path.c_str(), "the writer");
    EXPECT_EQ(v ? v->line : "", c.refusal);
  }
  unlink(fifo.c_str());
  rmdir(dir);
}

}  // namespace
