/*
 * Turns checks of parsed option lists into verdicts. An empty verdict accepts; an OptionRefusal
 * carries the refused line, the module, a detail naming what it takes, and a nesting prefix.
 * judge_binding, judge_choice and judge_input_file each build such a verdict. nested adds context
 * as a refusal climbs out of inner lists, and refusal_line joins the parts into one line, which
 * refuse_options hands to vlk::fatal.
 */
#include "vlk_option_judge.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "VLK_Str.h"
#include "vlk_fatal.h"
#include "vlk_file_kind.h"

namespace vlk {

namespace {

// Only trailing newlines are cut, since refusal_line ends the joined line with its own.
std::string without_newline(std::string line) {
  while (!line.empty() && line.back() == '\n') line.pop_back();
  return line;
}

}  // namespace

std::string taking_keys(const VLK_ArgDef* table) {
  std::vector<std::string> keys;
  // Walks the table up to the first row with a null name; a name repeated over rows is listed
  // once, in first-seen order.
  for (const VLK_ArgDef* row = table; row->name != nullptr; ++row)
    if (std::find(keys.begin(), keys.end(), row->name) == keys.end()) keys.emplace_back(row->name);
  return keys.empty() ? ", which takes no options" : ", which takes " + word_list(keys, " and ");
}

OptionVerdict judge_binding(const VLK_KeyValues* list, const VLK_ArgDef* table, const char* module,
                            const char* unknown) {
  const std::string problem = option_problem(list, table, unknown);
  if (problem.empty()) return std::nullopt;
  return refused_value(problem, module, table);
}

OptionRefusal refused_value(const std::string& line, const char* module, const VLK_ArgDef* table) {
  return {without_newline(line), module, taking_keys(table), {}};
}

OptionVerdict judge_choice(const char* key, const char* value, std::span<const char* const> choices,
                           Compare compare, const char* module, const char* line) {
  // A key with no value is accepted here, as it is by judge_input_file.
  if (value == nullptr) return std::nullopt;
  const auto same = [&](const char* c) {
    return compare == Compare::exact ? std::strcmp(value, c) == 0 : strcasecmp(value, c) == 0;
  };
  if (std::any_of(choices.begin(), choices.end(), same)) return std::nullopt;
  return OptionRefusal{
      without_newline(formatted(line, printable(value).c_str())),
      module,
      std::string(", whose ") + key + " takes " + word_list({choices.begin(), choices.end()}),
      {}};
}

namespace {

// What stands at a path instead of a regular file, or null for a regular file.
const char* kind_of(mode_t mode) { return S_ISREG(mode) ? nullptr : file_kind(mode); }

}  // namespace

// file_kind gives one text per kind, the same object every time.
bool InputFile::directory() const { return kind == file_kind(S_IFDIR); }

InputFile open_input_file(const char* path) {
  InputFile f;
  struct stat st {};
  if (stat(path, &st) != 0) {
    // kind stays null with error set, so callers tell a failed look from a wrong kind by kind
    // alone.
    f.error = errno;
    return f;
  }
  if ((f.kind = kind_of(st.st_mode)) != nullptr) return f;
  // Never waits, even for a FIFO put there since the look.
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    f.error = errno;
    return f;
  }
  // Looks again on the opened descriptor, because the path may have changed since stat. On a wrong
  // kind, error is 0 and kind alone reports it.
  if (fstat(fd, &st) != 0 || (f.kind = kind_of(st.st_mode)) != nullptr) {
    f.error = f.kind == nullptr ? errno : 0;
    close(fd);
    return f;
  }
  // Reads of a regular file do not wait anyway; the stream is an ordinary one.
  if (const int flags = fcntl(fd, F_GETFL); flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  f.fp.reset(fdopen(fd, "r"));
  if (f.fp == nullptr) {
    // fdopen failed, so the descriptor is still unowned and must be closed here.
    f.error = errno;
    close(fd);
  }
  return f;
}

std::string not_a_file(const char* path, const char* kind, const char* why) {
  return printable(path) + " is " + kind + ", not a file: " + why;
}

OptionVerdict judge_input_file(const char* key, const char* path, const char* module) {
  if (path == nullptr) return std::nullopt;
  const InputFile f = open_input_file(path);
  if (f.fp != nullptr) return std::nullopt;
  const std::string option = "ERROR: option \"" + printable(key) + "\": ";
  std::string line;
  // A directory and a failed open both read as "cannot read"; any other non-file gets not_a_file's
  // wording.
  if (f.kind == nullptr || f.directory())
    line = option + "cannot read " + printable(path) + ": " +
           (f.kind != nullptr ? "it is a directory" : std::strerror(f.error));
  else
    line = option + not_a_file(path, f.kind);
  return OptionRefusal{line, module, {}, {}};
}

OptionRefusal nested(OptionRefusal inner, const char* key) {
  // Each enclosing list appends after the inner one. A refusal in b nested inside a reads "b={...}
  // of a={...} of " before the option.
  inner.nest += std::string(key) + "={...} of ";
  return inner;
}

std::string refusal_line(const OptionRefusal& r, const char* option) {
  // A value with a control byte (a newline typed into a quoted list) must not split the line.
  return printable(r.line) + " (" + r.nest + option + " for " + r.module + r.detail + ")\n";
}

void refuse_options(const OptionVerdict& v, const char* option) {
  // An empty verdict does nothing.
  if (v) vlk::fatal("%s", refusal_line(*v, option).c_str());
}

}  // namespace vlk
