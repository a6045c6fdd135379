#include <mpi.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "velkcom.h"
#include "vlk_fatal.h"

namespace vlk {

namespace {

// The endings' own communicator (MPI_COMM_WORLD until mpi_endings_init has run).
MPI_Comm endings = MPI_COMM_NULL;

// How long the processes that met an error alike wait for the others. They meet it at the
// same step of start-up, within moments of each other; a process that is still missing
// after this long has gone on without the error.
constexpr auto kGracePeriod = std::chrono::seconds(10);

bool running() {
  int initialized = 0, finalized = 0;
  MPI_Initialized(&initialized);
  MPI_Finalized(&finalized);
  return initialized && !finalized;
}

MPI_Comm endings_comm() { return endings != MPI_COMM_NULL ? endings : MPI_COMM_WORLD; }

const char* thread_level_name(int level) {
  switch (level) {
    case MPI_THREAD_SINGLE:
      return "MPI_THREAD_SINGLE";
    case MPI_THREAD_FUNNELED:
      return "MPI_THREAD_FUNNELED";
    default:
      return "unknown";
  }
}

}  // namespace

MpiPlace mpi_place() {
  if (!running()) return {false, 0, 1};
  MpiPlace p{true, 0, 1};
  MPI_Comm_rank(MPI_COMM_WORLD, &p.rank);
  MPI_Comm_size(MPI_COMM_WORLD, &p.processes);
  return p;
}

void mpi_abort_if_running(int code) {
  if (running()) MPI_Abort(MPI_COMM_WORLD, code);
}

void mpi_init(int* argc, char*** argv) {
  int provided = MPI_THREAD_SINGLE;
  MPI_Init_thread(argc, argv, MPI_THREAD_SERIALIZED, &provided);
  mpi_endings_init();
  if (provided >= MPI_THREAD_SERIALIZED) return;
  int rank = 0;
  MPI_Comm_rank(MPI_COMM_WORLD, &rank);
  if (rank != 0) return;
  std::fprintf(VELK_ERR,
               "WARNING: the MPI library gives the thread level %s, below the "
               "MPI_THREAD_SERIALIZED asked for: an error that a thread other than the main one "
               "meets may not end the run cleanly\n",
               thread_level_name(provided));
  std::fflush(VELK_ERR);
}

void mpi_endings_init() {
  if (running() && endings == MPI_COMM_NULL) MPI_Comm_dup(MPI_COMM_WORLD, &endings);
}

bool mpi_leave_together() {
  MPI_Request request;
  MPI_Ibarrier(endings_comm(), &request);
  const auto deadline = std::chrono::steady_clock::now() + kGracePeriod;
  for (int done = 0;;) {
    MPI_Test(&request, &done, MPI_STATUS_IGNORE);
    if (done) break;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  MPI_Finalize();
  return true;
}

VerdictOutcome mpi_verdict(bool failed) {
  if (!running()) return {failed, failed, 0};
  int rank = 0, processes = 1;
  MPI_Comm_rank(endings_comm(), &rank);
  MPI_Comm_size(endings_comm(), &processes);
  // Two maxima in one call: whether some process passed, and the lowest rank that failed (as
  // processes - rank, 0 for none).
  int mine[2] = {failed ? 0 : 1, failed ? processes - rank : 0};
  int all[2] = {0, 0};
  MPI_Allreduce(mine, all, 2, MPI_INT, MPI_MAX, endings_comm());
  return {all[1] > 0, all[0] == 0, processes - all[1]};
}

void mpi_share_lines(std::string* lines, int from) {
  if (!running()) return;
  unsigned long long size = lines->size();
  MPI_Bcast(&size, 1, MPI_UNSIGNED_LONG_LONG, from, endings_comm());
  lines->resize(static_cast<size_t>(size));
  // A few lines of text: far below what one int counts.
  if (size > 0) MPI_Bcast(lines->data(), static_cast<int>(size), MPI_CHAR, from, endings_comm());
}

void mpi_finalize_if_running() {
  if (running()) MPI_Finalize();
}

}  // namespace vlk
