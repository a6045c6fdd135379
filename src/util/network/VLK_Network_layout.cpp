/*
 * Places, sizes and orders the drawn parts of a network. Node positions are set on a circle, at
 * seeded random points in a box, or by stretching the current positions onto a box. The two sizing
 * passes map a key, either a child count or a numeric node property, into sizes from 10 to 40 and
 * hand out node depths 1, 2, … in record order, then push every edge to a depth after all the
 * nodes. Every depth written here is clipped at 1000. The setters apply a color, size, width or
 * visibility to the elements an index list names, or to all of them when the list is null, and
 * move_front renumbers CSML object depths so that the listed objects come first.
 */
#include "VLK_Network_layout.h"

#include <dSFMT.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "CSMLObject.h"
#include "VLK_ArgDef.h"
#include "VLK_Network_analysis.h"
#include "vlk_fatal.h"

namespace {

// The upper bound on every depth written here; capped_depth clips to it.
constexpr int kMaxDepth = 1000;
constexpr double kBaseSize = 10.0;
// Sizes span kBaseSize to kBaseSize + kSizeRange, that is 10 to 40, for keys from 0 to the
// largest.
constexpr double kSizeRange = 30.0;

VLK_Node* node_at(const VLK_Network* net, size_t i) {
  return static_cast<VLK_Node*>(net->nodes->data[i]);
}
VLK_Edge* edge_at(const VLK_Network* net, size_t k) {
  return static_cast<VLK_Edge*>(net->edges->data[k]);
}

// Returns -1, 0 or 1 by comparison rather than subtraction, which would overflow on the INT_MAX
// depths that box_depth gives to unusable entries.
int three_way(auto a, auto b) { return (a > b) - (a < b); }

// The size of a node whose key is `value` when `top` is the largest key: the range 10 .. 40,
// or the base size when there is no range to spread over.
double scaled_size(double value, double top) {
  // Example: top 8 and value 4 give 30 / 8 * 4 + 10 = 25; a top of 0 or below gives 10 for every
  // value.
  return top > 0.0 ? (kSizeRange / top) * value + kBaseSize : kBaseSize;
}

// Callers form depths in 64 bits, so adding counts cannot overflow int before this clip; anything
// above 1000 becomes 1000.
int capped_depth(std::int64_t d) { return static_cast<int>(std::min<std::int64_t>(d, kMaxDepth)); }

// Edge j behind every node: depth n + 1 + j.
void edges_behind_nodes(VLK_Network* net) {
  // Example: with 5 nodes, edge 0 gets depth 6 and edge 2 gets depth 8, after the node depths 1 to
  // 5.
  const auto n = static_cast<std::int64_t>(net->nodes->size);
  for (size_t j = 0; j < net->edges->size; ++j)
    VLK_Edge_set_depth(edge_at(net, j), capped_depth(n + 1 + static_cast<std::int64_t>(j)));
}

// std::stable_sort with a qsort comparator: equal records keep their order.
template <class T>
void stable_sort_by(std::vector<T>& v, int (*cmp)(const void*, const void*)) {
  std::stable_sort(v.begin(), v.end(), [cmp](const T& a, const T& b) { return cmp(&a, &b) < 0; });
}

// Binds a layout's options; an entry the table does not take ends the process: a key it lacks
// with the layout's line, a value it refuses with the reason.
void bind_options(const VLK_KeyValues* options, const VLK_ArgDef* table, const char* function) {
  // The function name is spliced into the format handed to vlk::option_problem for keys the table
  // lacks; any non-empty result ends the process.
  const std::string unknown =
      std::string("ERROR: ") + function + "(): unknown argument specified: %s\n";
  const std::string problem = vlk::option_problem(options, table, unknown.c_str());
  if (!problem.empty()) vlk::fatal("%s", problem.c_str());
}

// Bounds given in reverse are swapped, so x1 = 600 and x2 = 100 act as the range 100 to 600.
void order_bounds(double& lo, double& hi) {
  if (hi < lo) std::swap(lo, hi);
}

// The next double of [1, 2) from the generator's state, refilled when used up.
double close1_open2(dsfmt_t& state) {
  // Reads dSFMT's state array directly; an idx at DSFMT_N64 means the block is spent, so a whole
  // new block is generated before the next draw.
  if (state.idx >= DSFMT_N64) {
    dsfmt_gen_rand_all(&state);
    state.idx = 0;
  }
  return (&state.status[0].d[0])[state.idx++];
}

template <class Fn>
void each_selected(size_t count, const VLK_IntArray* list, Fn&& fn) {
  // A null list means every index. Listed entries outside 0..count-1 are skipped, and a repeated
  // entry is applied again.
  if (list == nullptr) {
    for (size_t i = 0; i < count; ++i) fn(i);
    return;
  }
  for (size_t k = 0; k < list->size; ++k) {
    const int i = list->data[k];
    if (i >= 0 && static_cast<size_t>(i) < count) fn(static_cast<size_t>(i));
  }
}

template <class Fn>
void each_node(VLK_Network* net, const VLK_IntArray* list, Fn&& fn) {
  each_selected(net->nodes->size, list, [&](size_t i) { fn(node_at(net, i)); });
}

int box_depth(const VLK_Object* box, int id) {
  // INT_MAX marks a null box, a wrong type or a null value, so the comparators place such entries
  // after every real depth.
  if (box == nullptr || box->type != id || box->value == nullptr) return INT_MAX;
  switch (id) {
    case VLK_TYPE_NODE:
      return static_cast<const VLK_Node*>(box->value)->drawing->depth;
    case VLK_TYPE_EDGE:
      return static_cast<const VLK_Edge*>(box->value)->drawing->depth;
    default:
      return static_cast<const CSMLObject*>(box->value)->depth;
  }
}

// p points at an element of an array of VLK_Object pointers, as a qsort-style comparator receives
// it.
const VLK_Object* box_at(const void* p) { return *static_cast<const VLK_Object* const*>(p); }

}  // namespace

