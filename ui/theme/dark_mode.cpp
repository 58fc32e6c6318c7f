/*
 * Switches the process to the dark look and can put the former one back. ApplyDarkMode saves the
 * style name, palette, tree colours and edge function in one static record as it replaces them,
 * and UndoDarkModeForTests reads that record. A process-wide flag, apart from each object's own,
 * tells whether the switch has been made.
 */
#include "ui/theme/dark_mode.h"

#include <QApplication>
#include <QPalette>
#include <QString>
#include <QStyle>

#include "core/os_util.h"
#include "core/storage/settings.h"
#include "ui/theme/dark_edge.h"
#include "ui/theme/dark_palette.h"
#include "ui/theme/dark_style.h"

#include "widgets/tree/platform.h"
#include "widgets/tree/tree_canvas.h"
#include "widgets/tree/tree_color.h"

namespace orvelle {
namespace {

bool& ProcessApplied() {
  static bool applied = false;
  return applied;
}

// What the dark look replaced, kept for UndoDarkModeForTests.
struct TReplacedLook {
  QString StyleName;
  QPalette Palette;
  TSystemColorTable TreeColors{};
  TDrawEdgeFunction DrawEdge = nullptr;
};

TReplacedLook& ReplacedLook() {
  static TReplacedLook look;
  return look;
}

bool DarkTreeDrawEdge(TArborCanvas& canvas, TRect& r, unsigned edgeKind, unsigned flags) {
  TEdgeRect rect{r.Left, r.Top, r.Right, r.Bottom};
  bool drawn;
  if (canvas.Painter() != nullptr) {
    drawn = DarkDrawEdge(*canvas.Painter(), rect, edgeKind, flags);
  } else {
    // Without a painter the lines are dropped, but the rectangle is still adjusted.
    std::vector<TEdgeLine> unused;
    drawn = DarkEdgeLines(rect, edgeKind, flags, unused);
  }
  if (drawn && (flags & edge::kAdjust)) r = TRect{rect.Left, rect.Top, rect.Right, rect.Bottom};
  return drawn;
}

void ApplyToTree() {
  // The setter hands back a table, kept here for the undo; the defaults set meanwhile are replaced
  // by the dark table below.
  const TSystemColorTable light = SetSystemColorTable(DefaultSystemColorTable());
  ReplacedLook().TreeColors = light;
  const TDarkSystemColors dark = DarkSystemColorTable(light[27], light[28]);
  TSystemColorTable table{};
  for (int i = 0; i < kSystemColorCount; ++i) table[i] = DarkSysColor(dark, i);
  SetSystemColorTable(table);
  ReplacedLook().DrawEdge = SetDrawEdgeFunction(&DarkTreeDrawEdge);
}

}  // namespace

bool DarkModeWanted(int darkModeSetting, bool systemDark) {
  return darkModeSetting == 1 || (darkModeSetting == 2 && systemDark);
}

bool DarkModeWanted() {
  const int setting = GetSettings().GetInt(settings::kDarkMode, settings::kDefaultDarkMode);
  // The desktop's theme is asked for only with setting 2; for the others it changes nothing.
  if (setting != 2) return DarkModeWanted(setting, false);
  return DarkModeWanted(setting, GetOSUtil().IsSystemDarkTheme());
}

void TDarkMode::ApplyDarkMode() {
  if (applied_ || !IsSupported()) return;
  if (!ProcessApplied()) {
    // Both must be read before setStyle and setPalette, or the record would hold the dark look.
    ReplacedLook().StyleName = QApplication::style()->name();
    ReplacedLook().Palette = QApplication::palette();
    QApplication::setStyle(new TDarkStyle());
    QApplication::setPalette(DarkPalette());
    ApplyToTree();
    ProcessApplied() = true;
  }
  // A second object in the same process gets here without replacing anything.
  applied_ = true;
}

bool DarkModeApplied() {
  return ProcessApplied();
}

void UndoDarkModeForTests() {
  if (!ProcessApplied()) return;
  const TReplacedLook& look = ReplacedLook();
  QApplication::setStyle(look.StyleName);
  QApplication::setPalette(look.Palette);
  SetSystemColorTable(look.TreeColors);
  SetDrawEdgeFunction(look.DrawEdge);
  ProcessApplied() = false;
}

}  // namespace orvelle
