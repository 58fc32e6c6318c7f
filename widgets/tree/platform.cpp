/*
 * Gives the tree control its Qt-backed services: window timers, pixel blending, palette colours,
 * error reports, beep, help and edge drawing. A timer started here is recorded in one registry and
 * handed to the timer service, whose tick comes back through a lookup in that registry, so erasing
 * a record silences its ticks. The replaceable parts (error reporter, edge drawing, beep, help)
 * each live in a function-local static that a setter swaps and the matching call reads.
 * InitArborTreePlatform reads the application's palette, so the QApplication is set up before it
 * runs.
 */
#include "widgets/tree/platform.h"

#include <QApplication>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <utility>

#include "security/runtime/date_time.h"
#include "widgets/tree/base_tree.h"
#include "widgets/tree/icon_cache.h"
#include "widgets/tree/tree_canvas.h"
#include "widgets/tree/tree_timers.h"

namespace orvelle {

// ---- Timers ---------------------------------------------------------------------

namespace {

// What one tick delivers. When a callback is present it takes the tick and the control is not
// told, even if both are set.
struct TimerEntry {
  // Not owned. It stays a raw pointer in the registry until ForgetWindowTimers removes it, so that
  // call has to come before the window is destroyed.
  TBaseArborTree* control = nullptr;
  std::function<void(unsigned)> callback;
};

// The registry: (window, timer id) to what a tick delivers. UI thread only.
std::map<std::pair<const void*, unsigned>, TimerEntry>& TimerList() {
  static std::map<std::pair<const void*, unsigned>, TimerEntry> list;
  return list;
}

// Ids for timers without a window, counting up from 0x1000. They can't clash with a window's own
// ids, because the registry key also holds the owner.
unsigned& NextFreeTimerId() {
  static unsigned next = 0x1000;
  return next;
}

// The shared tick: looks the timer up and delivers it.
void DeliverTimer(const void* window, unsigned id) {
  auto& list = TimerList();
  auto it = list.find({window, id});
  // A tick for an erased entry ends here, before any pointer to the window is touched.
  if (it == list.end()) return;
  if (it->second.callback) {
    // Runs a copy, because the callback may restart this timer or forget the window's timers;
    // either would replace or destroy the stored function while it is still executing.
    std::function<void(unsigned)> callback = it->second.callback;
    callback(id);
  } else if (it->second.control != nullptr) {
    it->second.control->TimerMessage(id);
  }
}

}  // namespace

// With a window, the pair (window, timerId) names the timer, and starting it again replaces its
// callback. Without one, timerId is ignored, a callback is required, and the caller needs the
// returned id to stop the timer; 0 means nothing was started.
unsigned StartWindowTimer(TBaseArborTree* window, unsigned timerId, unsigned elapseMs,
                          std::function<void(unsigned)> callback) {
  const void* key = window;
  unsigned id = timerId;
  if (window == nullptr) {
    if (!callback) return 0;
    id = NextFreeTimerId()++;
    // The registry's own address stands in for the missing window: it lives as long as the program
    // and can't equal the address of a window.
    key = &TimerList();
  }
  TimerEntry& entry = TimerList()[{key, id}];
  entry.control = window;
  entry.callback = std::move(callback);
  // The entry is filled in before the service starts, so even the first tick finds it. The lambda
  // captures only the key and id, not the entry, which may be gone by the time it runs.
  GetArborTimerService()->Start(key, id, elapseMs, [key, id] { DeliverTimer(key, id); });
  return id;
}

// Builds the same key as StartWindowTimer, so a null window reaches the timers that were started
// without one.
bool StopWindowTimer(TBaseArborTree* window, unsigned timerId) {
  const void* key = window != nullptr ? static_cast<const void*>(window) : &TimerList();
  return GetArborTimerService()->Stop(key, timerId);
}

// Stops the service first and then drops the entries, so no timer is left running for a window
// that has no record. Timers started without a window are kept under another key and are not
// affected.
void ForgetWindowTimers(TBaseArborTree* window) {
  GetArborTimerService()->StopAll(window);
  auto& list = TimerList();
  for (auto it = list.begin(); it != list.end();) {
    if (it->first.first == window) {
      // erase returns the next valid iterator; advancing the erased one would be undefined.
      it = list.erase(it);
    } else {
      ++it;
    }
  }
}

// Whole milliseconds on the steady clock, with the fraction cut off. In 64 bits the count does not
// wrap after about 49.7 days, as a 32-bit one would.
uint64_t TickCount() {
  const auto now = GetClock()->SteadyNow().time_since_epoch();
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

// ---- Blending -----------------------------------------------------------------------

namespace {

// The formats whose pixels are 32-bit 0xAARRGGBB words (blue, green, red,
// then the fourth byte on a little-endian machine): the order the blend
// arithmetic names its channels in. The fourth byte is alpha, or filler that
// Qt reads as opaque only while it stays 0xFF.
bool IsArgbWordFormat(const QImage& image) {
  switch (image.format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
      return true;
    default:
      return false;
  }
}

// Channel K (0 blue, 1 green, 2 red, 3 the fourth byte) of a pixel word.
inline int PixelChannel(uint32_t pixel, int k) {
  return static_cast<int>((pixel >> (8 * k)) & 0xFF);
}

}  // namespace

// Mode 0 mixes source pixels into the destination and adds bias to each channel; mode 3 ignores
// the source's pixels and lays the colour passed in bias over the destination. Other modes, empty
// rectangles and images in other formats leave the destination as it was. constantAlpha runs from
// 0 (keep the destination) to 256 (replace it); 255 falls just short, turning 0 mixed with 255
// into 254.
void BlendDIBRect(const QImage* source, QImage* destination, const TRect& r, TPoint target,
                  int mode, int constantAlpha, int bias) {
  if (r.IsEmpty() || destination == nullptr || destination->isNull() ||
      !IsArgbWordFormat(*destination)) {
    return;
  }
  if (mode != 0 && mode != 3) return;
  TRect src = r;
  TPoint dst = target;
  if (mode == 0) {
    if (source == nullptr || source->isNull() || !IsArgbWordFormat(*source)) return;
    // Clip the source rectangle to the source image, moving the target alike.
    const int dl = std::max(0, -src.Left);
    const int dt = std::max(0, -src.Top);
    src.Left += dl;
    src.Top += dt;
    // The target moves by what was cut, so the remaining pixels land where they would have: with
    // Left -3 and target X 10, copying starts at source column 0 and destination column 13.
    dst.X += dl;
    dst.Y += dt;
    src.Right = std::min(src.Right, source->width());
    src.Bottom = std::min(src.Bottom, source->height());
  }
  // Destination run as a rectangle, clipped, then mapped back to the source.
  TRect d{dst.X, dst.Y, dst.X + src.Width(), dst.Y + src.Height()};
  const int shiftX = std::max(0, -d.Left);
  const int shiftY = std::max(0, -d.Top);
  d.Left += shiftX;
  d.Top += shiftY;
  d.Right = std::min(d.Right, destination->width());
  d.Bottom = std::min(d.Bottom, destination->height());
  // Also catches a source rectangle lying wholly outside its image, whose width or height has
  // become zero or negative by now.
  if (d.IsEmpty()) return;
  // What was cut off at the destination's left and top is skipped in the source as well: a target
  // X of -5 starts reading five columns further in.
  src.Left += shiftX;
  src.Top += shiftY;
  const int width = d.Width();
  const int height = d.Height();
  if (mode == 0) {
    for (int y = 0; y < height; ++y) {
      const auto* s =
          reinterpret_cast<const uint32_t*>(source->constScanLine(src.Top + y)) + src.Left;
      // scanLine detaches an image that shares its data, so the writes don't reach other copies;
      // constScanLine reads the source without that copy.
      auto* t = reinterpret_cast<uint32_t*>(destination->scanLine(d.Top + y)) + d.Left;
      for (int x = 0; x < width; ++x) {
        uint32_t out = 0;
        for (int k = 0; k < 4; ++k) {
          const int dk = PixelChannel(t[x], k);
          // Destination 100, source 200, alpha 128 and bias 10 give (25600 + 12800) >> 8 = 150,
          // then 160. The mix alone stays within 0 to 255 for alpha 0 to 256; the bias can push it
          // out, hence the clamp.
          const int v = ((dk * 256 + (PixelChannel(s[x], k) - dk) * constantAlpha) >> 8) + bias;
          out |= static_cast<uint32_t>(std::clamp(v, 0, 255)) << (8 * k);
        }
        t[x] = out;
      }
    }
    return;
  }
  // The constant colour is opaque: its fourth byte is 0xFF, so an opaque
  // pixel stays opaque and a premultiplied one gets the colour laid over it
  // at ConstantAlpha (a fourth byte of 0 would let whatever lies below the
  // image show through wherever a highlight was blended).
  const uint32_t rgb = ColorToRGB(bias);  // 0x00BBGGRR
  // Swaps red and blue to match the pixel word: 0x00112233 becomes 0xFF332211.
  const uint32_t colour =
      0xFF000000u | ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF);
  // The two weights add up to 256, so equal inputs come out unchanged: 255 over 255 stays 255.
  // With alpha 64, a channel of 200 under 40 becomes (200 * 192 + 40 * 64) >> 8 = 160.
  const int keep = 256 - constantAlpha;
  for (int y = 0; y < height; ++y) {
    auto* t = reinterpret_cast<uint32_t*>(destination->scanLine(d.Top + y)) + d.Left;
    for (int x = 0; x < width; ++x) {
      uint32_t out = 0;
      for (int k = 0; k < 4; ++k) {
        const int v = (PixelChannel(t[x], k) * keep + PixelChannel(colour, k) * constantAlpha) >> 8;
        out |= static_cast<uint32_t>(std::clamp(v, 0, 255)) << (8 * k);
      }
      t[x] = out;
    }
  }
}

// ---- Colours ----------------------------------------------------------------------

QColor ToQColor(TColor color) {
  const uint32_t rgb = ColorToRGB(color);
  return QColor(static_cast<int>(rgb & 0xFF), static_cast<int>((rgb >> 8) & 0xFF),
                static_cast<int>((rgb >> 16) & 0xFF));
}

namespace {

// WCAG 2.1 relative luminance and contrast ratio.
double PaletteLuminance(const QColor& color) {
  auto channel = [](int value) {
    const double c = value / 255.0;
    // Undoes the sRGB curve, so that the weights below are applied to linear light. The result
    // runs from 0 for black to 1 for white.
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(color.red()) + 0.7152 * channel(color.green()) +
         0.0722 * channel(color.blue());
}

// The order of the arguments doesn't matter. The result runs from 1 for equal luminance to 21 for
// black on white, and the 0.05 keeps the divisor above zero.
double PaletteContrast(const QColor& a, const QColor& b) {
  const double la = PaletteLuminance(a);
  const double lb = PaletteLuminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Grey text is drawn to be read (the caption of the header column under the
// mouse, the message of an empty list), on the window colour and on the
// button face, as the system's grey text reads where these colours come
// from. Qt's disabled text is meant to fade: it is mixed towards the text
// colour, in steps of 1/255, until it reads at 4.5:1 on both.
QColor ReadableGrayText(const QPalette& pal) {
  const QColor from = pal.color(QPalette::Disabled, QPalette::Text);
  const QColor to = pal.color(QPalette::Active, QPalette::Text);
  const QColor surfaces[] = {pal.color(QPalette::Base), pal.color(QPalette::Button)};
  auto reads = [&](const QColor& color) {
    return std::all_of(std::begin(surfaces), std::end(surfaces),
                       [&](const QColor& s) { return PaletteContrast(color, s) >= 4.5; });
  };
  // The first step that reads wins, so the text stays as faded as the limit allows; a disabled
  // colour that already reads is returned unchanged at step 0.
  for (int step = 0; step <= 255; ++step) {
    auto mix = [step](int a, int b) {
      // Going from 190 to 0, step 51 is a fifth of the way and gives 152.
      return static_cast<int>(std::lround(a + (b - a) * (step / 255.0)));
    };
    const QColor color(mix(from.red(), to.red()), mix(from.green(), to.green()),
                       mix(from.blue(), to.blue()));
    if (reads(color)) return color;
  }
  // Reached when even the full text colour misses the limit on one of the surfaces; it is the end
  // point of the mix.
  return to;
}

}  // namespace

// Starts from the default table, so an index not set below keeps its default. Alpha is dropped,
// since the table holds only red, green and blue, and several indexes share one palette role.
TSystemColorTable SystemColorsFromPalette(const QPalette& pal) {
  auto c = [](const QColor& q) {
    return static_cast<uint32_t>(RGBColor(static_cast<uint8_t>(q.red()),
                                          static_cast<uint8_t>(q.green()),
                                          static_cast<uint8_t>(q.blue())));
  };
  TSystemColorTable t = DefaultSystemColorTable();
  auto set = [&t](TSystemColorIndex i, uint32_t v) { t[static_cast<size_t>(i)] = v; };
  using enum TSystemColorIndex;
  set(COLOR_SCROLLBAR, c(pal.color(QPalette::Button)));
  set(COLOR_BACKGROUND, c(pal.color(QPalette::Window)));
  set(COLOR_ACTIVECAPTION, c(pal.color(QPalette::Highlight)));
  set(COLOR_INACTIVECAPTION, c(pal.color(QPalette::Window)));
  set(COLOR_MENU, c(pal.color(QPalette::Window)));
  set(COLOR_WINDOW, c(pal.color(QPalette::Base)));
  set(COLOR_WINDOWFRAME, c(pal.color(QPalette::Shadow)));
  set(COLOR_MENUTEXT, c(pal.color(QPalette::WindowText)));
  set(COLOR_WINDOWTEXT, c(pal.color(QPalette::Text)));
  set(COLOR_CAPTIONTEXT, c(pal.color(QPalette::HighlightedText)));
  set(COLOR_ACTIVEBORDER, c(pal.color(QPalette::Button)));
  set(COLOR_INACTIVEBORDER, c(pal.color(QPalette::Button)));
  set(COLOR_APPWORKSPACE, c(pal.color(QPalette::Mid)));
  set(COLOR_HIGHLIGHT, c(pal.color(QPalette::Highlight)));
  set(COLOR_HIGHLIGHTTEXT, c(pal.color(QPalette::HighlightedText)));
  set(COLOR_BTNFACE, c(pal.color(QPalette::Button)));
  set(COLOR_BTNSHADOW, c(pal.color(QPalette::Dark)));
  set(COLOR_GRAYTEXT, c(ReadableGrayText(pal)));
  set(COLOR_BTNTEXT, c(pal.color(QPalette::ButtonText)));
  set(COLOR_INACTIVECAPTIONTEXT, c(pal.color(QPalette::WindowText)));
  set(COLOR_BTNHIGHLIGHT, c(pal.color(QPalette::Light)));
  set(COLOR_3DDKSHADOW, c(pal.color(QPalette::Shadow)));
  set(COLOR_3DLIGHT, c(pal.color(QPalette::Midlight)));
  set(COLOR_INFOTEXT, c(pal.color(QPalette::ToolTipText)));
  set(COLOR_INFOBK, c(pal.color(QPalette::ToolTipBase)));
  set(COLOR_HOTLIGHT, c(pal.color(QPalette::Link)));
  set(COLOR_MENUHILIGHT, c(pal.color(QPalette::Highlight)));
  set(COLOR_MENUBAR, c(pal.color(QPalette::Window)));
  set(COLOR_FORM, c(pal.color(QPalette::Window)));
  return t;
}

// Takes a snapshot of the palette: a later palette change reaches the table only when the table is
// set again.
void InitArborTreePlatform() {
  InitArborGlyphResources();
  SetSystemColorTable(SystemColorsFromPalette(QApplication::palette()));
}

// ---- Errors -----------------------------------------------------------------------

namespace {

void DefaultReporter(const char* where, const char* message) {
  // The message is passed as an argument, not as the format, so percent signs in it are printed as
  // they are.
  qWarning("tree control: %s: %s", where, message);
}

// Atomic, so a reporter can be swapped while another thread is reporting. The slot starts with the
// default and the setter turns null into the default, so it can be called without a null check.
std::atomic<TArborExceptionReporter>& Reporter() {
  static std::atomic<TArborExceptionReporter> r{&DefaultReporter};
  return r;
}

}  // namespace

void ReportArborException(const char* where, const char* message) {
  Reporter().load()(where, message);
}

// Returns the previous reporter, so a caller can install its own for a while and put the old one
// back. Null restores the default.
TArborExceptionReporter SetArborExceptionReporter(TArborExceptionReporter reporter) {
  return Reporter().exchange(reporter != nullptr ? reporter : &DefaultReporter);
}

// ---- Beep and help --------------------------------------------------------------------

namespace {

// Empty until a function is set, and ArborBeep then falls back to Qt's beep. Unlike the reporter
// slot it is not atomic, so setting and calling must not overlap across threads.
std::function<void()>& BeepFunction() {
  static std::function<void()> beep;
  return beep;
}

std::function<void(int)>& HelpFunction() {
  static std::function<void(int)> help;
  return help;
}

}  // namespace

void ArborBeep() {
  if (BeepFunction()) {
    BeepFunction()();
  } else {
    QApplication::beep();
  }
}

void SetArborBeepFunction(std::function<void()> beep) {
  BeepFunction() = std::move(beep);
}

// Does nothing until a help function is set; there is no built-in fallback.
void ArborShowHelp(int helpContext) {
  if (HelpFunction()) HelpFunction()(helpContext);
}

void SetArborHelpFunction(std::function<void(int)> help) {
  HelpFunction() = std::move(help);
}

// ---- Edges ----------------------------------------------------------------------------

namespace {

std::atomic<TDrawEdgeFunction>& EdgeFunction() {
  static std::atomic<TDrawEdgeFunction> f{&StandardDrawEdge};
  return f;
}

// One pair of edges: top-left in one colour, bottom-right in another.
void EdgePair(TArborCanvas& canvas, const TRect& r, unsigned flags, TColor topLeft,
              TColor bottomRight) {
  QPainter* p = canvas.Painter();
  if (p == nullptr) return;
  auto line = [p](int x1, int y1, int x2, int y2, TColor color) {
    // The end points are inclusive, so a line from 0 to 9 is 10 pixels long, and one with equal x
    // values is 1 pixel wide.
    p->fillRect(QRect(x1, y1, x2 - x1 + 1, y2 - y1 + 1), ToQColor(color));
  };
  if (flags & BF_LEFT) line(r.Left, r.Top, r.Left, r.Bottom - 1, topLeft);
  if (flags & BF_TOP) line(r.Left, r.Top, r.Right - 1, r.Top, topLeft);
  if (flags & BF_RIGHT) line(r.Right - 1, r.Top, r.Right - 1, r.Bottom - 1, bottomRight);
  if (flags & BF_BOTTOM) line(r.Left, r.Bottom - 1, r.Right - 1, r.Bottom - 1, bottomRight);
}

}  // namespace

// Draws up to two rings, outer then inner, and fills the middle if asked. Returns false only for
// an empty rectangle; without a painter nothing is drawn, but the rectangle is still adjusted and
// the result is true.
bool StandardDrawEdge(TArborCanvas& canvas, TRect& r, unsigned edge, unsigned flags) {
  if (r.IsEmpty()) return false;
  TRect inner = r;
  const bool mono = (flags & BF_MONO) != 0;
  const bool flat = (flags & BF_FLAT) != 0;
  // Mono wins over flat, and either one replaces both colours of a pair, so the edge loses its
  // light and dark sides.
  auto pick = [&](TColor normal) { return mono ? clBlack : flat ? clBtnShadow : normal; };
  if (edge & (BDR_RAISEDOUTER | BDR_SUNKENOUTER)) {
    if (edge & BDR_RAISEDOUTER) {
      // BF_SOFT swaps the two light colours between the outer and inner raised rings. If both
      // raised and sunken bits are set for a ring, raised wins.
      EdgePair(canvas, inner, flags, pick((flags & BF_SOFT) ? clBtnHighlight : cl3DLight),
               pick(cl3DDkShadow));
    } else {
      EdgePair(canvas, inner, flags, pick(clBtnShadow), pick(clBtnHighlight));
    }
    // Only sides that were drawn move in, so the inner ring sits right against the outer one and
    // an undrawn side stays open to the rectangle's border.
    if (flags & BF_LEFT) ++inner.Left;
    if (flags & BF_TOP) ++inner.Top;
    if (flags & BF_RIGHT) --inner.Right;
    if (flags & BF_BOTTOM) --inner.Bottom;
  }
  if (edge & (BDR_RAISEDINNER | BDR_SUNKENINNER)) {
    if (edge & BDR_RAISEDINNER) {
      EdgePair(canvas, inner, flags, pick((flags & BF_SOFT) ? cl3DLight : clBtnHighlight),
               pick(clBtnShadow));
    } else {
      EdgePair(canvas, inner, flags, pick(cl3DDkShadow), pick(cl3DLight));
    }
    if (flags & BF_LEFT) ++inner.Left;
    if (flags & BF_TOP) ++inner.Top;
    if (flags & BF_RIGHT) --inner.Right;
    if (flags & BF_BOTTOM) --inner.Bottom;
  }
  // The rings may have used up a small rectangle, so emptiness is checked again here.
  if ((flags & BF_MIDDLE) && !inner.IsEmpty() && canvas.Painter() != nullptr) {
    canvas.Painter()->fillRect(QRect(inner.Left, inner.Top, inner.Width(), inner.Height()),
                               ToQColor(mono ? clWindow : clBtnFace));
  }
  // Hands the space left inside back to the caller: 0,0,20,10 with both rings on all four sides
  // becomes 2,2,18,8. Without BF_ADJUST the caller's rectangle is left alone.
  if (flags & BF_ADJUST) r = inner;
  return true;
}

// Goes through the installed function, so a replacement affects every caller of DrawEdge, while
// StandardDrawEdge can still be called directly.
bool DrawEdge(TArborCanvas& canvas, TRect& r, unsigned edge, unsigned flags) {
  return EdgeFunction().load()(canvas, r, edge, flags);
}

// Null puts StandardDrawEdge back, so the slot is never null. The returned function is the one
// that was in use, for restoring later.
TDrawEdgeFunction SetDrawEdgeFunction(TDrawEdgeFunction function) {
  return EdgeFunction().exchange(function != nullptr ? function : &StandardDrawEdge);
}

}  // namespace orvelle
