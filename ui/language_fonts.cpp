/*
 * Chooses the fallback font for Japanese, Korean and Chinese text and sets it in two places: the
 * page canvas and the application font of the widgets.
 */
#include "ui/language_fonts.h"

#include <QApplication>
#include <QFont>
#include <array>
#include <vector>

#include "html/paint/qt/qt_canvas.h"

namespace orvelle {
namespace {

struct TLanguageFace {
  std::string_view Language;
  const char* Family;
};

constexpr std::array<TLanguageFace, 4> kCjkFaces = {{
    {"Japanese", "Noto Sans CJK JP"},
    {"Korean", "Noto Sans CJK KR"},
    {"Chinese (Simplified)", "Noto Sans CJK SC"},
    {"Chinese (Traditional)", "Noto Sans CJK TC"},
}};

}  // namespace

std::string CjkFontFamily(std::string_view language) {
  for (const TLanguageFace& face : kCjkFaces) {
    if (face.Language == language) return face.Family;
  }
  return {};
}

void UseLanguageFonts(std::string_view language) {
  const std::string family = CjkFontFamily(language);
  SetTextFallbackFamilies(family.empty() ? std::vector<std::string>{}
                                         : std::vector<std::string>{family});
  QFont font = QApplication::font();
  QStringList families = font.families();
  if (families.isEmpty()) families.append(font.family());
  const QStringList before = families;
  // All four faces are taken out before the wanted one goes to the end, so a call with another
  // language replaces the face instead of adding a second, and a repeated call finds the list
  // unchanged and leaves the application font alone.
  for (const TLanguageFace& face : kCjkFaces) families.removeAll(QString::fromLatin1(face.Family));
  if (!family.empty()) families.append(QString::fromStdString(family));
  if (families == before) return;
  font.setFamilies(families);
  QApplication::setFont(font);
}

}  // namespace orvelle
