// The TXT edge list: what the reader makes of each option and which warnings it gives, its
// refusals, the writer's columns against fixed texts, a round trip and the help text.
#include <gtest/gtest.h>

#include <string>

#include "VLK_Help.h"
#include "VLK_IO.h"
#include "VLK_TXT.h"
#include "network_testing.h"
#include "vlk_test.h"

namespace {

using net_test::KeyValuesPtr;
using net_test::read_text;
using net_test::Seen;
using net_test::Strings;

// Each case reads its text with its options and checks three outputs: the nodes and edges built,
// the error text after the fixed opening line, and a summary whose counts come from the expected
// sets. For example, the default case expects "In total 3 nodes and 3 edges added."
TEST(Txt, ReaderOptionsAndWarnings) {
  // The reader prints this line before anything else in every case, so each case's err field holds
  // only what comes after it.
  const std::string head = "Reading a text network file...\n";
  struct Case {
    const char* name;
    const char* options;
    std::string text;
    // In each edge string the parent stands before '>'. For example, the ch case turns the line "a
    // TAB b" into b>a, because the first field is then the child.
    Seen want;
    std::string err;  // after the first line
  };
  // In the ppi case, the line "a b" already adds b>a. The later line "b a" therefore finds that
  // edge present and warns, while "b c" adds both directions unwarned.
  const Case cases[] = {
      {"default: repeated edges once, self loops kept, short lines and extra fields ignored",
       nullptr,
       "a\tb\na\tb\nsingle\nb\tc\textra\nc\tc\n",
       {{"a/a", "b/b", "c/c"}, {"a>b", "b>c", "c>c"}},
       ""},
      {"w: the repeated edge is named",
       "w",
       "a\tb\na\tb\n",
       {{"a/a", "b/b"}, {"a>b"}},
       "WARNING: already exists: a  -> b\n"},
      {"selfloop=off: the loop is skipped, its node stays",
       "selfloop=off,w",
       "c\tc\na\tc\n",
       {{"c/c", "a/a"}, {"a>c"}},
       "WRNING: Self loop detected & ignored: c (c)\n"},
      {"ppi: both directions; the reversed line finds its edge present",
       "ppi,w",
       "a\tb\nb\ta\nb\tc\n",
       {{"a/a", "b/b", "c/c"}, {"a>b", "b>a", "b>c", "c>b"}},
       "  PPI specified.\nWARNING: already exists: b  -> a\n"},
      {"PPI is ppi", "PPI=on", "a\tb\n", {{"a/a", "b/b"}, {"a>b", "b>a"}}, "  PPI specified.\n"},
      {"ch: the first name is the child",
       "ch,w",
       "a\tb\na\tb\n",
       {{"a/a", "b/b"}, {"b>a"}},
       "  Children list specified.\nWARNING: already exists: a <- b\n"},
      {"empty names: a trailing or leading TAB names no node",
       "w",
       "a\t\n\tz\nb\tc\t\n",
       {{"b/b", "c/c"}, {"b>c"}},
       ""},
      {"line ends: LF, CR LF, CR and a last line without one",
       nullptr,
       "a\tb\r\nb\tc\rc\td",
       {{"a/a", "b/b", "c/c", "d/d"}, {"a>b", "b>c", "c>d"}},
       ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // read_text feeds the text to TXT_read_fp with the options and keeps the network and both
    // captured error streams.
    const net_test::Read r = read_text(TXT_read_fp, k.text, k.options);
    // A failed ASSERT ends the whole test, so seen() never receives a null network from a refused
    // read.
    ASSERT_NE(r.net, nullptr) << r.err;
    EXPECT_EQ(net_test::seen(r.net.get()), k.want);
    EXPECT_EQ(r.err, head + k.err);
    // The summary counts what the network holds. In the selfloop=off case the skipped loop still
    // leaves node c, so this expects 2 nodes and 1 edge.
    EXPECT_EQ(r.stderr_text, "In total " + std::to_string(k.want.nodes.size()) + " nodes and " +
                                 std::to_string(k.want.edges.size()) + " edges added.\n");
  }
}

TEST(Txt, ReaderRefusals) {
  // A key it lacks is refused with its own line; a value of a key it has with the reason alone,
  // never calling that key unknown.
  for (const auto& [options, line] :
       {std::pair{"direction=up", "EROR: TXT_read_fp(): unknown argumnet specified: direction\n"},
        {"ppi=maybe", "ERROR: option \"ppi\": \"maybe\" is neither on, t, 1 nor off, f, 0\n"}}) {
    // The trace names the option string, so a failure shows which refusal broke.
    SCOPED_TRACE(options);
    const net_test::Read r = read_text(TXT_read_fp, "a\tb\n", options);
    EXPECT_EQ(r.net, nullptr);
    EXPECT_EQ(r.err, line);
  }
  // Through the registry a rejected option is a broken input.
  vlk_test::TempFile file("a\tb\n");
  // "up" parses as a key without a value, so the reader treats it as an argument it does not know.
  KeyValuesPtr bad(VLK_KeyValues_parse("up"));
  // IO_read_file ends the process on the refusal. The expected text stacks the reader's own line,
  // IO's broken-input line, and the file's first line with its TAB escaped.
  EXPECT_FATAL_EXIT(IO_read_file(file.path().c_str(), "txt", bad.get()),
                    "EROR: TXT_read_fp(): unknown argumnet specified: up\n"
                    "ERROR: IO: Input file broken.\nERROR: IO: " +
                        file.path() +
                        " was refused by the TXT reader; its first line is \"a\\tb\"\n");
  // A NUL byte would cut a name short.
  const net_test::Stop s = net_test::stop_reading(TXT_read_fp, std::string("a\tb\nc\0x\td\n", 11));
  EXPECT_TRUE(s.end.exit1());
  EXPECT_EQ(s.end.err, "Reading a text network file...\nERROR: a NUL byte in line 2\n");
}

// Nodes a, b, c with aliases and an isolated d; edge a -> b with w and n, c -> b with n only.
vlk::NetworkPtr small_network() {
  // Nodes are added in the order a, b, c, d, giving indices 0 to 3. The edges built by index are
  // therefore a -> b and c -> b, and d is counted but appears in no written row.
  vlk::NetworkPtr net(VLK_Network_new());
  for (const auto& [name, alias] : {std::pair{"a", "A1"}, {"b", "B2"}, {"c", "C3"}, {"d", "D4"}})
    VLK_Network_add_node(net.get(), VLK_Node_new(name, alias));
  VLK_Edge* e = VLK_Network_add_edge_index(net.get(), 0, 1);
  VLK_Edge_add_property_double(e, "w", 0.5);
  VLK_Edge_add_property_int(e, "n", 3);
  e = VLK_Network_add_edge_index(net.get(), 2, 1);
  VLK_Edge_add_property_int(e, "n", 4);
  return net;
}

// Short keys (H, A, P) and long keys act alike. A property an edge lacks is written as an empty
// field, so c -> b becomes "c TAB b TAB TAB 4" and keeps the column count. Doubles are printed
// with six decimals.
TEST(Txt, WriterColumns) {
  const vlk::NetworkPtr net = small_network();
  struct Case {
    const char* options;
    std::string text;
  };
  const Case cases[] = {
      {nullptr, "a\tb\nc\tb\n"},
      {"header", "Parent\tChild\na\tb\nc\tb\n"},
      {"H,A", "Parent\tParent\tChild\tChild\na\tA1\tb\tB2\nc\tC3\tb\tB2\n"},
      {"prop", "a\tb\t0.500000\t3\nc\tb\t\t4\n"},
      {"header=on,alias=on,prop=on",
       "Parent\tParent\tChild\tChild\tw\tn\na\tA1\tb\tB2\t0.500000\t3\nc\tC3\tb\tB2\t\t4\n"},
      {"H,P,A=off", "Parent\tChild\tw\tn\na\tb\t0.500000\t3\nc\tb\t\t4\n"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.options ? k.options : "(none)");
    // A null option set exercises the writer's defaults: no header, no aliases and no properties.
    KeyValuesPtr options(k.options ? VLK_KeyValues_parse(k.options) : nullptr);
    // Capturing stderr keeps the writer's summary apart from the text written to fp.
    net_test::CaptureStderr on_stderr;
    EXPECT_EQ(vlk_test::capture(
                  [&](FILE* fp) { EXPECT_EQ(TXT_write_fp(fp, net.get(), options.get()), 0); }),
              k.text);
    EXPECT_EQ(on_stderr.text(), "Outputting in TXT format.\n  4 nodes, 2 edges.\n");
  }
  // Although header is listed first, the unknown key makes the writer return 1 before it writes
  // any line, so the captured text is empty.
  KeyValuesPtr bad(VLK_KeyValues_parse("header,colour=red"));
  vlk_test::CaptureErr err;
  EXPECT_EQ(
      vlk_test::capture([&](FILE* fp) { EXPECT_EQ(TXT_write_fp(fp, net.get(), bad.get()), 1); }),
      "");
  EXPECT_EQ(err.text(), "EROR: TXT_write_fp(): unknown argumnet specified: colour\n");
}

// Written and read back, every node with an edge has the same parents in the same order.
TEST(Txt, RoundTrip) {
  const vlk::NetworkPtr net = net_test::random_network(7, 40, 150);
  std::string text;
  {
    // The writer's summary is captured here only to keep it out of the test output.
    net_test::CaptureStderr quiet;
    text = vlk_test::capture([&](FILE* fp) { TXT_write_fp(fp, net.get(), nullptr); });
  }
  const net_test::Read r = read_text(TXT_read_fp, text);
  ASSERT_NE(r.net, nullptr);
  EXPECT_EQ(net_test::parent_lists(r.net.get(), false), net_test::parent_lists(net.get(), true));
  // The read-back network must again hold 150 edges.
  EXPECT_EQ(VLK_Network_num_edges(r.net.get()), 150u);
}

// Sub-category names match regardless of case ("Input", "OUTPUT"). A null name prints both blocks,
// output first, separated by a blank line. An unknown name gets a single line naming it, between
// the fixed first and last lines.
TEST(Txt, HelpText) {
  const std::string first = "\"TXT\" (network input/output module):\n";
  const std::string output =
      "<\"output\" options>\nalias[=(on|off)]\nA[=(on|off)]\n"
      "        Output alias names. (default: off)\nheader[=(on|off)]\nH[=(on|off)]\n"
      "        Output the header line. (default: off)\nprop[=(on|off)]\nP[=(on|off)]\n"
      "        Output edge properties. (default: off)\n";
  const std::string input =
      "<\"input\" options>\nppi[=(on|off)]\nPPI[=(on|off)]\n"
      "        Regard the network as an undirected graph. (default: off)\n"
      "selfloop[=(on|off)]\n        Allow self loops. (default: on)\n"
      "w[=(on|off)]\n        Warn of the lines skipped. (default: off)\n"
      "ch[=(on|off)]\n        The first field of a line is the child, the second the parent.\n"
      "        (default: off)\n";
  const std::string last = "(TXT module sub categories: \"input\" \"output\")\n";
  struct Case {
    const char* sub;
    std::string text;
  };
  const Case cases[] = {
      {nullptr, first + output + "\n" + input + last},
      {"Input", first + input + last},
      {"OUTPUT", first + output + last},
      {"graph", first + "Unknown sub category specified: graph\n" + last},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.sub ? k.sub : "(null)");
    // capture returns exactly what TXT_help wrote to fp for that sub-category.
    EXPECT_EQ(vlk_test::capture([&](FILE* fp) { TXT_help(fp, k.sub); }), k.text);
  }
  // The help registry's row.
  EXPECT_EQ(vlk_test::capture([](FILE* fp) { VLK_Help_msg(fp, nullptr, "txt", "input"); }),
            "<TXT module [io]>:\n" + first + input + last + "\n");
}

}  // namespace
