#include "input/input_data.h"

#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "VLK_KeyValues.h"
#include "VLK_Str.h"
#include "selection/select_nodes.h"
#include "velkcom.h"
#include "vlk_algo_options.h"
#include "vlk_fatal.h"
#include "vlk_number.h"

namespace {

// The most parents a BNRC score of the run weighs, and the option that sets it: -M, or for
// two-step hill climbing the m= of its second step when that step scores with BNRC too.
struct ParentLimit {
  int parents;
  const char* option;
};

ParentLimit parent_limit(const Args* a) {
  ParentLimit limit{a->algo_args->max_parents, "-M"};
  const VLK_KeyValues* options = a->algo_options;
  if (strcasecmp(a->algo_name, "tshc") != 0 || options == nullptr ||
      VLK_KeyValues_find_key(options, "firstonly") >= 0)
    return limit;
  const char* score = VLK_KeyValues_get_string(options, "s");
  if (score != nullptr && strcasecmp(score, "BNRC") != 0) return limit;
  const int second = vlk::algo::int_option(options, "m", limit.parents);
  if (second > limit.parents) limit = {second, "m= of -A"};
  return limit;
}

// The score fits a child on q parents at the cost of 2(q + 1) of its n samples: its criterion
// weighs the log residual variance by n - 2(q + 1). With no more samples than that, a closer
// fit scores no better or worse, and the parents found are noise; a single sample leaves every
// gene constant, so that nothing is found at all. So a limit of q parents needs at least
// 2(q + 1) + 1 samples in each nucleus.
void check_score_samples(const Args* a) {
  const ParentLimit limit = parent_limit(a);
  const std::int64_t need = 2 * (static_cast<std::int64_t>(limit.parents) + 1) + 1;
  if (!a->algo_args->dynamic) {
    if (a->samples < need)
      vlk::fatal(
          "ERROR: input_data(): too few samples for the score: samples = %d, and %s %d needs at "
          "least %" PRId64 "\n",
          a->samples, limit.option, limit.parents, need);
    return;
  }
  // A nucleus of dynamic data pairs each time point with the next, in --Bnum bootstrap blocks.
  const std::int64_t pairs = static_cast<std::int64_t>(a->time_points - 1) * a->bootstrap_blocks;
  if (pairs < need)
    vlk::fatal(
        "ERROR: input_data(): too few samples for the score: (%d time points - 1) x --Bnum %d = "
        "%" PRId64 ", and %s %d needs at least %" PRId64 "\n",
        a->time_points, a->bootstrap_blocks, pairs, limit.option, limit.parents, need);
}

}  // namespace

void input_check_sizes(const Args* a) {
  if (a->nodes < 0) vlk::fatal("ERROR: input_data(): no data set was read from the input file\n");
  if (a->nodes == 0 || a->samples <= 0)
    vlk::fatal(
        "ERROR: input_data(): the input data holds no gene or no sample: nodes = %d, "
        "samples = %d\n",
        a->nodes, a->samples);
  select_check_settings(a);
  if (a->nodes < a->processes)
    vlk::fatal("ERROR: input_data(): %d genes are fewer than the %d processes\n", a->nodes,
               a->processes);
  if (a->algo_args->dynamic && a->time_points < 2)
    vlk::fatal("ERROR: input_data(): dynamic data need at least two time points: %d found\n",
               a->time_points);
  check_score_samples(a);
}

