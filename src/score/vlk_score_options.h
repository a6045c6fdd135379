// The option lists of the score modules judged before any work (vlk_option_judge.h): what each
// module's init would refuse.
#pragma once

#include "VLK_KeyValues.h"
#include "vlk_option_judge.h"

namespace vlk::score {

// The module of that name in the score table (any case); nothing for a name the table lacks,
// which its caller refuses.
OptionVerdict judge_options(const char* name, const VLK_KeyValues* options);

// The modules' own judges.
OptionVerdict judge_bnrc_options(const char* module, const VLK_KeyValues* options);
// The prior files must be readable, the inner score known, and its options ("S") its own.
OptionVerdict judge_contprior_options(const VLK_KeyValues* options);
OptionVerdict judge_bde_options(const VLK_KeyValues* options);

}  // namespace vlk::score
