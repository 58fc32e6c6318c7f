#pragma once

// Text routines the tree control shares: shortening with an ellipsis, word
// wrapping of captions and text measuring. They measure through a small
// interface so that tests can use a measurer with fixed advances.

#include <cstdint>
#include <string>
#include <string_view>

#include "widgets/tree/tree_geometry.h"
#include "widgets/tree/tree_types.h"

namespace orvelle {

// Text drawing flags (the bit values of the classic DrawText call).
inline constexpr uint32_t DT_TOP = 0x0;
inline constexpr uint32_t DT_LEFT = 0x0;
inline constexpr uint32_t DT_CENTER = 0x1;
inline constexpr uint32_t DT_RIGHT = 0x2;
inline constexpr uint32_t DT_VCENTER = 0x4;
inline constexpr uint32_t DT_BOTTOM = 0x8;
inline constexpr uint32_t DT_WORDBREAK = 0x10;
inline constexpr uint32_t DT_SINGLELINE = 0x20;
inline constexpr uint32_t DT_NOCLIP = 0x100;
inline constexpr uint32_t DT_CALCRECT = 0x400;
inline constexpr uint32_t DT_NOPREFIX = 0x800;
inline constexpr uint32_t DT_EDITCONTROL = 0x2000;
inline constexpr uint32_t DT_END_ELLIPSIS = 0x8000;
inline constexpr uint32_t DT_RTLREADING = 0x20000;

// Extra flags of text output (ExtTextOut style).
inline constexpr uint32_t ETO_OPAQUE = 0x2;
inline constexpr uint32_t ETO_CLIPPED = 0x4;
inline constexpr uint32_t ETO_RTLREADING = 0x80;

// Measures UTF-8 text in some font.
class IArborTextMeasurer {
 public:
  virtual ~IArborTextMeasurer() = default;
  // Width and line height of the text on one line.
  virtual TSize TextExtent(std::string_view text) = 0;
  // The rectangle the text needs when drawn into R with DrawFormat: R keeps
  // its top-left corner; width and height become what the text takes.
  virtual TRect CalcTextRect(std::string_view text, const TRect& r, uint32_t drawFormat) = 0;
};

inline constexpr std::string_view kEllipsis = "...";

// The number of characters (code points) of a UTF-8 text.
size_t Utf8CharCount(std::string_view s);
// The byte offset of character Count (clamped to the text's end).
size_t Utf8CharOffset(std::string_view s, size_t count);

// S cut to its longest prefix that fits Width together with "..." (at most
// all characters but the last), followed by "..."; empty when S is empty or
// Width is not above the ellipsis width. EllipsisWidth 0 measures "...".
std::string ShortenString(IArborTextMeasurer& measurer, std::string_view s, int width,
                          int ellipsisWidth = 0);

// R becomes the rectangle the text needs: its right and bottom edges first
// move to left + 1 and top + 1, then the text is measured with DT_CALCRECT.
void MeasureText(IArborTextMeasurer& measurer, std::string_view s, TRect& r, uint32_t drawFormat);

// The caption broken into lines that fit the width of Bounds, joined by CR LF.
// Words are split at single spaces; a word too long for a line is cut at a
// character boundary (its beginning kept, or its end with RightToLeft).
std::string WrapCaption(IArborTextMeasurer& measurer, std::string_view caption, const TRect& bounds,
                        uint32_t drawFormat, bool rightToLeft);

// Sorts Nodes[L..R] in place by address, ascending.
void QuickSortNodes(PArborNode* nodes, int l, int r);

}  // namespace orvelle
