/*
 * Tests the key/value list: parsing comma-separated key=value text with brace-nested sublists,
 * printing it back, and the calls for lookup, editing, merging and release. Text tests check each
 * parsed list two ways: by its top-level key:type shape and by its printed form captured from a
 * FILE*. That keeps structure and text apart. Randomised and exhaustive tests hold one rule: any
 * text the parser accepts prints to text that parses to the same list and prints identically.
 * Refusals are checked both on the captured error stream and through vlk::parse_options, which
 * returns the reason in a string.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "VLK_DoubleArray.h"
#include "VLK_KeyValues.h"
#include "VLK_Type.h"
#include "vlk_owned.h"
#include "vlk_test.h"

namespace {

// Renders a list into a string so printed forms can be compared with EXPECT_EQ; vlk_test::capture
// supplies the FILE* that VLK_KeyValues_print writes to.
std::string text_of(const VLK_KeyValues* kv) {
  return vlk_test::capture([&](FILE* fp) { VLK_KeyValues_print(kv, fp); });
}

// key:type per entry, for comparing structure.
std::vector<std::string> shape(const VLK_KeyValues* kv) {
  // Lists only the top level, so a nested list is one entry with its type id and its contents are
  // checked through the printed form instead; "x={p=1},y=3" gives two entries.
  std::vector<std::string> out;
  for (size_t i = 0; i < VLK_KeyValues_size(kv); ++i)
    out.push_back(std::string(VLK_KeyValues_get_key(kv, i)) + ":" +
                  std::to_string(VLK_KeyValues_get_type(kv, i)));
  return out;
}

using List = vlk::Owned<VLK_KeyValues, VLK_KeyValues_delete>;

// A refused text gives a null List that tests can compare with nullptr, while an accepted list is
// deleted when the holder goes out of scope.
List parse(const char* text) { return List(VLK_KeyValues_parse(text)); }

// Texts the parser accepts, with the list they give and its printed form.
struct ParseCase {
  const char* text;
  std::vector<std::string> shape;
  const char* printed;
};

// The cases pin the splitting rules. A key with no '=' or an empty value prints as =on. Empty
// items and items with an empty key vanish. A value becomes a list only when its braces enclose
// all of it, so "k={a=1}x" stays text. An item without '=' at depth 0 is a bare key even if it is
// braced, as "{b}" is.
const ParseCase kParseCases[] = {
    {"a=1,b,c=", {"a:5", "b:5", "c:5"}, "a=1,b=on,c=on"},
    {"x={p=1,q={r=2}},y=3", {"x:12", "y:5"}, "x={p=1,q={r=2}},y=3"},
    {"=5,,k", {"k:5"}, "k=on"},
    {"k=a=b", {"k=a:5"}, "k=a=b"},  // the last '=' at depth 0 separates
    {"a=1,", {"a:5"}, "a=1"},
    {"", {}, ""},
    {",,,", {}, ""},
    {"a={}", {"a:12"}, "a={}"},
    {"k={a=1}x,m={b}", {"k:5", "m:12"}, "k={a=1}x,m={b=on}"},
    {" a = 1 ", {" a :5"}, " a = 1 "},  // no trimming
    {"k={x=1},{b}", {"k:12", "{b}:5"}, "k={x=1},{b}=on"},
    {"k={a,b}", {"k:12"}, "k={a=on,b=on}"},
    {"k=v{a,b}w", {"k:5"}, "k=v{a,b}w"},  // braces inside a plain value keep its ','
    {"{a=1}=2", {"{a=1}:5"}, "{a=1}=2"},
    {"k={=5,}", {"k:12"}, "k={}"},
};

}  // namespace

// All cases run in one test, so SCOPED_TRACE puts the input text on any failure message.
TEST(KeyValuesText, ParseCases) {
  for (const ParseCase& c : kParseCases) {
    SCOPED_TRACE(c.text);
    List kv = parse(c.text);
    // ASSERT rather than EXPECT, so a refused case stops before the null list is read.
    ASSERT_NE(kv, nullptr);
    EXPECT_EQ(shape(kv.get()), c.shape);
    EXPECT_EQ(text_of(kv.get()), c.printed);
  }
}

TEST(KeyValuesText, UnbalancedBracesAreRefused) {
  struct Case {
    const char* text;
    const char* error;
  };
  // Positions are 1-based and count in the whole text: in "a={b}}" the stray '}' is character 6,
  // and an unclosed '{' is reported where it opens, character 3 in "k={a,b".
  const Case cases[] = {
      {"}", "unmatched '}' at character 1 of \"}\""},
      {"a={b}}", "unmatched '}' at character 6 of \"a={b}}\""},
      {"a=}", "unmatched '}' at character 3 of \"a=}\""},
      {"a=1,}b=2,c=3", "unmatched '}' at character 5 of \"a=1,}b=2,c=3\""},
      {"k={a,b", "unclosed '{' at character 3 of \"k={a,b\""},
      {"a={x={y},z", "unclosed '{' at character 3 of \"a={x={y},z\""},
      // Balanced as a whole, but the list's own text "a}{b" is not.
      {"k={a}{b}", "unmatched '}' at character 5 of \"k={a}{b}\""},
      {"k={x={a}{b}}", "unmatched '}' at character 8 of \"k={x={a}{b}}\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    vlk_test::CaptureErr err;
    EXPECT_EQ(VLK_KeyValues_parse(c.text), nullptr);
    EXPECT_EQ(err.text(), std::string("ERROR: VLK_KeyValues_parse(): ") + c.error + "\n");
    // The quiet parse gives the same reason, and says nothing.
    std::string why;
    // The CaptureErr is still open here, so any output from the quiet parse would land in err
    // after the first line.
    EXPECT_EQ(vlk::parse_options(c.text, &why, vlk::EmptyKeys::dropped), nullptr);
    EXPECT_EQ(why, c.error);
    // The capture still holds exactly the one line from VLK_KeyValues_parse, which shows
    // parse_options wrote nothing.
    EXPECT_EQ(err.text(), std::string("ERROR: VLK_KeyValues_parse(): ") + c.error + "\n");
  }
  vlk_test::CaptureErr err;
  // "k=" plus 100 x plus "}" is 103 characters, so the '}' is character 103; the quoted text is
  // cut after 80 characters ("k=" and 78 x) and ends with "...".
  const std::string long_text = "k=" + std::string(100, 'x') + "}";
  EXPECT_EQ(VLK_KeyValues_parse(long_text.c_str()), nullptr);
  EXPECT_EQ(err.text(), "ERROR: VLK_KeyValues_parse(): unmatched '}' at character 103 of \"k=" +
                            std::string(78, 'x') + "...\"\n");
}

// The library's parse drops an item with an empty key; a caller that refuses it learns where,
// at any depth. A control byte of the text is shown escaped, so the reason stays one line.
TEST(KeyValuesText, EmptyKeysDroppedOrRefused) {
  struct Case {
    const char* text;
    const char* kept;   // what the library's parse keeps
    const char* error;  // the strict parse's reason
  };
  // The position is that of the '=' after the empty key: character 5 in "a=1,=", and character 8
  // for the nested one in "S={x=1,={y}}", whose dropped item also vanishes from S's kept list.
  const Case cases[] = {
      {"=3", "", "an empty key before '=' at character 1 of \"=3\""},
      {"a=1,=", "a=1", "an empty key before '=' at character 5 of \"a=1,=\""},
      {"S={x=1,={y}}", "S={x=1}", "an empty key before '=' at character 8 of \"S={x=1,={y}}\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    List kept = parse(c.text);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(text_of(kept.get()), c.kept);
    std::string why;
    EXPECT_EQ(vlk::parse_options(c.text, &why, vlk::EmptyKeys::refused), nullptr);
    EXPECT_EQ(why, c.error);
  }
  std::string why;
  // Bare keys and braced lists have non-empty keys, so the refusing parse accepts this text and
  // prints bare keys as =on.
  const List fine(vlk::parse_options("a=1,b={c},d", &why, vlk::EmptyKeys::refused));
  ASSERT_NE(fine, nullptr);
  EXPECT_EQ(text_of(fine.get()), "a=1,b={c=on},d=on");
  // The position, 3, is the '{' that never closes; the newline appears as backslash and n inside
  // the quoted text.
  EXPECT_EQ(vlk::parse_options("a={b\nc", &why, vlk::EmptyKeys::refused), nullptr);
  EXPECT_EQ(why, "unclosed '{' at character 3 of \"a={b\\nc\"");
}

TEST(KeyValuesText, NestingDepthIsCapped) {
  // Builds n copies of "a={", then the inner text, then n '}'; nested(2) is "a={a={b}}".
  const auto nested = [](size_t levels, const char* inner = "b") {
    std::string t;
    for (size_t i = 0; i < levels; ++i) t += "a={";
    return t + inner + std::string(levels, '}');
  };
  {
    vlk_test::CaptureErr err;
    // Sixty-four levels is the deepest accepted, with no error output; the innermost bare b prints
    // as b=on.
    List deepest = parse(nested(64).c_str());
    ASSERT_NE(deepest, nullptr);
    EXPECT_EQ(text_of(deepest.get()), nested(64, "b=on"));
    EXPECT_EQ(err.text(), "");
  }
  vlk_test::CaptureErr err;
  // Each level adds the three characters "a={", so the brace of level k is character 3k, and the
  // 65th is character 195.
  EXPECT_EQ(VLK_KeyValues_parse(nested(65).c_str()), nullptr);
  EXPECT_EQ(err.text(),
            "ERROR: VLK_KeyValues_parse(): braces nested deeper than 64 levels at character 195\n");
  // Thousands of braces: refused at the 65th, not one stack frame per brace.
  for (const std::string& text :
       {nested(200000), std::string(200000, '{') + std::string(200000, '}')}) {
    // The second text has no '=' at all, so the depth cap applies to braces inside a key too; only
    // part of the message is checked because the position differs between the two texts.
    vlk_test::CaptureErr e;
    EXPECT_EQ(VLK_KeyValues_parse(text.c_str()), nullptr);
    EXPECT_NE(e.text().find("nested deeper than 64 levels"), std::string::npos);
  }
}

// Bare b and empty c both hold the shared default pointer itself, while an explicit d=on holds a
// string of its own, so pointer comparison tells a bare key from a written on.
TEST(KeyValuesText, SentinelsAndValues) {
  List kv = parse("a=1,b,c=,d=on,x={p=1,q={r=2}}");
  EXPECT_STREQ(VLK_KeyValues_get_string(kv.get(), "a"), "1");
  EXPECT_EQ(VLK_KeyValues_get(kv.get(), "b"), VLK_KeyValues_DEFAULT_VALUE);
  EXPECT_EQ(VLK_KeyValues_get(kv.get(), "c"), VLK_KeyValues_DEFAULT_VALUE);
  EXPECT_NE(VLK_KeyValues_get(kv.get(), "d"), VLK_KeyValues_DEFAULT_VALUE);  // explicit on
  EXPECT_STREQ(VLK_KeyValues_get_string(kv.get(), "d"), "on");
  // get_with_type returns the value only when the entry's stored type id equals the one asked for.
  auto* x = static_cast<VLK_KeyValues*>(VLK_KeyValues_get_with_type(kv.get(), "x", 12));
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(shape(x), (std::vector<std::string>{"p:5", "q:12"}));
  auto* q = static_cast<VLK_KeyValues*>(VLK_KeyValues_get(x, "q"));
  EXPECT_STREQ(VLK_KeyValues_get_string(q, "r"), "2");
  // Deleting the list leaves the shared default readable, so list deletion does not free it.
  kv.reset();
  EXPECT_STREQ(VLK_KeyValues_DEFAULT_VALUE, "on");  // never freed
  EXPECT_STREQ(VLK_KeyValues_DEFAULT_KEY, "_default_");
  EXPECT_STREQ(VLK_KeyValues_ERROR_KEY, "_error_");
  EXPECT_EQ(*VLK_KeyValues_DEFAULT_VALUE_ON, 1);
  EXPECT_EQ(*VLK_KeyValues_DEFAULT_VALUE_OFF, 0);
}

TEST(KeyValuesText, ParsePrefixAndNull) {
  // parse_sl reads at most n characters: the first 5 of "a=1,b=2" are "a=1,b", so b becomes bare.
  List a(VLK_KeyValues_parse_sl("a=1,b=2", 5));
  EXPECT_EQ(text_of(a.get()), "a=1,b=on");
  List b(VLK_KeyValues_parse_sl("a=1", 100));  // n beyond the string
  EXPECT_EQ(text_of(b.get()), "a=1");
  // A null text gives an empty list, not a refusal.
  List c(VLK_KeyValues_parse(nullptr));
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(VLK_KeyValues_size(c.get()), 0u);
}

namespace {

std::string random_word(std::mt19937& rng) {
  static const char alphabet[] = "abcxyz019._-:+ ";
  // The upper bound sizeof-2 keeps the terminating NUL out of the draw. The alphabet has no ',',
  // '=' or brace, so printed words never split or nest when read back.
  std::uniform_int_distribution<int> len(1, 6), ch(0, sizeof(alphabet) - 2);
  std::string w;
  for (int n = len(rng); n > 0; --n) w += alphabet[ch(rng)];
  return w;
}

// Gives each list zero to four entries, nesting at most four levels. While depth allows, picks 0
// and 1 of 0..9 make sublists, pick 2 a bare key holding the shared default, and the rest strings.
// Keys may repeat, and the round trip must keep them in order.
VLK_KeyValues* random_list(std::mt19937& rng, int depth) {
  VLK_KeyValues* kv = VLK_KeyValues_new();
  std::uniform_int_distribution<int> entries(0, 4), pick(0, 9);
  for (int n = entries(rng); n > 0; --n) {
    const std::string key = random_word(rng);
    const int p = pick(rng);
    if (p < 2 && depth < 4)
      VLK_KeyValues_add(kv, key.c_str(), VLK_TYPE_KEYVALUES, random_list(rng, depth + 1));
    else if (p < 3)
      VLK_KeyValues_add(kv, key.c_str(), VLK_TYPE_STRING, VLK_KeyValues_DEFAULT_VALUE);
    else
      VLK_KeyValues_add_string(kv, key.c_str(), random_word(rng).c_str());
  }
  return kv;
}

// Same keys, nesting and string values (a bare key reads back as the text on).
void expect_same(const VLK_KeyValues* a, const VLK_KeyValues* b) {
  // ASSERT stops before values of different kinds are cast and compared; in this void helper it
  // returns only from the current call, so the caller's loop goes on.
  ASSERT_EQ(VLK_KeyValues_size(a), VLK_KeyValues_size(b));
  for (size_t i = 0; i < VLK_KeyValues_size(a); ++i) {
    EXPECT_STREQ(VLK_KeyValues_get_key(a, i), VLK_KeyValues_get_key(b, i));
    ASSERT_EQ(VLK_KeyValues_get_type(a, i), VLK_KeyValues_get_type(b, i));
    if (VLK_KeyValues_get_type(a, i) == VLK_TYPE_KEYVALUES)
      expect_same(static_cast<VLK_KeyValues*>(VLK_KeyValues_get_value(a, i)),
                  static_cast<VLK_KeyValues*>(VLK_KeyValues_get_value(b, i)));
    else
      EXPECT_STREQ(static_cast<char*>(VLK_KeyValues_get_value(a, i)),
                   static_cast<char*>(VLK_KeyValues_get_value(b, i)));
  }
}

}  // namespace

TEST(KeyValuesText, PrintParseRoundTripOnRandomNestedLists) {
  // A fixed seed gives the same 300 lists on every run.
  std::mt19937 rng(20240611);
  for (int round = 0; round < 300; ++round) {
    List original(random_list(rng, 0));
    const std::string text = text_of(original.get());
    SCOPED_TRACE(text);
    List back = parse(text.c_str());
    expect_same(original.get(), back.get());
    EXPECT_EQ(text_of(back.get()), text);
    // The clone must print the same as the original, so it keeps order, nesting and bare keys.
    List copy(VLK_KeyValues_clone(original.get()));
    EXPECT_EQ(text_of(copy.get()), text);
  }
}

namespace {

// Every text over a small alphabet up to a length: all the ways braces, separators and
// words can meet.
std::vector<std::string> all_texts(const std::string& alphabet, size_t max_len) {
  // Grows the texts one length at a time: [begin, end) holds the previous length, each extended by
  // every alphabet character. With 5 characters and length 7 that is 1+5+...+5^7 = 97656 texts.
  std::vector<std::string> out{""};
  for (size_t begin = 0, len = 1; len <= max_len; ++len) {
    // end is taken before the loop, so texts pushed in this round are not extended until the next
    // round.
    const size_t end = out.size();
    for (size_t i = begin; i < end; ++i)
      for (const char c : alphabet) out.push_back(out[i] + c);
    begin = end;
  }
  return out;
}

}  // namespace

TEST(KeyValuesText, EverythingAcceptedPrintsToTextThatReadsBackTheSame) {
  std::vector<std::string> texts;
  for (const ParseCase& c : kParseCases) texts.emplace_back(c.text);
  for (std::string& t : all_texts("a{},=", 7)) texts.push_back(std::move(t));
  // Longer texts whose braces mostly balance, so that most of them are accepted.
  std::mt19937 rng(77);
  std::uniform_int_distribution<size_t> len(8, 40);
  std::uniform_int_distribution<int> ch(0, 7), percent(0, 99);
  for (int i = 0; i < 20000; ++i) {
    std::string t;
    size_t depth = 0;
    for (size_t n = len(rng); n > 0; --n) {
      // Two of the eight characters are '=', which favours key=value items.
      char c = "ab {},=="[ch(rng)];
      // A '}' at depth 0 becomes '{' in 99 draws out of 100, so stray closers are rare but still
      // occur.
      if (c == '}' && depth == 0 && percent(rng) > 0) c = '{';
      depth += c == '{';
      depth -= c == '}' && depth > 0;
      t += c;
    }
    // Nine texts in ten get their open braces closed; the rest end with any open braces left
    // unclosed.
    if (percent(rng) < 90) t += std::string(depth, '}');
    texts.push_back(std::move(t));
  }
  size_t refused = 0;
  // One capture spans the loop, so its line count can be compared with the number of refusals.
  vlk_test::CaptureErr err;
  for (const std::string& text : texts) {
    List kv = parse(text.c_str());
    if (!kv) {
      ++refused;
      continue;
    }
    SCOPED_TRACE(text);
    const std::string printed = text_of(kv.get());
    List back = parse(printed.c_str());
    ASSERT_NE(back, nullptr) << printed;
    expect_same(kv.get(), back.get());
    ASSERT_EQ(text_of(back.get()), printed);
  }
  // Every refusal said why, in one line; and the alphabet reached both outcomes.
  const std::string lines = err.text();
  EXPECT_EQ(static_cast<size_t>(std::count(lines.begin(), lines.end(), '\n')), refused);
  EXPECT_GT(refused, 0u);
  EXPECT_LT(refused, texts.size());
}

// A null value prints as key= and a null list as {}. The entry with a null key prints as =v, which
// reparsing drops as an empty key, so four of the five entries come back.
TEST(KeyValuesText, MissingValuesPrintSafely) {
  List kv(VLK_KeyValues_new());
  VLK_KeyValues_add_string(kv.get(), "s", nullptr);
  VLK_KeyValues_put_as_string(kv.get(), "d", VLK_TYPE_DOUBLEARRAY, "x");  // no numbers: null
  VLK_KeyValues_add(kv.get(), "i", VLK_TYPE_INT, nullptr);
  VLK_KeyValues_add(kv.get(), "l", VLK_TYPE_KEYVALUES, nullptr);
  VLK_KeyValues_add(kv.get(), nullptr, VLK_TYPE_STRING, strdup("v"));
  ASSERT_EQ(VLK_KeyValues_size(kv.get()), 5u);
  EXPECT_EQ(VLK_KeyValues_get(kv.get(), "d"), nullptr);
  // No value: key=, which reads back as a key given without value; a missing list: {}.
  const std::string text = text_of(kv.get());
  EXPECT_EQ(text, "s=,d=,i=,l={},=v");
  List back = parse(text.c_str());
  EXPECT_EQ(shape(back.get()), (std::vector<std::string>{"s:5", "d:5", "i:5", "l:12"}));
  // The written "s=" reads back as the shared default pointer, the same as a bare key.
  EXPECT_EQ(VLK_KeyValues_get(back.get(), "s"), VLK_KeyValues_DEFAULT_VALUE);
}

TEST(KeyValuesText, PrintsTypedValues) {
  List kv(VLK_KeyValues_new());
  VLK_KeyValues_put_int(kv.get(), "i", -3);
  VLK_KeyValues_put_double(kv.get(), "d", 1.5);
  VLK_KeyValues_put_DoubleArray(kv.get(), "a", VLK_DoubleArray_new_str("1:2"));
  VLK_KeyValues_put_as_string(kv.get(), "p", VLK_TYPE_DOUBLE, "0.25");
  VLK_KeyValues_add(kv.get(), "n", VLK_TYPE_KEYVALUES, VLK_KeyValues_parse("x=1"));
  // Doubles print with six decimals and array elements are joined by ':'; put_as_string turned
  // "0.25" into a double, so it prints as 0.250000.
  EXPECT_EQ(text_of(kv.get()), "i=-3,d=1.500000,a=1.000000:2.000000,p=0.250000,n={x=1}");
}

TEST(KeyValues, LookupsTakeTheFirstMatch) {
  List kv = parse("k=1,K=2,k=3,n=3");
  EXPECT_EQ(VLK_KeyValues_find_key(kv.get(), "k"), 0);
  EXPECT_EQ(VLK_KeyValues_find_key(kv.get(), "none"), -1);
  EXPECT_STREQ(static_cast<char*>(VLK_KeyValues_get(kv.get(), "k")), "1");
  // get_case finds the first key that matches "K" when case is ignored, which is the first k
  // holding 1.
  EXPECT_STREQ(static_cast<char*>(VLK_KeyValues_get_case(kv.get(), "K")), "1");
  EXPECT_EQ(VLK_KeyValues_get(kv.get(), "none"), nullptr);
  // The entry k exists but holds another type, so the typed lookup gives null.
  EXPECT_EQ(VLK_KeyValues_get_with_type(kv.get(), "k", VLK_TYPE_INT), nullptr);
  // Parsed values are text: the typed getters do not convert them.
  EXPECT_EQ(VLK_KeyValues_get_int(kv.get(), "n", -5), -5);
  EXPECT_EQ(VLK_KeyValues_get_double(kv.get(), "n", 0.5), 0.5);
  VLK_KeyValues_remove(kv.get(), "k");  // only the first
  EXPECT_EQ(text_of(kv.get()), "K=2,k=3,n=3");
  // Removing an absent key, or removing from a null list, is expected to go through without
  // failing.
  VLK_KeyValues_remove(kv.get(), "absent");
  VLK_KeyValues_remove(nullptr, "k");

  // A null list (and a null key where allowed) reads as absent.
  EXPECT_EQ(VLK_KeyValues_find_key(nullptr, "k"), -1);
  EXPECT_EQ(VLK_KeyValues_get_int(nullptr, "k", 7), 7);
  EXPECT_EQ(VLK_KeyValues_get_int_def(kv.get(), nullptr, 8), 8);
  EXPECT_EQ(VLK_KeyValues_get_double(nullptr, "k", 1.5), 1.5);
  EXPECT_EQ(VLK_KeyValues_get_string(nullptr, "k"), nullptr);
  EXPECT_EQ(VLK_KeyValues_get_string(kv.get(), nullptr), nullptr);
  EXPECT_EQ(VLK_KeyValues_get_with_type(nullptr, "k", 5), nullptr);
}

TEST(KeyValues, AccessByIndex) {
  List kv(VLK_KeyValues_new());
  VLK_KeyValues_put_int(kv.get(), "i", 4);
  VLK_KeyValues_add_string(kv.get(), "s", "v");
  EXPECT_EQ(VLK_KeyValues_get_int_index(kv.get(), 0), 4);
  EXPECT_EQ(VLK_KeyValues_get_with_type_index(kv.get(), 0, VLK_TYPE_STRING), nullptr);
  EXPECT_STREQ(static_cast<char*>(VLK_KeyValues_get_with_type_index(kv.get(), 1, 5)), "v");
  // set_at replaces the value without releasing the old one, so the test frees the old string
  // itself; the key at index 1 stays "s".
  void* old = VLK_KeyValues_get_value(kv.get(), 1);
  int* n = static_cast<int*>(std::malloc(sizeof(int)));
  *n = 6;
  VLK_KeyValues_set_at(kv.get(), 1, VLK_TYPE_INT, n);  // the old value is the caller's
  std::free(old);
  EXPECT_STREQ(VLK_KeyValues_get_key(kv.get(), 1), "s");
  EXPECT_EQ(VLK_KeyValues_get_int(kv.get(), "s", 0), 6);
}

TEST(KeyValues, NumberEditing) {
  List kv = parse("s=text");
  // inc_int on a missing key adds it with value 1.
  VLK_KeyValues_inc_int(kv.get(), "c");
  EXPECT_EQ(VLK_KeyValues_get_int(kv.get(), "c", 0), 1);
  VLK_KeyValues_inc_int(kv.get(), "c");
  EXPECT_EQ(VLK_KeyValues_get_int(kv.get(), "c", 0), 2);
  VLK_KeyValues_inc_int(kv.get(), "s");  // another type: nothing
  EXPECT_STREQ(VLK_KeyValues_get_string(kv.get(), "s"), "text");

  VLK_KeyValues_set_int(kv.get(), "c", 10);  // in place
  // The int takes the string's place, so s stays first in the printed order.
  VLK_KeyValues_set_int(kv.get(), "s", 11);  // replaces the string (released)
  VLK_KeyValues_set_int(kv.get(), "new", 12);
  // set_double on an int entry replaces it in place, which is why c still prints second.
  VLK_KeyValues_set_double(kv.get(), "c", 0.5);
  VLK_KeyValues_set_double(kv.get(), "x", 2.0);
  VLK_KeyValues_set_double(kv.get(), "x", 3.0);
  EXPECT_EQ(text_of(kv.get()), "s=11,c=0.500000,new=12,x=3.000000");
  EXPECT_EQ(VLK_KeyValues_get_double(kv.get(), "c", 0), 0.5);
}

TEST(KeyValues, SharedSentinelIntsNeverChange) {
  List kv(VLK_KeyValues_new());
  VLK_KeyValues_add(kv.get(), "on", VLK_TYPE_INT, VLK_KeyValues_DEFAULT_VALUE_ON);
  VLK_KeyValues_add(kv.get(), "off", VLK_TYPE_INT, VLK_KeyValues_DEFAULT_VALUE_OFF);
  VLK_KeyValues_add(kv.get(), "on2", VLK_TYPE_INT, VLK_KeyValues_DEFAULT_VALUE_ON);
  // inc_int on the entry holding the shared ON pointer gives that entry its own int 2; the shared
  // 1 and on2, which still points to it, are unchanged.
  VLK_KeyValues_inc_int(kv.get(), "on");
  VLK_KeyValues_set_int(kv.get(), "off", 5);
  EXPECT_EQ(*VLK_KeyValues_DEFAULT_VALUE_ON, 1);
  EXPECT_EQ(*VLK_KeyValues_DEFAULT_VALUE_OFF, 0);
  EXPECT_EQ(text_of(kv.get()), "on=2,off=5,on2=1");
  VLK_KeyValues_write(kv.get(), "on2", VLK_TYPE_INT, VLK_KeyValues_DEFAULT_VALUE_OFF);
  EXPECT_EQ(VLK_KeyValues_release_at(VLK_KeyValues_DEFAULT_VALUE, VLK_TYPE_STRING), 0);
  EXPECT_EQ(VLK_KeyValues_release_at(VLK_KeyValues_ERROR_KEY, VLK_TYPE_STRING), 0);
  EXPECT_EQ(VLK_KeyValues_release_at(VLK_KeyValues_DEFAULT_VALUE_ON, VLK_TYPE_INT), 0);
}

TEST(KeyValues, WriteAndMerge) {
  List kv = parse("a=1,b=2,a=3");
  // write replaces only the first a; the later a=3 stays.
  VLK_KeyValues_write(kv.get(), "a", VLK_TYPE_STRING, strdup("x"));  // old value released
  VLK_KeyValues_write(kv.get(), "c", VLK_TYPE_STRING, strdup("y"));
  EXPECT_EQ(text_of(kv.get()), "a=x,b=2,a=3,c=y");

  List src = parse("b=9,d={e=1},f");
  List appended(VLK_KeyValues_clone(kv.get()));
  // add_KeyValues appends every entry, duplicates included, while the _nr form below replaces the
  // first match in place (b=2 becomes b=9) and appends the rest.
  VLK_KeyValues_add_KeyValues(appended.get(), src.get());
  EXPECT_EQ(text_of(appended.get()), "a=x,b=2,a=3,c=y,b=9,d={e=1},f=on");
  VLK_KeyValues_add_KeyValues_nr(kv.get(), src.get());
  EXPECT_EQ(text_of(kv.get()), "a=x,b=9,a=3,c=y,d={e=1},f=on");

  // Deep copies: the source can go, the copies stay.
  auto* d_src = VLK_KeyValues_get(src.get(), "d");
  src.reset();
  EXPECT_NE(VLK_KeyValues_get(kv.get(), "d"), d_src);
  EXPECT_EQ(text_of(kv.get()), "a=x,b=9,a=3,c=y,d={e=1},f=on");
  // A bare key stays bare in a copy.
  EXPECT_EQ(VLK_KeyValues_get(kv.get(), "f"), VLK_KeyValues_DEFAULT_VALUE);

  // The list has six entries; copying onto itself adds six more, copying only those present at the
  // start.
  VLK_KeyValues_add_KeyValues(kv.get(), kv.get());  // onto itself: one pass
  EXPECT_EQ(VLK_KeyValues_size(kv.get()), 12u);
  // clear empties the list, and the list stays usable for new entries.
  VLK_KeyValues_clear(kv.get());
  EXPECT_EQ(VLK_KeyValues_size(kv.get()), 0u);
  VLK_KeyValues_add_string(kv.get(), "z", "1");
  EXPECT_EQ(text_of(kv.get()), "z=1");
  EXPECT_EQ(VLK_KeyValues_clone(nullptr), nullptr);
  VLK_KeyValues_delete(nullptr);
}

TEST(KeyValues, ReleaseOfUnsupportedTypes) {
  EXPECT_FATAL_EXIT(
      VLK_KeyValues_release_at(nullptr, VLK_TYPE_OBJECT),
      "FATAL ERROR: VLK_KeyValues_release_at(): Unsupported type specified: Object\n");
  // Deleting a list with an entry of an unsupported type fails with the release_at message, so
  // deletion releases each entry through release_at.
  EXPECT_FATAL_EXIT(
      {
        VLK_KeyValues* kv = VLK_KeyValues_new();
        VLK_KeyValues_add(kv, "u", VLK_TYPE_UINT, nullptr);
        VLK_KeyValues_delete(kv);
      },
      "FATAL ERROR: VLK_KeyValues_release_at(): Unsupported type specified: uint\n");
  // Type 9 is released through the registry, which has no delete for it.
  EXPECT_FATAL_ABORT(VLK_KeyValues_release_at(nullptr, VLK_TYPE_INTARRAY),
                     "FATAL ERROR: VLK_Type_delete(): Unsupported type ID given: IntArray (9)\n");
  // An id with no name fails earlier, in the name lookup used to build the message.
  EXPECT_FATAL_EXIT(VLK_KeyValues_release_at(nullptr, 30),
                    "FATAL ERROR: VLK_Type_name(): Unsupported type ID: 30\n");
}
