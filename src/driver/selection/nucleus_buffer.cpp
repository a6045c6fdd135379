/*
 * Builds the nucleus data set that every job reuses. pseudo_bootstrap decides whether dynamic data
 * are resampled into blocks, nucleus_samples turns that into a column count, and
 * nucleus_buffer_bytes sizes the values from it. nucleus_buffer_alloc reports and charges those
 * bytes to the memory budget before it allocates anything, so a run over budget ends before it
 * takes the memory.
 */
#include "selection/nucleus_buffer.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "VLK_Data.h"
#include "VLK_Graph.h"
#include "method/score_store.h"
#include "velkcom.h"
#include "vlk_fatal.h"

namespace {

// --Bnum left at -1 means it was not given, so dynamic data without it are not resampled here.
bool pseudo_bootstrap(const Args* a) { return a->algo_args->dynamic && a->bootstrap_blocks != -1; }

double* value_block(std::uint64_t cells) {
  // One value at least, so that an empty block is still a block of its own.
  auto* block = static_cast<double*>(std::malloc((cells ? cells : 1) * sizeof(double)));
  if (block == nullptr) vlk::fatal("ERROR: Memory allocation failure (dataset::X)\n");
  return block;
}

}  // namespace

int nucleus_samples(const Args* a) {
  if (!pseudo_bootstrap(a)) return a->samples;
  // Worked in 64 bits, so the product cannot overflow an int: 101 time points and 50 blocks give
  // 100 x 50 = 5000 columns. A single time point gives 0 columns and is refused, as is a product
  // above INT32_MAX.
  const std::int64_t cols = static_cast<std::int64_t>(a->time_points - 1) * a->bootstrap_blocks;
  if (cols < 1 || cols > INT32_MAX)
    vlk::fatal("ERROR: %lld pseudo-bootstrap columns do not make a data set\n",
               static_cast<long long>(cols));
  return static_cast<int>(cols);
}

std::uint64_t nucleus_buffer_bytes(const Args* a) {
  // The pseudo bootstrap writes one row per nucleus gene into each of X and Y.
  const std::uint64_t blocks = pseudo_bootstrap(a) ? 2 : 1;
  // Every factor is widened before multiplying. Module 1000, dynamic, 5000 columns: 2 x 1000 x
  // 5000 x 8 = 80,000,000 bytes.
  return blocks * static_cast<std::uint64_t>(a->module_size) *
         static_cast<std::uint64_t>(nucleus_samples(a)) * sizeof(double);
}

void nucleus_buffer_alloc(Args* a) {
  VLK_Data* d = a->nucleus_data;
  const bool dynamic = pseudo_bootstrap(a);
  if (dynamic) {
    std::fprintf(VELK_ERR, "Dynamic mode specified\n");
    std::fprintf(VELK_ERR, "Pseudo bootstrapping: total arrays = (%d - 1) * %d = %lld\n",
                 a->time_points, a->bootstrap_blocks,
                 static_cast<long long>(a->time_points - 1) * a->bootstrap_blocks);
  }
  const int n = nucleus_samples(a);
  const std::uint64_t bytes = nucleus_buffer_bytes(a);
  Args_print_bytes(bytes);
  std::fprintf(VELK_ERR, " required for resampled data.\n");
  Args_charge_memory(a, bytes, "the nucleus data set");
  const std::uint64_t cells = static_cast<std::uint64_t>(a->module_size) * n;
  d->X = value_block(cells);
  // For static data Y is the same block as X, which matches the single block that was charged.
  d->Y = dynamic ? value_block(cells) : d->X;
  d->n = n;
  d->p = a->module_size;
  a->algo_args->excluded = VLK_Graph_new(static_cast<size_t>(a->module_size));
  score_store_alloc(a);
}
