/*
 * Checks how the colour scheme setting and the desktop's dark mode together choose a scheme, and
 * pins the scheme list, the hexadecimal colour text and the HTML escaping. The lookup tests share
 * a fixture that sets up a database in a temporary folder and replaces the desktop's answer. The
 * remaining tests call plain functions and need no set-up.
 */
#include "ui/color_schemes.h"

#include <gtest/gtest.h>

#include <memory>

#include "core/os_util.h"
#include "core/storage/database.h"
#include "core/storage/settings.h"
#include "core/storage/support/temp_folder.h"
#include "ui/page_helpers.h"
#include "ui/support/theme_answer.h"

namespace orvelle {
namespace {

using testing::TThemeAnswer;

class ColorSchemeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetDatabase(std::make_unique<TOrvelleDB>(folder_.File("schemes.db")));
    FreeSettings();
  }
  // The settings are released while their database is still installed; the faked desktop answer is
  // removed so that it does not reach later tests.
  void TearDown() override {
    FreeSettings();
    SetDatabase(nullptr);
    SetOSUtil(nullptr);
  }

  // Both inputs must be in place before the scheme is asked for. Each call replaces them, so one
  // test can go through many combinations.
  TGraphColorScheme With(const char* setting, bool darkDesktop) {
    SetOSUtil(std::make_unique<TThemeAnswer>(darkDesktop));
    GetSettings().SetString(settings::kColorScheme, setting);
    return CurrentColorScheme();
  }

  testing::TempFolder folder_;
};

TEST_F(ColorSchemeTest, LookupTable) {
  struct Case {
    const char* setting;
    bool dark;
    const char* expected;
  };
  // Letter case is ignored but a trailing blank is not: "OCEAN" finds Ocean, while "Ocean " counts
  // as unknown. Unknown and empty names fall back to Citrus on a light desktop and Sunset on a
  // dark one; a known name wins over the desktop.
  const Case cases[] = {
      {"ocean", false, "Ocean"},
      {"OCEAN", true, "Ocean"},
      {"Ocean ", false, "Citrus"},
      {"Ocean ", true, "Sunset"},
      {"Lagoon", false, "Citrus"},
      {"Lagoon", true, "Sunset"},
      {"", false, "Citrus"},
      {"", true, "Sunset"},
      {"springTIME", true, "Springtime"},
      {"Cranberry", false, "Cranberry"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.setting + "\" dark=" + (c.dark ? "yes" : "no"));
    EXPECT_EQ(With(c.setting, c.dark).Name, c.expected);
  }
}

TEST_F(ColorSchemeTest, DarkDesktopWithoutSettingIsSunsetBlackOnGrey) {
  const TGraphColorScheme scheme = With("", true);
  EXPECT_EQ(scheme.Name, "Sunset");
  EXPECT_EQ(ColorToHex(scheme.Background()), "#000000");
  EXPECT_EQ(ColorToHex(scheme.Border()), "#555555");
  EXPECT_EQ(ColorToHex(scheme.Text()), "#AAAAAA");
}

TEST_F(ColorSchemeTest, CurrentIsACopy) {
  TGraphColorScheme scheme = With("Retro", false);
  // Changes only the local copy; the next lookup must still give Retro's own fourth colour.
  scheme.Color4 = 0;
  EXPECT_EQ(ColorToHex(CurrentColorScheme().Color4), "#E7E5D7");
}

TEST(ColorSchemeList, SevenSchemesWithTheirColoursInOrder) {
  struct Row {
    const char* name;
    const char* colors[6];
  };
  const Row table[] = {
      {"Citrus", {"#FFA500", "#9ACD32", "#EF4444", "#808080", "#666666", "#FFFFFF"}},
      {"Frost", {"#00ABDE", "#8110DE", "#DC2626", "#FFFFFF", "#DDDDDD", "#888888"}},
      {"Springtime", {"#A6CE39", "#1AB0E5", "#E53E3E", "#FFFEF8", "#DDDDDD", "#8B8C88"}},
      {"Retro", {"#017890", "#E95D22", "#C53030", "#E7E5D7", "#CCCCCC", "#404141"}},
      {"Cranberry", {"#666633", "#C20041", "#BE185D", "#FFFFFF", "#DDDDDD", "#BB7777"}},
      {"Ocean", {"#19BEC4", "#CBD47B", "#F87171", "#3F406C", "#5555AA", "#AABBCC"}},
      {"Sunset", {"#FF6F00", "#FFF600", "#FF5555", "#000000", "#555555", "#AAAAAA"}},
  };
  const auto& list = ColorSchemeList();
  ASSERT_EQ(list.size(), std::size(table));
  for (size_t i = 0; i < list.size(); ++i) {
    SCOPED_TRACE(table[i].name);
    const auto& s = list[i];
    EXPECT_EQ(s.Name, table[i].name);
    const uint32_t colors[6] = {s.Color1, s.Color2, s.Color3, s.Color4, s.Color5, s.Color6};
    // The number added to a failure counts from 1, to match Color1 to Color6.
    for (int c = 0; c < 6; ++c) EXPECT_EQ(ColorToHex(colors[c]), table[i].colors[c]) << c + 1;
  }
  EXPECT_EQ(&ColorSchemeList(), &list) << "built once";
}

TEST(ColorSchemePage, ColorToHexIsRedFirstFromTheLowByte) {
  EXPECT_EQ(ColorToHex(ColorFromRGB(0x12, 0x34, 0x56)), "#123456");
  // Red sits in the lowest byte: 0x12 is red, 0x34 green and 0x56 blue.
  EXPECT_EQ(ColorToHex(0x00563412), "#123456");
  EXPECT_EQ(ColorToHex(ColorFromRGB(0xAB, 0x0C, 0xF0)), "#AB0CF0");
  EXPECT_EQ(ColorToHex(0xFF000000u | ColorFromRGB(1, 2, 3)), "#010203") << "high byte ignored";
}

TEST(ColorSchemePage, HtmlEscapeReplacesExactlyTheFourCharacters) {
  EXPECT_EQ(HtmlEscape(R"(<a href="x">Tom & 'Jerry'</a>)"),
            "&lt;a href=&quot;x&quot;&gt;Tom &amp; 'Jerry'&lt;/a&gt;");
  // An ampersand that already begins an entity is escaped again, so text must be escaped just
  // once; UTF-8 bytes pass unchanged.
  EXPECT_EQ(HtmlEscape("caf\xC3\xA9 &amp;"), "caf\xC3\xA9 &amp;amp;");
  EXPECT_EQ(HtmlEscape(""), "");
}

}  // namespace
}  // namespace orvelle
