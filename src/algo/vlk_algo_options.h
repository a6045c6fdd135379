// Reading the searches' own keys out of their option list, where the greedy option parser would
// refuse them.
#pragma once

#include <cstddef>

#include "VLK_KeyValues.h"
#include "vlk_option_judge.h"

namespace vlk::algo {

// The keys of two-step hill climbing, taken out of its working list before the greedy options
// are parsed.
inline constexpr const char* kTwoStepKeys[] = {"first",
                                               "p",
                                               "m",
                                               "s",
                                               "S",
                                               "firstnet",
                                               "firstnettype",
                                               "firstnetopt",
                                               "firstonly",
                                               "cache",
                                               "tshc_timer_label_init",
                                               "tshc_timer_label_other"};

// The score module of the second step of two-step hill climbing when "s" names none.
inline constexpr const char* kTwoStepScore = "BNRC";
// The memory of the second step's score cache, whatever the run's budget; the step's score
// module has the rest of the budget.
inline constexpr std::size_t kTwoStepCacheBytes = 104857600;

// Every entry of the key goes: a later duplicate would otherwise reach the greedy parser.
void remove_all(VLK_KeyValues* list, const char* key);
// An integer option given as text (wholly one decimal int) or as an int; def when absent. Any
// other text ends the process with a line naming the option.
int int_option(const VLK_KeyValues* list, const char* key, int def);
// A nested option list: a copy of it, the parse of a text, or an empty list.
VLK_KeyValues* list_option(const VLK_KeyValues* list, const char* key);

// Whether two-step hill climbing's "cache" option asks for a score cache in its second step:
// absent, empty or "on" (any case).
bool two_step_cache_on(const VLK_KeyValues* list);

// The option list of a search (vlk_option_judge.h), by its name: "hc", "hc2" or "tshc" (any
// case); nothing for another name, which its caller refuses. A greedy search's list must bind
// as the search will bind it and make a search (one trial and one loop at least). Two-step hill
// climbing's must name its first-set file, a step-2 score that takes the options of "S", a
// first network's format that has a reader taking the options of "firstnetopt" (when "firstnet"
// is given), file names where files belong, and the rest must bind as greedy options.
OptionVerdict judge_options(const char* algo_name, const VLK_KeyValues* options);

}  // namespace vlk::algo