namespace {

// The last string value of any of the keys in the reader options (the EDF reader's binding
// keeps the last one given), or null.
const char* last_text(const VLK_KeyValues* list, std::initializer_list<const char*> keys) {
  const char* found = nullptr;
  if (list == nullptr) return found;
  for (size_t i = 0; i < VLK_KeyValues_size(list); ++i) {
    const char* key = VLK_KeyValues_get_key(list, i);
    if (VLK_KeyValues_get_type(list, i) != VLK_TYPE_STRING) continue;
    for (const char* k : keys)
      if (std::strcmp(key, k) == 0)
        found = static_cast<const char*>(VLK_KeyValues_get_value(list, i));
  }
  return found;
}

struct EdfReading {
  char delim = '\t';
  bool delim_chosen = false;    // by delim= or ext=
  std::string missing = "NAN";  // the missing-value keyword
};

EdfReading edf_reading(const VLK_KeyValues* options) {
  EdfReading r;
  if (const char* d = last_text(options, {"delim", "d", "D"})) {
    r.delim_chosen = true;
    if (strcasecmp(d, "comma") == 0) r.delim = ',';
  } else if (const char* ext = last_text(options, {"ext"})) {
    r.delim_chosen = true;
    if (strcasecmp(ext, "csv") == 0) r.delim = ',';
  }
  if (const char* nan = last_text(options, {"nan"})) r.missing = nan;
  return r;
}

// The fields of a line after its first one.
std::vector<std::string_view> value_fields(std::string_view line, char delim) {
  std::vector<std::string_view> fields;
  for (size_t cut = line.find(delim); cut != std::string_view::npos; cut = line.find(delim)) {
    line.remove_prefix(cut + 1);
    fields.push_back(line.substr(0, line.find(delim)));
  }
  return fields;
}

// A field without the blanks around it and a CR after it, which the readers pass over.
std::string_view without_blanks(std::string_view field) {
  while (!field.empty() && (field.front() == ' ' || field.front() == '\t')) field.remove_prefix(1);
  while (!field.empty() && (field.back() == ' ' || field.back() == '\t' || field.back() == '\r'))
    field.remove_suffix(1);
  return field;
}

// A field the EDF reader takes as a value, or refuses as a value (infinities and the like).
bool is_value(std::string_view field, const EdfReading& r) {
  const vlk::Number<double> x = vlk::parse_number<double>(field, vlk::Blanks::allowed);
  if (x.status != vlk::NumberStatus::not_a_number) return true;
  const std::string_view t = without_blanks(field);
  return t.size() == r.missing.size() && strncasecmp(t.data(), r.missing.data(), t.size()) == 0;
}

// How many fields after the first come before the first value.
size_t leading_texts(std::string_view line, const EdfReading& r) {
  const std::vector<std::string_view> fields = value_fields(line, r.delim);
  size_t k = 0;
  while (k < fields.size() && !is_value(fields[k], r)) ++k;
  return k;
}

// The lines the EDF reader classifies, comments and blank lines passed over; their number in
// the file from 1.
class EdfLines {
 public:
  explicit EdfLines(FILE* fp) : fp_(fp) {}
  bool next(std::string* line, int* number) {
    while (buf_.read(fp_)) {
      ++lineno_;
      if (buf_.data[0] == '#') continue;
      const std::string_view text = VLK_Str_trim(buf_.data);
      if (text.empty()) continue;
      *line = text;
      *number = lineno_;
      return true;
    }
    return false;
  }

