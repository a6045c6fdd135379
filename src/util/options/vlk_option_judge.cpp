#include "vlk_option_judge.h"

#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "VLK_Str.h"
#include "vlk_fatal.h"

namespace vlk {

namespace {

std::string without_newline(std::string line) {
  while (!line.empty() && line.back() == '\n') line.pop_back();
  return line;
}

}  // namespace

std::string taking_keys(const VLK_ArgDef* table) {
  std::vector<std::string> keys;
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

OptionVerdict judge_input_file(const char* key, const char* path, const char* module) {
  if (path == nullptr) return std::nullopt;
  std::string why;
  errno = 0;
  if (FILE* fp = std::fopen(path, "r"); fp == nullptr) {
    why = std::strerror(errno);
  } else {
    struct stat st {};
    if (fstat(fileno(fp), &st) == 0 && S_ISDIR(st.st_mode)) why = "it is a directory";
    std::fclose(fp);
  }
  if (why.empty()) return std::nullopt;
  return OptionRefusal{
      "ERROR: option \"" + printable(key) + "\": cannot read " + printable(path) + ": " + why,
      module,
      {},
      {}};
}

OptionRefusal nested(OptionRefusal inner, const char* key) {
  inner.nest += std::string(key) + "={...} of ";
  return inner;
}

std::string refusal_line(const OptionRefusal& r, const char* option) {
  // A value with a control byte (a newline typed into a quoted list) must not split the line.
  return printable(r.line) + " (" + r.nest + option + " for " + r.module + r.detail + ")\n";
}

void refuse_options(const OptionVerdict& v, const char* option) {
  if (v) vlk::fatal("%s", refusal_line(*v, option).c_str());
}

}  // namespace vlk
