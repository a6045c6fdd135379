#include "vlk_algo_options.h"

#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "TwoStepHC.h"
#include "VLK_AlgoArgs.h"
#include "VLK_IO.h"
#include "VLK_Score.h"
#include "VLK_Str.h"
#include "VLK_Type.h"
#include "vlk_data_read.h"
#include "vlk_fatal.h"
#include "vlk_io_options.h"
#include "vlk_number.h"
#include "vlk_owned.h"
#include "vlk_score_options.h"

namespace vlk::algo {

void remove_all(VLK_KeyValues* list, const char* key) {
  while (VLK_KeyValues_find_key(list, key) >= 0) VLK_KeyValues_remove(list, key);
}

int int_option(const VLK_KeyValues* list, const char* key, int def) {
  const int i = VLK_KeyValues_find_key(list, key);
  if (i < 0) return def;
  const auto at = static_cast<size_t>(i);
  if (VLK_KeyValues_get_type(list, at) == VLK_TYPE_INT)
    return VLK_KeyValues_get_int_index(list, at);
  const auto* text =
      static_cast<const char*>(VLK_KeyValues_get_with_type_index(list, at, VLK_TYPE_STRING));
  if (text == nullptr) return def;
  const vlk::Number<int> n = vlk::parse_number<int>(text);
  if (!n.ok())
    vlk::fatal("ERROR: option \"%s\": \"%s\" %s\n", vlk::printable(key).c_str(),
               vlk::printable(text).c_str(), vlk::number_problem<int>(n.status));
  return n.value;
}

VLK_KeyValues* list_option(const VLK_KeyValues* list, const char* key) {
  if (const auto* nested = static_cast<const VLK_KeyValues*>(
          VLK_KeyValues_get_with_type(list, key, VLK_TYPE_KEYVALUES)))
    return VLK_KeyValues_clone(nested);
  if (const char* text = VLK_KeyValues_get_string(list, key)) return VLK_KeyValues_parse(text);
  return VLK_KeyValues_new();
}

bool two_step_cache_on(const VLK_KeyValues* list) {
  const int i = VLK_KeyValues_find_key(list, "cache");
  if (i < 0) return true;
  const auto* text = static_cast<const char*>(
      VLK_KeyValues_get_with_type_index(list, static_cast<size_t>(i), VLK_TYPE_STRING));
  return text == nullptr || text[0] == '\0' || strcasecmp(text, "on") == 0;
}

namespace {

constexpr const char* kGreedyModule[] = {"the greedy search (--algo hc)",
                                         "the greedy search, version 2 (--algo hc2)"};
constexpr const char* kTwoStepModule = "the two-step search (--algo tshc)";

// The greedy options bound into a record of defaults, and the settings that make a search.
std::string greedy_problem(const VLK_KeyValues* options, VLK_GreedyArgs* g) {
  if (std::string problem = greedy_options_problem(options, g); !problem.empty()) return problem;
  if (g->trials < 1)
    return vlk::formatted(
        "ERROR: Greedy: the number of trials (t, trials) must be at least 1: %d\n", g->trials);
  if (g->max_loops < 1)
    return vlk::formatted("ERROR: Greedy: the number of loops (max_loops) must be at least 1: %d\n",
                          g->max_loops);
  return {};
}

using GreedyPtr = vlk::Owned<VLK_GreedyArgs, VLK_GreedyArgs_delete>;

GreedyPtr greedy_defaults() {
  GreedyPtr g(VLK_GreedyArgs_parse(nullptr));
  if (g == nullptr) vlk::fatal("ERROR: Greedy: Memory allocation failed.\n");
  return g;
}

OptionVerdict judge_greedy(const char* module, const VLK_KeyValues* options) {
  const GreedyPtr g = greedy_defaults();
  const VLK_GreedyTable table = VLK_GreedyArgs_table(g.get());
  const std::string problem = greedy_problem(options, g.get());
  if (problem.empty()) return std::nullopt;
  return refused_value(problem, module, table.data());
}

// What two-step hill climbing reads of its own keys, with the kinds it reads them as: files and
// names as texts (a nested list where a file name belongs is refused), "p" and "m" as integers;
// the nested lists, "firstonly" and "cache" as whatever is given.
struct TwoStep {
  std::optional<std::string> text;  // the texts, each kept only as far as the binding needs
  int number = 0;
};

std::vector<VLK_ArgDef> two_step_rows(TwoStep* t) {
  std::vector<VLK_ArgDef> rows;
  for (const char* key : kTwoStepKeys) {
    const std::string_view k = key;
    if (k == "S" || k == "firstnetopt" || k == "firstonly" || k == "cache")
      rows.push_back(vlk::arg_ignore(key));
    else if (k == "p" || k == "m" || k.starts_with("tshc_timer_label_"))
      rows.push_back(vlk::arg_int(key, &t->number));
    else
      rows.push_back(vlk::arg_call3(key, vlk::bind_last_string, &t->text));
  }
  return rows;
}

// The two-step keys and the greedy ones after them, as the refusals list them: not the timer
// sections, which the program passes on itself.
std::vector<VLK_ArgDef> listed_rows(TwoStep* t, VLK_GreedyArgs* g) {
  std::vector<VLK_ArgDef> rows = two_step_rows(t);
  std::erase_if(rows, [](const VLK_ArgDef& row) {
    return std::string_view(row.name).starts_with("tshc_timer_label_");
  });
  for (const VLK_ArgDef& row : VLK_GreedyArgs_table(g)) rows.push_back(row);
  return rows;  // ended by the greedy table's closing row
}

// The first network's format and reader options as the search reads them.
OptionVerdict judge_first_network(const VLK_KeyValues* options) {
  if (VLK_KeyValues_find_key(options, "firstnet") < 0) return std::nullopt;
  const bool typed = VLK_KeyValues_find_key(options, "firstnettype") >= 0;
  const bool opted = VLK_KeyValues_find_key(options, "firstnetopt") >= 0;
  if (!typed && !opted) return std::nullopt;  // PALIST with ch=T
  const char* type = VLK_KeyValues_get_string(options, "firstnettype");
  std::vector<const char*> readers;
  for (const VLK_IOFormat* row = IO_list; row->name != nullptr; ++row)
    if (row->read_fp != nullptr) readers.push_back(row->name);
  // As the registry names a missing type when it refuses it.
  if (OptionVerdict v =
          judge_choice("firstnettype", type != nullptr ? type : "(null)", readers,
                       Compare::any_case, kTwoStepModule, "ERROR: IO: Unknown file type: %s\n"))
    return v;
  const vlk::Owned<VLK_KeyValues, VLK_KeyValues_delete> reader_options(
      opted ? list_option(options, "firstnetopt") : nullptr);
  if (OptionVerdict v = vlk::io::judge_reader_options(type, reader_options.get()))
    return nested(*v, "firstnetopt");
  return std::nullopt;
}

OptionVerdict judge_two_step(const VLK_KeyValues* options) {
  TwoStep t;
  const GreedyPtr g = greedy_defaults();
  const std::vector<VLK_ArgDef> rows = listed_rows(&t, g.get());
  const auto refused = [&](const std::string& line) -> OptionVerdict {
    if (line.empty()) return std::nullopt;
    return refused_value(line, kTwoStepModule, rows.data());
  };
  // Its own keys first, with the kinds it reads them as; the others are the greedy search's.
  std::vector<VLK_ArgDef> own = two_step_rows(&t);
  own.push_back(vlk::arg_ignore(VLK_KeyValues_ERROR_KEY));
  own.push_back(vlk::arg_end());
  if (OptionVerdict v = refused(option_problem(options, own.data(), kUnknownOption))) return v;
  if (VLK_KeyValues_get_string(options, "first") == nullptr)
    return refused("ERROR: TwoStepHC: First parent set file not specified.\n");
  for (const char* key : {"p", "m"})
    if (const int value = int_option(options, key, 1); value < 1)
      return refused(
          vlk::formatted("ERROR: TwoStepHC: option \"%s\" must be at least 1: %d\n", key, value));
  const char* s = VLK_KeyValues_get_string(options, "s");
  const char* score = s != nullptr ? s : kTwoStepScore;
  const vlk::MallocPtr<VLK_Score> module(VLK_Score_get(score));
  if (module == nullptr)
    return refused(vlk::formatted("ERROR: TwoStepHC: unknown score module: %s\n", score));
  const vlk::Owned<VLK_KeyValues, VLK_KeyValues_delete> score_options(list_option(options, "S"));
  if (OptionVerdict v = vlk::score::judge_options(score, score_options.get()))
    return nested(*v, "S");
  if (OptionVerdict v = judge_first_network(options)) return v;
  // The rest goes to the greedy search, as the search hands it on.
  const vlk::Owned<VLK_KeyValues, VLK_KeyValues_delete> rest(
      options != nullptr ? VLK_KeyValues_clone(options) : VLK_KeyValues_new());
  if (rest == nullptr) vlk::fatal("ERROR: TwoStepHC: Memory allocation failed.\n");
  for (const char* key : kTwoStepKeys) remove_all(rest.get(), key);
  return refused(greedy_problem(rest.get(), g.get()));
}

}  // namespace

OptionVerdict judge_options(const char* algo_name, const VLK_KeyValues* options) {
  if (algo_name == nullptr) return std::nullopt;
  if (strcasecmp(algo_name, "hc") == 0) return judge_greedy(kGreedyModule[0], options);
  if (strcasecmp(algo_name, "hc2") == 0) return judge_greedy(kGreedyModule[1], options);
  if (strcasecmp(algo_name, "tshc") == 0) return judge_two_step(options);
  return std::nullopt;
}

}  // namespace vlk::algo
