/*
 * Reads and writes a network as lines of TAB-separated parent and child names. TXT_read_fp binds
 * its options into ReadOptions and hands the first two fields of each line to a Reader. The Reader
 * creates nodes on first mention and then adds the edge, adds its reverse too under ppi, or skips
 * the line for duplicates and refused self loops. TXT_write_fp checks names through
 * txt_write_problem and then writes one line per edge, optionally with a header, aliases and edge
 * property values. TXT_help prints either direction's options by sub category.
 */
#include "VLK_TXT.h"

#include <strings.h>

#include <array>
#include <cstdio>
#include <vector>

#include "VLK_ArgDef.h"
#include "VLK_IO.h"
#include "VLK_Str.h"
#include "velkcom.h"
#include "vlk_data_read.h"
#include "vlk_io_options.h"
#include "vlk_net_text.h"
#include "vlk_option_help.h"

namespace {

using vlk::or_empty;

// selfloop starts on, so self loops are kept unless it is turned off; the keys ppi and PPI set the
// same field.
struct ReadOptions {
  int ppi = 0;
  int selfloop = 1;
  int w = 0;
  int ch = 0;
};

// Each flag has a long key and a one-letter key bound to the same field, so either one sets it.
struct WriteOptions {
  int header = 0;
  int prop = 0;
  int alias = 0;
};

// The options of each direction over *o; the help prints the same rows.
auto read_table(ReadOptions* o) {
  return std::to_array<VLK_ArgDef>({
      vlk::arg_onoff("ppi", &o->ppi),
      vlk::arg_onoff("PPI", &o->ppi),
      vlk::arg_onoff("selfloop", &o->selfloop),
      vlk::arg_onoff("w", &o->w),
      vlk::arg_onoff("ch", &o->ch),
      vlk::arg_end(),
  });
}

auto write_table(WriteOptions* o) {
  return std::to_array<VLK_ArgDef>({
      vlk::arg_onoff("header", &o->header),
      vlk::arg_onoff("H", &o->header),
      vlk::arg_onoff("prop", &o->prop),
      vlk::arg_onoff("P", &o->prop),
      vlk::arg_onoff("alias", &o->alias),
      vlk::arg_onoff("A", &o->alias),
      vlk::arg_end(),
  });
}

constexpr const char* kReadUnknown = "EROR: TXT_read_fp(): unknown argumnet specified: %s\n";
constexpr const char* kWriteUnknown = "EROR: TXT_write_fp(): unknown argumnet specified: %s\n";

// The module's line for the first entry it cannot bind (null: every entry is bound) on
// VELK_ERR: the key it does not know, or why the value of one it knows is refused.
bool refused(const VLK_KeyValues* options, const VLK_ArgDef* table, const char* unknown) {
  const std::string problem = vlk::option_problem(options, table, unknown);
  if (!problem.empty()) std::fputs(problem.c_str(), VELK_ERR);
  return !problem.empty();
}

// One line's parent and child, the two edges of a ppi line, and the checks between them.
class Reader {
 public:
  // The Reader keeps a reference to the options, so it must not outlive the ReadOptions it was
  // given.
  explicit Reader(const ReadOptions& o) : o_(o) {}

  // first and second are the line's first two fields; under ch the second one is the parent.
  void line(VLK_Network* net, const char* first, const char* second) {
    VLK_Node* a = VLK_Network_find_node(net, first);
    VLK_Node* b = VLK_Network_find_node(net, second);
    // The duplicate checks below run only when both nodes existed before this line, because an
    // edge touching a node just created cannot exist yet.
    const bool both_known = a != nullptr && b != nullptr;
    if (a == nullptr) a = vlk::io::node_named(net, first);
    if (b == nullptr) b = vlk::io::node_named(net, second);
    VLK_Node* parent = o_.ch ? b : a;
    VLK_Node* child = o_.ch ? a : b;
    if (both_known) {
      // Under ppi every accepted line adds both directions, so a later "Y\tX" after "X\tY" is
      // skipped here.
      if (VLK_Network_find_edge(net, parent, child) != nullptr) {
        if (o_.w)
          std::fprintf(VELK_ERR, "WARNING: already exists: %s %s %s\n", a->name,
                       o_.ch ? "<-" : " ->", b->name);
        return;
      }
      if (o_.ppi && VLK_Network_find_edge(net, child, parent) != nullptr) {
        if (o_.w)
          std::fprintf(VELK_ERR, "WARNING: The reverse edge already exists. %s %s %s\n", b->name,
                       o_.ch ? "<-" : "->", a->name);
        return;
      }
    }
    // Self loops are refused only after the duplicate checks and only when selfloop is off; the
    // node stays created either way.
    if (!o_.selfloop && a == b) {
      if (o_.w)
        std::fprintf(VELK_ERR, "WRNING: Self loop detected & ignored: %s (%s)\n", a->name,
                     or_empty(a->alias));
      return;
    }
    VLK_Network_add_edge_index(net, parent->index, child->index);
    // Under ppi both directions are added, so the pair reads as undirected.
    if (o_.ppi) VLK_Network_add_edge_index(net, child->index, parent->index);
  }

 private:
  const ReadOptions& o_;
};

}  // namespace

vlk::OptionVerdict vlk::io::judge_txt_read_options(const VLK_KeyValues* options) {
  ReadOptions o;
  const auto table = read_table(&o);
  return vlk::judge_binding(options, table.data(), "the TXT reader", kReadUnknown);
}

