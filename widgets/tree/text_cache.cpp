/*
 * Keeps measured text sizes and laid-out text lines so that repeated drawing need not shape the
 * same text again. Callers get the cache through ForThisThread, which hands it out only on the
 * application's thread and empties it when the application or screen resolution changes. Both maps
 * are bounded by being emptied when full.
 */
#include "widgets/tree/text_cache.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <QTextOption>
#include <QThread>

namespace orvelle {

namespace {

// Enough for the texts of a few full windows of rows; beyond it the cache
// starts over.
constexpr size_t kMaxKeptExtents = 8192;
constexpr size_t kMaxKeptLines = 2048;

// The line width QPainter gives a line that is not wrapped.
constexpr int kUnwrappedLineWidth = 0x01000000;

}  // namespace

size_t TTextCache::THash::operator()(const TKey& key) const {
  // The direction takes values 0 to 2 and fits in the two bits below the shifted resolution: 96
  // dpi right-to-left gives 385.
  return qHash(key.Font) ^ (qHash(key.Text) * 31) ^
         (static_cast<size_t>(key.Dpi) << 2 | static_cast<size_t>(key.Direction));
}

TTextCache& TTextCache::Instance() {
  static TTextCache cache;
  return cache;
}

TTextCache* TTextCache::ForThisThread() {
  QCoreApplication* app = QCoreApplication::instance();
  // Off the application's thread there is no cache, so callers must handle null; MeasureExtent
  // works without it.
  if (app == nullptr || QThread::currentThread() != app->thread()) return nullptr;
  TTextCache& cache = Instance();
  if (cache.watchedApp_ != app) {
    cache.Forget();
    cache.watchedApp_ = app;
    // Cached fonts and layouts must go before the application does. The routine also resets
    // watchedApp_, so a later application registers anew even at the same address.
    qAddPostRoutine(&TTextCache::ForgetOnQuit);
    if (auto* gui = qobject_cast<QGuiApplication*>(app)) {
      QObject::connect(gui, &QGuiApplication::fontDatabaseChanged, gui,
                       [] { Instance().Forget(); });
    }
  }
  // Fonts sized in points measure anew on a screen of another resolution.
  const QScreen* screen = QGuiApplication::primaryScreen();
  const double dpi = screen != nullptr ? screen->logicalDotsPerInchY() : 0;
  if (dpi != cache.screenDpi_) {
    cache.Forget();
    cache.screenDpi_ = dpi;
  }
  return &cache;
}

void TTextCache::Forget() {
  extents_.clear();
  lines_.clear();
}

void TTextCache::ForgetOnQuit() {
  Instance().Forget();
  Instance().watchedApp_ = nullptr;
}

TSize TTextCache::MeasureExtent(const QFont& font, std::string_view text) {
  const QFontMetrics fm(font);
  return TSize{
      fm.horizontalAdvance(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))),
      fm.height()};
}

TSize TTextCache::Extent(const QFont& font, std::string_view text) {
  if (extents_.size() >= kMaxKeptExtents) extents_.clear();
  TKey key{font, 0, Qt::LeftToRight,
           QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))};
  auto found = extents_.find(key);
  if (found != extents_.end()) return found->second;
  const QFontMetrics fm(font);
  const TSize extent{fm.horizontalAdvance(key.Text), fm.height()};
  extents_.emplace(std::move(key), extent);
  return extent;
}

// The returned line points into a layout owned by lines_, so use it before a later call can empty
// the map.
QTextLine TTextCache::Line(const QFont& font, int dpi, Qt::LayoutDirection direction,
                           const QString& text) {
  TKey key{font, dpi, direction, text};
  auto found = lines_.find(key);
  if (found != lines_.end()) return found->second->lineAt(0);
  // Emptied only after a miss, so a kept line is still found when the map is full.
  if (lines_.size() >= kMaxKeptLines) lines_.clear();
  auto layout = std::make_unique<QTextLayout>(text, font);
  QTextOption option;
  option.setTextDirection(direction);
  option.setAlignment(Qt::AlignLeft);
  layout->setTextOption(option);
  layout->setCacheEnabled(true);
  layout->beginLayout();
  QTextLine line = layout->createLine();
  line.setLineWidth(kUnwrappedLineWidth);
  line.setPosition(QPointF(0, 0));
  layout->endLayout();
  QTextLine result = layout->lineAt(0);
  // Moving the pointer leaves the layout itself in place, so result stays valid.
  lines_.emplace(std::move(key), std::move(layout));
  return result;
}

}  // namespace orvelle
