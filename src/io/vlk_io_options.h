// The option lists of the readers and writers judged before any work (vlk_option_judge.h): what
// each module would refuse, or only warn of and go without, when it runs.
#pragma once

#include "VLK_KeyValues.h"
#include "vlk_option_judge.h"

namespace vlk::io {

// The writer of a format name of the registry (any case), judged on the list of --output-args.
// A format whose writer takes no options refuses every key.
OptionVerdict judge_writer_options(const char* format, const VLK_KeyValues* options);
// The same for the stream reader of a format.
OptionVerdict judge_reader_options(const char* format, const VLK_KeyValues* options);
// Whether the writer of a format name takes options at all.
bool writer_takes_options(const char* format);
// The expression-data reader of an input type: "edf" (any case) the EDF reader, any other the
// data matrix reader.
OptionVerdict judge_data_options(const char* input_type, const VLK_KeyValues* options);

// The modules' own judges. Each binds the list to the module's table as the module will, then
// checks the values it takes among choices and the files it reads: an unknown key or a value
// of the wrong kind that the module only warns of, and a file it goes without, are refused too.
OptionVerdict judge_csml_write_options(const VLK_KeyValues* options);
OptionVerdict judge_gon_options(const VLK_KeyValues* options);
OptionVerdict judge_node_list_options(const VLK_KeyValues* options);
OptionVerdict judge_txt_write_options(const VLK_KeyValues* options);
OptionVerdict judge_txt_read_options(const VLK_KeyValues* options);
OptionVerdict judge_palist_options(const VLK_KeyValues* options);
OptionVerdict judge_edf_options(const VLK_KeyValues* options);
OptionVerdict judge_data_matrix_options(const VLK_KeyValues* options);

}  // namespace vlk::io