 private:
  FILE* fp_;
  vlk::LineBuffer buf_;
  int lineno_ = 0;
};

// The label fields of the rows to come: the texts before their first value, the fewest in the
// next two rows (or in `first` and the next row), so that a missing value opening one row is not
// taken for a label.
size_t label_fields(EdfLines* lines, const EdfReading& r, const std::string* first) {
  size_t labels = 0;
  bool any = false;
  const auto take = [&](const std::string& row) {
    const size_t texts = 1 + leading_texts(row, r);
    labels = any ? std::min(labels, texts) : texts;
    any = true;
  };
  if (first != nullptr) take(*first);
  std::string row;
  int number = 0;
  for (int k = first != nullptr ? 1 : 0; k < 2 && lines->next(&row, &number); ++k) take(row);
  return any ? labels : 1;
}

void check_edf_start(const Args* a, FILE* fp) {
  EdfReading r = edf_reading(a->input_args);
  EdfLines lines(fp);
  std::string first;
  int number = 0;
  if (!lines.next(&first, &number) || first[0] == '$' || first[0] == '@') return;
  // A first row without TAB gives EDF no value, and the rows after it none either, or they are
  // refused as too long: with commas in it, the file is comma-delimited.
  const bool commas = !r.delim_chosen && first.find('\t') == std::string::npos &&
                      first.find(',') != std::string::npos;
  if (commas) r.delim = ',';
  const size_t fields = value_fields(first, r.delim).size();
  if (fields == 0) return;
  const std::string first_fields = first.substr(0, first.find(r.delim, first.find(r.delim) + 1));
  const char* const kind = r.delim == ',' ? "comma" : "TAB";
  const char* const csv = r.delim == ',' ? ",csv" : "";
  if (leading_texts(first, r) == fields) {
    const size_t labels = label_fields(&lines, r, nullptr);
    vlk::fatal(
        "ERROR: input_data(): %s is not EDF: line %d (\"%s...\") holds no value, the header row "
        "of a matrix; a %s-delimited matrix with one header row and %zu label column%s reads "
        "with --input-type matrix -I header_rows=1,label_columns=%zu%s\n",
        a->input_file, number, vlk::printable(first_fields).c_str(), kind, labels,
        labels == 1 ? "" : "s", labels, csv);
  }
  if (!commas) return;
  const size_t labels = label_fields(&lines, r, &first);
  vlk::fatal(
      "ERROR: input_data(): %s is not EDF: line %d (\"%s...\") is split by commas, not TABs; "
      "a comma-delimited matrix with no header row and %zu label column%s reads with "
      "--input-type matrix -I label_columns=%zu,csv\n",
      a->input_file, number, vlk::printable(first_fields).c_str(), labels, labels == 1 ? "" : "s",
      labels);
}

// The compressed forms a data file may come in, known by their first bytes, and how to
// decompress them: both readers take plain text alone, and would refuse the first NUL byte
// without saying why the file holds one.
using namespace std::string_view_literals;

struct Compression {
  const char* name;
  bool (*starts)(std::string_view head);
  const char* tool;    // decompresses with -dc
  const char* suffix;  // the file's usual extension
};

constexpr Compression kCompressions[] = {
    {"gzip", [](std::string_view h) { return h.starts_with("\x1f\x8b"sv); }, "gzip", ".gz"},
    // "BZh", the block size 1 to 9, then a block or the end of the stream.
    {"bzip2",
     [](std::string_view h) {
       return h.size() >= 10 && h.starts_with("BZh"sv) && h[3] >= '1' && h[3] <= '9' &&
              (h.substr(4, 6) == "1AY&SY"sv || h.substr(4, 6) == "\x17\x72\x45\x38\x50\x90"sv);
     },
     "bzip2", ".bz2"},
    {"xz", [](std::string_view h) { return h.starts_with("\xfd\x37\x7a\x58\x5a\x00"sv); }, "xz",
     ".xz"},
    {"zstd", [](std::string_view h) { return h.starts_with("\x28\xb5\x2f\xfd"sv); }, "zstd",
     ".zst"},
};

// name as a word of a shell command.
std::string shell_word(std::string_view name) {
  const bool plain = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || std::strchr("%+,-./:=@_", c) != nullptr;
  });
  if (plain) return std::string(name);
  std::string word = "'";
  for (const char c : name) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return word + "'";
}

// The compression whose first bytes `head` starts with, if any.
const Compression* compression_of(std::string_view head) {
  const auto found = std::find_if(std::begin(kCompressions), std::end(kCompressions),
                                  [&](const Compression& c) { return c.starts(head); });
  return found == std::end(kCompressions) ? nullptr : found;
}

constexpr size_t kHeadBytes = 10;  // enough for every mark above