void VLK_Network_layout_circle(VLK_Network* net) {
  const size_t n = net->nodes->size;
  if (n == 0) return;
  // Node k sits at angle k * 2π / n + π/2 on a circle of radius 350 around (500, 400): with n = 4,
  // node 0 is at (500, 750) and node 1 at (150, 400).
  const double step = 6.283185307 / static_cast<double>(n);
  int top = 0;
  for (size_t k = 0; k < n; ++k) {
    const double t = static_cast<double>(k) * step + 1.570796325;
    VLK_Node_set_position(node_at(net, k), 500.0 + 350.0 * std::cos(t),
                          400.0 + 350.0 * std::sin(t));
    // The largest child count must be known before any size is set, which is why sizing is a
    // second pass.
    top = std::max(top, VLK_Network_num_children(net, static_cast<int>(k)));
  }
  for (size_t k = 0; k < n; ++k)
    VLK_Node_set_size(node_at(net, k),
                      scaled_size(VLK_Network_num_children(net, static_cast<int>(k)), top));
}

void VLK_Network_layout_random(VLK_Network* net, const VLK_Array* nodes,
                               const VLK_KeyValues* options) {
  // The default box is 10..640 by 10..480, and the seed is 0 unless given, so equal seeds repeat
  // the same layout.
  double x1 = 10.0, x2 = 640.0, y1 = 10.0, y2 = 480.0;
  unsigned seed = 0;
  const VLK_ArgDef table[] = {
      vlk::arg_double("x1", &x1), vlk::arg_double("x2", &x2),   vlk::arg_double("y1", &y1),
      vlk::arg_double("y2", &y2), vlk::arg_uint("seed", &seed), vlk::arg_end(),
  };
  bind_options(options, table, "VLK_Network_layout_random");
  order_bounds(x1, x2);
  order_bounds(y1, y2);

  alignas(16) dsfmt_t state;  // the library may be built for aligned SSE2 access
  dsfmt_chk_init_gen_rand(&state, seed, DSFMT_MEXP);
  // A given node array is placed in place of the network's own node list.
  const VLK_Array* list = nodes != nullptr ? nodes : net->nodes;
  // Two draws per node, x then y; subtracting 1 maps each draw to [0, 1), so the points fall in
  // [x1, x2) by [y1, y2).
  for (size_t i = 0; i < list->size; ++i) {
    const double r1 = close1_open2(state);
    const double r2 = close1_open2(state);
    VLK_Node_set_position(static_cast<VLK_Node*>(list->data[i]), x1 + (x2 - x1) * (r1 - 1.0),
                          y1 + (y2 - y1) * (r2 - 1.0));
  }
}

