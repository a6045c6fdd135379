/*
 * Writes a network as TAB-separated tables. LIST gives one row per edge, holding the names and
 * aliases of both ends and then every edge property. NODELIST gives one row per node in the order
 * of hub_records, with child, parent and total counts, optional centralities and every node
 * property. put_keys and put_values write the header and the rows from the same key vector, so the
 * columns line up. NODELIST stops through vlk::fatal on a bad option, may keep only the nodes
 * named in a filter file, and ends by printing a degree distribution to VELK_ERR.
 */
#include "VLK_LIST.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "CSMLObject.h"
#include "VLK_ArgDef.h"
#include "VLK_IO.h"
#include "VLK_Str.h"
#include "VLK_StrMatrix.h"
#include "velkcom.h"
#include "vlk_data_read.h"
#include "vlk_io_options.h"
#include "vlk_net_text.h"
#include "vlk_option_help.h"

namespace {

using vlk::or_empty;

// "\t<key>" per key.
void put_keys(FILE* fp, const std::vector<const char*>& keys) {
  for (const char* key : keys) std::fprintf(fp, "\t%s", key);
}

// "\t<value>" per key, nothing after the TAB where the record lacks the key.
void put_values(FILE* fp, const std::vector<const char*>& keys, const CSMLObject* obj) {
  for (const char* key : keys) {
    // The TAB comes before each value, so a row has exactly one cell per key.
    std::fputc('\t', fp);
    CSMLObject_fprint_property_value(obj, key, fp);
  }
}

// ---- NODELIST options ---------------------------------------------------------------------------

struct NodeListOptions {
  // filter_nodes holds the filter file's path when given; betweenness and closeness are set
  // through arg_flag_on.
  std::optional<std::string> filter_nodes;
  int betweenness = 0;
  int closeness = 0;
};

// The writer's options over *o; the help prints the same rows.
auto node_list_table(NodeListOptions* o) {
  return std::to_array<VLK_ArgDef>({
      vlk::arg_call3("filter_nodes", vlk::bind_last_string, &o->filter_nodes),
      vlk::arg_flag_on("betweenness", &o->betweenness),
      vlk::arg_flag_on("closeness", &o->closeness),
      vlk::arg_end(),
  });
}

constexpr const char* kNodeListModule = "the NODELIST writer";
constexpr const char* kNodeListUnknown = "ERROR: unknown argument: %s\n";

NodeListOptions node_list_options(const VLK_KeyValues* list) {
  NodeListOptions o;
  const auto table = node_list_table(&o);
  const std::string problem = vlk::option_problem(list, table.data(), kNodeListUnknown);
  // Unlike the GON writer, which only warns, this writer ends the run on any option problem.
  if (!problem.empty()) vlk::fatal("%s", problem.c_str());
  return o;
}

// The names in the first fields of the filter file's lines; nothing when it cannot be read.
std::optional<std::unordered_set<std::string>> filter_names(const std::string& path) {
  const vlk::Owned<VLK_StrMatrix, VLK_StrMatrix_delete> table(
      VLK_StrMatrix_read_file(path.c_str()));
  // An unreadable filter file yields nullopt rather than an empty set, so the writer then keeps
  // every node and adds no Orig Rank column.
  if (!table) {
    std::fprintf(VELK_ERR, "WARNING: failed to read: %s\n", path.c_str());
    return std::nullopt;
  }
  std::unordered_set<std::string> names;
  for (size_t i = 0; i < VLK_StrMatrix_lines(table.get()); ++i)
    if (const char* first = VLK_StrMatrix_get(table.get(), i, 0)) names.insert(first);
  return names;
}

// A centrality per node when asked for, after its progress line.
std::vector<double> centrality(const VLK_Network* net, bool wanted, const char* line,
                               void (*calc)(const VLK_Network*, double*)) {
  // Returns an empty vector when the centrality is not wanted, so callers may index it only when
  // the matching flag is set; otherwise calc fills one value per node, indexed by node index.
  if (!wanted) return {};
  std::fprintf(VELK_ERR, "%s", line);
  std::vector<double> out(VLK_Network_num_nodes(net));
  calc(net, out.data());
  return out;
}

}  // namespace

