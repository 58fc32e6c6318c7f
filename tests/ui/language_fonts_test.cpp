#include "ui/language_fonts.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>

#include "html/paint/qt/qt_canvas.h"

namespace orvelle {
namespace {

TEST(LanguageFonts, EachCjkLanguageHasItsFace) {
  const struct {
    const char* language;
    const char* face;
  } cases[] = {
      {"Japanese", "Noto Sans CJK JP"},
      {"Korean", "Noto Sans CJK KR"},
      {"Chinese (Simplified)", "Noto Sans CJK SC"},
      {"Chinese (Traditional)", "Noto Sans CJK TC"},
      {"English", ""},
      {"German", ""},
      {"japanese", ""},  // section names are exact
  };
  for (const auto& c : cases) EXPECT_EQ(CjkFontFamily(c.language), c.face) << c.language;
}

// The window's font and the pages' text fall back to the language's face;
// another language takes it away again, leaving the window's own family.
TEST(LanguageFonts, FallbackFollowsTheLanguage) {
  const QStringList before = QApplication::font().families();
  UseLanguageFonts("Korean");
  EXPECT_EQ(TextFallbackFamilies(), std::vector<std::string>{"Noto Sans CJK KR"});
  QStringList families = QApplication::font().families();
  ASSERT_FALSE(families.isEmpty());
  EXPECT_EQ(families.back(), "Noto Sans CJK KR");
  EXPECT_EQ(families.count("Noto Sans CJK KR"), 1);
  UseLanguageFonts("Japanese");
  families = QApplication::font().families();
  EXPECT_EQ(families.back(), "Noto Sans CJK JP");
  EXPECT_FALSE(families.contains("Noto Sans CJK KR"));
  UseLanguageFonts("English");
  EXPECT_TRUE(TextFallbackFamilies().empty());
  families = QApplication::font().families();
  EXPECT_FALSE(families.contains("Noto Sans CJK JP"));
  EXPECT_EQ(families.value(0), before.value(0, QApplication::font().family()));
}

}  // namespace
}  // namespace orvelle
