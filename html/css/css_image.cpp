/*
 * Turns one parsed CSS component into an image value: nothing, a URL or a gradient. ParseImage
 * tries the three in that order and leaves gradients to ParseGradient, which splits the arguments
 * at the commas. GradientParser reads the first group as an optional prelude (direction, shape,
 * centre, colour space), and StopGroup and HintGroup turn the remaining groups into colour stops.
 * Results are built in local objects, so a gradient that fails half way never reaches the caller's
 * output.
 */
#include "html/css/css_image.h"

#include "html/base/text_helpers.h"
#include "html/css/css_token_list.h"
#include "html/css/string_id.h"
#include "html/css/value_parsing.h"

namespace orvelle {
namespace {

using Stop = TVellumGradientColorStop;

// Reads the prelude group with a cursor, i_, that moves past each part it accepts. A failing
// method may leave the cursor advanced and the gradient partly written, so the caller hands in a
// copy that it can drop.
class GradientParser {
 public:
  GradientParser(TVellumCssTokenSpan group, TVellumGradient& g) : t_(group), g_(g) {}

  // Takes a direction and a colour space in either order, each at most once, as in "to right in
  // hsl" or "in hsl to right". A second direction or an unknown word fails the whole group, and so
  // does an empty group.
  bool Linear() {
    bool direction = false, space = false;
    while (i_ < t_.size()) {
      if (!space && IdentText(At(i_)) == "in") {
        if (!ColorSpace()) return false;
        space = true;
      } else if (!direction && Direction()) {
        direction = true;
      } else {
        return false;
      }
    }
    return !t_.empty();
  }

  bool Radial() {
    bool shape_part = false, space = false;
    while (i_ < t_.size()) {
      if (!space && IdentText(At(i_)) == "in") {
        if (!ColorSpace()) return false;
        space = true;
      } else if (!shape_part && ShapeSizePosition()) {
        shape_part = true;
      } else {
        return false;
      }
    }
    return !t_.empty();
  }

  // "from" is taken only before "at", while the colour space may stand before, between or after
  // them: "from 45deg in hsl at left" is accepted, "at left from 45deg" is not.
  bool Conic() {
    bool from = false, at = false, space = false;
    while (i_ < t_.size()) {
      const std::string word = IdentText(At(i_));
      if (!space && word == "in") {
        if (!ColorSpace()) return false;
        space = true;
      } else if (!from && !at && word == "from") {
        float degrees;
        if (!ParseCssAngle(At(i_ + 1), CssPercentages::No, degrees)) return false;
        g_.FromAngle = degrees;
        i_ += 2;
        from = true;
      } else if (!at && word == "at") {
        ++i_;
        if (!Position()) return false;
        at = true;
      } else {
        return false;
      }
    }
    return !t_.empty();
  }

 private:
  // Gives nullptr past the end, so the methods can look one or two tokens ahead without testing
  // the length first.
  const TVellumCssToken* At(size_t i) const { return i < t_.size() ? t_[i].get() : nullptr; }

  bool ColorSpace() {
    const int space = ValueIndex(IdentText(At(i_ + 1)), kGradientColorSpaces, -1, ';');
    if (space < 0) return false;
    // Stored counted from 1: "hsl" is at position 11 of the list and becomes 12, the first of the
    // spaces that have a hue. Reordering the list would break the test below.
    g_.ColorSpace = static_cast<uint8_t>(space + 1);
    i_ += 2;
    if (g_.ColorSpace >= 12) {  // hsl, hwb, lch, oklch: an optional hue method
      const int method = ValueIndex(IdentText(At(i_)), kGradientHueMethods, -1, ';');
      // The method word is consumed only together with "hue". In "in hsl longer" the word stays
      // unread, and the calling loop then rejects the group.
      if (method >= 0 && IdentText(At(i_ + 1)) == "hue") {
        g_.HueMethod = static_cast<uint8_t>(method + 1);
        i_ += 2;
      }
    }
    return true;
  }

