/*
 * Turns the declared values of an element into computed ones, with Compute filling the fields of a
 * TVellumCssProperties in a fixed order of steps. The typed getters pass GetDeclared a value kind,
 * a default and two readers, one for a computed field and one for a declared value. Lengths then
 * go through ConvertLengthToPixels, which leaves percentages, unitless numbers and calc values for
 * later. The order of steps matters: the text colour precedes the border colours that fall back to
 * it, and the font precedes the lengths measured against it. While Compute runs, one conversion
 * context is shared through Context; outside it, ContextOf builds a new one.
 */
#include "html/css/css_properties.h"

#include <algorithm>
#include <cmath>

#include "html/css/css_properties_internal.h"
#include "html/css/string_id.h"
#include "html/css/style.h"
#include "html/css/style_element.h"
#include "html/css/value_parsing.h"

namespace orvelle {
namespace css_internal {

// Returns a reference on both paths, which is why the empty value is a function-local static: it
// outlives the call. An element without a declared style thus reads as a default-constructed
// value, and callers need no null check.
const TVellumPropertyValue& Declared(const TVellumStyleElement& e, int32_t id) {
  static const TVellumPropertyValue kNone;
  const TVellumStyle* style = e.DeclaredStyle();
  return style != nullptr ? style->GetProperty(id) : kNone;
}

// Null has two sources: the element has no style parent, or the parent's ComputedProperties() is
// null. Callers have to check before reading.
const TVellumCssProperties* ParentCss(const TVellumStyleElement& e) {
  const TVellumStyleElement* parent = e.StyleParent();
  return parent != nullptr ? parent->ComputedProperties() : nullptr;
}

}  // namespace css_internal

using namespace css_internal;

namespace {

// Slightly below the largest float, about 3.4028e38, so a value clamped to it still fits after the
// cast.
constexpr double kMaxPixels = 3.4e38;

// Narrowing a value outside float's range is undefined, so the clamp comes before the cast: 1e40
// becomes 3.4e38 and -1e40 becomes -3.4e38. NaN is tested first because the comparisons inside
// std::clamp would let it through; it turns into 0.
float Saturate(long double px) {
  if (std::isnan(static_cast<double>(px))) return 0;
  return static_cast<float>(std::clamp<long double>(px, -kMaxPixels, kMaxPixels));
}

}  // namespace

// The member pointer selects which field the first reader takes from the TVellumCssProperties it
// is given. Nothing is converted here, so a caller that needs pixels runs ConvertLengthToPixels on
// the result, as Compute does.
TVellumCssLength GetLengthProperty(const TVellumStyleElement& e, int32_t id, bool inherited,
                                   TVellumCssLength TVellumCssProperties::*field,
                                   const TVellumCssLength& default_value) {
  return GetDeclared<TVellumCssLength>(
      e, id, TVellumPropertyKind::pvLength, inherited,
      [&](const TVellumCssProperties& p) { return p.*field; },
      [](const TVellumPropertyValue& v) { return v.LengthValue; }, default_value);
}

// The result can still carry IsCurrentColor. ResolveColor is the variant that replaces such a
// colour with the computed Color.
TVellumWebColor GetColorProperty(const TVellumStyleElement& e, int32_t id, bool inherited,
                                 TVellumWebColor TVellumCssProperties::*field,
                                 const TVellumWebColor& default_value) {
  return GetDeclared<TVellumWebColor>(
      e, id, TVellumPropertyKind::pvColor, inherited,
      [&](const TVellumCssProperties& p) { return p.*field; },
      [](const TVellumPropertyValue& v) { return v.ColorValue; }, default_value);
}

std::string GetStringProperty(const TVellumStyleElement& e, int32_t id, bool inherited,
                              std::string TVellumCssProperties::*field,
                              const std::string& default_value) {
  return GetDeclared<std::string>(
      e, id, TVellumPropertyKind::pvString, inherited,
      [&](const TVellumCssProperties& p) { return p.*field; },
      [](const TVellumPropertyValue& v) { return v.StringValue; }, default_value);
}

float GetNumberProperty(const TVellumStyleElement& e, int32_t id, bool inherited,
                        float TVellumCssProperties::*field, float default_value) {
  return GetDeclared<float>(
      e, id, TVellumPropertyKind::pvNumber, inherited,
      [&](const TVellumCssProperties& p) { return p.*field; },
      [](const TVellumPropertyValue& v) { return v.NumberValue; }, default_value);
}

// Looks at the element's own declaration only and takes nothing from a parent. The pointer refers
// to the list inside the declared value, not to a copy, so it must not be kept beyond the life or
// the next change of that style. A value of another kind, such as a keyword, gives default_value,
// which may be null.
const std::vector<TVellumCssLength>* GetLengthListProperty(
    const TVellumStyleElement& e, int32_t id, const std::vector<TVellumCssLength>* default_value) {
  const TVellumPropertyValue& v = Declared(e, id);
  return v.Kind == TVellumPropertyKind::pvLengthList ? &v.LengthList : default_value;
}

TVellumConversionContext BuildConversionContext(const TVellumStyleElement& element) {
  TVellumConversionContext ctx;
  ctx.Container = element.GetContainer();
  if (ctx.Container != nullptr) {
    ctx.Container->GetMediaFeatures(ctx.MediaFeatures);
    // The host's default is the starting point for rem. It stays in force for the root element and
    // wherever the root has no usable computed font size.
    ctx.RootFontSize = ctx.Container->GetDefaultFontSize();
  }
  // The root is left out because its own font size may not be computed yet when this runs from its
  // Compute. For other elements the walk climbs to the topmost style parent, so the cost grows
  // with the depth of the tree.
  if (!element.IsRoot()) {
    const TVellumStyleElement* root = &element;
    while (root->StyleParent() != nullptr) root = root->StyleParent();
    const TVellumCssProperties* css = root->ComputedProperties();
    // Works only if the root was computed before its descendants; until then rem silently falls
    // back to the host's default.
    if (css != nullptr && css->FontSize() > 0) ctx.RootFontSize = css->FontSize();
  }
  return ctx;
}

// Arithmetic is done in long double and narrowed once by Saturate, so huge factors end at the
// float limit instead of overflowing. For example, 2em at a font size of 16 gives 32, and 10vw in
// a viewport 800 wide gives 80.
float LengthToPixels(const TVellumCssLength& length, const TVellumFontMetrics& metrics,
                     const TVellumConversionContext& context) {
  if (length.IsPredefined()) return 0;
  const long double v = length.Val();
  const long double vw = context.MediaFeatures.Width, vh = context.MediaFeatures.Height;
  const TVellumStyleHost* c = context.Container;
  using enum TVellumCssUnits;
  switch (length.Units()) {
    case cssUnitsEm:
      return Saturate(v * metrics.FontSize);
    case cssUnitsEx:
      return Saturate(v * metrics.XHeight);
    case cssUnitsCh:
      return Saturate(v * metrics.ChWidth);
    case cssUnitsRem:
      return Saturate(v * context.RootFontSize);
    case cssUnitsVw:
      return Saturate(v * vw / 100.0L);
    case cssUnitsVh:
      return Saturate(v * vh / 100.0L);
    case cssUnitsVmin:
      // The smaller viewport side is the base: at 800 by 600, 10vmin is 60, while 10vmax below is
      // 80.
      return Saturate(v * std::min(vw, vh) / 100.0L);
    case cssUnitsVmax:
      return Saturate(v * std::max(vw, vh) / 100.0L);
    // With a host, physical units go through its point conversion (which may
    // truncate); without one, 96 pixels per inch.
    case cssUnitsPt:
      // The host's conversion takes points, so the other physical units are first turned into
      // points: 1in is 72pt and 1pc is 12pt. Without a host, 72pt, 1in, 6pc and 2.54cm all come to
      // 96 pixels.
      return c ? Saturate(c->PtToPx(Saturate(v))) : Saturate(v * 96.0L / 72.0L);
    case cssUnitsIn:
      return c ? Saturate(c->PtToPx(Saturate(v * 72.0L))) : Saturate(v * 96.0L);
    case cssUnitsPc:
      return c ? Saturate(c->PtToPx(Saturate(v * 12.0L))) : Saturate(v * 96.0L / 6.0L);
    case cssUnitsCm:
      return c ? Saturate(c->PtToPx(Saturate(v * 72.0L / 2.54L))) : Saturate(v * 96.0L / 2.54L);
    case cssUnitsMm:
      return c ? Saturate(c->PtToPx(Saturate(v * 72.0L / 25.4L))) : Saturate(v * 96.0L / 25.4L);
    // Pixels and plain numbers pass through. A percentage would come back as its bare number,
    // since no base is known here; ConvertLengthToPixels avoids that by returning early.
    default:
      return Saturate(v);
  }
}

// Rewrites the length in place as pixels. The units that return early are those that need a base
// or a meaning known only later, or are pixels already, so a second call changes nothing.
void ConvertLengthToPixels(TVellumCssLength& length, const TVellumFontMetrics& metrics,
                           const TVellumConversionContext& context) {
  using enum TVellumCssUnits;
  if (length.IsPredefined()) return;
  switch (length.Units()) {
    case cssUnitsPercentage:
    case cssUnitsNone:
    case cssUnitsPx:
    case cssUnitsFr:
    case cssUnitsCalc:
      return;
    default:
      length = TVellumCssLength::Make(LengthToPixels(length, metrics, context), cssUnitsPx);
  }
}

// Every field starts at its initial value by its own initialiser; the four
// border widths are 0 with no unit, which is TVellumCssLength's default.
TVellumCssProperties::TVellumCssProperties() = default;

TVellumCssProperties::~TVellumCssProperties() = default;

// A keyword such as auto reads as 0 here, so a caller that must tell auto from an explicit 0 has
// to look at ZIndexLength itself.
int32_t TVellumCssProperties::ZIndex() const {
  return ZIndexLength.IsPredefined() ? 0 : RoundToInt32(ZIndexLength.Val());
}

// Reuses the context Compute has published and otherwise builds one, which includes the walk to
// the root. The result is a copy, so it stays valid after Context is cleared.
TVellumConversionContext TVellumCssProperties::ContextOf(const TVellumStyleElement& element) const {
  return Context != nullptr ? *Context : BuildConversionContext(element);
}

void TVellumCssProperties::Compute(const TVellumStyleElement& e, TVellumFontProvider* document) {
  using enum TVellumCssUnits;
  const TVellumConversionContext ctx = BuildConversionContext(e);
  // Publishes the local context so that helpers reaching it through ContextOf need not rebuild it
  // for every property.
  Context = &ctx;
  // ctx dies with this call, so the pointer must not outlive it. The destructor clears the slot on
  // every way out, an exception included.
  struct Reset {
    const TVellumConversionContext*& slot;
    ~Reset() { slot = nullptr; }
  } reset{Context};
  // A keyword field whose default is the list's first keyword (or Def).
  const auto key = [&]<typename T>(int32_t id, bool inherited, T TVellumCssProperties::*field,
                                   T def = T{}) {
    // T is deduced from the field, so one lambda serves all the keyword enums; def defaults to the
    // enumerator with value 0.
    this->*field = GetEnumProperty(e, id, inherited, field, def);
  };
  // Takes a reader instead of a member pointer, because margins, borders, radii and offsets sit
  // inside nested structs or arrays that a single TVellumCssProperties member pointer cannot
  // reach.
  const auto length = [&](int32_t id, bool inherited, auto read, const TVellumCssLength& def) {
    return GetDeclared<TVellumCssLength>(
        e, id, TVellumPropertyKind::pvLength, inherited, read,
        [](const TVellumPropertyValue& v) { return v.LengthValue; }, def);
  };
  // Measures against FontMetrics at the time of the call, so it may only be used after the font
  // step.
  const auto convert = [&](TVellumCssLength& l) { ConvertLengthToPixels(l, FontMetrics, ctx); };
  // Index 0 stands for the first keyword in the list of whichever property uses this default.
  const TVellumCssLength auto_length = TVellumCssLength::Predefined(0);
  const TVellumCssLength zero = TVellumCssLength::Make(0, cssUnitsPx);

  // 2. color.
  Color =
      GetColorProperty(e, vsid_color, true, &TVellumCssProperties::Color, TVellumWebColor::Black());
  // Color is the value other colours substitute for currentcolor, so it must not carry the flag
  // itself.
  Color.IsCurrentColor = false;

  // 3. Keywords.
  key(vsid_position, false, &TVellumCssProperties::Position);
  key(vsid_display, false, &TVellumCssProperties::Display, TVellumCssDisplay::Inline);
  key(vsid_visibility, true, &TVellumCssProperties::Visibility);
  key(vsid_float, false, &TVellumCssProperties::Float);
  key(vsid_clear, false, &TVellumCssProperties::Clear);
  key(vsid_appearance, false, &TVellumCssProperties::Appearance);
  key(vsid_box_sizing, false, &TVellumCssProperties::BoxSizing);
  key(vsid_overflow, false, &TVellumCssProperties::Overflow);
  key(vsid_text_align, true, &TVellumCssProperties::TextAlign);
  key(vsid_vertical_align, false, &TVellumCssProperties::VerticalAlign);
  key(vsid_text_transform, true, &TVellumCssProperties::TextTransform);
  key(vsid_white_space, true, &TVellumCssProperties::WhiteSpace);
  key(vsid_overflow_wrap, true, &TVellumCssProperties::OverflowWrap);
  key(vsid_caption_side, true, &TVellumCssProperties::CaptionSide);

  // 4. Display fix-up.
  const auto blockify = [&](bool list_item_too) {
    if (Display == TVellumCssDisplay::InlineTable) {
      // An inline table keeps its table layout and loses only its inline side, so it is handled
      // before the values that become Block.
      Display = TVellumCssDisplay::Table;
    } else if (Display == TVellumCssDisplay::Inline || Display == TVellumCssDisplay::InlineBlock ||
               (Display >= TVellumCssDisplay::TableCaption &&
                Display <= TVellumCssDisplay::TableRowGroup) ||
               (list_item_too && Display == TVellumCssDisplay::ListItem)) {
      Display = TVellumCssDisplay::Block;
    }
  };
  // The first matching case wins. A display of none beats positioning, and positioning beats
  // float, which is why both of those branches also reset Float. List items turn into blocks only
  // for the root.
  if (Display == TVellumCssDisplay::None) {
    Float = TVellumElementFloat::efNone;
  } else if (Position == TVellumCssPosition::Absolute || Position == TVellumCssPosition::Fixed) {
    Float = TVellumElementFloat::efNone;
    blockify(false);
  } else if (Float != TVellumElementFloat::efNone) {
    blockify(false);
  } else if (e.IsRoot()) {
    blockify(true);
  } else if (e.IsReplaced() && Display == TVellumCssDisplay::Inline) {
    Display = TVellumCssDisplay::InlineBlock;
  }

  // 5. Font and text decoration.
  ComputeFont(e, document);

  // 6. Deferred calc() values with this element's sizes.
  if (TVellumStyle* style = e.DeclaredStyle()) {
    // Reads the font size and metrics, so it has to follow the font step. It also has to precede
    // the steps below, which read lengths from the same declared style.
    TVellumUnitContext units{
        FontSize(),          ctx.RootFontSize,        FontMetrics.XHeight,
        FontMetrics.ChWidth, ctx.MediaFeatures.Width, ctx.MediaFeatures.Height};
    style->ResolveRelativeCalc(units);
  }

  // 7. Sizes.
  struct LengthField {
    int32_t id;
    TVellumCssLength TVellumCssProperties::*field;
  };
  for (const LengthField f : {LengthField{vsid_width, &TVellumCssProperties::Width},
                              LengthField{vsid_height, &TVellumCssProperties::Height},
                              LengthField{vsid_min_width, &TVellumCssProperties::MinWidth},
                              LengthField{vsid_min_height, &TVellumCssProperties::MinHeight},
                              LengthField{vsid_max_width, &TVellumCssProperties::MaxWidth},
                              LengthField{vsid_max_height, &TVellumCssProperties::MaxHeight}}) {
    // Percentages and keywords survive the conversion, so these fields are in pixels only where no
    // containing size is needed.
    this->*f.field = GetLengthProperty(e, f.id, false, f.field, auto_length);
    convert(this->*f.field);
  }

  // 8. Margins and paddings (left, right, top, bottom).
  const auto edges = [&](TVellumCssMargins TVellumCssProperties::*box, int32_t top_id) {
    // Depends on the property ids of one box being consecutive in the order top, right, bottom,
    // left: right is top_id + 1, bottom is top_id + 2 and left is top_id + 3. Reordering those ids
    // would swap sides without any compile error.
    const int32_t ids[] = {top_id + 3, top_id + 1, top_id, top_id + 2};  // left, right, top, bottom
    TVellumCssLength TVellumCssMargins::*sides[] = {
        &TVellumCssMargins::Left, &TVellumCssMargins::Right, &TVellumCssMargins::Top,
        &TVellumCssMargins::Bottom};
    for (int i = 0; i < 4; ++i) {
      TVellumCssLength& out = (this->*box).*sides[i];
      out = length(
          ids[i], false, [&](const TVellumCssProperties& p) { return (p.*box).*sides[i]; }, zero);
      convert(out);
    }
  };
  edges(&TVellumCssProperties::Margins, vsid_margin_top);
  edges(&TVellumCssProperties::Paddings, vsid_padding_top);

  // 9-11. Borders: colours, styles, widths (left, top, right, bottom).
  struct Side {
    TVellumCssBorder TVellumCssBorders::*side;
    int32_t width_id, style_id, color_id;
  };
  const Side sides[] = {{&TVellumCssBorders::Left, vsid_border_left_width, vsid_border_left_style,
                         vsid_border_left_color},
                        {&TVellumCssBorders::Top, vsid_border_top_width, vsid_border_top_style,
                         vsid_border_top_color},
                        {&TVellumCssBorders::Right, vsid_border_right_width,
                         vsid_border_right_style, vsid_border_right_color},
                        {&TVellumCssBorders::Bottom, vsid_border_bottom_width,
                         vsid_border_bottom_style, vsid_border_bottom_color}};
  for (const Side& s : sides) {
    TVellumCssBorder& out = Borders.*s.side;
    // Without a declared colour the border takes the text colour, which is why Color is settled
    // before this loop.
    out.Color = GetDeclared<TVellumWebColor>(
        e, s.color_id, TVellumPropertyKind::pvColor, false,
        [&](const TVellumCssProperties& p) { return (p.Borders.*s.side).Color; },
        [](const TVellumPropertyValue& v) { return v.ColorValue; }, Color);
    // Replaces the marker with the actual colour, so that later readers of the border need not
    // know about currentcolor.
    if (out.Color.IsCurrentColor) out.Color = Color;
    out.Style = GetDeclared<TVellumCssBorderStyle>(
        e, s.style_id, TVellumPropertyKind::pvKeyword, false,
        [&](const TVellumCssProperties& p) { return (p.Borders.*s.side).Style; },
        [](const TVellumPropertyValue& v) {
          // Only the low byte of the keyword value carries the style; any higher bits are masked
          // off before the cast.
          return static_cast<TVellumCssBorderStyle>(v.KeywordValue & 0xFF);
        },
        TVellumCssBorderStyle::None);
    // The default of 3px matters only for a visible style: with none or hidden, the check below
    // sets the width to 0 even if one was declared. That is why the style is read first.
    out.Width = length(
        s.width_id, false, [&](const TVellumCssProperties& p) { return (p.Borders.*s.side).Width; },
        TVellumCssLength::Make(3, cssUnitsPx));
    if (out.Style == TVellumCssBorderStyle::None || out.Style == TVellumCssBorderStyle::Hidden) {
      out.Width = TVellumCssLength::Make(0, cssUnitsPx);
    }
    ResolveBorderWidth(e, out.Width);
  }

  // 12. Corner radii.
  const int32_t radius_ids[8] = {
      vsid_border_top_left_radius_x,     vsid_border_top_left_radius_y,
      vsid_border_top_right_radius_x,    vsid_border_top_right_radius_y,
      vsid_border_bottom_right_radius_x, vsid_border_bottom_right_radius_y,
      vsid_border_bottom_left_radius_x,  vsid_border_bottom_left_radius_y};
  // The ids pair up as x and y for each corner, clockwise from the top left, so BorderRadii[4] is
  // the horizontal radius of the bottom right corner. Percentages stay as they are.
  for (int i = 0; i < 8; ++i) {
    BorderRadii[i] = length(
        radius_ids[i], false, [&](const TVellumCssProperties& p) { return p.BorderRadii[i]; },
        zero);
    convert(BorderRadii[i]);
  }

  // 13. Table borders.
  key(vsid_border_collapse, true, &TVellumCssProperties::BorderCollapse,
      TVellumCssBorderCollapse::Separate);
  // Unlike the margins and paddings, both spacings are asked for with the inherited flag set.
  BorderSpacingX = GetLengthProperty(e, vsid__vellum_border_spacing_x, true,
                                     &TVellumCssProperties::BorderSpacingX, zero);
  BorderSpacingY = GetLengthProperty(e, vsid__vellum_border_spacing_y, true,
                                     &TVellumCssProperties::BorderSpacingY, zero);
  convert(BorderSpacingX);
  convert(BorderSpacingY);

  // 14. Offsets.
  const std::pair<int32_t, TVellumCssLength TVellumCssOffsets::*> offsets[] = {
      {vsid_left, &TVellumCssOffsets::Left},
      {vsid_top, &TVellumCssOffsets::Top},
      {vsid_right, &TVellumCssOffsets::Right},
      {vsid_bottom, &TVellumCssOffsets::Bottom}};
  for (const auto& offset : offsets) {
    TVellumCssLength TVellumCssOffsets::*side = offset.second;
    // An offset that is not set stays the keyword auto, which keeps it distinct from an explicit
    // 0.
    TVellumCssLength& out = Offsets.*side;
    out = length(
        offset.first, false, [&](const TVellumCssProperties& p) { return p.Offsets.*side; },
        auto_length);
    convert(out);
  }

  // 15-16.
  ZIndexLength =
      GetLengthProperty(e, vsid_z_index, false, &TVellumCssProperties::ZIndexLength, auto_length);
  Content = GetStringProperty(e, vsid_content, false, &TVellumCssProperties::Content, {});
  Cursor = GetStringProperty(e, vsid_cursor, true, &TVellumCssProperties::Cursor, "auto");
  TextIndent =
      GetLengthProperty(e, vsid_text_indent, true, &TVellumCssProperties::TextIndent, zero);
  convert(TextIndent);

  // 17. Line height: a unitless factor is kept for the children.
  LineHeight =
      GetLengthProperty(e, vsid_line_height, true, &TVellumCssProperties::LineHeight, auto_length);
  // ComputedLineHeight always ends up in pixels, while LineHeight keeps the form that children are
  // to inherit. A keyword stays a keyword and takes its height from the font's metrics.
  if (LineHeight.IsPredefined()) {
    ComputedLineHeight = FontMetrics.Height;
  } else if (LineHeight.Units() == cssUnitsNone) {
    // LineHeight keeps the bare factor, so a child applies it to its own font size: 1.5 gives 30
    // at size 20 and 15 for a child at size 10.
    ComputedLineHeight = Saturate(static_cast<long double>(LineHeight.Val()) * FontSize());
  } else if (LineHeight.Units() == cssUnitsPercentage) {
    // A percentage is fixed at this element's font size: 150% at size 20 becomes 30px, and a child
    // with a smaller font inherits those same 30px.
    ComputedLineHeight = Saturate(static_cast<long double>(LineHeight.Val()) / 100 * FontSize());
    LineHeight = TVellumCssLength::Make(ComputedLineHeight, cssUnitsPx);
  } else {
    ComputedLineHeight = LengthToPixels(LineHeight, FontMetrics, ctx);
    LineHeight = TVellumCssLength::Make(ComputedLineHeight, cssUnitsPx);
  }

  // 18. Lists.
  key(vsid_list_style_type, true, &TVellumCssProperties::ListStyleType,
      TVellumCssListStyleType::Disc);
  key(vsid_list_style_position, true, &TVellumCssProperties::ListStylePosition,
      TVellumCssListStylePosition::Outside);
  ListStyleImage =
      GetStringProperty(e, vsid_list_style_image, true, &TVellumCssProperties::ListStyleImage, {});
  // The base URL is looked up only when there is an image to go with it. The load request goes out
  // on each Compute, provided the context has a host.
  if (!ListStyleImage.empty()) {
    ListStyleImageBaseUrl = GetStringProperty(e, vsid_list_style_image_baseurl, true,
                                              &TVellumCssProperties::ListStyleImageBaseUrl, {});
    if (ctx.Container != nullptr) {
      ctx.Container->LoadImage(ListStyleImage, ListStyleImageBaseUrl, true);
    }
  }

  // 19.
  Order = GetDeclared<int32_t>(
      e, vsid_order, TVellumPropertyKind::pvKeyword, false,
      [](const TVellumCssProperties& p) { return p.Order; },
      [](const TVellumPropertyValue& v) { return v.KeywordValue; }, 0);
  Opacity = GetNumberProperty(e, vsid_opacity, false, &TVellumCssProperties::Opacity, 1);

  // 20.
  ComputeBackground(e);
  ComputeFlex(e);
  ComputeGrid(e);
}

// Gives whole pixels: 0.4 becomes 1, 2.7 becomes 2 and 0 stays 0, so the zero width set for an
// invisible border survives. Keywords and percentages are left as they are.
void TVellumCssProperties::ResolveBorderWidth(const TVellumStyleElement& element,
                                              TVellumCssLength& width) const {
  if (width.IsPredefined() || width.Units() == TVellumCssUnits::cssUnitsPercentage) return;
  const float x = LengthToPixels(width, FontMetrics, ContextOf(element));
  // A hairline still shows; anything else snaps down to whole pixels.
  const float px = (x > 0 && x < 1) ? 1.0f : std::floor(x);
  width = TVellumCssLength::Make(px, TVellumCssUnits::cssUnitsPx);
}

// Needs Color to be computed already, because that is what replaces currentcolor. The result is
// returned and not stored, so the caller assigns it.
TVellumWebColor TVellumCssProperties::ResolveColor(const TVellumStyleElement& element, int32_t id,
                                                   bool inherited,
                                                   TVellumWebColor TVellumCssProperties::*field,
                                                   const TVellumWebColor& default_value) const {
  TVellumWebColor c = GetColorProperty(element, id, inherited, field, default_value);
  if (c.IsCurrentColor) c = Color;
  return c;
}

}  // namespace orvelle