vlk::OptionVerdict vlk::io::judge_node_list_options(const VLK_KeyValues* options) {
  NodeListOptions o;
  const auto table = node_list_table(&o);
  // The first refusal wins. The filter check reads o.filter_nodes, so it relies on the binding
  // check having filled o first.
  return vlk::first_refusal(
      [&] { return vlk::judge_binding(options, table.data(), kNodeListModule, kNodeListUnknown); },
      [&] {
        return vlk::judge_input_file(
            "filter_nodes", o.filter_nodes ? o.filter_nodes->c_str() : nullptr, kNodeListModule);
      });
}

// Both comparators only forward to VLK_Network_int_t_cmp, so they order records identically.
int LIST_int_t_cmp(const void* a, const void* b) { return VLK_Network_int_t_cmp(a, b); }
int NODELIST_int_t_cmp(const void* a, const void* b) { return VLK_Network_int_t_cmp(a, b); }

// ---- LIST ---------------------------------------------------------------------------------------

int LIST_write_fp(FILE* fp, const VLK_Network* net, const VLK_KeyValues* /*options*/) {
  std::fprintf(VELK_ERR, "Outputting in LIST format.\n");
  std::fflush(VELK_ERR);
  const size_t m = VLK_Network_num_edges(net);
  const std::vector<const char*> keys = vlk::io::edge_property_keys(net);
  // Options are ignored. Pa2 and Ch2 hold the aliases of parent and child, and a null name or
  // alias becomes an empty cell.
  std::fprintf(fp, "Pa\tCh\tPa2\tCh2");
  put_keys(fp, keys);
  std::fputc('\n', fp);
  for (size_t k = 0; k < m; ++k) {
    const VLK_Edge* e = VLK_Network_get_edge(net, static_cast<int>(k));
    std::fprintf(fp, "%s\t%s\t%s\t%s", or_empty(e->parent->name), or_empty(e->child->name),
                 or_empty(e->parent->alias), or_empty(e->child->alias));
    put_values(fp, keys, e->drawing);
    std::fputc('\n', fp);
  }
  return vlk::io::stream_result(fp);
}

// Opens path through write_path and hands the stream to LIST_write_fp, giving the message to print
// when the file cannot be opened.
int LIST_write_file(const char* path, const VLK_Network* net, const VLK_KeyValues* options) {
  return vlk::io::write_path(path, net, options, LIST_write_fp,
                             "ERROR: LIST_write_file(): Cannot open file: %s\n");
}

// ---- NODELIST -----------------------------------------------------------------------------------

