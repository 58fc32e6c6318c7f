#include "ui/readable_colors.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

namespace orvelle {
namespace {

// One sRGB channel made linear (WCAG 2.1, "relative luminance").
double LinearChannel(uint8_t channel) {
  const double c = channel / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

uint8_t RoundChannel(double value) {
  return static_cast<uint8_t>(std::clamp(std::nearbyint(value), 0.0, 255.0));
}

// Color moved Step 255ths of the way towards Target.
TRGBColor MixTowards(TRGBColor color, TRGBColor target, int step) {
  auto mix = [step](uint8_t from, uint8_t to) {
    return RoundChannel(from + (to - from) * (step / 255.0));
  };
  return {mix(color.R, target.R), mix(color.G, target.G), mix(color.B, target.B)};
}

// The contrast of Color, drawn with Alpha, against the surface it fares worst on.
double WorstContrast(TRGBColor color, std::initializer_list<TRGBColor> surfaces, uint8_t alpha) {
  double worst = std::numeric_limits<double>::infinity();
  for (TRGBColor surface : surfaces) {
    worst = std::min(worst, ContrastRatio(Composite(color, alpha, surface), surface));
  }
  return worst;
}

}  // namespace

double RelativeLuminance(TRGBColor color) {
  return 0.2126 * LinearChannel(color.R) + 0.7152 * LinearChannel(color.G) +
         0.0722 * LinearChannel(color.B);
}

double ContrastRatio(TRGBColor a, TRGBColor b) {
  const double la = RelativeLuminance(a);
  const double lb = RelativeLuminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TRGBColor Composite(TRGBColor fore, uint8_t alpha, TRGBColor back) {
  const double a = alpha / 255.0;
  auto over = [a](uint8_t f, uint8_t b) { return RoundChannel(f * a + b * (1 - a)); };
  return {over(fore.R, back.R), over(fore.G, back.G), over(fore.B, back.B)};
}

namespace {

// The search of ReadableOn for a colour that does not pass as it is: up to
// 510 mixes, each measured against every surface.
TRGBColor SearchReadableMix(TRGBColor color, std::initializer_list<TRGBColor> surfaces,
                            double minRatio, uint8_t alpha) {
  struct TCandidate {
    int Step;
    double Worst;
    TRGBColor Color;
  };
  std::optional<TCandidate> reached;
  TCandidate best{0, WorstContrast(color, surfaces, alpha), color};
  for (TRGBColor target : {TRGBColor{0, 0, 0}, TRGBColor{255, 255, 255}}) {
    for (int step = 1; step <= 255; ++step) {
      const TRGBColor mixed = MixTowards(color, target, step);
      const double worst = WorstContrast(mixed, surfaces, alpha);
      if (worst > best.Worst) best = {step, worst, mixed};
      if (worst < minRatio) continue;
      // The smaller change wins; between equal ones the better contrast.
      if (!reached || step < reached->Step || (step == reached->Step && worst > reached->Worst)) {
        reached = TCandidate{step, worst, mixed};
      }
      break;
    }
  }
  return reached ? reached->Color : best.Color;
}

// A search already made on this thread. A view paints the same colours on
// the same surfaces again and again (every tile of a status, at every
// repaint), so the few latest results are kept.
struct TReadableSearch {
  TRGBColor Color;
  std::vector<TRGBColor> Surfaces;
  double MinRatio;
  uint8_t Alpha;
  TRGBColor Result;
};
constexpr size_t kKeptSearches = 16;

}  // namespace

TRGBColor ReadableOn(TRGBColor color, std::initializer_list<TRGBColor> surfaces, double minRatio,
                     uint8_t alpha) {
  if (surfaces.size() == 0 || WorstContrast(color, surfaces, alpha) >= minRatio) return color;
  thread_local std::vector<TReadableSearch> kept;
  thread_local size_t oldest = 0;
  for (const TReadableSearch& s : kept) {
    if (s.Color == color && s.Alpha == alpha && s.MinRatio == minRatio &&
        std::equal(s.Surfaces.begin(), s.Surfaces.end(), surfaces.begin(), surfaces.end())) {
      return s.Result;
    }
  }
  TReadableSearch search{color, surfaces, minRatio, alpha,
                         SearchReadableMix(color, surfaces, minRatio, alpha)};
  const TRGBColor result = search.Result;
  if (kept.size() < kKeptSearches) {
    kept.push_back(std::move(search));
  } else {
    kept[oldest] = std::move(search);
    oldest = (oldest + 1) % kKeptSearches;
  }
  return result;
}

}  // namespace orvelle
