/*
 * Routes the option list of a format's reader or writer, or of an expression-data reader, to the
 * judge of that module. A format name is first matched, in any case, against the IO registry;
 * kFormatJudges then gives the reader and writer judges of that format. A format with no judge for
 * the asked direction is judged against an empty table, so each of its keys is refused as unknown.
 */
#include "vlk_io_options.h"

#include <strings.h>

#include <string>

#include "VLK_IO.h"

namespace vlk::io {

namespace {

using Judge = OptionVerdict (*)(const VLK_KeyValues* options);

// The formats whose reader or writer takes options; every other takes none.
struct FormatJudges {
  const char* name;
  Judge reader;
  Judge writer;
};

// Rows are matched in any case against the registry's spelling; a null judge means that direction
// takes no options.
constexpr FormatJudges kFormatJudges[] = {
    {"TXT", judge_txt_read_options, judge_txt_write_options},
    {"CSML", nullptr, judge_csml_write_options},
    {"NODELIST", nullptr, judge_node_list_options},
    {"GON", nullptr, judge_gon_options},
    {"PALIST", judge_palist_options, nullptr},
};

// The registry's own spelling of a format name, or null for a name it does not hold.
const char* registered_name(const char* format) {
  if (format == nullptr) return nullptr;
  for (const VLK_IOFormat* row = IO_list; row->name != nullptr; ++row)
    if (strcasecmp(row->name, format) == 0) return row->name;
  return nullptr;
}

OptionVerdict judge_format(const char* format, const VLK_KeyValues* options, bool writer) {
  const char* name = registered_name(format);
  if (name == nullptr) return std::nullopt;  // the registry refuses the name itself
  for (const FormatJudges& row : kFormatJudges) {
    if (strcasecmp(row.name, name) != 0) continue;
    const Judge judge = writer ? row.writer : row.reader;
    if (judge != nullptr) return judge(options);
  }
  const std::string module = std::string("the ") + name + (writer ? " writer" : " reader");
  const VLK_ArgDef none[] = {arg_end()};
  return judge_binding(options, none, module.c_str(), kUnknownOption);
}

}  // namespace

OptionVerdict judge_writer_options(const char* format, const VLK_KeyValues* options) {
  return judge_format(format, options, true);
}

bool writer_takes_options(const char* format) {
  const char* name = registered_name(format);
  // A null or unregistered name matches no row, so it takes none.
  for (const FormatJudges& row : kFormatJudges)
    if (name != nullptr && strcasecmp(row.name, name) == 0) return row.writer != nullptr;
  return false;
}

OptionVerdict judge_reader_options(const char* format, const VLK_KeyValues* options) {
  return judge_format(format, options, false);
}

OptionVerdict judge_data_options(const char* input_type, const VLK_KeyValues* options) {
  // A null input type goes to the data matrix judge.
  const bool edf = input_type != nullptr && strcasecmp(input_type, "edf") == 0;
  return edf ? judge_edf_options(options) : judge_data_matrix_options(options);
}

}  // namespace vlk::io
