// The input data that no run can work on are refused, each with its line: a directory or a
// matrix given as EDF before any reader sees the file, unusable sizes before any table is made.
#include "input/input_data.h"

#include <gtest/gtest.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "VLK_DataMatrix.h"
#include "VLK_EDF.h"
#include "settings/args.h"
#include "velkcom.h"
#include "vlk_owned.h"
#include "vlk_test.h"

namespace {

struct Sizes {
  int nodes = 20, samples = 8, processes = 4, module = 10, dynamic = 0, blocks = -1, points = 0,
      parents = 1;
  const char* two_step = nullptr;  // -A of --algo tshc
};

void check(const Sizes& s) {
  Args* a = Args_new_rank(0, s.processes);
  a->nodes = s.nodes;
  a->samples = s.samples;
  a->module_size = s.module;
  a->algo_args->dynamic = s.dynamic;
  a->bootstrap_blocks = s.blocks;
  a->time_points = s.points;
  a->algo_args->max_parents = s.parents;
  if (s.two_step != nullptr) {
    a->algo_name = strdup("tshc");
    a->algo_options = VLK_KeyValues_parse(s.two_step);
  }
  input_check_sizes(a);
  Args_delete(a);
}

TEST(InputCheckSizes, RefusesWhatNoRunCanWorkOn) {
  struct Row {
    const char* name;
    Sizes s;
    const char* error;  // null: accepted
  };
  const Row rows[] = {
      {"usable", {}, nullptr},
      {"nothing read",
       {.nodes = -1, .samples = -1},
       "ERROR: input_data(): no data set was read "
       "from the input file\n"},
      {"no gene",
       {.nodes = 0},
       "ERROR: input_data(): the input data holds no gene or no sample: nodes = 0, samples = 8\n"},
      {"no sample",
       {.samples = 0},
       "ERROR: input_data(): the input data holds no gene or no sample: nodes = 20, samples = 0\n"},
      {"65535 genes", {.nodes = 65535, .module = 10}, nullptr},
      {"65536 genes",
       {.nodes = 65536},
       "ERROR: 65536 genes are more than the 65535 that 16-bit gene ids address\n"},
      {"module above the genes",
       {.module = 21},
       "ERROR: the module size (-m) must be between 2 and the number of genes (20): 21\n"},
      {"fewer genes than processes",
       {.nodes = 3, .processes = 4, .module = 3},
       "ERROR: input_data(): 3 genes are fewer than the 4 processes\n"},
      {"as many genes as processes", {.nodes = 4, .processes = 4, .module = 4}, nullptr},
      {"dynamic, one time point",
       {.dynamic = 1, .blocks = 3, .points = 1},
       "ERROR: input_data(): dynamic data need at least two time points: 1 found\n"},
      {"dynamic, two time points", {.dynamic = 1, .blocks = 5, .points = 2}, nullptr},
      // A fit on q parents takes 2(q + 1) samples; the score needs one more to weigh it.
      {"one sample",
       {.samples = 1},
       "ERROR: input_data(): too few samples for the score: samples = 1, and -M 1 needs at least "
       "5\n"},
      {"four samples",
       {.samples = 4},
       "ERROR: input_data(): too few samples for the score: samples = 4, and -M 1 needs at least "
       "5\n"},
      {"five samples", {.samples = 5}, nullptr},
      {"three parents, eight samples",
       {.samples = 8, .parents = 3},
       "ERROR: input_data(): too few samples for the score: samples = 8, and -M 3 needs at least "
       "9\n"},
      {"three parents, nine samples", {.samples = 9, .parents = 3}, nullptr},
      // Two-step hill climbing's second step has a limit of its own, when it scores with BNRC.
      {"second step of four parents",
       {.samples = 9, .parents = 1, .two_step = "first=F,m=4"},
       "ERROR: input_data(): too few samples for the score: samples = 9, and m= of -A 4 needs at "
       "least 11\n"},
      {"second step of fewer parents",
       {.samples = 9, .parents = 3, .two_step = "first=F,m=2,s=BNRC"},
       nullptr},
      {"second step scored otherwise", {.samples = 9, .two_step = "first=F,m=4,s=BDE"}, nullptr},
      {"no second step", {.samples = 9, .two_step = "first=F,m=4,firstonly"}, nullptr},
      {"dynamic, too few bootstrap samples",
       {.samples = 40, .dynamic = 1, .blocks = 2, .points = 3},
       "ERROR: input_data(): too few samples for the score: (3 time points - 1) x --Bnum 2 = 4, "
       "and -M 1 needs at least 5\n"},
      {"dynamic, enough bootstrap samples",
       {.samples = 2, .dynamic = 1, .blocks = 5, .points = 2},
       nullptr},
      // Dynamic data without --Bnum never get here: parse_args refuses them on every process.
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const auto end = vlk_test::run_fatal([&] { check(row.s); });
    if (row.error == nullptr) {
      EXPECT_TRUE(end.exited && end.status == 0) << end.err;
      EXPECT_EQ(end.err, "");
    } else {
      EXPECT_TRUE(end.exit1()) << end.status;
      EXPECT_EQ(end.err, row.error);
    }
  }
}

// Process 0's look at the file: what it refuses, and that a file it lets pass is left at its
// start for the reader.
struct FileCheck {
  std::string type = "edf";
  const char* options = nullptr;  // -I
};

vlk_test::Ending check_file(const std::string& path, const FileCheck& c) {
  return vlk_test::run_fatal([&] {
    Args* a = Args_new_rank(0, 1);
    a->input_file = strdup(path.c_str());
    a->input_type = strdup(c.type.c_str());
    a->input_args = c.options ? VLK_KeyValues_parse(c.options) : nullptr;
    FILE* fp = std::fopen(path.c_str(), "r");
    input_check_file(a, fp);
    if (std::ftell(fp) != 0) std::fprintf(VELK_ERR, "not at the start\n");
    std::fclose(fp);
    Args_delete(a);
  });
}

std::string hint(const std::string& path, int line, const std::string& start, const char* delim,
                 int labels, const char* csv = "") {
  const std::string n = std::to_string(labels);
  return "ERROR: input_data(): " + path + " is not EDF: line " + std::to_string(line) + " (\"" +
         start + "...\") holds no value, the header row of a matrix; a " + delim +
         "-delimited matrix with one header row and " + n + " label column" +
         (labels == 1 ? "" : "s") +
         " reads with --input-type matrix -I header_rows=1,label_columns=" + n + csv + "\n";
}

// The hint for a comma-delimited matrix without a header row.
std::string rows_hint(const std::string& path, int line, const std::string& start, int labels) {
  const std::string n = std::to_string(labels);
  return "ERROR: input_data(): " + path + " is not EDF: line " + std::to_string(line) + " (\"" +
         start + "...\") is split by commas, not TABs; a comma-delimited matrix with no header " +
         "row and " + n + " label column" + (labels == 1 ? "" : "s") +
         " reads with --input-type matrix -I label_columns=" + n + ",csv\n";
}

TEST(InputCheckFile, MatrixGivenAsEdf) {
  struct Row {
    const char* name;
    std::string text;
    FileCheck check;
    int line, labels;  // of the hint; line 0: passed to the reader
    std::string start;
    bool comma = false;
    bool header = true;
  };
  const Row rows[] = {
      {"a header row, one label column",
       "Feature\tA\tB\ng1\t1\t2\ng2\t3\t4\n",
       {},
       1,
       1,
       "Feature\\tA"},
      {"a header row, name and alias", "id\tal\tS1\nA\ta\t1\nB\tb\t2\n", {}, 1, 2, "id\\tal"},
      {"after comments and blank lines, with a byte-order mark",
       "\xEF\xBB\xBF# made by hand\n\n  \nFeature\tA\nx\t5\n",
       {},
       4,
       1,
       "Feature\\tA"},
      {"a missing value opening one row is no label",
       "h\tA\tB\ng1\tNA\t2\ng2\t3\t4\n",
       {},
       1,
       1,
       "h\\tA"},
      {"the header row alone", "Feature\tA\tB\n", {}, 1, 1, "Feature\\tA"},
      {"comma-delimited", "Feature,A,B\ng1,a1,1,2\n", {"edf", "d=comma"}, 1, 2, "Feature,A", true},
      // Commas without a TAB say the delimiter when the options do not.
      {"CSV", "Feature,A,B\r\ng1,1,2\r\n", {}, 1, 1, "Feature,A", true},
      {"CSV with aliases", "id,al,S1\nA,a,1\nB,b,2\n", {}, 1, 2, "id,al", true},
      {"CSV by its extension",
       "Feature,A,B\ng1,1,2\n",
       {"edf", "ext=csv"},
       1,
       1,
       "Feature,A",
       true},
      {"CSV without a header row", "g1,1,2\ng2,3,4\n", {}, 1, 1, "g1,1", true, false},
      {"CSV without a header row, with aliases",
       "# aliases\ng1,a1,1,2\ng2,a2,NAN,4\n",
       {},
       2,
       2,
       "g1,a1",
       true,
       false},
      {"CSV of a single row", "g1,1,2\n", {}, 1, 1, "g1,1", true, false},
      {"any case of the input type", "Feature\tA\nx\t5\n", {"EDF"}, 1, 1, "Feature\\tA"},
      // The reader's own checks take the rest.
      {"EDF", "$Version\t1.0\ng1\t1\t2\n", {}, 0, 0, ""},
      {"attributes first", "@time\tA\tB\ng1\t1\t2\n", {}, 0, 0, ""},
      {"data rows only", "g1\t1\t2\ng2\t3\t4\n", {}, 0, 0, ""},
      {"a first row with one value", "g1\tx\t2\n", {}, 0, 0, ""},
      {"a first row of missing values", "g1\tNAN\tnan\n", {}, 0, 0, ""},
      {"a first row of another keyword", "g1\t-\t-\n", {"edf", "nan=-,allow_nan=on"}, 0, 0, ""},
      {"a first row of infinities", "g1\tinf\n", {}, 0, 0, ""},
      {"a name alone", "Feature\n", {}, 0, 0, ""},
      {"names with commas, TAB-delimited", "g1,x\t1\t2\n", {}, 0, 0, ""},
      {"commas with TAB chosen", "Feature,A,B\ng1,1,2\n", {"edf", "delim=tab"}, 0, 0, ""},
      {"empty", "", {}, 0, 0, ""},
      {"the matrix reader", "Feature\tA\tB\ng1\t1\t2\n", {"matrix"}, 0, 0, ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    vlk_test::TempFile file(r.text, ".edf");
    const vlk_test::Ending end = check_file(file.path(), r.check);
    if (r.line == 0) {
      EXPECT_TRUE(end.exited && end.status == 0) << end.err;
      EXPECT_EQ(end.err, "");
    } else {
      EXPECT_TRUE(end.exit1());
      EXPECT_EQ(end.err, r.header ? hint(file.path(), r.line, r.start, r.comma ? "comma" : "TAB",
                                         r.labels, r.comma ? ",csv" : "")
                                  : rows_hint(file.path(), r.line, r.start, r.labels));
    }
  }
}

// The example matrix given as EDF, as it is and as comma-delimited text with and without its
// header row: the options of the hint read it whole, its 26 samples and its names.
TEST(InputCheckFile, TheHintReadsTheExampleMatrix) {
  using DataPtr = vlk::Owned<VLK_Data, VLK_Data_delete>;
  using OptionsPtr = vlk::Owned<VLK_KeyValues, VLK_KeyValues_delete>;
  const std::string txt = std::string(VLK_EXAMPLES_DIR) + "/exprsData.txt";
  std::string commas = vlk_test::read_file(txt);
  std::replace(commas.begin(), commas.end(), '\t', ',');
  const std::string rows = commas.substr(commas.find('\n') + 1);
  const vlk_test::TempFile csv(commas, ".csv"), headless(rows, ".csv");
  {
    // The hint in full; the others are in MatrixGivenAsEdf.
    const vlk_test::Ending end = check_file(txt, {});
    ASSERT_TRUE(end.exit1());
    EXPECT_EQ(end.err, hint(txt, 1, "Feature\\tA", "TAB", 1));
  }
  vlk_test::CaptureErr quiet;
  const DataPtr example(VLK_DataMatrix_read_file_sa(txt.c_str(), "header_rows=1,label_columns=1"));
  ASSERT_NE(example, nullptr);
  ASSERT_EQ(example->p, 500);
  ASSERT_EQ(example->n, 26);
  EXPECT_STREQ(VLK_Data_get_name(example.get(), 0), "AFFX-MurIL2_at");
  EXPECT_EQ(example->X[0], 192.742);
  for (const std::string& path : {txt, csv.path(), headless.path()}) {
    SCOPED_TRACE(path);
    const vlk_test::Ending end = check_file(path, {});
    ASSERT_TRUE(end.exit1());
    const size_t at = end.err.rfind(" -I ");
    ASSERT_NE(at, std::string::npos) << end.err;
    const std::string options = end.err.substr(at + 4, end.err.size() - at - 5);
    const OptionsPtr list(VLK_KeyValues_parse(options.c_str()));
    const DataPtr matrix(VLK_DataMatrix_read_file(path.c_str(), list.get()));
    ASSERT_NE(matrix, nullptr) << options;
    ASSERT_EQ(matrix->p, 500) << options;
    ASSERT_EQ(matrix->n, 26) << options;
    for (int i = 0; i < 500; ++i)
      ASSERT_STREQ(VLK_Data_get_name(matrix.get(), i), VLK_Data_get_name(example.get(), i));
    EXPECT_EQ(std::memcmp(matrix->X, example->X, sizeof(double) * 500 * 26), 0) << options;
  }
}

// A compressed file is said to be one, with the command that gives the plain file beside it,
// before either reader meets its bytes; text that merely starts like one is no such file.
TEST(InputCheckFile, CompressedFileSaysSo) {
  struct Row {
    const char* name;
    std::string bytes;  // the first bytes of the tool's output for a short TAB matrix
    std::string suffix;
    const char* form;        // null: passed to the reader
    bool has_its_extension;  // the plain file drops the suffix, else adds .txt
  };
  using namespace std::string_literals;
  const Row rows[] = {
      {"gzip", "\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03\x4b\x37"s, ".gz", "gzip", true},
      {"bzip2", "\x42\x5a\x68\x39\x31\x41\x59\x26\x53\x59\x76\xfa"s, ".bz2", "bzip2", true},
      {"xz", "\xfd\x37\x7a\x58\x5a\x00\x00\x04\xe6\xd6\xb4\x46"s, ".xz", "xz", true},
      {"zstd", "\x28\xb5\x2f\xfd\x04\x58\x39\x00\x00\x67\x31\x09"s, ".zst", "zstd", true},
      {"empty bzip2 stream", "BZh9\x17rE8P\x90\0\0\0\0"s, ".bz2", "bzip2", true},
      {"gzip without its extension", "\x1f\x8b\x08\x00\x00\x00"s, ".txt", "gzip", false},
      {"gzip of another extension", "\x1f\x8b\x08\x00"s, ".bz2", "gzip", false},
      {"a gene named like bzip2", "BZh9_at\t1\t2\n"s, ".txt", nullptr, false},
      {"shorter than a bzip2 head", "BZh9"s, ".txt", nullptr, false},
  };
  for (const Row& r : rows) {
    for (const char* type : {"edf", "matrix"}) {
      SCOPED_TRACE(testing::Message() << r.name << ", " << type);
      vlk_test::TempFile file(r.bytes, r.suffix);
      const vlk_test::Ending end = check_file(file.path(), {type});
      if (r.form == nullptr) {
        EXPECT_TRUE(end.exited && end.status == 0) << end.err;
        EXPECT_EQ(end.err, "");
        continue;
      }
      const std::string& path = file.path();
      const std::string plain =
          r.has_its_extension ? path.substr(0, path.size() - r.suffix.size()) : path + ".txt";
      EXPECT_TRUE(end.exit1());
      EXPECT_EQ(end.err, "ERROR: input_data(): the input file " + path + " looks " + r.form +
                             "-compressed, and the input is read as plain text: decompress it "
                             "first (" +
                             r.form + " -dc " + path + " > " + plain +
                             ") and give the plain file\n");
    }
  }
  // A name the shell would split is quoted in the command.
  char dir[] = "/tmp/vlk_input_dir_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string path = std::string(dir) + "/Tom's data.gz";
  std::FILE* f = std::fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs("\x1f\x8b\x08", f);
  std::fclose(f);
  const vlk_test::Ending end = check_file(path, {});
  EXPECT_TRUE(end.exit1());
  EXPECT_NE(end.err.find("(gzip -dc '" + std::string(dir) + "/Tom'\\''s data.gz' > '" + dir +
                         "/Tom'\\''s data')"),
            std::string::npos)
      << end.err;
  unlink(path.c_str());
  rmdir(dir);
}

TEST(InputCheckFile, DirectoryIsSaidToBeOne) {
  char dir[] = "/tmp/vlk_input_dir_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  for (const char* type : {"edf", "matrix"}) {
    SCOPED_TRACE(type);
    const vlk_test::Ending end = check_file(dir, {type});
    EXPECT_TRUE(end.exit1());
    EXPECT_EQ(end.err,
              "ERROR: input_data(): the input file " + std::string(dir) + " is a directory\n");
  }
  rmdir(dir);
}

// A pipe can be read once only: its first bytes, looked at for a compression's mark, still
// reach the reader (a text shorter than the look too); a compressed stream is refused by its
// mark, as a file is.
TEST(InputCheckFile, PipeGoesToTheReaderWhole) {
  using namespace std::string_literals;
  struct Row {
    std::string bytes;
    const char* form;  // null: read whole
  };
  const std::string long_text = "Feature\tA\n" + std::string(70000, 'x') + "\t5\n";
  const Row rows[] = {
      {"Feature\tA\nx\t5\n", nullptr},
      {"ab", nullptr},
      {"", nullptr},
      {long_text, nullptr},
      {"\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03\x4b\x37"s, "gzip"},
      {"\x28\xb5\x2f\xfd\x04\x58\x39\x00\x00\x67"s, "zstd"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.bytes.substr(0, 12));
    const vlk_test::Ending end = vlk_test::run_fatal([&] {
      int fds[2];
      if (pipe(fds) != 0) std::abort();
      // A writer of its own: the long text fills more than the pipe holds.
      if (fork() == 0) {
        close(fds[0]);
        const bool whole =
            write(fds[1], r.bytes.data(), r.bytes.size()) == static_cast<ssize_t>(r.bytes.size());
        _exit(whole ? 0 : 1);
      }
      close(fds[1]);
      Args* a = Args_new_rank(0, 1);
      a->input_file = strdup("/dev/stdin");
      FILE* fp = input_check_file(a, fdopen(fds[0], "r"));
      std::string read;
      char buf[4096];
      for (size_t got; (got = std::fread(buf, 1, sizeof buf, fp)) > 0;) read.append(buf, got);
      std::fclose(fp);
      Args_delete(a);
      if (read != r.bytes) std::fprintf(VELK_ERR, "read %zu bytes\n", read.size());
    });
    if (r.form == nullptr) {
      EXPECT_TRUE(end.exited && end.status == 0) << end.err;
      EXPECT_EQ(end.err, "");
      continue;
    }
    EXPECT_TRUE(end.exit1());
    EXPECT_EQ(end.err, "ERROR: input_data(): the input /dev/stdin looks " + std::string(r.form) +
                           "-compressed, and the input is read as plain text: decompress it on "
                           "its way in (pipe it through " +
                           r.form + " -dc first)\n");
  }
}

// The warnings about data that pass every check but let the run find fewer edges than it
// seems to: read as the run reads them (EDF or the matrix reader), said by process 0 alone,
// in the log and on the terminal alike. A second field that is a number in every row is a
// sample only when it is no column of identifiers (distinct whole numbers).
TEST(InputDataWarnings, ConstantGenesAndAliasesThatAreASample) {
  const std::string constant_g2 =
      "WARNING: 2 of the 3 genes are constant (their values, NaN aside, are all equal; the first "
      "is g2): a constant gene can have no edge\n";
  const auto first_sample = [](const std::string& path, const std::string& shared, int samples) {
    return "WARNING: the second field of every row of " + path + " is a number" + shared +
           ", which the default label_columns=2 takes for the gene's alias: a matrix with one "
           "label column loses its first sample so (" +
           std::to_string(samples) +
           " samples read); -I label_columns=1 reads it, and for a column of identifiers -I "
           "label_columns=2 is right and silences this WARNING\n";
  };
  // The example matrix of one label column, and the same with a column of identifiers after the
  // names, as a table of Entrez IDs gives it.
  const std::string example = vlk_test::read_file(std::string(VLK_EXAMPLES_DIR) + "/exprsData.txt");
  std::string with_ids;
  int id = 10000;
  for (size_t at = 0, cut; (cut = example.find('\t', at)) != std::string::npos;
       at = example.find('\n', cut) + 1) {
    with_ids += example.substr(at, cut - at) + "\t" + (at == 0 ? "EntrezID" : std::to_string(id));
    id += 7;
    with_ids += example.substr(cut, example.find('\n', cut) + 1 - cut);
  }
  struct Row {
    const char* name;
    std::string text;
    const char* type;
    const char* options;  // -I
    int rank;
    int warnings;  // 0, 1: the constant genes, 2: the aliases, 3: both
    std::string constant;
    std::string shared = "";  // what the second adds to "is a number"
    int samples = 2;
  };
  const Row rows[] = {
      {"genes that vary", "g1\ta1\t1\t2\t3\ng2\ta2\t3\t1\t2\n", "matrix", nullptr, 0, 0, ""},
      {"constant genes, NaN aside (a gene of NaN alone too)",
       "$Version\t1.0\ng1\t1\t2\t3\ng2\t4\tNAN\t4\ng3\tNAN\tNAN\tNAN\n", "edf", "allow_nan=on", 0,
       1, constant_g2},
      {"every gene constant", "$Version\t1.0\ng1\t1\t1\t1\ng2\t-2\t-2\t-2\n", "edf", nullptr, 0, 1,
       "WARNING: all 2 genes are constant (their values, NaN aside, are all equal): no edge can be "
       "found\n"},
      {"one label column read with two", "g1\t1.5\t2\t3\ng2\t3\t1\t2\n", "matrix", nullptr, 0, 2,
       ""},
      {"both", "g1\t1.25\t5\t5\ng2\t3\t1\t2\n", "MATRIX", "h=0", 0, 3,
       "WARNING: 1 of the 2 genes are constant (their values, NaN aside, are all equal; the first "
       "is g1): a constant gene can have no edge\n"},
      {"label columns chosen", "g1\t1.5\t2\t3\ng2\t3\t1\t2\n", "matrix", "L=2", 0, 0, ""},
      {"an alias that is no number", "g1\t1\t2\t3\ng2\tx\t1\t2\n", "matrix", nullptr, 0, 0, ""},
      {"EDF names its genes itself", "$Version\t1.0\ng1\t1.5\t2\t3\ng2\t3\t1\t2\n", "edf", nullptr,
       0, 0, ""},
      {"another process", "g1\t1.5\t5\t5\ng2\t3\t1\t2\n", "matrix", nullptr, 1, 0, ""},
      // Identifiers, or counts of one label column.
      {"distinct whole numbers", "g1\t7\t2\t3\ng2\t 12\t1\t2\ng3\t0\t1\t5\n", "matrix", nullptr, 0,
       0, ""},
      {"a whole number twice", "g1\t7\t2\t3\ng2\t12\t1\t2\ng3\t12 \t1\t5\ng4\t7\t0\t1\n", "matrix",
       nullptr, 0, 2, "", " (genes g2 and g3 both have 12)"},
      {"whole numbers and a decimal", "g1\t7\t2\t3\ng2\t7\t1\t2\ng3\t0.5\t1\t5\n", "matrix",
       nullptr, 0, 2, ""},
      {"signed whole numbers", "g1\t-7\t2\t3\ng2\t+12\t1\t2\n", "matrix", nullptr, 0, 2, ""},
      {"identifiers, label columns chosen", "g1\t7\t2\t3\ng2\t7\t1\t2\n", "matrix",
       "label_columns=2", 0, 0, ""},
      {"the example with a column of identifiers", with_ids, "matrix", "header_rows=1", 0, 0, ""},
      {"the example of one label column", example, "matrix", "header_rows=1", 0, 2, "", "", 25},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    vlk_test::TempFile file(r.text);
    const vlk_test::Ending end = vlk_test::run_fatal([&] {
      Args* a = Args_new_rank(r.rank, 2);
      a->input_file = strdup(file.path().c_str());
      a->input_type = strdup(r.type);
      a->input_args = r.options != nullptr ? VLK_KeyValues_parse(r.options) : nullptr;
      {
        vlk_test::CaptureErr quiet;  // the reader's lines
        FILE* fp = std::fopen(file.path().c_str(), "r");
        a->whole_data = strcasecmp(r.type, "edf") == 0
                            ? vlk::read_edf(fp, a->input_args, a->input_file)
                            : vlk::read_data_matrix(fp, a->input_args, a->input_file);
        std::fclose(fp);
      }
      input_data_warnings(a);
      input_data_free(a);
      Args_delete(a);
    });
    EXPECT_TRUE(end.exited && end.status == 0) << end.err;
    std::string want;
    if (r.warnings & 1) want += r.constant;
    if (r.warnings & 2) want += first_sample(file.path(), r.shared, r.samples);
    EXPECT_EQ(end.err, want);
    EXPECT_EQ(end.stderr_text, want);
  }
}

}  // namespace
