// The manual's option reference (doc/options.md) against the program's option table: every
// option is there, with the default the program starts from, and nothing else is.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "VLK_KeyValues.h"
#include "search/skeleton.h"
#include "settings/args.h"
#include "vlk_algo_options.h"
#include "vlk_io_options.h"
#include "vlk_owned.h"
#include "vlk_score_options.h"
#include "vlk_test.h"

namespace {

struct Row {
  std::string default_cell;
};

std::string reference() {
  const std::string here = __FILE__;
  return vlk_test::read_file(here.substr(0, here.rfind("/tests/")) + "/doc/options.md");
}

// Option name -> its row, from every table row of the reference whose first cell names options.
std::map<std::string, Row> reference_rows() {
  const std::string doc = reference();
  std::map<std::string, Row> rows;
  std::istringstream in(doc);
  const std::regex name("`(-[^`]*)`");
  for (std::string line; std::getline(in, line);) {
    if (!line.starts_with("| `-")) continue;
    const size_t first = line.find('|', 1), second = line.find('|', first + 1);
    const std::string names = line.substr(1, first - 1);
    std::string cell = line.substr(first + 1, second - first - 1);
    cell = cell.substr(cell.find_first_not_of(' '));
    for (std::sregex_iterator m(names.begin(), names.end(), name), end; m != end; ++m)
      rows[(*m)[1]] = Row{cell};
  }
  return rows;
}

// The cell begins with the default: a number equal to it (between backquotes), or the text
// itself, between backquotes or not.
bool cell_says(const std::string& cell, const std::string& value) {
  char* end = nullptr;
  const double number = std::strtod(value.c_str(), &end);
  if (!value.empty() && *end == '\0' && cell.starts_with("`"))
    return std::strtod(cell.c_str() + 1, nullptr) == number &&
           cell.find('`', 1) != std::string::npos;
  return cell.starts_with("`" + value + "`") || cell.starts_with(value);
}

TEST(OptionsDoc, EveryOptionWithItsDefault) {
  std::map<std::string, Row> rows = reference_rows();
  ASSERT_FALSE(rows.empty());
  for (const ArgsOption& option : Args_options()) {
    SCOPED_TRACE(option.name);
    const auto row = rows.find(option.name);
    ASSERT_NE(row, rows.end()) << "not in doc/options.md";
    EXPECT_TRUE(cell_says(row->second.default_cell, option.default_text))
        << "default " << option.default_text << ", the reference says " << row->second.default_cell;
    rows.erase(row);
  }
  for (const auto& [name, row] : rows) ADD_FAILURE() << name << " is not an option of the program";
}

// The keys a module's judge names when it refuses a key it lacks: its table's, as a user who
// mistyped one reads them ("which takes a, b and c"); none for "which takes no options".
std::vector<std::string> keys_named(const vlk::OptionVerdict& v) {
  std::vector<std::string> keys;
  if (!v) return keys;
  const std::string marker = ", which takes ";
  const size_t at = v->detail.find(marker);
  if (at == std::string::npos || v->detail.ends_with("no options")) return keys;
  std::string rest = v->detail.substr(at + marker.size());
  const std::regex separator(", | and ");
  for (std::sregex_token_iterator k(rest.begin(), rest.end(), separator, -1), end; k != end; ++k)
    keys.push_back(*k);
  return keys;
}

// The keys cell of the reference's row of a module, by the module's name in the first cell.
std::string keys_cell(const std::string& module) {
  std::istringstream in(reference());
  for (std::string line; std::getline(in, line);) {
    if (!line.starts_with("| " + module + " |")) continue;
    return line.substr(line.rfind('|', line.size() - 2) + 2);
  }
  return "";
}

// Every module the command line reaches is in the reference with every key it takes.
TEST(OptionsDoc, EveryModuleWithItsKeys) {
  using Judge = std::function<vlk::OptionVerdict(const VLK_KeyValues*)>;
  const auto writer = [](const char* format) -> Judge {
    return [format](const VLK_KeyValues* l) { return vlk::io::judge_writer_options(format, l); };
  };
  const std::vector<std::pair<std::string, std::vector<Judge>>> modules = {
      {"the EDF reader", {[](auto l) { return vlk::io::judge_data_options("edf", l); }}},
      {"the data matrix reader", {[](auto l) { return vlk::io::judge_data_options("matrix", l); }}},
      {"the BNRC score", {[](auto l) { return vlk::score::judge_options("BNRC", l); }}},
      {"the ContPrior score", {[](auto l) { return vlk::score::judge_options("ContPrior", l); }}},
      {"the BDE score", {[](auto l) { return vlk::score::judge_options("BDE", l); }}},
      {"the greedy search",
       {[](auto l) { return vlk::algo::judge_options("hc", l); },
        [](auto l) { return vlk::algo::judge_options("hc2", l); }}},
      {"the two-step search", {[](auto l) { return vlk::algo::judge_options("tshc", l); }}},
      {"the TXT writer", {writer("TXT")}},
      {"the CSML writer", {writer("CSML")}},
      {"the GON writer", {writer("GON")}},
      {"the NODELIST writer", {writer("NODELIST")}},
      {"the VLK3, VLK2, VLK, LIST and BSF writers",
       {writer("VLK3"), writer("VLK2"), writer("VLK"), writer("LIST"), writer("BSF")}},
      {"the TXT reader", {[](auto l) { return vlk::io::judge_reader_options("TXT", l); }}},
      {"the PALIST reader", {[](auto l) { return vlk::io::judge_reader_options("PALIST", l); }}},
      {"the skeleton", {[](auto l) { return judge_skeleton_options(l); }}},
  };
  const vlk::Owned<VLK_KeyValues, VLK_KeyValues_delete> unknown(
      VLK_KeyValues_parse("no_such_key=1"));
  for (const auto& [module, judges] : modules) {
    SCOPED_TRACE(module);
    const std::string cell = keys_cell(module);
    ASSERT_FALSE(cell.empty()) << "no row in doc/options.md";
    for (const Judge& judge : judges) {
      const vlk::OptionVerdict refused = judge(unknown.get());
      ASSERT_TRUE(refused) << "a key it lacks passed";
      const std::vector<std::string> keys = keys_named(refused);
      if (keys.empty()) {
        EXPECT_TRUE(cell.starts_with("none")) << cell;
      }
      for (const std::string& key : keys)
        EXPECT_NE(cell.find("`" + key + "`"), std::string::npos) << key << " is not in " << cell;
    }
  }
}

}  // namespace
