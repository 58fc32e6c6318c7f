/*
 * Checks the text key built from a font description and the choice of one family from a CSS font
 * list. The two key tests call Init before they set fields, then compare the result of GetKey. The
 * family tests pass ResolveFontFamily a predicate that says which fonts are installed, so results
 * do not depend on the machine. The last test changes the generic family mapping, which outlives a
 * single call, and puts it back before it ends.
 */
#include "html/css/font_description.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace orvelle {
namespace {

TEST(FontDescription, KeyIsTheExactText) {
  TVellumFontDescription d;
  d.Init();
  d.Family = "serif";
  d.Size = 16;
  // The whole string is compared, so a changed field order, separator or number format fails here.
  // A size of 16 prints without decimals, while 12.5 below keeps its fraction.
  EXPECT_EQ(d.GetKey(), "serif:sz=16:st=0:va=0:w=400:ephs=:ephc=000000FF:ephp=0");
  d.Size = 12.5f;
  d.Style = TVellumCssFontStyle::Italic;
  d.Weight = 700;
  d.EmphasisStyle = "dot";
  d.EmphasisColor = TVellumWebColor::Create(255, 0, 0, 0);
  d.EmphasisPosition = 3;
  EXPECT_EQ(d.GetKey(), "serif:sz=12.5:st=1:va=0:w=700:ephs=dot:ephc=FF0000:ephp=3");
}

TEST(FontDescription, DecorationIsNotPartOfTheKey) {
  TVellumFontDescription a, b;
  a.Init();
  b.Init();
  a.Family = b.Family = "Arial";
  a.Size = b.Size = 14;
  // The decoration fields are set on b alone, so descriptions that differ just in decoration must
  // produce one and the same key.
  b.DecorationLine = 1;
  b.DecorationStyle = TVellumCssTextDecorationStyle::Wavy;
  b.DecorationColor = TVellumWebColor::Create(1, 2, 3);
  b.DecorationThickness = TVellumCssLength::Make(2, TVellumCssUnits::cssUnitsPx);
  EXPECT_EQ(a.GetKey(), b.GetKey());
}

TEST(FontDescription, InitRestoresTheDefaults) {
  TVellumFontDescription d;
  d.Family = "x";
  d.Weight = 100;
  d.EmphasisColor = TVellumWebColor::Create(1, 1, 1);
  d.Init();
  EXPECT_EQ(d.Family, "");
  EXPECT_EQ(d.Weight, 400);
  EXPECT_TRUE(TVellumWebColor::Equal(d.EmphasisColor, TVellumWebColor::CurrentColor()));
}

struct ResolveCase {
  const char* name;
  const char* list;
  std::set<std::string> installed;
  const char* expected;
};

TEST(FontDescription, ResolveFontFamily) {
  const std::set<std::string> dejavu = {"DejaVu Sans",     "DejaVu Serif",     "DejaVu Sans Mono",
                                        "Liberation Sans", "Liberation Serif", "Liberation Mono"};
  // Names are tried in list order, and an installed name wins before any alias applies: Arial
  // stays Arial when it is installed. Otherwise an alias such as helvetica leads to Liberation
  // Sans. In the last row nothing is installed, and the final fallback is returned although the
  // predicate refuses it.
  const ResolveCase cases[] = {
      {"quoted, missing, then monospace", "\"Fira Code\", monospace", dejavu, "DejaVu Sans Mono"},
      {"quoted and installed", " 'Noto Sans' ,serif", {"Noto Sans"}, "Noto Sans"},
      {"opening quote only loses its last character", "\"Noto Sansx", {"Noto Sans"}, "Noto Sans"},
      {"generic serif", "serif", dejavu, "DejaVu Serif"},
      {"generic in capitals", "SANS-SERIF", dejavu, "DejaVu Sans"},
      {"system-ui and segoe ui", "segoe ui", dejavu, "DejaVu Sans"},
      {"consolas", "Consolas", dejavu, "DejaVu Sans Mono"},
      {"legacy helvetica in any case", "HelVetica", dejavu, "Liberation Sans"},
      {"legacy times new roman", "times new roman", dejavu, "Liberation Serif"},
      {"legacy courier", "Courier", dejavu, "Liberation Mono"},
      {"an installed legacy name is used as is", "Arial", {"Arial"}, "Arial"},
      {"unknown names fall back", "Foo, Bar", dejavu, "DejaVu Sans"},
      {"empty list falls back", "", dejavu, "DejaVu Sans"},
      {"second fallback", "Foo", {}, "Liberation Sans"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto installed = [&](const std::string& f) { return c.installed.count(f) > 0; };
    EXPECT_EQ(ResolveFontFamily(c.list, installed), c.expected);
  }
}

TEST(FontDescription, GenericFamilyCanBeReplacedAtStartUp) {
  SetGenericFamily("system-ui", "Cantarell");
  EXPECT_EQ(MapGenericFamily("System-UI"), "Cantarell");
  EXPECT_EQ(MapGenericFamily("sans-serif"), "DejaVu Sans");
  // This call brings the default mapping back. Without it, later tests in the same process would
  // still get Cantarell for system-ui.
  SetGenericFamily("system-ui", "");
  EXPECT_EQ(MapGenericFamily("system-ui"), "DejaVu Sans");
  EXPECT_EQ(MapGenericFamily("Verdana"), "Verdana");
  EXPECT_EQ(MapLegacyFamily("Verdana"), "");
}

}  // namespace
}  // namespace orvelle
