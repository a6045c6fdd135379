// Judging a module's option list before any work. A program hands its modules option lists
// from its command line (a reader's, a score's, a search's, a writer's), which the modules bind
// only when they run: a writer at the end of a long run, say. The program asks each module's
// judge at start-up instead. A judge binds the list to the module's own option table as the
// module will and checks what the kinds cannot (a value among choices, a file that must be read),
// and answers with the module's own line for the first problem, or nothing. The program then
// ends the run with that line and where the list came from (refuse_options).
#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "VLK_ArgDef.h"
#include "VLK_KeyValues.h"

namespace vlk {

// A module's refusal of an option list.
struct OptionRefusal {
  std::string line;    // the module's line, without its newline
  std::string module;  // the module the list is for: "the CSML writer"
  std::string detail;  // what the module takes: ", which takes a, b" or ", whose edge takes ..."
  std::string nest;    // where a list nested in the given one sits: "S={...} of "; empty: none
};

using OptionVerdict = std::optional<OptionRefusal>;

// The keys of an option table, for a refusal: ", which takes a, b and c" (", which takes no
// options" for an empty table). Every key once, in table order.
std::string taking_keys(const VLK_ArgDef* table);

// Binds `list` to `table` quietly, as the module will: a key the table lacks is refused with
// `unknown` (a format with one %s, the key), a value its row refuses with the binding's reason.
OptionVerdict judge_binding(const VLK_KeyValues* list, const VLK_ArgDef* table, const char* module,
                            const char* unknown);

// A value that the module refuses with its own `line` (ending in '\n' or not) although the kind
// took it: a number out of range, say. Detailed with the keys of `table`.
OptionRefusal refused_value(const std::string& line, const char* module, const VLK_ArgDef* table);

// The line of a module that refuses a key its table lacks only with a warning: the program
// refuses it.
inline constexpr const char* kUnknownOption = "ERROR: unknown option: %s\n";

// How a module compares a value with its choices.
enum class Compare { exact, any_case };

// The value the module took for `key` (null: none given) must be among `choices`, compared as
// the module compares them; otherwise the module's `line` (a format with one %s, the value)
// detailed with the choices. The judges take values from the module's record after binding, so
// that a key given twice is judged by the value the module keeps.
OptionVerdict judge_choice(const char* key, const char* value, std::span<const char* const> choices,
                           Compare compare, const char* module, const char* line);

// A file that the run reads at start-up and again when its module runs, opened without waiting
// for anything: only a regular file is opened. A FIFO would hold the open until some writer
// came (silently, at start-up) and give its bytes to the first reader alone; a device or a
// socket cannot be read twice either. The path is looked at first and what was opened is looked
// at again, so that nothing put there in between is read.
struct CloseFile {
  void operator()(FILE* fp) const noexcept { std::fclose(fp); }
};
struct InputFile {
  std::unique_ptr<FILE, CloseFile> fp;  // open for reading at its start: a regular file
  int error = 0;                        // errno when the path could not be looked at or opened
  const char* kind = nullptr;           // otherwise what is there: "a directory", "a FIFO", ...
  bool directory() const;
};
InputFile open_input_file(const char* path);

// Why a file that the run reads more than once cannot be what `kind` says.
inline constexpr const char* kReadTwice = "it is read at start-up and again when the module runs";
// "PATH is a FIFO, not a file: <why>", the path with its control bytes escaped.
std::string not_a_file(const char* path, const char* kind, const char* why = kReadTwice);

// The file that the module took for `key` (null: none given) must open for reading and be a
// regular file (open_input_file); otherwise the line says why.
OptionVerdict judge_input_file(const char* key, const char* path, const char* module);

// A nested list's refusal as the list that holds it under `key` sees it.
OptionRefusal nested(OptionRefusal inner, const char* key);

// The first verdict that refuses, in order: judges run one after another, each only when those
// before it took the list.
template <class... Judges>
OptionVerdict first_refusal(Judges&&... judges) {
  OptionVerdict v;
  ((v = v ? v : judges()), ...);
  return v;
}

// The line of a refusal of the list given with `option` ("-S"): the module's line, then where
// the list came from and what the module takes, with a newline.
std::string refusal_line(const OptionRefusal& r, const char* option);
// Ends the run with that line (vlk::fatal), when the verdict refuses.
void refuse_options(const OptionVerdict& v, const char* option);

}  // namespace vlk
