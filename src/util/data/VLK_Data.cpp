/*
 * Keeps the expression data set's owned blocks consistent through creation, deep copy, deletion
 * and node or sample selection. Selection works by gathering: helpers copy the chosen rows or
 * columns of X into new allocations, and of Y only when Y is a separate block. The names, aliases,
 * labels and per-column extras that describe them are copied the same way, and the caller then
 * frees the old blocks and installs the new ones. Node sets can come from files of names, resolved
 * through VLK_Data_find_name and appended to an index list that then drives the row selection. A Y
 * that shares X's pointer stays shared through cloning and every selection.
 */
#include "VLK_Data.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "VLK_Str.h"
#include "velkcom.h"
#include "vlk_data_blocks.h"
#include "vlk_data_read.h"
#include "vlk_fatal.h"

namespace {

using vlk::StrArrayPtr;
using vlk::data::check_alloc;
using vlk::data::free_values;

// Copies of the rows list[0..k) of src (n values each) into a new block.
double* gather_rows(const double* src, size_t n, const int* list, size_t k) {
  // Row j of the block is node list[j]: for n = 3 and list {2, 0}, block[0..3) copies src[6..9)
  // and block[3..6) copies src[0..3). Indexes are not checked here; both callers run
  // check_node_list first.
  double* block = vlk::data::new_block(k * n);
  for (size_t j = 0; j < k; ++j)
    std::copy_n(src + static_cast<size_t>(list[j]) * n, n, block + j * n);
  return block;
}

// Column j of the new p x m block is column cols[j] (0-based) of src.
double* gather_columns(const double* src, size_t p, size_t n, const std::vector<size_t>& cols) {
  const size_t m = cols.size();
  // Reads the source row by row: for p = 2, n = 4 and cols {3, 0}, the block is {src[3], src[0],
  // src[7], src[4]}. A column listed twice is copied twice.
  double* block = vlk::data::new_block(p * m);
  for (size_t v = 0; v < p; ++v) {
    const double* row = src + v * n;
    double* out = block + v * m;
    for (size_t j = 0; j < m; ++j) out[j] = row[cols[j]];
  }
  return block;
}

// Names or aliases of the listed nodes. A data set built without them keeps an empty array;
// a node past the end of a shorter array gets a null entry, which reads as "no name".
VLK_StrArray* gather_strings(const VLK_StrArray* src, const int* list, size_t k) {
  // An absent or empty source yields an empty array rather than k null entries, so a data set
  // without names stays without them after selection.
  if (src == nullptr || src->size == 0) return check_alloc(VLK_StrArray_new());
  VLK_StrArray* out = check_alloc(VLK_StrArray_news(k));
  for (size_t j = 0; j < k; ++j) {
    const size_t v = static_cast<size_t>(list[j]);
    check_alloc(VLK_StrArray_add_copy(out, v < src->size ? src->data[v] : nullptr));
  }
  return out;
}

// Every listed node must be a row of d: a bad index would read outside the value block.
void check_node_list(const VLK_Data* d, const VLK_IntArray* list) {
  for (size_t j = 0; j < list->size; ++j)
    if (list->data[j] < 0 || list->data[j] >= d->p)
      vlk::fatal("ERROR: VLK_Data: invalid node index specified: %d\n", list->data[j]);
}

// The label block for the listed nodes, each a copy of its node's labels.
VLK_StrArray* gather_labels(const VLK_StrArray* labels, const int* list, size_t k) {
  // One array per listed node; indexing labels by list[j] relies on check_node_list having bounded
  // every entry by p.
  VLK_StrArray* block = check_alloc(VLK_StrArray_new_ar(k));
  for (size_t j = 0; j < k; ++j) {
    const VLK_StrArray& from = labels[list[j]];
    for (size_t c = 0; c < from.size; ++c)
      check_alloc(VLK_StrArray_add_copy(&block[j], from.data[c]));
  }
  return block;
}

}  // namespace

