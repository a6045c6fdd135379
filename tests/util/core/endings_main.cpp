// A program that meets an error as its first argument says, for the tests of how a run under
// mpirun ends (tests/driver/endings_progtest.cpp):
//   alike        every process meets it at the same step;
//   alone        process 1 meets it while the others wait for it in a barrier;
//   stray        process 2 alone meets it where every process was to meet it alike;
//   logs         as alike;
//   verdict_one  inside one verdict, process 1 alone reports a line and meets an error;
//   verdict_all  inside one verdict, every process does, process 0 last;
//   verdict_pass inside one verdict, every process reports a line and none meets an error;
//   threads      two OpenMP threads of process 1 meet an error at once, with two undo steps
//                registered, while the others wait in a barrier.
// A second argument names the logs: each process writes to a log of its own, NAME.RANK.
#include <mpi.h>
#include <omp.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "velkcom.h"
#include "vlk_fatal.h"

namespace {

char first_step[] = "1";
char second_step[] = "2";

void undo_step(void* name) {
  std::fprintf(stderr, "undo step %s ran\n", static_cast<const char*>(name));
  // Long enough for the other thread to reach its own ending meanwhile.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
}

}  // namespace

int main(int argc, char** argv) {
  VLK_init();
  vlk::mpi_init(&argc, &argv);
  int rank = 0;
  MPI_Comm_rank(MPI_COMM_WORLD, &rank);
  const std::string mode = argc > 1 ? argv[1] : "";
  if (argc > 2) {
    VELK_ERR = std::fopen((std::string(argv[2]) + "." + std::to_string(rank)).c_str(), "w");
    if (VELK_ERR == nullptr) return 2;
  }
  if (mode == "alike" || mode == "logs") {
    vlk::EveryProcessAlike scope;
    vlk::report("ERROR: said before the end\n");
    vlk::fatal("ERROR: refused alike: %d\n", 7);
  }
  if (mode == "alone" && rank == 1) vlk::fatal("ERROR: found by one process\n");
  if (mode == "stray") {
    vlk::EveryProcessAlike scope;
    if (rank == 2) vlk::fatal("ERROR: met by one process only\n");
  }
  if (mode.starts_with("verdict_")) {
    vlk::judged_together([&] {
      if (mode == "verdict_pass") return vlk::report("ERROR: reported alike\n");
      if (mode == "verdict_one" && rank != 1) return;
      if (rank == 0) std::this_thread::sleep_for(std::chrono::seconds(1));
      vlk::report("ERROR: said before the end\n");
      vlk::fatal("ERROR: refused in the verdict: %d\n", 7);
    });
    std::fprintf(stderr, "passed the verdict\n");
  }
  if (mode == "threads" && rank == 1) {
    const vlk::UndoOnFatal first(undo_step, first_step), second(undo_step, second_step);
#pragma omp parallel num_threads(2)
    {
      if (omp_get_thread_num() == 0) std::fprintf(stderr, "%d threads\n", omp_get_num_threads());
#pragma omp barrier
      vlk::fatal("ERROR: met by two threads at once\n");
    }
  }
  MPI_Barrier(MPI_COMM_WORLD);
  MPI_Finalize();
  return 0;
}