void VLK_Network_layout_fit(VLK_Network* net, const VLK_KeyValues* options) {
  double x1 = 50.0, x2 = 900.0, y1 = 50.0, y2 = 600.0, dx = 0.0, dy = 0.0;
  const VLK_ArgDef table[] = {
      vlk::arg_double("x1", &x1),
      vlk::arg_double("x2", &x2),
      vlk::arg_double("y1", &y1),
      vlk::arg_double("y2", &y2),
      vlk::arg_double("x", &dx),
      vlk::arg_double("y", &dy),
      vlk::arg_end(),
  };
  bind_options(options, table, "VLK_Network_layout_fit");
  order_bounds(x1, x2);
  order_bounds(y1, y2);
  const size_t n = net->nodes->size;
  // Options are checked and ordered even for an empty network, which then has nothing to move.
  if (n == 0) return;

  double min_x = DBL_MAX, max_x = -DBL_MAX, min_y = DBL_MAX, max_y = -DBL_MAX;
  for (size_t i = 0; i < n; ++i) {
    const VLK_Node* v = node_at(net, i);
    min_x = std::min(min_x, VLK_Node_get_position_x(v));
    max_x = std::max(max_x, VLK_Node_get_position_x(v));
    min_y = std::min(min_y, VLK_Node_get_position_y(v));
    max_y = std::max(max_y, VLK_Node_get_position_y(v));
  }
  // An axis without extent has nothing to scale: its nodes go to the low bound.
  const double sx = max_x > min_x ? (x2 - x1) / (max_x - min_x) : 0.0;
  const double sy = max_y > min_y ? (y2 - y1) / (max_y - min_y) : 0.0;
  // Example: x positions spanning 0..100 placed into x1 = 50, x2 = 900 give sx = 8.5, so a node at
  // 40 moves to 50 + 340 = 390, plus the shift dx.
  for (size_t i = 0; i < n; ++i) {
    VLK_Node* v = node_at(net, i);
    VLK_Node_set_position(v, dx + x1 + sx * (VLK_Node_get_position_x(v) - min_x),
                          dy + y1 + sy * (VLK_Node_get_position_y(v) - min_y));
  }
}

void VLK_Network_layout_hub_size(VLK_Network* net) {
  // Depths follow the order of hub_records: record r gets depth r + 1, and each size scales its
  // child count against the largest.
  const std::vector<VLK_Network_int_t> records = vlk::hub_records(net);
  int top = 0;
  for (const VLK_Network_int_t& r : records) top = std::max(top, r.children);
  for (size_t r = 0; r < records.size(); ++r) {
    VLK_Node* v = node_at(net, static_cast<size_t>(records[r].index));
    VLK_Node_set_size(v, scaled_size(records[r].children, top));
    VLK_Node_set_depth(v, capped_depth(static_cast<std::int64_t>(r) + 1));
  }
  edges_behind_nodes(net);
}

void VLK_Network_layout_prop_node_size(VLK_Network* net, const char* key) {
  const size_t n = net->nodes->size;
  std::vector<VLK_Network_double_t> records(n);
  std::vector<char> has(n, 0);
  // top starts at 0, so when every value is 0 or below, scaled_size yields the base size.
  double top = 0.0;
  for (size_t i = 0; i < n; ++i) {
    // Nodes without the property keep -DBL_MAX for the sort and get the base size later; a
    // property of any type other than int or double ends the process.
    double value = -DBL_MAX;
    if (const VLK_Object* box = VLK_Node_get_property(node_at(net, i), key)) {
      if (box->type == VLK_TYPE_INT) {
        value = *static_cast<const int*>(box->value);
      } else if (box->type == VLK_TYPE_DOUBLE) {
        value = *static_cast<const double*>(box->value);
      } else {
        vlk::fatal("FATAL ERROR: VLK_Network_layout_prop_node_size(): Unsupported type: %s\n",
                   VLK_Object_type_name(box));
      }
      has[i] = 1;
      top = std::max(top, value);
    }
    records[i] = {static_cast<int>(i), value};
  }
  // The sort is stable, so equal values keep node order; each depth then follows the sorted
  // position.
  stable_sort_by(records, VLK_Network_double_t_cmp);
  for (size_t r = 0; r < n; ++r) {
    const auto i = static_cast<size_t>(records[r].index);
    VLK_Node* v = node_at(net, i);
    // has is indexed by the original node index, reached through the record because the records
    // were reordered.
    VLK_Node_set_size(v, has[i] ? scaled_size(records[r].value, top) : kBaseSize);
    VLK_Node_set_depth(v, capped_depth(static_cast<std::int64_t>(r) + 1));
  }
  edges_behind_nodes(net);
}