VLK_Data* VLK_Data_new() {
  // calloc leaves the sizes at 0 and every pointer null, X and Y included; only the name and alias
  // arrays are created.
  auto* d = check_alloc(static_cast<VLK_Data*>(std::calloc(1, sizeof(VLK_Data))));
  d->names = check_alloc(VLK_StrArray_new());
  d->aliases = check_alloc(VLK_StrArray_new());
  return d;
}

VLK_Data* VLK_Data_clone(const VLK_Data* d) {
  // Zeroed first, so meta and attributes, which are not copied, stay null.
  auto* c = check_alloc(static_cast<VLK_Data*>(std::calloc(1, sizeof(VLK_Data))));
  c->n = d->n;
  c->p = d->p;
  c->category = d->category;
  const size_t cells = VLK_Data_cells(d->p, d->n);
  if (d->X != nullptr) {
    c->X = vlk::data::new_block(cells);
    std::copy_n(d->X, cells, c->X);
  }
  // Aliasing is kept: when Y is X, including when both are null, the copy's Y is its own X, so
  // deletion treats it as one block.
  if (d->Y == d->X) {
    c->Y = c->X;
  } else if (d->Y != nullptr) {
    c->Y = vlk::data::new_block(cells);
    std::copy_n(d->Y, cells, c->Y);
  }
  c->names = check_alloc(d->names ? VLK_StrArray_clone(d->names) : VLK_StrArray_new());
  c->aliases = check_alloc(d->aliases ? VLK_StrArray_clone(d->aliases) : VLK_StrArray_new());
  // The label block is copied as d->p arrays, which is the same count that deletion uses for it.
  if (d->labels != nullptr)
    c->labels = check_alloc(VLK_StrArray_clone_ar(d->labels, static_cast<size_t>(d->p)));
  if (d->sample_names != nullptr)
    c->sample_names = check_alloc(VLK_StrArray_clone(d->sample_names));
  if (d->primary_ids != nullptr) c->primary_ids = check_alloc(VLK_IntArray_clone(d->primary_ids));
  if (d->secondary_ids != nullptr)
    c->secondary_ids = check_alloc(VLK_IntArray_clone(d->secondary_ids));
  return c;
}

void VLK_Data_delete(VLK_Data* d) {
  if (d == nullptr) return;
  free_values(d);
  VLK_StrArray_delete_all(d->names);
  VLK_StrArray_delete_all(d->aliases);
  // The label block is freed as d->p arrays, so p must still describe it when this runs.
  if (d->labels != nullptr) VLK_StrArray_delete_ar_all(d->labels, static_cast<size_t>(d->p));
  VLK_KeyValues_delete(d->meta);
  VLK_KeyValues_delete(d->attributes);
  VLK_IntArray_delete(d->primary_ids);
  VLK_IntArray_delete(d->secondary_ids);
  VLK_StrArray_delete_all(d->sample_names);
  std::free(d);
}

int VLK_Data_nodes(const VLK_Data* d) { return d->p; }
int VLK_Data_samples(const VLK_Data* d) { return d->n; }

namespace {
char* string_at(const VLK_StrArray* a, int i) {
  if (a == nullptr || i < 0 || static_cast<size_t>(i) >= a->size) return nullptr;
  return a->data[i];
}
}  // namespace

char* VLK_Data_get_name(const VLK_Data* d, int i) { return string_at(d->names, i); }
char* VLK_Data_get_alias(const VLK_Data* d, int i) { return string_at(d->aliases, i); }

int VLK_Data_find_name(const VLK_Data* d, const char* name) {
  if (d->names == nullptr || name == nullptr) return -1;
  // Only non-null names are compared, and the index from vlk::find_if is narrowed to int.
  const long i = vlk::find_if(
      d->names, [name](const char* s) { return s != nullptr && std::strcmp(s, name) == 0; });
  return static_cast<int>(i);
}

