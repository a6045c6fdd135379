/*
 * Reads a PALIST text network, where each line names a head node followed by TAB-separated names
 * of its parents, or of its children under the ch option. The network is built edge by edge. Nodes
 * are created on first mention through node_named, and reading stops at a line holding only "-". A
 * bad option makes PALIST_read_fp print the problem and return null, while judge_palist_options
 * checks the same table without reading.
 */
#include <array>
#include <cstdio>
#include <cstring>
#include <vector>

#include "VLK_ArgDef.h"
#include "VLK_IO.h"
#include "VLK_ListReaders.h"
#include "velkcom.h"
#include "vlk_data_read.h"
#include "vlk_io_options.h"
#include "vlk_net_text.h"
#include "vlk_option_help.h"

namespace {

struct Options {
  int ch = 0;  // the names after the first are children
};

// The reader's options over *o; the help prints the same rows.
auto option_table(Options* o) {
  // ch is an on/off switch and is off by default.
  return std::to_array<VLK_ArgDef>({vlk::arg_onoff("ch", &o->ch), vlk::arg_end()});
}

constexpr const char* kUnknown = "EROR: PALIST_read_fp(): unknown argumnet specified: %s\n";

}  // namespace

vlk::OptionVerdict vlk::io::judge_palist_options(const VLK_KeyValues* options) {
  Options o;
  const auto table = option_table(&o);
  return vlk::judge_binding(options, table.data(), "the PALIST reader", kUnknown);
}

VLK_Network* PALIST_read_fp(FILE* fp, const VLK_KeyValues* options) {
  Options o;
  const auto table = option_table(&o);
  if (const std::string problem = vlk::option_problem(options, table.data(), kUnknown);
      !problem.empty()) {
    std::fputs(problem.c_str(), VELK_ERR);
    return nullptr;
  }
  const int ch = o.ch;
  std::fprintf(VELK_ERR, "Reading a text network file (PALIST) ...\n");
  if (ch) std::fprintf(VELK_ERR, "  Child list mode specified.\n");

  vlk::NetworkPtr net(VLK_Network_new());
  vlk::LineBuffer buf;
  std::vector<char*> fields;
  for (size_t line = 1; buf.read(fp); ++line) {
    vlk::check_no_nul(buf, line);
    if (std::strcmp(buf.data, "-") == 0) break;
    // Comments, empty lines and lines without a head name carry no list.
    if (buf.data[0] == '#' || buf.data[0] == '\0' || buf.data[0] == '\t') continue;
    vlk::io::cut_fields(buf.data, fields);
    // The head node is found or created even when the line names no other node, so a lone name
    // still adds a node.
    const int a = vlk::io::node_named(net.get(), fields[0])->index;
    for (size_t k = 1; k < fields.size(); ++k) {
      if (*fields[k] == '\0') continue;  // a TAB too many names no node
      const int b = vlk::io::node_named(net.get(), fields[k])->index;
      // An edge already read is not added again.
      if (ch)
        VLK_Network_add_edge_index(net.get(), a, b);
      else
        VLK_Network_add_edge_index(net.get(), b, a);
    }
  }
  std::fprintf(VELK_ERR, "In total %zu nodes and %zu edges added.\n",
               VLK_Network_num_nodes(net.get()), VLK_Network_num_edges(net.get()));
  // Ownership passes to the caller here; if anything throws earlier, NetworkPtr frees the partial
  // network.
  return net.release();
}

VLK_Network* PALIST_read_file(const char* path, const VLK_KeyValues* options) {
  // Opens path and reads it with PALIST_read_fp, printing the message when the file cannot be
  // opened.
  return vlk::io::read_path(path, options, PALIST_read_fp, "ERROR: Cannot open file: %s\n", true);
}

void PALIST_help(FILE* fp, const char* /*sub*/) {
  Options d;
  const auto table = option_table(&d);
  const vlk::OptionHelp help[] = {
      {"ch", nullptr,
       "The names after the first on a line are its children instead of its parents."},
  };
  std::fprintf(fp, "\"PALIST\" (network input module):\n");
  vlk::print_option_help(fp, table.data(), help);
}