vlk::OptionVerdict vlk::io::judge_txt_write_options(const VLK_KeyValues* options) {
  WriteOptions o;
  const auto table = write_table(&o);
  return vlk::judge_binding(options, table.data(), "the TXT writer", kWriteUnknown);
}

VLK_Network* TXT_read_fp(FILE* fp, const VLK_KeyValues* options) {
  ReadOptions o;
  const auto table = read_table(&o);
  // An unknown or refused option prints the problem and returns null before anything is read.
  if (refused(options, table.data(), kReadUnknown)) return nullptr;
  std::fprintf(VELK_ERR, "Reading a text network file...\n");
  if (o.ppi) std::fprintf(VELK_ERR, "  PPI specified.\n");
  if (o.ch) std::fprintf(VELK_ERR, "  Children list specified.\n");

  vlk::NetworkPtr net(VLK_Network_new());
  Reader reader(o);
  vlk::LineBuffer buf;
  std::vector<char*> fields;
  for (size_t line = 1; buf.read(fp); ++line) {
    vlk::check_no_nul(buf, line);
    vlk::io::cut_fields(buf.data, fields);
    // An empty field names no node (a trailing TAB after a single name, say).
    if (fields.size() < 2 || *fields[0] == '\0' || *fields[1] == '\0') continue;
    // Any fields after the second are ignored.
    reader.line(net.get(), fields[0], fields[1]);
  }
  std::fprintf(stderr, "In total %zu nodes and %zu edges added.\n",
               VLK_Network_num_nodes(net.get()), VLK_Network_num_edges(net.get()));
  return net.release();
}

int TXT_write_fp(FILE* fp, const VLK_Network* net, const VLK_KeyValues* options) {
  WriteOptions o;
  const auto table = write_table(&o);
  // Bad options return 1 without writing anything; the node names are then checked before any
  // output.
  if (refused(options, table.data(), kWriteUnknown)) return 1;
  vlk::io::refuse(vlk::io::txt_write_problem(net, options));
  // Property columns appear only with prop; without it keys is empty, and both the header and the
  // rows stop after the names.
  const std::vector<const char*> keys =
      o.prop ? vlk::io::edge_property_keys(net) : std::vector<const char*>();
  const size_t m = VLK_Network_num_edges(net);
  std::fprintf(stderr, "Outputting in TXT format.\n");
  std::fprintf(stderr, "  %zu nodes, %zu edges.\n", VLK_Network_num_nodes(net), m);

  if (o.header) {
    // With alias the columns are parent name, parent alias, child name and child alias, matching
    // the rows written below.
    std::fputs(o.alias ? "Parent\tParent\tChild\tChild" : "Parent\tChild", fp);
    for (const char* key : keys) std::fprintf(fp, "\t%s", key);
    std::fputc('\n', fp);
  }
  for (size_t k = 0; k < m; ++k) {
    const VLK_Edge* e = VLK_Network_get_edge(net, static_cast<int>(k));
    if (o.alias)
      std::fprintf(fp, "%s\t%s\t%s\t%s", or_empty(e->parent->name), or_empty(e->parent->alias),
                   or_empty(e->child->name), or_empty(e->child->alias));
    else
      std::fprintf(fp, "%s\t%s", or_empty(e->parent->name), or_empty(e->child->name));
    for (const char* key : keys) {
      std::fputc('\t', fp);
      VLK_Edge_print_property_value(e, key, fp);
    }
    std::fputc('\n', fp);
  }
  return vlk::io::stream_result(fp);
}

std::string vlk::io::txt_write_problem(const VLK_Network* net, const VLK_KeyValues* /*options*/) {
  // Lines end at CR too, and only the nodes at the ends of edges are written.
  return name_problem(net, "TXT", {.ends = "\t\n\r"}, nullptr, true);
}

void TXT_help(FILE* fp, const char* sub) {
  // A null sub shows both directions separated by a blank line, and "input" or "output" in any
  // case shows one of them; any other value shows neither, only a note naming it.
  const bool output = sub == nullptr || strcasecmp(sub, "output") == 0;
  const bool input = sub == nullptr || strcasecmp(sub, "input") == 0;
  std::fprintf(fp, "\"TXT\" (network input/output module):\n");
  if (output) {
    WriteOptions d;
    const auto table = write_table(&d);
    const vlk::OptionHelp help[] = {
        {"alias A", nullptr, "Output alias names."},
        {"header H", nullptr, "Output the header line."},
        {"prop P", nullptr, "Output edge properties."},
    };
    std::fprintf(fp, "<\"output\" options>\n");
    vlk::print_option_help(fp, table.data(), help);
  }
  if (input) {
    if (output) std::fputc('\n', fp);
    ReadOptions d;
    const auto table = read_table(&d);
    const vlk::OptionHelp help[] = {
        {"ppi PPI", nullptr, "Regard the network as an undirected graph."},
        {"selfloop", nullptr, "Allow self loops."},
        {"w", nullptr, "Warn of the lines skipped."},
        {"ch", nullptr, "The first field of a line is the child, the second the parent."},
    };
    std::fprintf(fp, "<\"input\" options>\n");
    vlk::print_option_help(fp, table.data(), help);
  }
  if (!output && !input) std::fprintf(fp, "Unknown sub category specified: %s\n", sub);
  std::fprintf(fp, "(TXT module sub categories: \"input\" \"output\")\n");
}
