// The box-edge shorthands (margin, padding, borders, radii, spacing) and the
// background family with its comma-separated layers.

#include "html/base/text_helpers.h"
#include "html/css/css_token_list.h"
#include "html/css/property_table.h"
#include "html/css/string_id.h"
#include "html/css/style.h"
#include "html/css/value_parsing.h"

namespace orvelle {
namespace {

// One to four values onto four consecutive ids: top, right, bottom, left
// (or the four corners); a missing value repeats its opposite side.
template <typename T, typename Make>
void SetBox(TVellumStyle& style, int32_t first_id, const T* v, int count, Make make) {
  // Count must be 1 to 4: v[0] is read whatever the count, so callers have to drop an empty or
  // failed parse first. The four ids must also be consecutive in the id table, since the sides are
  // reached by adding 1, 2 and 3 to first_id.
  style.SetProperty(first_id, make(v[0]));
  style.SetProperty(first_id + 1, make(v[count > 1 ? 1 : 0]));
  // Integer division picks the third side: counts 1 and 2 give index 0, so it repeats the first
  // value, while 3 and 4 give index 2.
  style.SetProperty(first_id + 2, make(v[(count / 3) * 2]));
  // Counts 1, 2, 3 and 4 give indexes 0, 1, 1 and 3. With three values the fourth side therefore
  // repeats the second one, and only a full set of four has its own.
  style.SetProperty(first_id + 3, make(v[count / 2 + count / 4]));
}

constexpr std::string_view kGradientFunctions =
    "linear-gradient;repeating-linear-gradient;radial-gradient;repeating-radial-gradient;"
    "conic-gradient;repeating-conic-gradient";

// Decides whether a token can stand as a layer's image in the background shorthand. The function
// name is lower-cased before the lookup because the list is in lower case; the function's
// arguments are not examined here.
bool IsImageToken(const TVellumCssToken* t) {
  if (IdentText(t) == "none") return true;
  std::string url;
  if (ParseUrlValue(t, url)) return true;
  return t->Kind == kCssFunctionComponent &&
         InValueList(LowerCaseAscii(t->Text), kGradientFunctions, ';');
}

// Fills the image slot of a layer that names no image, so that the image list keeps one entry per
// layer and stays aligned with the other background lists.
TVellumCssTokenPtr NoneImage() {
  auto none = TVellumCssToken::CreateText(kCssIdent, "none");
  none->SourceText = "none";
  return none;
}

}  // namespace

// Each side goes through SetProperty on its own, so the importance rule applies per side: when one
// side already holds an important value, a later normal shorthand changes just the other three.
void TVellumStyle::SetBoxLengths(int32_t first_id, const TVellumCssLength* values, int count,
                                 bool important) {
  SetBox(*this, first_id, values, count,
         [&](const TVellumCssLength& l) { return TVellumPropertyValue::MakeLength(l, important); });
}

void TVellumStyle::SetBoxKeywords(int32_t first_id, const int32_t* values, int count,
                                  bool important) {
  SetBox(*this, first_id, values, count,
         [&](int32_t k) { return TVellumPropertyValue::MakeKeyword(k, important); });
}

void TVellumStyle::SetBoxColors(int32_t first_id, const TVellumWebColor* values, int count,
                                bool important) {
  SetBox(*this, first_id, values, count,
         [&](const TVellumWebColor& c) { return TVellumPropertyValue::MakeColor(c, important); });
}

// One parsed width, style and color go to all four sides: with a count of 1, SetBox repeats the
// single value, which makes twelve stored longhands.
void TVellumStyle::AddBorder(TVellumCssTokenSpan tokens, bool important) {
  TVellumCssLength width;
  int32_t style;
  TVellumWebColor color;
  // Parsing comes before the first store, so an invalid border leaves the earlier longhands as
  // they were.
  if (!ParseBorderSide(tokens, width, style, color)) return;
  SetBoxLengths(vsid_border_top_width, &width, 1, important);
  SetBoxKeywords(vsid_border_top_style, &style, 1, important);
  SetBoxColors(vsid_border_top_color, &color, 1, important);
}

// Handles a single side by building the longhand names from the shorthand's own name: an id named
// "border-top" stores "border-top-width", "border-top-style" and "border-top-color". A new id
// passed here needs longhands that follow this naming.
void TVellumStyle::AddBorderSide(int32_t id, TVellumCssTokenSpan tokens, bool important) {
  TVellumCssLength width;
  int32_t style;
  TVellumWebColor color;
  if (!ParseBorderSide(tokens, width, style, color)) return;
  const std::string& name = StringIdName(id);
  SetProperty(InternStringId(name + "-width"), TVellumPropertyValue::MakeLength(width, important));
  SetProperty(InternStringId(name + "-style"), TVellumPropertyValue::MakeKeyword(style, important));
  SetProperty(InternStringId(name + "-color"), TVellumPropertyValue::MakeColor(color, important));
}

// Horizontal and vertical radii are kept as two separate groups of four corners. "10px 20px / 5px"
// gives x radii 10, 20, 10, 20 and y radii 5, 5, 5, 5.
void TVellumStyle::AddBorderRadius(TVellumCssTokenSpan tokens, bool important) {
  size_t slash = 0;
  while (slash < tokens.size() && DelimChar(tokens[slash].get()) != '/') ++slash;
  TVellumCssLength x[4], y[4];
  // The scan reached the end without a slash, so the one list serves both axes.
  if (slash == tokens.size()) {
    const int n = ParseLengthList(tokens, kNonNegativeLengthOrPercentage, {}, x, units_);
    if (n == 0) return;
    SetBoxLengths(vsid_border_top_left_radius_x, x, n, important);
    SetBoxLengths(vsid_border_top_left_radius_y, x, n, important);
    return;
  }
  const int nx =
      ParseLengthList(tokens.first(slash), kNonNegativeLengthOrPercentage, {}, x, units_);
  const int ny =
      ParseLengthList(tokens.subspan(slash + 1), kNonNegativeLengthOrPercentage, {}, y, units_);
  // Both halves are parsed before either is stored; otherwise a bad vertical list would leave new
  // x radii paired with old y radii.
  if (nx == 0 || ny == 0) return;
  SetBoxLengths(vsid_border_top_left_radius_x, x, nx, important);
  SetBoxLengths(vsid_border_top_left_radius_y, y, ny, important);
}

// Collects one entry per layer in parallel lists, where the same index in each list means the same
// layer. The properties are stored after the last layer has parsed, so a bad token in any layer
// leaves the style untouched.
void TVellumStyle::AddBackground(TVellumCssTokenSpan tokens, std::string_view base_url,
                                 bool important) {
  const std::vector<TVellumCssTokenSpan> layers = SplitTokensByComma(tokens);
  std::vector<TVellumCssLength> xs, ys;
  std::vector<TVellumCssSize> sizes;
  std::vector<int32_t> repeats, attachments, origins, clips;
  TVellumCssTokenList images;
  // Stays transparent when no color is given, so the shorthand also resets a background color
  // declared earlier, subject to the importance rule.
  TVellumWebColor color = TVellumWebColor::Transparent();
  for (size_t li = 0; li < layers.size(); ++li) {
    const TVellumCssTokenSpan layer = layers[li];
    const bool last = li + 1 == layers.size();
    // These per-layer defaults are stored for whatever the layer leaves out, so an omitted part is
    // reset rather than kept from an earlier declaration.
    TVellumCssLength x = TVellumCssLength::Make(0, TVellumCssUnits::cssUnitsPercentage);
    TVellumCssLength y = x;
    TVellumCssSize size =
        TVellumCssSize::Make(TVellumCssLength::Predefined(0), TVellumCssLength::Predefined(0));
    TVellumCssBackgroundRepeat repeat = TVellumCssBackgroundRepeat::Repeat;
    TVellumCssBackgroundAttachment attachment = TVellumCssBackgroundAttachment::Scroll;
    TVellumCssBoxEdge origin = TVellumCssBoxEdge::PaddingBox, clip = TVellumCssBoxEdge::BorderBox;
    TVellumCssTokenPtr image;
    bool has_color = false, has_position = false, has_repeat = false, has_attachment = false,
         has_origin = false, has_clip = false;
    size_t i = 0;
    while (i < layer.size()) {
      const TVellumCssToken* t = layer[i].get();
      // A color is accepted in the last layer only, and once. Each has_ flag works the same way: a
      // second token of a kind already seen falls through to the later branches and, if none takes
      // it, rejects the whole declaration.
      if (last && !has_color && ParseCssColor(t, color)) {
        has_color = true;
      } else if (!image && IsImageToken(t)) {
        image = CloneToken(t);
      } else if (!has_position && ParsePositionAndSize(layer, i, x, y, size)) {
        has_position = true;
        continue;  // the index has moved past the position and size
      } else if (!has_repeat && ParseKeyword(t, repeat)) {
        has_repeat = true;
      } else if (!has_attachment && ParseKeyword(t, attachment)) {
        has_attachment = true;
      } else if (!has_origin && ParseKeyword(t, origin)) {
        has_origin = true;
        // A single box keyword sets both origin and clip; a second one reaches the clip branch,
        // because has_origin is now set, and overrides this copy. "content-box" gives content-box
        // twice, "padding-box content-box" gives origin padding-box and clip content-box.
        clip = origin;
      } else if (!has_clip && ParseKeyword(t, clip)) {
        has_clip = true;
      } else {
        return;  // all or nothing
      }
      ++i;
    }
    images.push_back(image ? std::move(image) : NoneImage());
    xs.push_back(x);
    ys.push_back(y);
    sizes.push_back(size);
    repeats.push_back(CssKeywordIndex(repeat));
    attachments.push_back(CssKeywordIndex(attachment));
    origins.push_back(CssKeywordIndex(origin));
    clips.push_back(CssKeywordIndex(clip));
  }
  SetProperty(vsid_background_color, TVellumPropertyValue::MakeColor(color, important));
  SetProperty(vsid_background_image,
              TVellumPropertyValue::MakeTokens(std::move(images), important, false));
  // The base URL is stored beside the images as a property of its own, one for all layers. Code
  // that replaces the image list has to replace this too, as AddBackgroundImage does.
  SetProperty(vsid_background_image_baseurl,
              TVellumPropertyValue::MakeString(std::string(base_url), important));
  SetProperty(vsid_background_position_x,
              TVellumPropertyValue::MakeLengthList(std::move(xs), important));
  SetProperty(vsid_background_position_y,
              TVellumPropertyValue::MakeLengthList(std::move(ys), important));
  SetProperty(vsid_background_size,
              TVellumPropertyValue::MakeSizeList(std::move(sizes), important));
  SetProperty(vsid_background_repeat,
              TVellumPropertyValue::MakeIntList(std::move(repeats), important));
  SetProperty(vsid_background_attachment,
              TVellumPropertyValue::MakeIntList(std::move(attachments), important));
  SetProperty(vsid_background_origin,
              TVellumPropertyValue::MakeIntList(std::move(origins), important));
  SetProperty(vsid_background_clip, TVellumPropertyValue::MakeIntList(std::move(clips), important));
}

void TVellumStyle::AddBackgroundImage(TVellumCssTokenSpan tokens, std::string_view base_url,
                                      bool important) {
  TVellumCssTokenList images;
  for (const TVellumCssTokenSpan layer : SplitTokensByComma(tokens)) {
    // Each layer must be exactly one token; a single layer that is not drops the whole list.
    if (layer.size() != 1) return;
    // Cloned because the tokens remain the caller's, while the stored list has to own its own.
    images.push_back(CloneToken(layer[0].get()));
  }
  SetProperty(vsid_background_image,
              TVellumPropertyValue::MakeTokens(std::move(images), important, false));
  SetProperty(vsid_background_image_baseurl,
              TVellumPropertyValue::MakeString(std::string(base_url), important));
}

// Serves several properties: the id selects the keyword list, and each layer's keyword is stored
// as its index. These are int lists, as the background shorthand stores for its keyword
// properties.
void TVellumStyle::AddBackgroundKeywords(int32_t id, TVellumCssTokenSpan tokens, bool important) {
  const std::string_view keywords = KeywordListOf(id);
  std::vector<int32_t> values;
  for (const TVellumCssTokenSpan layer : SplitTokensByComma(tokens)) {
    int32_t index;
    if (layer.size() != 1 || !ParseKeywordIndex(layer[0].get(), keywords, 0, index)) return;
    values.push_back(index);
  }
  SetProperty(id, TVellumPropertyValue::MakeIntList(std::move(values), important));
}

void TVellumStyle::AddBackgroundPosition(TVellumCssTokenSpan tokens, bool important) {
  std::vector<TVellumCssLength> xs, ys;
  for (const TVellumCssTokenSpan layer : SplitTokensByComma(tokens)) {
    size_t i = 0;
    TVellumCssLength x, y;
    // The index must end at the layer's end, so leftover tokens after a valid position reject the
    // declaration instead of being ignored.
    if (!ParsePosition(layer, i, x, CssConvertKeywords::Yes, y) || i != layer.size()) return;
    // Both axes are pushed together, which keeps the two lists equal in length: "10px 20px, 30px
    // 40px" is stored as x 10, 30 and y 20, 40.
    xs.push_back(x);
    ys.push_back(y);
  }
  SetProperty(vsid_background_position_x,
              TVellumPropertyValue::MakeLengthList(std::move(xs), important));
  SetProperty(vsid_background_position_y,
              TVellumPropertyValue::MakeLengthList(std::move(ys), important));
}

void TVellumStyle::AddBackgroundSize(TVellumCssTokenSpan tokens, bool important) {
  std::vector<TVellumCssSize> sizes;
  for (const TVellumCssTokenSpan layer : SplitTokensByComma(tokens)) {
    size_t i = 0;
    TVellumCssSize size;
    // As with positions, the size has to use up its whole layer. Width and height stay together in
    // one entry here, so a single list is enough.
    if (!ParseBackgroundSize(layer, i, size) || i != layer.size()) return;
    sizes.push_back(size);
  }
  SetProperty(vsid_background_size,
              TVellumPropertyValue::MakeSizeList(std::move(sizes), important));
}

}  // namespace orvelle