void VLK_Network_move_front(VLK_Network* net, VLK_ObjArray* objects) {
  // Listed objects are first ordered by their current depth, keeping their relative order among
  // those placed in front.
  const size_t k = objects != nullptr ? objects->size : 0;
  if (k > 1)
    std::stable_sort(objects->data, objects->data + k, [](VLK_Object* a, VLK_Object* b) {
      return VLK_Network_move_front_cmp(&a, &b) < 0;
    });
  const size_t total = VLK_Network_total_CSMLObjects(net);
  // Every CSML object moves back by k to leave depths 1..k free; shifts past 1000 collapse at the
  // cap.
  for (size_t i = 0; i < total; ++i) {
    CSMLObject* d = VLK_Network_get_total_CSMLObject(net, static_cast<int>(i));
    CSMLObject_set_depth(
        d, capped_depth(static_cast<std::int64_t>(d->depth) + static_cast<std::int64_t>(k)));
  }
  // Listed CSML objects then take depths 1..k in sorted order; entries of other types are skipped
  // here, though they still count in k.
  for (size_t i = 0; i < k; ++i) {
    const VLK_Object* box = objects->data[i];
    if (box != nullptr && box->type == VLK_TYPE_CSMLOBJECT && box->value != nullptr)
      CSMLObject_set_depth(static_cast<CSMLObject*>(box->value),
                           capped_depth(static_cast<std::int64_t>(i) + 1));
  }
}

VLK_Network* VLK_Network_set_node_color(VLK_Network* net, const VLK_IntArray* nodes, int r, int g,
                                        int b, int a) {
  each_node(net, nodes, [&](VLK_Node* v) { VLK_Node_set_color(v, r, g, b, a); });
  return net;
}

VLK_Network* VLK_Network_set_node_color_by_names(VLK_Network* net, const VLK_StrArray* names, int r,
                                                 int g, int b, int a) {
  // A null name list colors every node; names with no matching node are passed over.
  if (names == nullptr) return VLK_Network_set_node_color(net, nullptr, r, g, b, a);
  for (size_t k = 0; k < names->size; ++k)
    if (VLK_Node* v = VLK_Network_find_node(net, names->data[k])) VLK_Node_set_color(v, r, g, b, a);
  return net;
}

VLK_Network* VLK_Network_set_node_size(VLK_Network* net, const VLK_IntArray* nodes, int size) {
  each_node(net, nodes, [&](VLK_Node* v) { VLK_Node_set_size_move(v, size); });
  return net;
}

VLK_Network* VLK_Network_set_node_line_width(VLK_Network* net, const VLK_IntArray* nodes,
                                             double width) {
  each_node(net, nodes, [&](VLK_Node* v) { VLK_Node_set_line_width(v, width); });
  return net;
}

VLK_Network* VLK_Network_set_edge_color(VLK_Network* net, const VLK_IntArray* edges, int r, int g,
                                        int b, int a) {
  each_selected(net->edges->size, edges,
                [&](size_t k) { VLK_Edge_set_color(edge_at(net, k), r, g, b, a); });
  return net;
}

VLK_Network* VLK_Network_set_visible(VLK_Network* net, const VLK_IntArray* objects, int visible) {
  // Indexes refer to the network's combined list of CSML objects, not to its nodes or edges alone.
  each_selected(VLK_Network_total_CSMLObjects(net), objects, [&](size_t i) {
    CSMLObject_set_visible(VLK_Network_get_total_CSMLObject(net, static_cast<int>(i)), visible);
  });
  return net;
}

int VLK_Network_move_front_cmp(const void* a, const void* b) {
  // Orders boxes by CSML object depth; boxes that are not CSML objects sort last.
  return three_way(box_depth(box_at(a), VLK_TYPE_CSMLOBJECT),
                   box_depth(box_at(b), VLK_TYPE_CSMLOBJECT));
}

int VLK_Network_move_front_cmp_old(const void* a, const void* b) {
  // Edge boxes compare by edge depth and all other boxes are read as nodes, so a box of any third
  // type sorts last.
  auto depth = [](const VLK_Object* box) {
    return box != nullptr && box->type == VLK_TYPE_EDGE ? box_depth(box, VLK_TYPE_EDGE)
                                                        : box_depth(box, VLK_TYPE_NODE);
  };
  return three_way(depth(box_at(a)), depth(box_at(b)));
}