int NODELIST_write_fp(FILE* fp, const VLK_Network* net, const VLK_KeyValues* options) {
  const NodeListOptions o = node_list_options(options);
  std::fprintf(VELK_ERR, "Outputting in NODELIST format.\n");
  std::fflush(VELK_ERR);
  // keep stays empty both when no filter is given and when the filter file could not be read; only
  // a loaded set turns on filtering and the Orig Rank column.
  std::optional<std::unordered_set<std::string>> keep;
  if (o.filter_nodes) {
    std::fprintf(VELK_ERR, "  Filtering by nodes specified: %s\n", o.filter_nodes->c_str());
    keep = filter_names(*o.filter_nodes);
  }
  const std::vector<double> betweenness =
      centrality(net, o.betweenness, "  Calculating betweenness.\n", VLK_Network_calc_betweenness);
  const std::vector<double> closeness =
      centrality(net, o.closeness, "  Calculating closeness.\n", VLK_Network_calc_closeness);

  // Most children first, equal counts in index order.
  const std::vector<VLK_Network_int_t> records = vlk::hub_records(net);
  const size_t n = records.size();

  const std::vector<const char*> keys = vlk::io::node_property_keys(net);
  std::fprintf(fp, "Name\tAlias\tNum Ch\tNum Pa\tTotal deg");
  if (keep) std::fprintf(fp, "\tOrig Rank");
  if (o.betweenness) std::fprintf(fp, "\tbetweenness");
  if (o.closeness) std::fprintf(fp, "\tcloseness");
  put_keys(fp, keys);
  std::fputc('\n', fp);

  size_t written = 0;
  // rank counts every record, filtered or not, so Orig Rank is the position before filtering: if
  // the first two nodes are filtered out, the first row written shows rank 3.
  for (size_t rank = 1; rank <= n; ++rank) {
    const VLK_Network_int_t& r = records[rank - 1];
    const VLK_Node* node = VLK_Network_get_node(net, r.index);
    // Under a filter, a node without a name never matches and is dropped.
    if (keep && (node->name == nullptr || !keep->contains(node->name))) continue;
    std::fprintf(fp, "%s\t%s\t%d\t%d\t%d", or_empty(node->name), or_empty(node->alias), r.children,
                 r.parents, r.children + r.parents);
    if (keep) std::fprintf(fp, "\t%zu", rank);
    // The centrality vectors were filled in node order, so they are indexed by node index, not by
    // rank.
    if (o.betweenness) std::fprintf(fp, "\t%f", betweenness[static_cast<size_t>(r.index)]);
    if (o.closeness) std::fprintf(fp, "\t%f", closeness[static_cast<size_t>(r.index)]);
    put_values(fp, keys, node->drawing);
    std::fputc('\n', fp);
    ++written;
  }
  std::fprintf(VELK_ERR, "  %zu nodes remain.\n", written);
  // The distribution covers all n records, including those the filter dropped.
  NODELIST_dist(records.data(), n);
  return vlk::io::stream_result(fp);
}

int NODELIST_write_file(const char* path, const VLK_Network* net, const VLK_KeyValues* options) {
  return vlk::io::write_path(path, net, options, NODELIST_write_fp,
                             "ERROR: NODELIST_write_file(): Cannot open file: %s\n");
}

// A record's degree is children plus parents. count[d] counts the records of degree d, and each
// printed ratio divides that count by the sum of all degrees. For example, degrees 1, 1 and 2 give
// max 2 and sum 4, and the printed lines are 0 0, 1 0.5 and 2 0.25.
void NODELIST_dist(const VLK_Network_int_t* records, size_t n) {
  int max = 0;
  int64_t sum = 0;
  for (size_t i = 0; i < n; ++i) {
    const int d = records[i].children + records[i].parents;
    max = std::max(max, d);
    sum += d;
  }
  std::vector<size_t> count(static_cast<size_t>(max) + 1, 0);
  for (size_t i = 0; i < n; ++i) {
    const int d = records[i].children + records[i].parents;
    if (d >= 0) ++count[static_cast<size_t>(d)];  // no network gives a negative count
  }
  std::fprintf(VELK_ERR, "===NODE DEGREE DISTRIBUTION===\n");
  std::fprintf(VELK_ERR, "Max Degree = %d\n", max);
  // Without edges every degree is 0 and so is every ratio (not 0 / 0).
  for (int d = 0; d <= max; ++d)
    std::fprintf(VELK_ERR, "%d\t%f\n", d,
                 sum > 0
                     ? static_cast<double>(count[static_cast<size_t>(d)]) / static_cast<double>(sum)
                     : 0.0);
}

// Shows "none" as the filter_nodes default; the sub category is ignored.
void NODELIST_help(FILE* fp, const char* /*sub*/) {
  NodeListOptions d;
  const auto table = node_list_table(&d);
  const vlk::OptionHelp help[] = {
      {"filter_nodes", "=file (string)",
       "A TAB-delimited file whose first fields name the nodes to write; a column then "
       "gives each node's rank before the filtering.",
       d.filter_nodes.value_or("none")},
      {"betweenness", nullptr, "Add a column of each node's betweenness centrality."},
      {"closeness", nullptr, "Add a column of each node's closeness centrality."},
  };
  std::fprintf(fp, "\"NODELIST\" (node table output module):\n");
  vlk::print_option_help(fp, table.data(), help);
}
