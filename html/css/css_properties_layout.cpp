// Background layers, flex values and grid values; blockification of flex and
// grid items.

#include "html/css/css_properties.h"
#include "html/css/css_properties_internal.h"
#include "html/css/string_id.h"
#include "html/css/style.h"

namespace orvelle {

using namespace css_internal;

namespace {

// Turns an element's declared background, flex and grid values into computed fields, with lengths
// in pixels where the unit allows it. All three steps convert with FontMetrics, so ComputeFont has
// to come first, and the background colour also needs Color. The flex and grid steps treat an
// element in two roles: its own Display selects the container properties, and the parent's Display
// selects the item properties and may turn an inline Display into its block-level form.
// Backgrounds and track lists are built in fresh objects and then held through pointers to const,
// so copies of the record can share them.
template <typename T>
std::vector<T> DeclaredList(const TVellumStyleElement& e, int32_t id, TVellumPropertyKind kind,
                            std::vector<T> TVellumPropertyValue::*list, std::vector<T> fallback) {
  const TVellumPropertyValue& v = Declared(e, id);
  // Returns a copy, which lets ComputeBackground convert the entries in place without touching the
  // declared style.
  return v.Kind == kind ? v.*list : fallback;
}

// The background of an element that declares no background property; it
// depends on nothing, so elements share one.
std::shared_ptr<const TVellumBackground> DefaultBackground() {
  // Built on first use and shared from then on; C++ makes the initialisation of a local static
  // thread-safe. The list values repeat the fallbacks in ComputeBackground, and the two must stay
  // in step.
  static const std::shared_ptr<const TVellumBackground> kDefault = [] {
    auto bg = std::make_shared<TVellumBackground>();
    bg->PositionsX = {TVellumCssLength::Make(0, TVellumCssUnits::cssUnitsPercentage)};
    bg->PositionsY = bg->PositionsX;
    bg->Sizes = {
        TVellumCssSize::Make(TVellumCssLength::Predefined(0), TVellumCssLength::Predefined(0))};
    bg->Attachments = {CssKeywordIndex(TVellumCssBackgroundAttachment::Scroll)};
    bg->Repeats = {CssKeywordIndex(TVellumCssBackgroundRepeat::Repeat)};
    bg->Clips = {CssKeywordIndex(TVellumCssBoxEdge::BorderBox)};
    bg->Origins = {CssKeywordIndex(TVellumCssBoxEdge::PaddingBox)};
    return bg;
  }();
  return kDefault;
}

// ComputeBackground tests these ids to decide whether an element needs a background of its own. A
// property it reads but that is absent here would be ignored when declared alone, because the
// element would get the shared default.
constexpr int32_t kBackgroundIds[] = {
    vsid_background_color, vsid_background_position_x, vsid_background_position_y,
    vsid_background_size,  vsid_background_attachment, vsid_background_repeat,
    vsid_background_clip,  vsid_background_origin,     vsid_background_image_baseurl,
    vsid_background_image,
};

}  // namespace

// Leaves Background non-null on both paths: the shared default when nothing is declared, otherwise
// a new object. Images with a URL are also requested from the container here.
void TVellumCssProperties::ComputeBackground(const TVellumStyleElement& e) {
  bool declared = false;
  for (const int32_t id : kBackgroundIds) {
    // Any kind but pvNone counts, so an element whose sole declaration is an inherited background
    // colour still builds its own background.
    if (Declared(e, id).Kind != TVellumPropertyKind::pvNone) {
      declared = true;
      break;
    }
  }
  if (!declared) {
    // Assigned even when Background is already set, so a recomputed element drops the background
    // of an earlier style.
    Background = DefaultBackground();
    return;
  }
  const TVellumConversionContext ctx = ContextOf(e);
  auto bg = std::make_shared<TVellumBackground>();
  // The record has no field for the background colour, so the getter is given Color. For "inherit"
  // that would yield the parent's text colour, which is why the inherit case is overwritten below.
  bg->Color = ResolveColor(e, vsid_background_color, false, &TVellumCssProperties::Color,
                           TVellumWebColor::Transparent());
  // No background property is inherited: "inherit" reads the parent's background.
  const TVellumCssProperties* parent = ParentCss(e);
  if (Declared(e, vsid_background_color).Kind == TVellumPropertyKind::pvInherit) {
    bg->Color =
        parent && parent->Background ? parent->Background->Color : TVellumWebColor::Transparent();
  }
  const auto pct0 = TVellumCssLength::Make(0, TVellumCssUnits::cssUnitsPercentage);
  bg->PositionsX = DeclaredList(e, vsid_background_position_x, TVellumPropertyKind::pvLengthList,
                                &TVellumPropertyValue::LengthList, {pct0});
  bg->PositionsY = DeclaredList(e, vsid_background_position_y, TVellumPropertyKind::pvLengthList,
                                &TVellumPropertyValue::LengthList, {pct0});
  bg->Sizes = DeclaredList(
      e, vsid_background_size, TVellumPropertyKind::pvSizeList, &TVellumPropertyValue::SizeList,
      {TVellumCssSize::Make(TVellumCssLength::Predefined(0), TVellumCssLength::Predefined(0))});
  // Percentages and predefined values pass through unchanged, as they depend on sizes not known
  // yet. With a 16px font, 2em becomes 32px and 50% stays 50%.
  for (auto& l : bg->PositionsX) ConvertLengthToPixels(l, FontMetrics, ctx);
  for (auto& l : bg->PositionsY) ConvertLengthToPixels(l, FontMetrics, ctx);
  for (auto& s : bg->Sizes) {
    ConvertLengthToPixels(s.Width, FontMetrics, ctx);
    ConvertLengthToPixels(s.Height, FontMetrics, ctx);
  }
  // An undeclared property gives a list with one entry. The lists are not padded to the number of
  // images, so two images with one repeat value stay two and one, and readers must allow for
  // differing lengths.
  const auto keywords = [&](int32_t id, int32_t initial) {
    return DeclaredList(e, id, TVellumPropertyKind::pvIntList, &TVellumPropertyValue::IntList,
                        {initial});
  };
  bg->Attachments =
      keywords(vsid_background_attachment, CssKeywordIndex(TVellumCssBackgroundAttachment::Scroll));
  bg->Repeats =
      keywords(vsid_background_repeat, CssKeywordIndex(TVellumCssBackgroundRepeat::Repeat));
  bg->Clips = keywords(vsid_background_clip, CssKeywordIndex(TVellumCssBoxEdge::BorderBox));
  bg->Origins = keywords(vsid_background_origin, CssKeywordIndex(TVellumCssBoxEdge::PaddingBox));
  // Has to be read before the loading loop, which passes BaseUrl along with each image URL.
  const TVellumPropertyValue& base = Declared(e, vsid_background_image_baseurl);
  if (base.Kind == TVellumPropertyKind::pvString) bg->BaseUrl = base.StringValue;
  const TVellumPropertyValue& images = Declared(e, vsid_background_image);
  if (images.Kind == TVellumPropertyKind::pvTokens) {
    for (const auto& token : images.Tokens) {
      // Tokens for which ParseImage gives nothing are skipped, so Images holds no null entries and
      // the loop below can dereference each one.
      if (auto image = ParseImage(token.get())) bg->Images.push_back(std::move(image));
    }
  }
  // Without a container no load is requested, but the parsed images still go into the background.
  // Images of other kinds and empty URLs have nothing to fetch.
  if (ctx.Container != nullptr) {
    for (const auto& image : bg->Images) {
      if (image->Kind == TVellumImageKind::ikUrl && !image->Url.empty()) {
        ctx.Container->LoadImage(image->Url, bg->BaseUrl, true);
      }
    }
  }
  // Published last, so Background never points to a half-filled object; from here on it is
  // reachable through this field only as const.
  Background = std::move(bg);
}

// An element can be a flex container, a flex item, both or neither. The container part depends on
// its own Display, the item part on the parent's, so the parent must have been computed before.
void TVellumCssProperties::ComputeFlex(const TVellumStyleElement& e) {
  const TVellumConversionContext ctx = ContextOf(e);
  const TVellumCssLength zero = TVellumCssLength::Make(0, TVellumCssUnits::cssUnitsPx);
  if (Display == TVellumCssDisplay::Flex || Display == TVellumCssDisplay::InlineFlex) {
    FlexDirection =
        GetEnumProperty(e, vsid_flex_direction, false, &TVellumCssProperties::FlexDirection,
                        TVellumCssFlexDirection::Row);
    FlexWrap = GetEnumProperty(e, vsid_flex_wrap, false, &TVellumCssProperties::FlexWrap,
                               TVellumCssFlexWrap::Nowrap);
    JustifyContent =
        GetEnumProperty(e, vsid_justify_content, false, &TVellumCssProperties::JustifyContent,
                        TVellumCssJustifyContent::FlexStart);
    AlignItems = GetEnumProperty(e, vsid_align_items, false, &TVellumCssProperties::AlignItems,
                                 TVellumCssAlignment::Normal);
    AlignContent =
        GetEnumProperty(e, vsid_align_content, false, &TVellumCssProperties::AlignContent,
                        TVellumCssAlignContent::Stretch);
    // Undeclared gaps are 0px. A gap of 1em becomes 16px with a 16px font, while a percentage is
    // kept for layout to resolve.
    RowGap = GetLengthProperty(e, vsid_row_gap, false, &TVellumCssProperties::RowGap, zero);
    ColumnGap =
        GetLengthProperty(e, vsid_column_gap, false, &TVellumCssProperties::ColumnGap, zero);
    ConvertLengthToPixels(RowGap, FontMetrics, ctx);
    ConvertLengthToPixels(ColumnGap, FontMetrics, ctx);
  }
  // Placed ahead of the parent test, so it is set for items and non-items alike.
  AlignSelf = GetEnumProperty(e, vsid_align_self, false, &TVellumCssProperties::AlignSelf,
                              TVellumCssAlignment::Auto);
  const TVellumCssProperties* parent = ParentCss(e);
  // Both forms are accepted because the parent is itself changed from inline-flex to flex only
  // when it is an item of another flex or grid container.
  if (parent == nullptr || (parent->Display != TVellumCssDisplay::Flex &&
                            parent->Display != TVellumCssDisplay::InlineFlex)) {
    return;
  }
  FlexGrow = GetNumberProperty(e, vsid_flex_grow, false, &TVellumCssProperties::FlexGrow, 0);
  FlexShrink = GetNumberProperty(e, vsid_flex_shrink, false, &TVellumCssProperties::FlexShrink, 1);
  FlexBasis = GetLengthProperty(e, vsid_flex_basis, false, &TVellumCssProperties::FlexBasis,
                                TVellumCssLength::Predefined(0));
  // Zero is exempt because CSS allows it without a unit: 0 remains a basis of 0, while 5 falls
  // back to the same predefined value as an undeclared basis.
  if (!FlexBasis.IsPredefined() && FlexBasis.Units() == TVellumCssUnits::cssUnitsNone &&
      FlexBasis.Val() != 0) {
    FlexBasis = TVellumCssLength::Predefined(0);  // a bare number is no basis
  }
  ConvertLengthToPixels(FlexBasis, FontMetrics, ctx);
  // Flex items are laid out as block-level boxes, so a span in a flex container becomes a block.
  // Children computed later see the new value as their parent's Display.
  if (Display == TVellumCssDisplay::Inline || Display == TVellumCssDisplay::InlineBlock) {
    Display = TVellumCssDisplay::Block;
  } else if (Display == TVellumCssDisplay::InlineTable) {
    Display = TVellumCssDisplay::Table;
  } else if (Display == TVellumCssDisplay::InlineFlex) {
    Display = TVellumCssDisplay::Flex;
  }
}

// Has the same two roles as ComputeFlex, for grid. The container fields it shares with that step,
// such as AlignItems and RowGap, are not written by both, since an element has one Display at a
// time.
void TVellumCssProperties::ComputeGrid(const TVellumStyleElement& e) {
  const TVellumConversionContext ctx = ContextOf(e);
  const TVellumCssLength zero = TVellumCssLength::Make(0, TVellumCssUnits::cssUnitsPx);
  // Templates are never inherited: an element that declares none has none,
  // whatever an earlier computation (a :hover rule) left here.
  const auto tracks = [&](int32_t id, std::shared_ptr<const std::vector<TVellumCssLength>>& out) {
    // The null default marks "not declared". The list still belongs to the style and must not be
    // changed through this pointer.
    const std::vector<TVellumCssLength>* declared = GetLengthListProperty(e, id, nullptr);
    // A declared template on an element that is not a grid is dropped as well, so a non-null
    // template implies a grid display at this point.
    if (declared == nullptr ||
        (Display != TVellumCssDisplay::Grid && Display != TVellumCssDisplay::InlineGrid)) {
      out.reset();
      return;
    }
    // Converting the style's own list would fix its em tracks at this element's font size, hence
    // the copy. With a 16px font, 10em 1fr becomes 160px 1fr.
    auto converted = std::make_shared<std::vector<TVellumCssLength>>(*declared);
    for (auto& l : *converted) ConvertLengthToPixels(l, FontMetrics, ctx);
    out = std::move(converted);
  };
  tracks(vsid_grid_template_columns, GridTemplateColumns);
  tracks(vsid_grid_template_rows, GridTemplateRows);
  if (Display == TVellumCssDisplay::Grid || Display == TVellumCssDisplay::InlineGrid) {
    JustifyItems =
        GetEnumProperty(e, vsid_justify_items, false, &TVellumCssProperties::JustifyItems,
                        TVellumCssAlignment::Normal);
    AlignItems = GetEnumProperty(e, vsid_align_items, false, &TVellumCssProperties::AlignItems,
                                 TVellumCssAlignment::Normal);
    AlignContent =
        GetEnumProperty(e, vsid_align_content, false, &TVellumCssProperties::AlignContent,
                        TVellumCssAlignContent::Stretch);
    JustifyContent =
        GetEnumProperty(e, vsid_justify_content, false, &TVellumCssProperties::JustifyContent,
                        TVellumCssJustifyContent::FlexStart);
    RowGap = GetLengthProperty(e, vsid_row_gap, false, &TVellumCssProperties::RowGap, zero);
    ColumnGap =
        GetLengthProperty(e, vsid_column_gap, false, &TVellumCssProperties::ColumnGap, zero);
    ConvertLengthToPixels(RowGap, FontMetrics, ctx);
    ConvertLengthToPixels(ColumnGap, FontMetrics, ctx);
  }
  const TVellumCssProperties* parent = ParentCss(e);
  if (parent == nullptr || (parent->Display != TVellumCssDisplay::Grid &&
                            parent->Display != TVellumCssDisplay::InlineGrid)) {
    return;
  }
  // Grid lines are positions in the grid and not distances, so the four values below are not
  // converted to pixels.
  const TVellumCssLength auto_line = TVellumCssLength::Predefined(0);
  GridColumnStart = GetLengthProperty(e, vsid_grid_column_start, false,
                                      &TVellumCssProperties::GridColumnStart, auto_line);
  GridColumnEnd = GetLengthProperty(e, vsid_grid_column_end, false,
                                    &TVellumCssProperties::GridColumnEnd, auto_line);
  GridRowStart = GetLengthProperty(e, vsid_grid_row_start, false,
                                   &TVellumCssProperties::GridRowStart, auto_line);
  GridRowEnd =
      GetLengthProperty(e, vsid_grid_row_end, false, &TVellumCssProperties::GridRowEnd, auto_line);
  // The same read as in ComputeFlex, repeated so that this step gives a complete result for a grid
  // item when run on its own.
  AlignSelf = GetEnumProperty(e, vsid_align_self, false, &TVellumCssProperties::AlignSelf,
                              TVellumCssAlignment::Auto);
  JustifySelf = GetEnumProperty(e, vsid_justify_self, false, &TVellumCssProperties::JustifySelf,
                                TVellumCssAlignment::Auto);
  // An inline-grid item becomes a grid here, and the templates and gaps set above remain right for
  // it because those tests accept both displays.
  if (Display == TVellumCssDisplay::Inline || Display == TVellumCssDisplay::InlineBlock) {
    Display = TVellumCssDisplay::Block;
  } else if (Display == TVellumCssDisplay::InlineTable) {
    Display = TVellumCssDisplay::Table;
  } else if (Display == TVellumCssDisplay::InlineFlex) {
    Display = TVellumCssDisplay::Flex;
  } else if (Display == TVellumCssDisplay::InlineGrid) {
    Display = TVellumCssDisplay::Grid;
  }
}

}  // namespace orvelle
