/*
 * Turns the lower-case names the parser works with back into the mixed-case spelling used by SVG
 * and MathML. Two constant tables, ordered by their lower-case column, are searched by halving,
 * and compile-time checks guard that order. The two attribute functions rewrite the caller's list
 * in place, so they have to run before an element takes its attributes from it. The tag function
 * leaves its argument alone and returns a new string.
 */
#include <algorithm>
#include <string_view>

#include "html/dom/html_tag_categories.h"

namespace orvelle {
namespace {

// Both views point at string literals, so a result of Find stays valid for the whole run of the
// program.
struct Rename {
  std::string_view from;
  std::string_view to;
};

// HTML standard 13.2.6.1, adjust SVG attributes: the rows from
// "attributename" to "viewbox".
constexpr Rename kSvgAttributes[] = {
    {"attributename", "attributeName"},
    {"attributetype", "attributeType"},
    {"basefrequency", "baseFrequency"},
    {"baseprofile", "baseProfile"},
    {"calcmode", "calcMode"},
    {"clippathunits", "clipPathUnits"},
    {"diffuseconstant", "diffuseConstant"},
    {"edgemode", "edgeMode"},
    {"filterunits", "filterUnits"},
    {"glyphref", "glyphRef"},
    {"gradienttransform", "gradientTransform"},
    {"gradientunits", "gradientUnits"},
    {"kernelmatrix", "kernelMatrix"},
    {"kernelunitlength", "kernelUnitLength"},
    {"keypoints", "keyPoints"},
    {"keysplines", "keySplines"},
    {"keytimes", "keyTimes"},
    {"lengthadjust", "lengthAdjust"},
    {"limitingconeangle", "limitingConeAngle"},
    {"markerheight", "markerHeight"},
    {"markerunits", "markerUnits"},
    {"markerwidth", "markerWidth"},
    {"maskcontentunits", "maskContentUnits"},
    {"maskunits", "maskUnits"},
    {"numoctaves", "numOctaves"},
    {"pathlength", "pathLength"},
    {"patterncontentunits", "patternContentUnits"},
    {"patterntransform", "patternTransform"},
    {"patternunits", "patternUnits"},
    {"pointsatx", "pointsAtX"},
    {"pointsaty", "pointsAtY"},
    {"pointsatz", "pointsAtZ"},
    {"preservealpha", "preserveAlpha"},
    {"preserveaspectratio", "preserveAspectRatio"},
    {"primitiveunits", "primitiveUnits"},
    {"refx", "refX"},
    {"refy", "refY"},
    {"repeatcount", "repeatCount"},
    {"repeatdur", "repeatDur"},
    {"requiredextensions", "requiredExtensions"},
    {"requiredfeatures", "requiredFeatures"},
    {"specularconstant", "specularConstant"},
    {"specularexponent", "specularExponent"},
    {"spreadmethod", "spreadMethod"},
    {"startoffset", "startOffset"},
    {"stddeviation", "stdDeviation"},
    {"stitchtiles", "stitchTiles"},
    {"surfacescale", "surfaceScale"},
    {"systemlanguage", "systemLanguage"},
    {"tablevalues", "tableValues"},
    {"targetx", "targetX"},
    {"targety", "targetY"},
    {"textlength", "textLength"},
    {"viewbox", "viewBox"},
};
// Stops the build when a row is lost or added by accident; the number has to be changed together
// with the table.
static_assert(std::size(kSvgAttributes) == 54);

// 13.2.6.5, the SVG tag names written in mixed case.
constexpr Rename kSvgTags[] = {
    {"altglyph", "altGlyph"},
    {"altglyphdef", "altGlyphDef"},
    {"altglyphitem", "altGlyphItem"},
    {"animatecolor", "animateColor"},
    {"animatemotion", "animateMotion"},
    {"animatetransform", "animateTransform"},
    {"clippath", "clipPath"},
    {"feblend", "feBlend"},
    {"fecolormatrix", "feColorMatrix"},
    {"fecomponenttransfer", "feComponentTransfer"},
    {"fecomposite", "feComposite"},
    {"feconvolvematrix", "feConvolveMatrix"},
    {"fediffuselighting", "feDiffuseLighting"},
    {"fedisplacementmap", "feDisplacementMap"},
    {"fedistantlight", "feDistantLight"},
    {"fedropshadow", "feDropShadow"},
    {"feflood", "feFlood"},
    {"fefunca", "feFuncA"},
    {"fefuncb", "feFuncB"},
    {"fefuncg", "feFuncG"},
    {"fefuncr", "feFuncR"},
    {"fegaussianblur", "feGaussianBlur"},
    {"feimage", "feImage"},
    {"femerge", "feMerge"},
    {"femergenode", "feMergeNode"},
    {"femorphology", "feMorphology"},
    {"feoffset", "feOffset"},
    {"fepointlight", "fePointLight"},
    {"fespecularlighting", "feSpecularLighting"},
    {"fespotlight", "feSpotLight"},
    {"fetile", "feTile"},
    {"feturbulence", "feTurbulence"},
    {"foreignobject", "foreignObject"},
    {"glyphref", "glyphRef"},
    {"lineargradient", "linearGradient"},
    {"radialgradient", "radialGradient"},
    {"textpath", "textPath"},
};

// Binary search for an exact, case-sensitive match; an empty view means there is no such row. The
// table must be sorted by its from column.
std::string_view Find(const Rename* begin, const Rename* end, std::string_view name) {
  const Rename* it = std::lower_bound(
      begin, end, name, [](const Rename& r, std::string_view n) { return r.from < n; });
  // lower_bound yields the first row not less than the name, which may be a neighbour or the end.
  // In the attribute table "refz" lands on "repeatcount", so the names are compared; "width" lands
  // on the end, which must not be read.
  if (it != end && it->from == name) return it->to;
  return {};
}

// The comparison is strict, so a duplicate key fails as well as a misplaced one. The range must
// hold at least one row, because the loop starts at the second.
constexpr bool Sorted(const Rename* begin, const Rename* end) {
  for (const Rename* p = begin + 1; p < end; ++p)
    if (!(p[-1].from < p->from)) return false;
  return true;
}
// A row in the wrong place would make the binary search miss names silently; here it breaks the
// build instead.
static_assert(Sorted(std::begin(kSvgAttributes), std::end(kSvgAttributes)));
static_assert(Sorted(std::begin(kSvgTags), std::end(kSvgTags)));

}  // namespace

// MathML has a single name to restore, so a plain comparison does the work of a table.
void AdjustMathMlAttributes(std::vector<TVellumHtmlAttribute>& attributes) {
  for (auto& a : attributes)
    if (a.Name == "definitionurl") a.Name = "definitionURL";
}

void AdjustSvgAttributes(std::vector<TVellumHtmlAttribute>& attributes) {
  for (auto& a : attributes) {
    const std::string_view to = Find(std::begin(kSvgAttributes), std::end(kSvgAttributes), a.Name);
    // Names without a row, such as "width", keep their spelling.
    if (!to.empty()) a.Name = to;
  }
}

// Expects a lower-case name: "lineargradient" gives "linearGradient", while "rect" has no row and
// comes back unchanged.
std::string SvgTagDisplayName(const std::string& lowerName) {
  const std::string_view to = Find(std::begin(kSvgTags), std::end(kSvgTags), lowerName);
  return to.empty() ? lowerName : std::string(to);
}

}  // namespace orvelle