  bool Direction() {
    float degrees;
    if (ParseCssAngle(At(i_), CssPercentages::No, degrees)) {
      g_.Angle = degrees;
      ++i_;
      return true;
    }
    if (IdentText(At(i_)) != "to") return false;
    const std::string a = IdentText(At(i_ + 1));
    const std::string b = IdentText(At(i_ + 2));
    using enum TVellumGradientFlag;
    const auto horizontal = [](const std::string& s) {
      return s == "left"    ? TVellumGradientFlags{gfLeft}
             : s == "right" ? TVellumGradientFlags{gfRight}
                            : TVellumGradientFlags{};
    };
    const auto vertical = [](const std::string& s) {
      return s == "top"      ? TVellumGradientFlags{gfTop}
             : s == "bottom" ? TVellumGradientFlags{gfBottom}
                             : TVellumGradientFlags{};
    };
    // A corner needs one horizontal and one vertical word, in either order. "to left right" is not
    // a corner: it is read below as the side "left", and the leftover "right" makes Linear fail.
    if ((!horizontal(a).empty() && !vertical(b).empty()) ||
        (!vertical(a).empty() && !horizontal(b).empty())) {
      g_.Flags = horizontal(a) + horizontal(b) + vertical(a) + vertical(b);
      i_ += 3;
      return true;
    }
    const int side = ValueIndex(a, "top;right;bottom;left", -1, ';');
    if (side < 0) return false;
    // The sides are listed clockwise from the top, so the position gives the angle: "to left" is 3
    // * 90 = 270 degrees. The flags must be empty for the angle to apply.
    g_.Angle = static_cast<float>(side * 90);
    g_.Flags.clear();
    i_ += 2;
    return true;
  }

  bool ShapeSizePosition() {
    const size_t start = i_;
    std::optional<TVellumCssRadialShape> shape;
    bool has_size = false;
    int radii = 0;
    TVellumCssLength rx = TVellumCssLength::Predefined(0), ry = rx;
    std::optional<TVellumCssRadialExtent> size = TVellumCssRadialExtent::FarthestCorner;
    // Two rounds allow a shape and a size in either order, each once.
    for (int n = 0; n < 2 && i_ < t_.size(); ++n) {
      TVellumCssLength a, b;
      TVellumCssRadialShape shape_keyword{};
      TVellumCssRadialExtent extent{};
      if (!shape && ParseKeyword(At(i_), shape_keyword)) {
        shape = shape_keyword;
        ++i_;
      } else if (!has_size && ParseKeyword(At(i_), extent)) {
        size = extent;
        has_size = true;
        ++i_;
      } else if (!has_size && ParseCssLength(At(i_), kNonNegativeLengthOrPercentage, {}, a) &&
                 ParseCssLength(At(i_ + 1), kNonNegativeLengthOrPercentage, {}, b)) {
        rx = a;
        ry = b;
        radii = 2;
        size.reset();
        has_size = true;
        i_ += 2;
      } else if (!has_size && ParseCssLength(At(i_), kNonNegativeLength, {}, a)) {
        rx = a;
        radii = 1;
        size.reset();
        has_size = true;
        ++i_;
      } else {
        break;
      }
    }
    bool positioned = false;
    if (IdentText(At(i_)) == "at") {
      ++i_;
      if (!Position()) return false;
      positioned = true;
    }
    if (i_ == start) return false;
    // A circle has one radius and an ellipse two, so "ellipse 10px" and "circle 10px 20px" fail.
    // Without a shape word the number of radii decides: one length gives a circle, anything else
    // an ellipse.
    if (shape == TVellumCssRadialShape::Ellipse && radii == 1) return false;
    if (shape == TVellumCssRadialShape::Circle && radii == 2) return false;
    g_.Shape =
        shape.value_or(radii == 1 ? TVellumCssRadialShape::Circle : TVellumCssRadialShape::Ellipse);
    g_.Size = size;
    g_.RadiusX = rx;
    g_.RadiusY = ry;
    if (!positioned) g_.Flags.clear();  // the middle of the box
    return true;
  }