int VLK_Data_read_node_set_file(const VLK_Data* d, VLK_IntArray* list, const char* path,
                                int column) {
  vlk::FilePtr fp(path ? std::fopen(path, "r") : nullptr);
  if (fp == nullptr) {
    vlk::report("ERROR: cannot open file: %s\n", path ? path : "(null)");
    return -1;
  }
  // Nodes already listed, so a repeated name (in this file or an earlier one) is kept once.
  std::vector<char> listed(static_cast<size_t>(std::max(d->p, 0)), 0);
  // Seeds the marks from entries already in list that are valid nodes; out-of-range entries are
  // neither marked nor removed.
  for (size_t j = 0; j < list->size; ++j)
    if (list->data[j] >= 0 && list->data[j] < d->p) listed[list->data[j]] = 1;

  const size_t before = list->size;
  const vlk::DataSource source(path);
  vlk::LineBuffer line;
  for (size_t lineno = 1; line.read(fp.get()); ++lineno) {
    source.check_no_nul(line, lineno);
    // Each line is split on TAB; a line without the column ends the process, even after earlier
    // lines have appended nodes.
    const StrArrayPtr fields(check_alloc(VLK_Str_split(line.data, '\t')));
    if (column < 0 || static_cast<size_t>(column) >= fields->size)
      vlk::fatal("ERROR: VLK_Data: node selection: index out of range :%d\n", column);
    const char* name = fields->data[column];
    const int v = VLK_Data_find_name(d, name);
    if (v < 0) {
      if (VLK_get_warning_level() >= 1) std::fprintf(VELK_ERR, "WARNING: not found: %s\n", name);
    } else if (listed[v]) {
      if (VLK_get_warning_level() >= 1)
        std::fprintf(VELK_ERR, "WARNING: duplication detected: %s\n", name);
    } else {
      listed[v] = 1;
      check_alloc(VLK_IntArray_add(list, v));
    }
  }
  // Example: list {4} and a file naming nodes 7, 4, 7 appends only 7 and returns 1.
  return static_cast<int>(list->size - before);
}

VLK_IntArray* VLK_Data_select_nodes_files2(VLK_Data* d, const VLK_StrArray* files, int column) {
  VLK_IntArray* list = check_alloc(VLK_IntArray_new());
  // A file that cannot be opened returns -1 after its report and is skipped; the remaining files
  // still contribute.
  for (size_t i = 0; i < files->size; ++i)
    VLK_Data_read_node_set_file(d, list, files->data[i], column);
  std::fprintf(VELK_ERR, "Select nodes: Total %d nodes.\n", static_cast<int>(list->size));
  // The selection is in place, so d's rows end up in the order the names were first read across
  // the files.
  VLK_Data_select_nodes_index(d, list);
  return list;
}

void VLK_Data_select_nodes_files(VLK_Data* d, const VLK_StrArray* files, int column) {
  VLK_IntArray_delete(VLK_Data_select_nodes_files2(d, files, column));
}

VLK_Data* VLK_Data_select_nodes_index(VLK_Data* d, const VLK_IntArray* list) {
  // Validation runs before anything is allocated or freed, so a bad index ends the process with d
  // untouched.
  check_node_list(d, list);
  const size_t k = list->size;
  const size_t n = vlk::data::count_of(d->n);
  double* X = gather_rows(d->X, n, list->data, k);
  // A separate second matrix (time-lagged pairs) keeps its rows in step with X.
  double* Y = d->Y != d->X ? gather_rows(d->Y, n, list->data, k) : X;
  // Every new block is built from the old ones before any old block is freed.
  VLK_StrArray* names = gather_strings(d->names, list->data, k);
  VLK_StrArray* aliases = gather_strings(d->aliases, list->data, k);
  // The label block holds one array per row, so it follows the rows as well.
  VLK_StrArray* labels = d->labels ? gather_labels(d->labels, list->data, k) : nullptr;

  free_values(d);
  VLK_StrArray_delete_all(d->names);
  VLK_StrArray_delete_all(d->aliases);
  // The labels are freed with the old p; d->p becomes k only afterwards.
  if (d->labels != nullptr) VLK_StrArray_delete_ar_all(d->labels, static_cast<size_t>(d->p));
  d->X = X;
  d->Y = Y;
  d->names = names;
  d->aliases = aliases;
  d->labels = labels;
  // n, the sample names and the column IDs stay as they are, since the columns do not change. A
  // list with repeats yields repeated rows, and an empty list leaves p at 0.
  d->p = static_cast<int>(k);
  return d;
}

