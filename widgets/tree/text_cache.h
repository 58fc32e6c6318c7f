#pragma once

// Texts a tree measures and draws again at every repaint (every visible
// cell, measured for its alignment and highlight and then drawn), kept
// shaped between paints: shaping a text is most of what drawing or
// measuring it costs.

#include <QFont>
#include <QString>
#include <QTextLayout>
#include <memory>
#include <string_view>
#include <unordered_map>

#include "widgets/tree/tree_geometry.h"

class QCoreApplication;

namespace orvelle {

class TTextCache {
 public:
  // The cache of the application object's thread, where trees live; nullptr
  // on any other thread, which measures and draws without one. The cache is
  // emptied before the application object goes (fonts must not outlive it)
  // and whenever the fonts of the application change.
  static TTextCache* ForThisThread();

  // The advance and height of Text in Font, as QFontMetrics measures them.
  TSize Extent(const QFont& font, std::string_view text);
  static TSize MeasureExtent(const QFont& font, std::string_view text);

  // Text on one line in Font at Dpi with the text direction Direction,
  // laid out as QPainter lays out a single line it draws into a rectangle,
  // at (0, 0). Valid until the next call.
  QTextLine Line(const QFont& font, int dpi, Qt::LayoutDirection direction, const QString& text);

 private:
  TTextCache() = default;
  static TTextCache& Instance();
  void Forget();
  static void ForgetOnQuit();

  struct TKey {
    QFont Font;
    int Dpi = 0;
    Qt::LayoutDirection Direction = Qt::LeftToRight;
    QString Text;
    bool operator==(const TKey&) const = default;
  };
  struct THash {
    size_t operator()(const TKey& key) const;
  };
  // Extents are kept with Dpi 0: QFontMetrics measures for the screen.
  std::unordered_map<TKey, TSize, THash> extents_;
  std::unordered_map<TKey, std::unique_ptr<QTextLayout>, THash> lines_;
  QCoreApplication* watchedApp_ = nullptr;
  double screenDpi_ = -1;
};

}  // namespace orvelle