  // "at" has been read: two components of a position.
  bool Position() {
    TVellumCssLength x, y;
    if (!ParsePosition(t_, i_, x, CssConvertKeywords::No, y)) return false;
    using enum TVellumGradientFlag;
    // Drops the centre flags set beforehand, so that each axis ends with exactly one flag. For
    // "left 20px" these are gfLeft and gfLengthY, with 20px in PositionY.
    g_.Flags.clear();
    // The keywords of a position, in the order of their predefined indexes:
    // left, right, top, bottom, center.
    static constexpr TVellumGradientFlag kKeywordFlags[] = {gfLeft, gfRight, gfTop, gfBottom};
    // Index 4, "center", has no entry in the table because its flag differs by axis.
    if (x.IsPredefined()) {
      g_.Flags.insert(x.PredefIndex() == 4 ? gfCenterX : kKeywordFlags[x.PredefIndex()]);
    } else {
      g_.PositionX = x;
      g_.Flags.insert(gfLengthX);
    }
    if (y.IsPredefined()) {
      g_.Flags.insert(y.PredefIndex() == 4 ? gfCenterY : kKeywordFlags[y.PredefIndex()]);
    } else {
      g_.PositionY = y;
      g_.Flags.insert(gfLengthY);
    }
    return true;
  }

