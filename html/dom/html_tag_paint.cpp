// Element painting: backgrounds with the root/body propagation, borders,
// text decorations of inline boxes, and list markers. Everything goes
// through the document's container. It sits in html/dom rather than
// html/paint because these are the element's own Draw members, called through
// the render tree's virtual functions, and html_paint is built above html_dom.

#include <algorithm>
#include <charconv>
#include <vector>

#include "html/css/background.h"
#include "html/css/css_properties.h"
#include "html/dom/html_tag.h"
#include "html/dom/list_marker_text.h"
#include "html/dom/render_item.h"
#include "html/seams/canvas.h"

namespace orvelle {
namespace {

// Single bits, so that one TextDecorationLine value can hold several lines: 5 is an underline
// together with a line-through.
constexpr int32_t kUnderline = 1, kOverline = 2, kLineThrough = 4;

// A child box counts for decoration gaps when it lies horizontally inside the
// line's content box and meets it vertically.
bool OverlapsLine(const TVellumPosition& child, const TVellumPosition& line) {
  constexpr float kSlack = 0.5f;  // layout rounding
  // The horizontal test is inclusive and allows the slack, the vertical one is strict. With a line
  // starting at 10, a child at 9.6 passes and one at 9.4 does not; a child whose bottom just
  // touches the line's top does not count.
  return child.X >= line.X - kSlack && child.Right() <= line.Right() + kSlack &&
         child.Y < line.Bottom() && child.Bottom() > line.Y;
}

// The stretches of a decoration line that replaced children cut out, walked
// through inline children as well; Origin is Item's parent's content origin.
void CollectDecorationGaps(const TVellumRenderItem& item, float ox, float oy,
                           const TVellumPosition& line,
                           std::vector<std::pair<float, float>>& gaps) {
  // Child positions are relative to their parent's content origin, so the offsets add up on the
  // way down; the recursion passes cx and cy on as the next origin.
  const float cx = ox + item.Pos.X, cy = oy + item.Pos.Y;
  // Collected first, because the end of a gap depends on the next overlapping child.
  std::vector<std::pair<const TVellumRenderItem*, TVellumPosition>> overlapping;
  for (const auto& child : item.Children()) {
    if (child->Skip || child->Element() == nullptr) continue;
    TVellumPosition box = child->Pos;
    box.X += cx;
    box.Y += cy;
    // Padding and borders grow the content box to the border box; the child's margins stay out of
    // it.
    box.AddMargins(child->Padding);
    box.AddMargins(child->Borders);
    if (OverlapsLine(box, line)) overlapping.emplace_back(child.get(), box);
  }
  for (size_t i = 0; i < overlapping.size(); ++i) {
    const auto& [child, box] = overlapping[i];
    const TVellumElement& e = *child->Element();
    if (e.IsReplaced()) {
      // The gap runs on to the next overlapping child, so the space between them is cut out too:
      // an image at 20 to 50 followed by a child at 54 gives 20 to 54, and as the last child 20 to
      // 50. The max below turns a next child that starts further left into an empty gap instead of
      // a reversed one.
      const float end = i + 1 < overlapping.size() ? overlapping[i + 1].second.X : box.Right();
      gaps.emplace_back(box.X, std::max(end, box.X));
    } else if (e.Css().Display == TVellumCssDisplay::Inline) {
      // Only inline children are searched; a child with another display that isn't replaced makes
      // no gap, and neither does its content.
      CollectDecorationGaps(*child, cx, cy, line, gaps);
    }
  }
}

}  // namespace

// Decides which background this element paints, null meaning none. With own_only the answer is
// just the element's own non-empty background; the root and the body query each other in that
// mode, which keeps the two propagation rules from calling back and forth.
const TVellumBackground* TVellumHtmlTag::GetBackground(bool own_only) const {
  const TVellumBackground* own = Css().Background.get();
  const bool own_empty = own == nullptr || own->IsEmpty();
  if (own_only) return own_empty ? nullptr : own;
  if (own_empty) {
    if (!IsRoot()) return nullptr;
    for (const TVellumElement* child : Children()) {
      if (child->IsBody()) return child->GetBackground(true);
    }
    return nullptr;
  }
  // The root paints a body's background when it has none of its own.
  if (IsBody() && Parent() != nullptr && Parent()->GetBackground(true) == nullptr) return nullptr;
  return own;
}

// Paints in one of two ways: a block is a single box and returns early, while inline boxes and
// table rows go fragment by fragment. x and y are the offset added to the item's position, and a
// null clip turns culling off.
void TVellumHtmlTag::DrawBackground(TVellumDrawContext context, const TVellumPosition* clip,
                                    TVellumRenderItem* item, float x, float y) {
  TVellumContainer* container = GetContainer();
  if (item == nullptr || container == nullptr) return;
  const TVellumCssProperties& css = Css();
  const TVellumBackground* background = GetBackground(false);

  if (css.Display != TVellumCssDisplay::Inline && css.Display != TVellumCssDisplay::TableRow) {
    TVellumPosition content = item->Pos;
    content.X += x;
    content.Y += y;
    TVellumPosition border_box = content;
    border_box.AddMargins(item->Padding);
    border_box.AddMargins(item->Borders);
    // The root is never culled, since its background is stretched over the clip below, wherever
    // its own box lies.
    if (clip != nullptr && !border_box.Intersects(*clip) && !IsRoot()) return;
    // Captions lie outside the painted box of a table.
    const float top_captions = item->GetTopCaptionsHeight();
    const float captions = top_captions + item->GetBottomCaptionsHeight();
    if (captions != 0) {
      for (TVellumPosition* box : {&content, &border_box}) {
        // With a height of 200, top captions of 20 and bottom ones of 10, the box moves down by 20
        // and becomes 170 high.
        box->Y += top_captions;
        box->Height -= captions;
      }
    }
    if (background != nullptr) {
      // From the last layer to the first, so that layer 0 ends up on top, as CSS orders them.
      for (int32_t n = background->GetLayerCount() - 1; n >= 0; --n) {
        TVellumBackgroundLayer layer;
        if (!background->GetLayer(n, content, layer, *item, *this)) continue;
        // The root's background covers the whole visible area and not just its box. The image box
        // follows only for a fixed attachment; otherwise the image stays positioned by the
        // element.
        if (IsRoot() && clip != nullptr) {
          layer.BorderBox = *clip;
          layer.ClipBox = *clip;
          if (layer.Attachment == TVellumCssBackgroundAttachment::Fixed) layer.ImageBox = *clip;
        }
        layer.BorderBox.Round();
        layer.ClipBox.Round();
        layer.ImageBox.Round();
        // Snapping may push an image box that fits the clip box past its
        // right or bottom edge: pull it back. A larger box (a covering or
        // centred image) keeps its place.
        TVellumPosition& image = layer.ImageBox;
        const TVellumPosition& clip_box = layer.ClipBox;
        if (image.Width <= clip_box.Width && image.Right() > clip_box.Right()) {
          // With a clip box from 0 to 100, an image 50 wide that was snapped to 51 goes back to
          // 50.
          image.X = clip_box.Right() - image.Width;
        }
        if (image.Height <= clip_box.Height && image.Bottom() > clip_box.Bottom()) {
          image.Y = clip_box.Bottom() - image.Height;
        }
        background->DrawLayer(context, n, layer, *container, css.Color);
      }
    }
    // Drawn after the layers, so borders lie over the background. The radii are worked out from
    // the rounded box, the same one that is handed to DrawBorders.
    if (css.Borders.HasWidth()) {
      TVellumPosition box = border_box;
      box.Round();
      TVellumBorders borders = TVellumBorders::FromCss(css.Borders);
      borders.Radii = CalcBorderRadii(css.BorderRadii, box.Width, box.Height);
      container->DrawBorders(context, borders, box, IsRoot());
    }
    return;
  }

  // Inline boxes and table rows: one fragment per line (or row).
  std::vector<TVellumPosition> fragments;
  item->GetInlineBoxes(fragments);
  if (fragments.empty()) return;
  for (TVellumPosition& f : fragments) {
    f.X += x;
    f.Y += y;
    // Removing the margins leaves the fragment's border box, which the culling, the radii and the
    // borders below rely on.
    f.SubtractMargins(item->Margins);
  }
  // Text decorations need at least one child that is neither replaced nor white space; an inline
  // box holding only images gets no line.
  bool decorate = false;
  for (const TVellumElement* child : Children()) {
    if (!child->IsReplaced() && !child->IsSpace()) {
      decorate = true;
      break;
    }
  }
  const size_t last = fragments.size() - 1;
  for (size_t i = 0; i < fragments.size(); ++i) {
    const TVellumPosition& fragment = fragments[i];
    // Skipping a fragment leaves i as it is, so the first and last fragments are still told apart
    // correctly when others are clipped away.
    if (clip != nullptr && !fragment.Intersects(*clip)) continue;
    TVellumPosition content = fragment;
    content.SubtractMargins(item->Borders);
    content.SubtractMargins(item->Padding);

    // The left side with its corners on the first fragment only, the right
    // side on the last only.
    TVellumCssBorders sides = css.Borders;
    // A copy, because corners are zeroed per fragment and the element's own style must stay
    // unchanged.
    TVellumCssLength radii[8];
    std::copy(std::begin(css.BorderRadii), std::end(css.BorderRadii), radii);
    // Of three fragments the first keeps its left side, the middle one neither and the third its
    // right side; a lone fragment is both first and last and keeps both. Top and bottom borders
    // stay on all of them.
    if (i != 0) {
      sides.Left = TVellumCssBorder{};
      radii[kTopLeftX] = radii[kTopLeftY] = TVellumCssLength{};
      radii[kBottomLeftX] = radii[kBottomLeftY] = TVellumCssLength{};
    }
    if (i != last) {
      sides.Right = TVellumCssBorder{};
      radii[kTopRightX] = radii[kTopRightY] = TVellumCssLength{};
      radii[kBottomRightX] = radii[kBottomRightY] = TVellumCssLength{};
    }
    const TVellumBorderRadii fragment_radii =
        CalcBorderRadii(radii, fragment.Width, fragment.Height);

    if (background != nullptr) {
      for (int32_t n = background->GetLayerCount() - 1; n >= 0; --n) {
        TVellumBackgroundLayer layer;
        if (!background->GetLayer(n, content, layer, *item, *this)) continue;
        layer.Radii = fragment_radii;
        layer.BorderBox.Round();
        layer.ClipBox.Round();
        layer.ImageBox.Round();
        background->DrawLayer(context, n, layer, *container, css.Color);
      }
    }
    // Tests the trimmed sides, so a box with only a left border draws nothing on its later
    // fragments.
    if (sides.HasWidth()) {
      TVellumBorders borders = TVellumBorders::FromCss(sides);
      borders.Radii = fragment_radii;
      container->DrawBorders(context, borders, fragment, false);
    }

    const int32_t lines = css.TextDecorationLine & (kUnderline | kOverline | kLineThrough);
    if (!decorate || lines == 0) continue;
    const TVellumWebColor color =
        css.TextDecorationColor.IsCurrentColor ? css.Color : css.TextDecorationColor;
    std::vector<std::pair<float, float>> gaps;
    CollectDecorationGaps(*item, x, y, content, gaps);
    // The sweep below needs gaps ordered by their start, and nested children may have added theirs
    // out of order.
    std::sort(gaps.begin(), gaps.end());
    std::vector<std::pair<float, float>> stretches;
    float from = content.X;
    for (const auto& [gap_start, gap_end] : gaps) {
      if (from < gap_start) stretches.emplace_back(from, std::min(gap_start, content.Right()));
      // The max merges overlapping gaps. For content from 0 to 50 with gaps 10 to 20 and 15 to 30,
      // the stretches are 0 to 10 and 30 to 50.
      from = std::max(from, gap_end);
    }
    if (from < content.Right()) stretches.emplace_back(from, content.Right());
    const TVellumFontMetrics& m = css.FontMetrics;
    // With content at 100, an ascent of 12 and an x-height of 8, the underline lies at 114, the
    // overline at 100 and the line-through at 108, half the x-height above the baseline.
    const std::pair<int32_t, float> rows[] = {
        {kUnderline, content.Y + m.Ascent + 2},
        {kOverline, content.Y},
        {kLineThrough, content.Y + m.Ascent - m.XHeight * 0.5f},
    };
    for (const auto& [x1, x2] : stretches) {
      if (!(x1 < x2)) continue;
      for (const auto& [bit, line_y] : rows) {
        if ((lines & bit) == 0) continue;
        container->DrawLine(context, color, x1, line_y, x2, line_y, 1,
                            LineStyle(css.TextDecorationStyle));
      }
    }
  }
}

// The marker comes after the background so that it isn't painted over. A list item with type None
// still gets a marker when it has a list image.
void TVellumHtmlTag::Draw(TVellumDrawContext context, const TVellumPosition* clip,
                          TVellumRenderItem* item, float x, float y) {
  DrawBackground(context, clip, item, x, y);
  const TVellumCssProperties& css = Css();
  if (item == nullptr || css.Display != TVellumCssDisplay::ListItem) return;
  if (css.ListStyleType == TVellumCssListStyleType::None && css.ListStyleImage.empty()) return;
  TVellumContainer* container = GetContainer();
  if (container == nullptr) return;
  TVellumPosition content = item->Pos;
  content.X += x;
  content.Y += y;
  const bool clipped = css.Overflow != TVellumCssOverflow::Visible;
  if (clipped) {
    TVellumPosition border_box = content;
    border_box.AddMargins(item->Padding);
    border_box.AddMargins(item->Borders);
    TVellumBorderRadii radii =
        CalcBorderRadii(css.BorderRadii, border_box.Width, border_box.Height);
    // The radii belong to the border box, but the clip is the content box, so they shrink by the
    // borders and then the padding.
    radii.SubtractBorders(item->Borders);
    radii.SubtractBorders(item->Padding);
    container->SetClip(content, radii);
  }
  PaintListMarker(context, content, *item);
  // Set and removed here because PaintListMarker returns from several places; the clip must be
  // dropped exactly once after each SetClip.
  if (clipped) container->DelClip();
}

// Places the marker in steps: a box by marker type, then the image's size, then the shift for an
// outside marker. The container draws bullets and types without text; numbered markers are drawn
// here as text. content is the item's content box with the drawing offset already added.
void TVellumHtmlTag::PaintListMarker(TVellumDrawContext context, const TVellumPosition& content,
                                     TVellumRenderItem& item) {
  TVellumContainer* container = GetContainer();
  if (container == nullptr) return;
  const TVellumCssProperties& css = Css();
  TVellumListMarker marker;
  marker.MarkerType = css.ListStyleType;
  marker.Color = css.Color;
  marker.Font = css.Font;
  TVellumSize image;
  if (!css.ListStyleImage.empty()) {
    marker.Image = css.ListStyleImage;
    marker.BaseUrl = css.ListStyleImageBaseUrl;
    container->GetImageSize(marker.Image, marker.BaseUrl, image);
  }
  const float font_size = css.FontSize();
  TVellumPosition& box = marker.Pos;
  box.X = content.X;
  box.Width = font_size / 3;
  // None, circle, disc and square.
  const bool bullet = css.ListStyleType <= TVellumCssListStyleType::Square;
  if (bullet) {
    box.Height = font_size / 3;
    // Centres the bullet in the first line: with a font size of 15, a line height of 20 and
    // content at 100, it is 5 high and starts at 107.5.
    box.Y = css.ComputedLineHeight * 0.5f + content.Y - box.Height * 0.5f;
    marker.Index = -1;
  } else {
    // Subtracting the top margin, padding and border makes the baseline relative to the content
    // box, where content.Y already stands. A baseline of 30 with edges of 10 and content at 100
    // gives 120.
    const float baseline = item.GetFirstBaseline() + content.Y -
                           (item.Margins.Top + item.Padding.Top + item.Borders.Top);
    box.Y = baseline - css.FontMetrics.Ascent;
    box.Height = css.FontMetrics.Height;
    const std::string index = GetAttr("list_index", "0");
    int32_t value = 0;
    // Does not throw: text that is no number, or one too large for int32_t, leaves value at 0.
    std::from_chars(index.data(), index.data() + index.size(), value);
    marker.Index = value;
  }
  if (image.Width != 0 || image.Height != 0) {
    // Moves an image that would stick out below the content up until its bottom edges meet.
    if (box.Y + image.Height > content.Bottom()) box.Y = content.Bottom() - image.Height;
    // A wider image grows to the left and keeps the right edge: going from 5 to 12 wide moves X
    // back by 7.
    if (box.Width < image.Width) box.X -= image.Width - box.Width;
    box.Width = image.Width;
    box.Height = image.Height;
  }
  if (css.ListStylePosition == TVellumCssListStylePosition::Outside) {
    if (bullet) {
      box.X -= font_size;
    } else if (marker.Font != 0) {
      const float space = container->TextWidth(" ", marker.Font);
      // A box one space wide that ends one space before the content. With content at 100 and a
      // space of 4 it runs from 92 to 96.
      box.X = content.X - 2 * space;
      box.Width = space;
    } else {
      box.Width = 0;
    }
  }
  if (bullet) {
    container->DrawListMarker(context, marker);
    return;
  }
  std::string text = MarkerText(marker.MarkerType, marker.Index);
  // No text for this type, so the container draws the marker itself.
  if (text.empty()) {
    container->DrawListMarker(context, marker);
    return;
  }
  if (marker.Font == 0) return;
  text += ".";
  const float width = container->TextWidth(text, marker.Font);
  TVellumPosition text_box = box;
  // Aligns the text to the box's right edge, so outside numbers of different lengths end at the
  // same place: with the edge at 96, a text 18 wide starts at 78.
  text_box.X = box.Right() - width;
  text_box.Width = width;
  text_box.Round();
  container->DrawText(context, text, marker.Font, marker.Color, text_box);
}

}  // namespace orvelle
