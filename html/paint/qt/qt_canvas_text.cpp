// Fonts and text of the Qt canvas.

#include <QFontDatabase>
#include <QGuiApplication>
#include <QPen>
#include <QTextLayout>
#include <QtEndian>
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "html/css/font_description.h"
#include "html/paint/qt/qt_canvas.h"

namespace orvelle {
namespace {

TVellumQtFont* AsFont(TVellumFontHandle font) {
  return reinterpret_cast<TVellumQtFont*>(font);
}

QString ToQString(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// One list for the whole process, shared by MakeQFont and the two public functions below.
std::vector<std::string>& FallbackFamilies() {
  static std::vector<std::string> families;
  return families;
}

// Builds the font that CreateFont draws with and FindFontFamily reads metrics from; the requested
// family stays first, ahead of the fallbacks. Sizes are rounded, with 1 as the least: 16.4 gives
// 16, and 0.3 gives 1.
QFont MakeQFont(const QString& family, double pixel_size, int32_t weight, bool italic) {
  QFont font(family);
  if (!FallbackFamilies().empty()) {
    QStringList families{family};
    for (const std::string& fallback : FallbackFamilies()) {
      families.append(QString::fromStdString(fallback));
    }
    font.setFamilies(families);
  }
  // QFont takes whole pixel sizes; the exact size lives in the raw font.
  font.setPixelSize(std::max(1, static_cast<int>(std::lround(pixel_size))));
  font.setWeight(static_cast<QFont::Weight>(std::clamp(weight, 1, 1000)));
  font.setItalic(italic);
  // Unhinted outlines: advances scale with the size, so text measured in
  // CSS pixels fits the same at every device scale.
  font.setHintingPreference(QFont::PreferNoHinting);
  return font;
}

// The per-unit upper case of a UTF-16 text (one unit in, one unit out, so
// the runs line up with the text; QString::toUpper would turn ß into "SS").
QString UpperPerUnit(const QString& text) {
  QString upper = text;
  // A surrogate half has no case of its own, so letters stored as two units pass through
  // unchanged.
  for (QChar& c : upper) c = c.toUpper();
  return upper;
}

// Lays the text out on one line, the units that upper-casing changed in the
// small size: lower-case letters become reduced capitals.
void LayOutSmallCaps(const TVellumQtFont& f, const QString& text, QTextLayout& layout) {
  const QString upper = UpperPerUnit(text);
  layout.setText(upper);
  layout.setFont(f.Font);
  QTextOption option;
  option.setWrapMode(QTextOption::NoWrap);
  option.setFlags(QTextOption::IncludeTrailingSpaces);
  layout.setTextOption(option);
  QList<QTextLayout::FormatRange> ranges;
  QTextCharFormat small;
  small.setFont(f.SmallFont);
  // Collects each run of changed units: "Abc D" becomes "ABC D", and the run that starts at 1 with
  // length 2 gets the small font.
  for (qsizetype i = 0; i < text.size();) {
    if (text[i] == upper[i]) {
      ++i;
      continue;
    }
    const qsizetype start = i;
    while (i < text.size() && text[i] != upper[i]) ++i;
    ranges.append({static_cast<int>(start), static_cast<int>(i - start), small});
  }
  layout.setFormats(ranges);
  layout.beginLayout();
  QTextLine line = layout.createLine();
  if (line.isValid()) line.setLineWidth(1e6);
  layout.endLayout();
}

// Where the baseline of Text, shaped as one line in F, lies below the line's
// top. Characters that F lacks are drawn from fallback fonts, and the line's
// baseline lies as far down as the tallest of their ascents.
double LineAscentOf(const TVellumQtFont& f, const QString& text) {
  // If the font has every character, its own ascent is the answer and the layout below is skipped.
  bool all_in_font = true;
  for (qsizetype i = 0; i < text.size() && all_in_font; ++i) {
    char32_t c = text[i].unicode();
    // A surrogate pair is looked up as one code point, and its second half is skipped.
    if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
      c = QChar::surrogateToUcs4(text[i], text[i + 1]);
      ++i;
    }
    all_in_font = f.Raw.isValid() && f.Raw.supportsCharacter(c);
  }
  if (all_in_font) return f.QtAscent;
  QTextLayout layout(text, f.Font);
  QTextOption option;
  option.setWrapMode(QTextOption::NoWrap);
  layout.setTextOption(option);
  layout.beginLayout();
  QTextLine line = layout.createLine();
  if (line.isValid()) line.setLineWidth(1e6);
  layout.endLayout();
  // With a font ascent of 15 and a fallback ascent of 18 the result is 18, and DrawTextBaseline
  // then puts the top of the text 18 above the baseline.
  return line.isValid() ? std::max(f.QtAscent, line.ascent()) : f.QtAscent;
}

// Qt's font classes need a QGuiApplication; the cast gives null both with no application at all
// and with a plain QCoreApplication.
bool HasGuiApplication() {
  return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

}  // namespace

// MakeQFont reads the list while it builds a font, so the list must be set before the fonts that
// need it are made.
void SetTextFallbackFamilies(std::vector<std::string> families) {
  FallbackFamilies() = std::move(families);
}

const std::vector<std::string>& TextFallbackFamilies() {
  return FallbackFamilies();
}

// Tells whether the family is installed and reads its metrics in design units. True does not
// promise metrics: with an unusable raw font they stay at their reset values, which is why
// CreateFont tests UnitsPerEm.
bool TVellumQtCanvas::FindFontFamily(const std::string& name, int32_t weight, bool italic,
                                     TVellumDesignMetrics& metrics) {
  metrics = TVellumDesignMetrics{};
  if (name.empty() || !HasGuiApplication()) return false;
  const QString family = QString::fromStdString(name);
  if (!QFontDatabase::hasFamily(family)) return false;
  QRawFont raw = QRawFont::fromFont(MakeQFont(family, 16, weight, italic));
  if (!raw.isValid()) return true;
  const double units = raw.unitsPerEm();
  if (!(units > 0)) return true;
  // At a pixel size of one em the metrics come out in design units.
  raw.setPixelSize(units);
  metrics.UnitsPerEm = units;
  metrics.Ascent = raw.ascent();
  metrics.Descent = raw.descent();
  metrics.LineGap = raw.leading();
  // QRawFont::xHeight rounds; the OS/2 table holds the exact value from
  // version 2 on, else the glyph "x" is measured.
  const QByteArray os2 = raw.fontTable("OS/2");
  // The height is a signed 16-bit value at byte 86, so the table must hold 88 bytes; font tables
  // are big-endian.
  if (os2.size() >= 88 && qFromBigEndian<quint16>(os2.constData()) >= 2) {
    metrics.XHeight = qFromBigEndian<qint16>(os2.constData() + 86);
  } else {
    const QList<quint32> glyphs = raw.glyphIndexesForString(QStringLiteral("x"));
    if (!glyphs.isEmpty() && glyphs[0] != 0) metrics.XHeight = raw.boundingRect(glyphs[0]).height();
  }
  return true;
}

std::string DefaultFamilyResolver(std::string_view family_list,
                                  const TVellumFamilyCheck& installed) {
  return ResolveFontFamily(family_list, installed);
}

// Puts a cache before FindFontFamily, which has to query the font database and build a raw font.
// Misses are kept as well as hits, so a family that isn't installed is searched for once while its
// entry lasts.
bool TVellumQtCanvas::LookUpFamily(const std::string& name, int32_t weight, bool italic,
                                   TVellumDesignMetrics& metrics) {
  std::string key = name;
  key += '\n';
  key += std::to_string(weight);
  key += italic ? 'i' : 'n';
  const auto it = family_lookups_.find(key);
  if (it != family_lookups_.end()) {
    metrics = it->second.Metrics;
    return it->second.Installed;
  }
  const bool installed = FindFontFamily(name, weight, italic, metrics);
  if (family_lookups_.size() >= kMaxFamilyLookups) family_lookups_.clear();
  family_lookups_.emplace(std::move(key), TFamilyLookup{installed, metrics});
  return installed;
}

// Fonts in use keep their old keys and stay valid; the raised generation makes CreateFont form new
// keys that miss them. With an empty resolver CreateFont takes the family as written.
void TVellumQtCanvas::SetFamilyResolver(TVellumFamilyResolver resolver) {
  family_resolver_ = std::move(resolver);
  // Fonts made through the old resolver are not handed out again.
  ++resolver_generation_;
  DropIdleFonts();
}

// Handles are raw pointers to the pool's fonts, so only entries without users may go; their cached
// widths and prepared texts go with them.
void TVellumQtCanvas::DropIdleFonts() {
  for (auto it = font_pool_.begin(); it != font_pool_.end();) {
    if (it->second.Users == 0) {
      it = font_pool_.erase(it);
    } else {
      ++it;
    }
  }
  idle_fonts_ = 0;
}

// Returns a pooled font for an equal description or builds a new one with one user; each handle is
// to be given back through DeleteFont. Without a GUI application, or for a size that is not
// finite, not positive or too large, the result is 0 and the metrics stay untouched.
TVellumFontHandle TVellumQtCanvas::CreateFont(const TVellumFontDescription& desc,
                                              TVellumFontMetrics& metrics) {
  if (!HasGuiApplication()) return 0;
  const float size = desc.Size;
  if (!std::isfinite(size) || !(size > 0) || size > kMaxFontPixelSize) return 0;
  const int32_t weight = desc.Weight;
  const bool italic = desc.Style == TVellumCssFontStyle::Italic;
  // Everything below reads only these fields of the description.
  std::string key = desc.Family;
  key += '\n';
  // The size goes in as its bits, so sizes that differ at all get separate fonts: 16 is written as
  // 1098907648.
  key += std::to_string(std::bit_cast<uint32_t>(size));
  key += ':' + std::to_string(weight) + ':' + std::to_string(CssKeywordIndex(desc.Style)) + ':' +
         std::to_string(CssKeywordIndex(desc.Variant)) + ':' + std::to_string(desc.DecorationLine) +
         ':' + std::to_string(resolver_generation_);
  if (const auto pooled = font_pool_.find(key); pooled != font_pool_.end()) {
    TPooledFont& entry = pooled->second;
    if (entry.Users++ == 0) --idle_fonts_;
    metrics = entry.Font->Metrics;
    return reinterpret_cast<TVellumFontHandle>(entry.Font.get());
  }
  auto f = std::make_unique<TVellumQtFont>();
  f->Decoration = desc.DecorationLine;
  f->SmallCaps = desc.Variant == TVellumCssFontVariant::SmallCaps;

  TVellumDesignMetrics design;
  // The resolver only needs yes or no, but each lookup also caches the metrics, so the lookup of
  // the chosen family below can be answered from the cache.
  const TVellumFamilyCheck installed = [&](const std::string& name) {
    TVellumDesignMetrics unused;
    return LookUpFamily(name, weight, italic, unused);
  };
  const std::string family =
      family_resolver_ ? family_resolver_(desc.Family, installed) : desc.Family;
  LookUpFamily(family, weight, italic, design);

  const QString qfamily = QString::fromStdString(family);
  f->Font = MakeQFont(qfamily, size, weight, italic);
  f->SmallFont = MakeQFont(qfamily, 0.8 * size, weight, italic);
  f->Raw = QRawFont::fromFont(f->Font);
  if (f->Raw.isValid()) f->Raw.setPixelSize(size);
  f->QtMetrics.emplace(f->Font);
  f->QtAscent = f->QtMetrics->ascent();

  TVellumFontMetrics m;
  // Scales design units to pixels: at size 16 with 2048 units per em, an ascent of 1900 becomes
  // about 14.84. Without units the size alone gives an estimate: size 10 yields height 12, ascent
  // 8, descent 4 and x-height 5.
  if (design.UnitsPerEm > 0) {
    const double k = size / design.UnitsPerEm;
    m.Ascent = static_cast<float>(design.Ascent * k);
    m.Descent = static_cast<float>(design.Descent * k);
    m.Height = static_cast<float>((design.Ascent + design.Descent + design.LineGap) * k);
    m.XHeight = static_cast<float>(design.XHeight * k);
  } else {
    m.Height = 1.2f * size;
    m.Ascent = 0.8f * size;
    m.Descent = m.Height - m.Ascent;
    m.XHeight = 0.5f * size;
  }
  m.FontSize = size;
  m.ChWidth = 0.6f * size;
  m.Flag = true;
  m.CalcShifts();
  f->Metrics = m;
  metrics = m;
  f->PoolKey = key;
  // The pointer is read before the unique_ptr moves into the pool; the move leaves the font at its
  // address, so the handle stays good.
  const auto handle = reinterpret_cast<TVellumFontHandle>(f.get());
  font_pool_.emplace(std::move(key), TPooledFont{std::move(f), 1});
  return handle;
}

// Gives up one use; the font stays in the pool for CreateFont to take up again. The handle must
// point to a live font, since its key is read before the pool is searched.
void TVellumQtCanvas::DeleteFont(TVellumFontHandle font) {
  TVellumQtFont* f = AsFont(font);
  if (f == nullptr) return;
  const auto pooled = font_pool_.find(f->PoolKey);
  if (pooled == font_pool_.end() || pooled->second.Font.get() != f) {
    delete f;
    return;
  }
  TPooledFont& entry = pooled->second;
  if (entry.Users <= 0) return;  // deleted more often than made: keep it
  // Only the last user's leaving makes a font idle; once too many are idle, all idle fonts go,
  // this one included.
  if (--entry.Users == 0 && ++idle_fonts_ > kMaxIdleFonts) DropIdleFonts();
}

// Widths are cached per font under the exact UTF-8 text. Small capitals are measured with the same
// layout that DrawText paints, so the width fits the drawing.
float TVellumQtCanvas::MeasureText(std::string_view text, TVellumFontHandle font) {
  TVellumQtFont* f = AsFont(font);
  if (!f) return 0;
  if (text.empty()) return 0;
  if (const auto it = f->Widths.find(text); it != f->Widths.end()) return it->second;
  const QString s = ToQString(text);
  // A rough width from the byte count, kept only when Qt gives no measurement below.
  float width = static_cast<float>(text.size()) * f->Metrics.ChWidth;
  if (f->SmallCaps) {
    QTextLayout layout;
    LayOutSmallCaps(*f, s, layout);
    if (layout.lineCount() == 1) width = static_cast<float>(layout.lineAt(0).horizontalAdvance());
  } else if (f->QtMetrics) {
    width = static_cast<float>(f->QtMetrics->horizontalAdvance(s));
  }
  if (f->Widths.size() >= kMaxPreparedTextsPerFont) f->Widths.clear();
  f->Widths.emplace(std::string(text), width);
  return width;
}

void TVellumQtCanvas::DrawText(std::string_view text, TVellumFontHandle font,
                               const TVellumWebColor& color, float x, float y, float, float) {
  TVellumQtFont* f = AsFont(font);
  if (!f || !Ready(color) || text.empty() || !std::isfinite(x) || !std::isfinite(y)) return;
  // The layout box's first baseline lies Ascent below its top.
  const double baseline = double{y} + f->Metrics.Ascent;
  if (f->SmallCaps) {
    QTextLayout layout;
    LayOutSmallCaps(*f, ToQString(text), layout);
    if (layout.lineCount() != 1) return;
    current_->setPen(QColor(color.Red, color.Green, color.Blue, color.Alpha));
    // QTextLayout draws from the top of the line, so the line's ascent is taken off: baseline 24.8
    // with an ascent of 15 starts at 9.8.
    layout.draw(current_, QPointF(Clamp(x), Clamp(baseline - layout.lineAt(0).ascent())));
    return;
  }
  DrawTextBaseline(text, font, f->Metrics, color, x, static_cast<float>(baseline));
}

void TVellumQtCanvas::DrawTextBaseline(std::string_view text, TVellumFontHandle font,
                                       const TVellumFontMetrics&, const TVellumWebColor& color,
                                       float x, float y) {
  TVellumQtFont* f = AsFont(font);
  if (!f || !Ready(color) || text.empty() || !std::isfinite(x) || !std::isfinite(y)) return;
  // Emptying comes before the lookup, because clearing afterwards would leave the iterator
  // pointing at a destroyed entry.
  if (f->Prepared.size() >= kMaxPreparedTextsPerFont) f->Prepared.clear();
  auto it = f->Prepared.find(text);
  if (it == f->Prepared.end()) {
    const QString s = ToQString(text);
    TVellumQtPreparedText prepared{QStaticText(s), LineAscentOf(*f, s)};
    prepared.Text.setTextFormat(Qt::PlainText);  // never guessed as markup
    prepared.Text.setPerformanceHint(QStaticText::AggressiveCaching);
    prepared.Text.setTextWidth(-1);
    it = f->Prepared.emplace(std::string(text), std::move(prepared)).first;
  }
  current_->setFont(f->Font);
  current_->setPen(QColor(color.Red, color.Green, color.Blue, color.Alpha));
  current_->drawStaticText(QPointF(Clamp(x), Clamp(double{y} - it->second.Ascent)),
                           it->second.Text);
}

void TVellumQtCanvas::StrokeTextBaseline(std::string_view text, TVellumFontHandle font,
                                         const TVellumFontMetrics&, const TVellumWebColor& color,
                                         float stroke_width, float x, float y) {
  TVellumQtFont* f = AsFont(font);
  if (!f || !Ready(color) || text.empty() || !std::isfinite(stroke_width) || !(stroke_width > 0) ||
      !std::isfinite(x) || !std::isfinite(y)) {
    return;
  }
  QPainterPath outline;
  // addText places the baseline at the given point, so no ascent is taken off here.
  outline.addText(QPointF(Clamp(x), Clamp(y)), f->Font, ToQString(text));
  QPen pen(QBrush(QColor(color.Red, color.Green, color.Blue, color.Alpha)), Clamp(stroke_width),
           Qt::SolidLine, Qt::FlatCap, Qt::SvgMiterJoin);
  pen.setMiterLimit(10);
  current_->strokePath(outline, pen);
}

// At 96 pixels and 72 points to the inch, 12 becomes 16; fractions are cut towards zero, so 10
// gives 13 and not 13.33.
float TVellumQtCanvas::PtToPx(float pt) {
  return std::trunc(pt * 96 / 72);
}

}  // namespace orvelle
