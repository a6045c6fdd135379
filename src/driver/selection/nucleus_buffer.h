// The nucleus data set that every job of the run reuses, made once at start-up.
#pragma once

#include <cstdint>

#include "settings/args.h"

// The samples of a nucleus: the whole data's, or (time points - 1) x --Bnum pseudo-bootstrap
// columns of dynamic data, whose count is refused (vlk::fatal) when it makes no data set.
int nucleus_samples(const Args* args);
// Bytes of the nucleus data set's values: module size rows of nucleus_samples, once for static
// data (X and Y are one block) and twice for dynamic data.
std::uint64_t nucleus_buffer_bytes(const Args* args);

// The reused nucleus data set: module size rows of the samples (static data), or X and Y of
// module size rows of (time points - 1) x --Bnum columns (dynamic data, pseudo bootstrap),
// charged to the memory budget; the empty excluded graph of the searches; and the run's score
// store (method/score_store.h). Collective.
void nucleus_buffer_alloc(Args* args);