void check_not_compressed(const Args* a, FILE* fp) {
  char bytes[kHeadBytes];
  const Compression* found =
      compression_of(std::string_view(bytes, std::fread(bytes, 1, sizeof bytes, fp)));
  if (found == nullptr) return;
  // The plain file beside it: its name without the extension, else with ".txt" added.
  const std::string file = vlk::printable(vlk::or_empty(a->input_file));
  std::string_view plain = file;
  if (plain.size() > std::strlen(found->suffix) && plain.ends_with(found->suffix) &&
      !plain.ends_with(std::string("/") + found->suffix))
    plain.remove_suffix(std::strlen(found->suffix));
  const std::string target = plain.size() < file.size() ? std::string(plain) : file + ".txt";
  vlk::fatal(
      "ERROR: input_data(): the input file %s looks %s-compressed, and the input is read as plain "
      "text: decompress it first (%s -dc %s > %s) and give the plain file\n",
      file.c_str(), found->name, found->tool, shell_word(file).c_str(), shell_word(target).c_str());
}

// A stream that can be read once (a pipe, /dev/stdin): its first bytes, read to tell a
// compressed stream, are handed out again before the rest, so the reader sees all of it.
struct Peeked {
  FILE* source;
  std::string head;
  size_t given = 0;
};

ssize_t peeked_read(void* cookie, char* buf, size_t size) {
  auto* p = static_cast<Peeked*>(cookie);
  if (p->given < p->head.size()) {
    const size_t n = std::min(size, p->head.size() - p->given);
    std::memcpy(buf, p->head.data() + p->given, n);
    p->given += n;
    return static_cast<ssize_t>(n);
  }
  const size_t got = std::fread(buf, 1, size, p->source);
  return got == 0 && std::ferror(p->source) ? -1 : static_cast<ssize_t>(got);
}

int peeked_close(void* cookie) {
  auto* p = static_cast<Peeked*>(cookie);
  const int closed = std::fclose(p->source);
  delete p;
  return closed;
}

FILE* check_stream_not_compressed(const Args* a, FILE* fp) {
  char bytes[kHeadBytes];
  std::string head(bytes, std::fread(bytes, 1, sizeof bytes, fp));
  if (const Compression* found = compression_of(head))
    vlk::fatal(
        "ERROR: input_data(): the input %s looks %s-compressed, and the input is read as plain "
        "text: decompress it on its way in (pipe it through %s -dc first)\n",
        vlk::printable(vlk::or_empty(a->input_file)).c_str(), found->name, found->tool);
  auto* peeked = new Peeked{fp, std::move(head)};
  FILE* again = fopencookie(peeked, "r", {peeked_read, nullptr, nullptr, peeked_close});
  if (again == nullptr) vlk::fatal("ERROR: input_data(): no memory for the input stream\n");
  return again;
}

}  // namespace

FILE* input_check_file(const Args* a, FILE* fp) {
  struct stat st;
  if (fstat(fileno(fp), &st) != 0) return fp;  // the reader meets what is wrong
  if (S_ISDIR(st.st_mode))
    vlk::fatal("ERROR: input_data(): the input file %s is a directory\n", a->input_file);
  // Only a regular file can be read twice; a pipe's first bytes go to the reader after the look.
  if (!S_ISREG(st.st_mode)) return check_stream_not_compressed(a, fp);
  check_not_compressed(a, fp);
  std::rewind(fp);
  if (strcasecmp(a->input_type, "edf") != 0) return fp;
  check_edf_start(a, fp);
  std::rewind(fp);
  return fp;
}

