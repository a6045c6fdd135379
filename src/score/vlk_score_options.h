// The option lists of the score modules judged before any work (vlk_option_judge.h): what each
// module's init would refuse, and the files it reads there.
#pragma once

#include "VLK_KeyValues.h"
#include "vlk_option_judge.h"

struct VLK_Data;

namespace vlk::score {

// The module of that name in the score table (any case); nothing for a name the table lacks,
// which its caller refuses.
OptionVerdict judge_options(const char* name, const VLK_KeyValues* options);

// The modules' own judges.
OptionVerdict judge_bnrc_options(const char* module, const VLK_KeyValues* options);
// The prior files must be regular files, every "abs" number one of a prior file (init only
// warns of the others and goes without), the inner score known, and its options ("S") its own.
OptionVerdict judge_contprior_options(const VLK_KeyValues* options);
OptionVerdict judge_bde_options(const VLK_KeyValues* options);

// Every file that the module of that name reads at init, read now by the module's own readers
// over the nodes of `data` (at start-up the whole data set, of which every nucleus holds a part),
// without making its tables: a file the module would refuse in some data set ends the process
// with the module's lines; a refusal of a file's content names the file. For a list that its
// judge took. Only ContPrior reads files: its prior files, then those of its inner module.
void check_files(const char* name, const VLK_Data* data, const VLK_KeyValues* options);

}  // namespace vlk::score
