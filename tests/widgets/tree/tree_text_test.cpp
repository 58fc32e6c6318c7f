/*
 * Checks how UTF-8 captions are shortened and wrapped, using a measurer that gives characters a
 * fixed width, so that expected texts can be worked out by counting. Two tables feed the fixed
 * cases, and a further test wraps one text at many widths and inspects the lines for cut
 * characters. The last tests cover rectangle ordering, sorting node pointers by address and
 * finding the tree that owns a node.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "security/runtime/utf8.h"
#include "widgets/tree/string_tree.h"
#include "widgets/tree/support/arbor_test_support.h"
#include "widgets/tree/tree_text.h"

namespace orvelle {
namespace {

using test::FixedAdvanceMeasurer;

struct ShortenCase {
  const char* name;
  const char* text;
  int width;
  int ellipsisWidth;
  const char* expected;
};

// Characters are 10 px wide, "..." 30 px.
const ShortenCase kShortenCases[] = {
    {"empty text", "", 100, 0, ""},
    {"no width", "abcdef", 0, 0, ""},
    {"width of the ellipsis only", "abcdef", 30, 0, ""},
    {"one pixel more than the ellipsis", "abcdef", 31, 0, "..."},
    {"two characters and the ellipsis", "abcdef", 50, 0, "ab..."},
    {"never the whole text", "abc", 1000, 0, "ab..."},
    {"a single character", "a", 40, 0, "..."},
    {"a given ellipsis width", "abcdef", 25, 5, "ab..."},
    {"two-byte characters stay whole", "\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F", 51, 0,
     "\xC3\xA4\xC3\xB6..."},
    {"four-byte characters stay whole", "\xF0\x9F\x98\x80\xF0\x9F\x98\x81\xF0\x9F\x98\x82", 45, 0,
     "\xF0\x9F\x98\x80..."},
};

// At width 50, taking off 30 for the dots leaves 20 px, which is two characters: "ab...". At 31 no
// character fits beside the dots, and at 30 the result is empty. At least one character goes even
// at width 1000, so a caller must find out first whether the text fits.
TEST(ArborText, ShortenStringTable) {
  for (const auto& c : kShortenCases) {
    SCOPED_TRACE(c.name);
    FixedAdvanceMeasurer m;
    EXPECT_EQ(ShortenString(m, c.text, c.width, c.ellipsisWidth), c.expected);
  }
}

struct WrapCase {
  const char* name;
  const char* caption;
  int width;
  bool rightToLeft;
  const char* expected;
};

// At 30 px "abcdefgh" is cut into threes from the front, or from the end when right to left, which
// leaves "ab" for the last line. At 15 px single characters are split off until two remain, and
// "ef" stays together although it needs 20 px.
const WrapCase kWrapCases[] = {
    {"fits on one line", "ab cd", 100, false, "ab cd"},
    {"two words on two lines", "abc defg", 50, false, "abc\r\ndefg"},
    {"blanks around are trimmed", "  abc defg \t", 50, false, "abc\r\ndefg"},
    {"empty caption", "   ", 50, false, ""},
    {"an over-long word keeps its beginning", "abcdefgh", 30, false, "abc\r\ndef\r\ngh"},
    {"right to left keeps the end", "abcdefgh", 30, true, "fgh\r\ncde\r\nab"},
    {"pieces of one character when two do not fit", "abcdef", 15, false, "a\r\nb\r\nc\r\nd\r\nef"},
    {"UTF-8 is cut at character boundaries", "\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F", 20, false,
     "\xC3\xA4\xC3\xB6\r\n\xC3\xBC\xC3\x9F"},
    {"right to left takes words from the end", "ab cd ef", 50, true, "cd ef\r\nab"},
};

TEST(ArborText, WrapCaptionTable) {
  for (const auto& c : kWrapCases) {
    SCOPED_TRACE(c.name);
    FixedAdvanceMeasurer m;
    EXPECT_EQ(WrapCaption(m, c.caption, Rect(0, 0, c.width, 100), DT_NOPREFIX, c.rightToLeft),
              c.expected);
  }
}

TEST(ArborText, WrapCaptionNeverSplitsACharacter) {
  // Every line of a wrapped random UTF-8 text is whole UTF-8.
  const std::string word = "\xE2\x82\xAC\xC3\xA4x\xF0\x9F\x98\x80yz\xC3\xB6";
  FixedAdvanceMeasurer m;
  // The widths run from 5 px, less than one character, to 75 px, where one 70 px word fits but not
  // both.
  for (int width = 5; width < 80; width += 7) {
    const std::string wrapped = WrapCaption(m, word + " " + word, Rect(0, 0, width, 10), 0, false);
    size_t start = 0;
    // With <= an empty line after a final break is still checked; once no break is found, start
    // moves past the size and the loop ends.
    while (start <= wrapped.size()) {
      size_t end = wrapped.find("\r\n", start);
      if (end == std::string::npos) end = wrapped.size();
      const std::string line = wrapped.substr(start, end - start);
      // A byte of the form 10xxxxxx continues a character, so a line that starts with one was cut
      // inside it.
      EXPECT_TRUE(line.empty() || (static_cast<unsigned char>(line[0]) & 0xC0) != 0x80) << line;
      EXPECT_TRUE(IsValidUtf8(line)) << line;
      start = end + 2;
    }
  }
}

TEST(ArborText, OrderRectAndQuickSort) {
  EXPECT_EQ(OrderRect(Rect(10, 20, 5, 2)), Rect(5, 2, 10, 20));
  EXPECT_EQ(OrderRect(Rect(1, 2, 3, 4)), Rect(1, 2, 3, 4));

  std::vector<TArborNode> storage(64);
  std::vector<PArborNode> nodes;
  for (auto& n : storage) nodes.push_back(&n);
  // nodes is already in address order because vector storage is contiguous. The swaps below only
  // reorder the copy, so no pointer is lost or doubled.
  std::vector<PArborNode> shuffled = nodes;
  for (size_t i = 0; i < shuffled.size(); ++i) std::swap(shuffled[i], shuffled[(i * 37 + 11) % 64]);
  // Both bounds are inclusive, hence the - 1.
  QuickSortNodes(shuffled.data(), 0, static_cast<int>(shuffled.size()) - 1);
  EXPECT_EQ(shuffled, nodes);
}

TEST(ArborText, TreeFromNode) {
  TArborStringTree tree;
  tree.SetRootNodeCount(2);
  PArborNode child = tree.AddChild(tree.GetFirst());
  EXPECT_EQ(TreeFromNode(tree.RootNode()), &tree);
  EXPECT_EQ(TreeFromNode(child), &tree);
  EXPECT_EQ(TreeFromNode(nullptr), nullptr);
}

}  // namespace
}  // namespace orvelle