namespace {

// The genes of d whose values, NaN aside, are all equal (none at all counts): how many, and the
// first of them.
struct ConstantGenes {
  int count = 0;
  int first = -1;
};

ConstantGenes constant_genes(const VLK_Data* d) {
  ConstantGenes found;
  if (d->X == nullptr) return found;
  const auto n = static_cast<size_t>(std::max(d->n, 0));
  for (int i = 0; i < d->p; ++i) {
    const double* row = d->X + static_cast<size_t>(i) * n;
    const double* first = std::find_if(row, row + n, [](double x) { return !std::isnan(x); });
    const bool constant =
        std::all_of(first, row + n, [&](double x) { return std::isnan(x) || x == *first; });
    if (constant && found.count++ == 0) found.first = i;
  }
  return found;
}

// Whether d, read by the data matrix reader (an input type other than "edf"), took a number as
// the alias of every gene from the second field of its rows, with label_columns left at its
// default and no other source of aliases (alias_table, DUL, trans), and those numbers look like
// a sample: not distinct whole numbers in digits alone, as a column of identifiers (Entrez IDs)
// holds them.
struct AliasColumn {
  bool sample = false;
  int shared[2] = {-1, -1};  // whole numbers alone, but repeated: the first two genes of one
};

AliasColumn alias_column(const char* input_type, const VLK_KeyValues* options, const VLK_Data* d) {
  AliasColumn column;
  if (input_type == nullptr || strcasecmp(input_type, "edf") == 0) return column;
  if (d->p < 1 || d->aliases == nullptr || d->aliases->size < static_cast<size_t>(d->p))
    return column;
  for (const char* key : {"label_columns", "l", "L", "alias_table", "DUL", "trans"})
    if (options != nullptr && VLK_KeyValues_find_key(options, key) >= 0) return column;
  bool digits = true;
  std::unordered_map<std::string_view, int> first_gene;
  for (int i = 0; i < d->p; ++i) {
    const char* alias = VLK_Data_get_alias(d, i);
    if (alias == nullptr || !vlk::parse_number<double>(alias, vlk::Blanks::allowed).ok())
      return column;
    const std::string_view text = without_blanks(alias);
    digits = digits && std::all_of(text.begin(), text.end(), [](char c) {
               return std::isdigit(static_cast<unsigned char>(c)) != 0;
             });
    if (!digits || column.shared[0] >= 0) continue;
    if (const auto [at, fresh] = first_gene.emplace(text, i); !fresh) {
      column.shared[0] = at->second;
      column.shared[1] = i;
    }
  }
  if (!digits) column.shared[0] = column.shared[1] = -1;
  column.sample = !digits || column.shared[0] >= 0;
  return column;
}

std::string gene_name(const VLK_Data* d, int i) {
  return vlk::printable(vlk::or_empty(VLK_Data_get_name(d, i)));
}

}  // namespace

void input_data_warnings(const Args* a) {
  if (a->rank != 0 || a->whole_data == nullptr) return;
  const VLK_Data* d = a->whole_data;
  if (const ConstantGenes constant = constant_genes(d); constant.count > 0) {
    if (constant.count == d->p)
      vlk::report(
          "WARNING: all %d genes are constant (their values, NaN aside, are all equal): no edge "
          "can be found\n",
          d->p);
    else
      vlk::report(
          "WARNING: %d of the %d genes are constant (their values, NaN aside, are all equal; the "
          "first is %s): a constant gene can have no edge\n",
          constant.count, d->p, gene_name(d, constant.first).c_str());
  }
  if (const AliasColumn column = alias_column(a->input_type, a->input_args, d); column.sample) {
    std::string shared;
    if (column.shared[0] >= 0)
      shared = " (genes " + gene_name(d, column.shared[0]) + " and " +
               gene_name(d, column.shared[1]) + " both have " +
               vlk::printable(without_blanks(VLK_Data_get_alias(d, column.shared[0]))) + ")";
    vlk::report(
        "WARNING: the second field of every row of %s is a number%s, which the default "
        "label_columns=2 takes for the gene's alias: a matrix with one label column loses its "
        "first sample so (%d samples read); -I label_columns=1 reads it, and for a column of "
        "identifiers -I label_columns=2 is right and silences this WARNING\n",
        vlk::printable(vlk::or_empty(a->input_file)).c_str(), shared.c_str(), d->n);
  }
}

void input_data_free(Args* a) {
  const bool own_block = a->whole_values != nullptr &&
                         (a->whole_data == nullptr || a->whole_values != a->whole_data->X);
  if (own_block) std::free(a->whole_values);
  if (a->whole_data != nullptr) VLK_Data_delete(a->whole_data);
  std::free(a->replicates);
  a->whole_values = nullptr;
  a->whole_data = nullptr;
  a->replicates = nullptr;
}

void* input_nuc(void* p) { return p; }