VLK_Data* VLK_Data_select_nodes_index_new(const VLK_Data* d, const VLK_IntArray* list) {
  check_node_list(d, list);
  const size_t k = list->size;
  const size_t n = vlk::data::count_of(d->n);
  // Only rows, names and aliases are carried over; category, labels, sample names, IDs, meta and
  // attributes stay zero or null from calloc.
  auto* c = check_alloc(static_cast<VLK_Data*>(std::calloc(1, sizeof(VLK_Data))));
  c->n = d->n;
  c->p = static_cast<int>(k);
  c->X = gather_rows(d->X, n, list->data, k);
  // A Y shared with X in d stays shared in the copy.
  c->Y = d->Y != d->X ? gather_rows(d->Y, n, list->data, k) : c->X;
  c->names = gather_strings(d->names, list->data, k);
  c->aliases = gather_strings(d->aliases, list->data, k);
  return c;
}

VLK_Data* VLK_Data_select_samples(VLK_Data* d, const VLK_IntArray* list) {
  // Checked before any allocation, so an empty list returns d unchanged.
  if (list->size == 0) return d;
  std::vector<size_t> cols(list->size);
  for (size_t j = 0; j < list->size; ++j) {
    const int s = list->data[j];
    // Numbers past the last column would read outside the rows: refused like those below 1.
    if (s < 1 || s > d->n) vlk::fatal("ERROR: VLK_Data: invalid sample index specified: %d", s);
    // Converted to a 0-based column: list {3, 1} with n = 4 gives cols {2, 0}, and n becomes 2.
    cols[j] = static_cast<size_t>(s - 1);
  }
  // A negative p counts as no rows.
  const size_t p = static_cast<size_t>(std::max(d->p, 0));
  const size_t n = vlk::data::count_of(d->n);
  double* X = gather_columns(d->X, p, n, cols);
  double* Y = d->Y != d->X ? gather_columns(d->Y, p, n, cols) : X;

  // Per-column extras that describe every column follow their columns.
  if (d->sample_names != nullptr && d->sample_names->size == n) {
    VLK_StrArray* names = check_alloc(VLK_StrArray_news(cols.size()));
    for (size_t c : cols) check_alloc(VLK_StrArray_add_copy(names, d->sample_names->data[c]));
    // The old array is freed only after every kept name has been copied from it; a name array
    // whose length is not n is left as it is.
    VLK_StrArray_delete_all(d->sample_names);
    d->sample_names = names;
  }
  // Pointers to the fields let one loop replace either ID list in the record; a list whose size is
  // not n is kept unchanged.
  for (VLK_IntArray** ids : {&d->primary_ids, &d->secondary_ids}) {
    if (*ids == nullptr || (*ids)->size != n) continue;
    VLK_IntArray* picked = check_alloc(VLK_IntArray_news(cols.size()));
    for (size_t c : cols) check_alloc(VLK_IntArray_add(picked, (*ids)->data[c]));
    VLK_IntArray_delete(*ids);
    *ids = picked;
  }

  free_values(d);
  d->X = X;
  d->Y = Y;
  // n changes last, after the extras were matched against the old column count held in the local
  // n.
  d->n = static_cast<int>(cols.size());
  return d;
}