  TVellumCssTokenSpan t_;
  TVellumGradient& g_;
  size_t i_ = 0;
};

// One colour stop group (one or two stops) of a linear, radial or conic gradient.
bool StopGroup(TVellumCssTokenSpan group, bool conic, std::vector<Stop>& stops) {
  if (group.empty() || group.size() > 3) return false;
  TVellumWebColor color;
  if (!ParseCssColor(group[0].get(), color)) return false;
  if (group.size() == 1) {
    stops.push_back(Stop::MakeColor(color));
    return true;
  }
  // Two positions make two stops of the same colour: "red 10% 30%" adds red at 10% and red at 30%.
  // If the second position fails, the first stop stays in the list, so the caller must then give
  // up the gradient.
  for (size_t i = 1; i < group.size(); ++i) {
    if (conic) {
      float degrees;
      if (!ParseCssAngle(group[i].get(), CssPercentages::Yes, degrees)) return false;
      stops.push_back(Stop::MakeColorAtAngle(color, degrees));
    } else {
      TVellumCssLength position;
      if (!ParseCssLength(group[i].get(), kLengthOrPercentage, {}, position)) return false;
      stops.push_back(Stop::MakeColorAt(color, position));
    }
  }
  return true;
}

// A hint is a lone position. The one-token rule also keeps a three-token group that failed in
// StopGroup from being accepted here.
bool HintGroup(TVellumCssTokenSpan group, bool conic, std::vector<Stop>& stops) {
  if (group.size() != 1) return false;
  if (conic) {
    float degrees;
    if (!ParseCssAngle(group[0].get(), CssPercentages::Yes, degrees)) return false;
    stops.push_back(Stop::MakeHintAtAngle(degrees));
    return true;
  }
  TVellumCssLength position;
  if (!ParseCssLength(group[0].get(), kLengthOrPercentage, {}, position)) return false;
  stops.push_back(Stop::MakeHint(position));
  return true;
}

}  // namespace

// Both position marks stay 0, which tells a stop without a position from one placed at 0.
Stop Stop::MakeColor(const TVellumWebColor& color) {
  Stop s;
  s.Color = color;
  return s;
}

Stop Stop::MakeColorAt(const TVellumWebColor& color, const TVellumCssLength& position) {
  Stop s = MakeColor(color);
  s.Position = position;
  s.HasPosition = 1;
  return s;
}

Stop Stop::MakeColorAtAngle(const TVellumWebColor& color, float angle) {
  Stop s = MakeColor(color);
  s.Angle = angle;
  s.HasAngle = 1;
  return s;
}

// Color keeps its default value, so IsHint has to be tested before the colour is used.
Stop Stop::MakeHint(const TVellumCssLength& position) {
  Stop s;
  s.IsHint = 1;
  s.Position = position;
  s.HasPosition = 1;
  return s;
}

Stop Stop::MakeHintAtAngle(float angle) {
  Stop s;
  s.IsHint = 1;
  s.Angle = angle;
  s.HasAngle = 1;
  return s;
}

bool TVellumGradient::IsLinear() const {
  return Kind == vsid_linear_gradient || Kind == vsid_repeating_linear_gradient;
}
bool TVellumGradient::IsRadial() const {
  return Kind == vsid_radial_gradient || Kind == vsid_repeating_radial_gradient;
}
bool TVellumGradient::IsConic() const {
  return Kind == vsid_conic_gradient || Kind == vsid_repeating_conic_gradient;
}

// An image can have a kind and still be empty: a URL without text, or a gradient that is missing
// or has no stops.
bool TVellumImage::IsEmpty() const {
  switch (Kind) {
    case TVellumImageKind::ikUrl:
      return Url.empty();
    case TVellumImageKind::ikGradient:
      return !Gradient || Gradient->ColorStops.empty();
    case TVellumImageKind::ikNone:
      break;
  }
  return true;
}

bool ParseGradient(const TVellumCssToken* token, TVellumGradient& out) {
  if (token == nullptr || token->Kind != kCssFunctionComponent) return false;
  // Function names match in any letter case, because the id is taken from the lower-case text.
  const int32_t kind = InternStringId(LowerCaseAscii(token->Text));
  TVellumGradient g;
  g.Kind = kind;
  if (!g.IsLinear() && !g.IsRadial() && !g.IsConic()) return false;
  // Radial and conic gradients start centred. A linear one keeps its flags empty, so the default
  // angle of 180 applies.
  if (!g.IsLinear()) g.Flags = {TVellumGradientFlag::gfCenterX, TVellumGradientFlag::gfCenterY};
  if (token->Children.empty()) return false;
  std::vector<TVellumCssTokenSpan> groups = SplitTokensByComma(token->Children);
  {
    // The prelude is optional. In "red, blue" the parser fails on "red", the copy is dropped and
    // the group stays in the list as the first stop.
    TVellumGradient prelude = g;
    GradientParser parser(groups[0], prelude);
    const bool ok = g.IsLinear()   ? parser.Linear()
                    : g.IsRadial() ? parser.Radial()
                                   : parser.Conic();
    if (ok) {
      g = std::move(prelude);
      groups.erase(groups.begin());
    }
  }
  // Stops: a stop first and last, a hint only between two stops.
  if (groups.size() < 2) return false;
  const bool conic = g.IsConic();
  if (!StopGroup(groups[0], conic, g.ColorStops)) return false;
  for (size_t i = 1; i < groups.size(); ++i) {
    if (StopGroup(groups[i], conic, g.ColorStops)) continue;
    // A hint may not be last, and the group after it must be a stop, so two hints in a row fail.
    // In "red, 30%, blue" the hint and "blue" are consumed in the same round.
    if (i + 1 >= groups.size() || !HintGroup(groups[i], conic, g.ColorStops)) return false;
    if (!StopGroup(groups[++i], conic, g.ColorStops)) return false;
  }
  out = std::move(g);
  return true;
}

// An image of kind ikNone and nullptr differ: the first is a valid "none", the second an invalid
// value.
std::unique_ptr<TVellumImage> ParseImage(const TVellumCssToken* token) {
  if (token == nullptr) return nullptr;
  auto image = std::make_unique<TVellumImage>();
  if (token->Kind == kCssIdent && EqualsLowerAscii(token->Text, "none")) return image;
  if (ParseUrlValue(token, image->Url)) {
    image->Kind = TVellumImageKind::ikUrl;
    return image;
  }
  auto gradient = std::make_unique<TVellumGradient>();
  if (!ParseGradient(token, *gradient)) return nullptr;
  image->Kind = TVellumImageKind::ikGradient;
  image->Gradient = std::move(gradient);
  return image;
}

}  // namespace orvelle
