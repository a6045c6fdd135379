#include "vlk_fatal.h"

#include <omp.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "VLK_Str.h"
#include "velkcom.h"

namespace vlk {

void run_before_leaving();
void run_undo();

namespace {

// The innermost scope of each thread: the steps that every process takes alike are those of
// the main thread at start-up, never a worker thread's.
thread_local EveryProcessAlike* alike_scope = nullptr;

// The undo steps of the whole process, whichever thread registered them: any thread may end it.
UndoOnFatal* undo_list = nullptr;
std::mutex undo_lock;

// A line is printed whole, whichever threads print at once.
std::mutex print_lock;

// The first thread that meets an ending ends the process; it alone goes on.
std::atomic<bool> ending_taken{false};
thread_local bool ending_here = false;

[[noreturn]] void wait_for_the_end() {
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

// The same thread again (an error inside an undo step) goes on with its ending.
void take_the_ending() {
  if (ending_here) return;
  if (ending_taken.exchange(true)) wait_for_the_end();
  ending_here = true;
}

void print_to(FILE* out, const char* fmt, va_list ap) {
  std::vfprintf(out, fmt, ap);
  std::fflush(out);
}

// How a line is printed: `tag`, when given, goes before the copy on the terminal.
using Printer = void (*)(const char* tag, const char* fmt, va_list ap);

// The line on VELK_ERR, and on standard error too when VELK_ERR is not standard error: with a
// log file (or /dev/null on the other processes) it would reach nobody watching the terminal.
void to_stream_and_terminal(const char* tag, const char* fmt, va_list ap) {
  const std::lock_guard<std::mutex> whole(print_lock);
  FILE* out = VELK_ERR != nullptr ? VELK_ERR : stderr;
  va_list again;
  va_copy(again, ap);
  if (out != stderr) print_to(out, fmt, ap);
  if (tag != nullptr) std::fputs(tag, stderr);
  print_to(stderr, fmt, again);
  va_end(again);
}

void to_terminal(const char* tag, const char* fmt, va_list ap) {
  const std::lock_guard<std::mutex> whole(print_lock);
  if (tag != nullptr) std::fputs(tag, stderr);
  print_to(stderr, fmt, ap);
}

// The log of this process, when it is not the terminal.
FILE* own_log() { return VELK_ERR != nullptr && VELK_ERR != stderr ? VELK_ERR : nullptr; }

// "process 2: " before a line that one process of several prints alone.
const char* process_tag(const MpiPlace& place, int rank, char (&buf)[48]) {
  if (!place.running || place.processes < 2) return nullptr;
  std::snprintf(buf, sizeof buf, "process %d: ", rank);
  return buf;
}

[[noreturn]] void end_one_process(Printer print, const char* fmt, va_list ap) {
  const MpiPlace place = mpi_place();
  char buf[48];
  print(process_tag(place, place.rank, buf), fmt, ap);
  run_undo();
  mpi_abort_if_running(1);
  std::exit(1);
}

// A line every process prints alike: on the terminal once, by process 0; the others' logs of
// their own keep it too.
void print_once(Printer print, const char* fmt, va_list ap) {
  const MpiPlace place = mpi_place();
  if (!place.running || place.rank == 0) {
    print(nullptr, fmt, ap);
  } else if (FILE* log = own_log(); print == to_stream_and_terminal && log != nullptr) {
    const std::lock_guard<std::mutex> whole(print_lock);
    print_to(log, fmt, ap);
  }
}

[[noreturn]] void end_every_process(Printer print, const char* fmt, va_list ap) {
  const MpiPlace place = mpi_place();
  va_list again;
  va_copy(again, ap);
  print_once(print, fmt, ap);
  run_before_leaving();
  run_undo();
  if (!place.running || mpi_leave_together()) std::exit(1);
  // Some process did not meet the error and would wait for this one forever: the run ends
  // as for an error of one process.
  char buf[48];
  if (place.rank != 0) to_terminal(process_tag(place, place.rank, buf), fmt, again);
  va_end(again);
  mpi_abort_if_running(1);
  std::exit(1);
}

// Thrown by an ending inside judged_together's checks, caught at their end.
struct VerdictFailed {};

// What the checks of a verdict left to say: messages, each led by the byte that says where it
// goes (kLogged: the logs and the terminal; kTerminal: the terminal alone) and ended by a NUL,
// which no printed line holds.
struct Verdict {
  std::string messages;
  bool failed = false;
};
constexpr char kLogged = 'L', kTerminal = 'T';
thread_local Verdict* open_verdict = nullptr;

// An ending met here belongs to the verdict: on its thread, and not inside an OpenMP region,
// which an exception must not leave (a region of one thread too, where omp_in_parallel says
// no).
bool judged_here() { return open_verdict != nullptr && omp_get_level() == 0; }

// A line met inside a verdict: in the process's own log now, on the terminal once the verdict
// is known.
void keep(Printer print, const char* fmt, va_list ap) {
  const std::string text = vformatted(fmt, ap);
  const bool logged = print == to_stream_and_terminal;
  if (FILE* log = own_log(); logged && log != nullptr) {
    const std::lock_guard<std::mutex> whole(print_lock);
    std::fputs(text.c_str(), log);
    std::fflush(log);
  }
  open_verdict->messages += logged ? kLogged : kTerminal;
  open_verdict->messages += text;
  open_verdict->messages += '\0';
}

[[noreturn]] void fail_verdict(Printer print, const char* fmt, va_list ap) {
  keep(print, fmt, ap);
  open_verdict->failed = true;
  throw VerdictFailed{};
}

// The kept messages on the terminal, and with `to_log` in this process's log as well.
void print_kept(std::string_view messages, const char* tag, bool to_log) {
  const std::lock_guard<std::mutex> whole(print_lock);
  FILE* log = to_log ? own_log() : nullptr;
  for (size_t at = 0; at < messages.size();) {
    const size_t nul = messages.find('\0', at);
    const std::string text(messages.substr(at + 1, nul - at - 1));
    for (FILE* out : {log, stderr}) {
      if (out == nullptr || (out == log && messages[at] != kLogged)) continue;
      if (tag != nullptr) std::fputs(tag, out);
      std::fputs(text.c_str(), out);
      std::fflush(out);
    }
    at = nul == std::string_view::npos ? messages.size() : nul + 1;
  }
}

void judge(const Verdict& verdict) {
  const MpiPlace place = mpi_place();
  const VerdictOutcome outcome = mpi_verdict(verdict.failed);
  if (!outcome.any_failed) {
    // Lines reported without an ending: on the terminal once, as every process's lines are.
    if (place.rank == 0) print_kept(verdict.messages, nullptr, false);
    return;
  }
  std::string messages = verdict.messages;
  mpi_share_lines(&messages, outcome.first_failed);
  if (place.rank == 0) {
    char buf[48];
    const char* tag = outcome.all_failed ? nullptr : process_tag(place, outcome.first_failed, buf);
    // Its own lines are in its log already.
    print_kept(messages, tag, outcome.first_failed != 0);
  }
  take_the_ending();
  run_undo();
  mpi_finalize_if_running();
  std::exit(1);
}

[[noreturn]] void end(Reach reach, Printer print, const char* fmt, va_list ap) {
  if (judged_here()) fail_verdict(print, fmt, ap);
  take_the_ending();
  if (reach == Reach::every_process) end_every_process(print, fmt, ap);
  end_one_process(print, fmt, ap);
}

}  // namespace

EveryProcessAlike::EveryProcessAlike(void (*before_leaving)())
    : outer_(alike_scope), before_leaving_(before_leaving) {
  alike_scope = this;
}

EveryProcessAlike::~EveryProcessAlike() { alike_scope = outer_; }

Reach current_reach() { return alike_scope != nullptr ? Reach::every_process : Reach::one_process; }

void run_before_leaving() {
  if (alike_scope == nullptr || alike_scope->before_leaving_ == nullptr) return;
  void (*step)() = alike_scope->before_leaving_;
  alike_scope->before_leaving_ = nullptr;  // an error inside the step must not run it again
  step();
}

void judged_together(void (*checks)(void*), void* arg) {
  // Inside another verdict the checks are part of it.
  if (open_verdict != nullptr) return checks(arg);
  Verdict verdict;
  {
    struct Open {
      explicit Open(Verdict* v) { open_verdict = v; }
      ~Open() { open_verdict = nullptr; }
      Open(const Open&) = delete;
      Open& operator=(const Open&) = delete;
    } open(&verdict);
    try {
      checks(arg);
    } catch (const VerdictFailed&) {
      // The lines are kept; every process learns of them below.
    }
  }
  judge(verdict);
}

UndoOnFatal::UndoOnFatal(void (*undo)(void*), void* arg) : undo_(undo), arg_(arg) {
  const std::lock_guard<std::mutex> list(undo_lock);
  outer_ = undo_list;
  undo_list = this;
}

UndoOnFatal::~UndoOnFatal() {
  // Normally the innermost; a list unwound out of order still drops exactly this entry.
  const std::lock_guard<std::mutex> list(undo_lock);
  for (UndoOnFatal** p = &undo_list; *p != nullptr; p = &(*p)->outer_)
    if (*p == this) {
      *p = outer_;
      return;
    }
}

void run_undo() {
  // Taken off the list first, so that an error inside one runs the rest, not itself again.
  for (;;) {
    UndoOnFatal* u = nullptr;
    {
      const std::lock_guard<std::mutex> list(undo_lock);
      u = undo_list;
      if (u == nullptr) return;
      undo_list = u->outer_;
    }
    u->undo_(u->arg_);
  }
}

void vdie(End how, Reach reach, const char* fmt, va_list ap) {
  if (how == End::abort) {
    take_the_ending();
    to_stream_and_terminal(nullptr, fmt, ap);
    std::abort();
  }
  end(reach, to_stream_and_terminal, fmt, ap);
}

void report(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  if (judged_here())
    keep(to_stream_and_terminal, fmt, ap);
  else if (current_reach() == Reach::every_process)
    print_once(to_stream_and_terminal, fmt, ap);
  else
    to_stream_and_terminal(nullptr, fmt, ap);
  va_end(ap);
}

void fatal(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  vdie(End::exit1, current_reach(), fmt, ap);
}

void fatal_one_process(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  vdie(End::exit1, Reach::one_process, fmt, ap);
}

void fatal_every_process(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  vdie(End::exit1, Reach::every_process, fmt, ap);
}

void fatal_abort(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  vdie(End::abort, Reach::one_process, fmt, ap);
}

void fatal_stderr(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  end(current_reach(), to_terminal, fmt, ap);
}

#ifndef USE_MPI
MpiPlace mpi_place() { return {false, 0, 1}; }
void mpi_abort_if_running(int) {}
void mpi_init(int*, char***) {}
void mpi_endings_init() {}
bool mpi_leave_together() { return true; }
VerdictOutcome mpi_verdict(bool failed) { return {failed, failed, 0}; }
void mpi_share_lines(std::string*, int) {}
void mpi_finalize_if_running() {}
#endif

}  // namespace vlk
