#include "ui/readable_colors.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace orvelle {
namespace {

constexpr TRGBColor kBlack{0, 0, 0};
constexpr TRGBColor kWhite{255, 255, 255};

TRGBColor Grey(uint8_t v) {
  return {v, v, v};
}

TEST(ReadableColors, ContrastRatiosOfKnownPairs) {
  const struct {
    TRGBColor a, b;
    double ratio;
  } cases[] = {
      {kBlack, kWhite, 21.0},
      {kWhite, kBlack, 21.0},
      {Grey(128), Grey(128), 1.0},
      // The grey that just passes for body text on white.
      {Grey(0x76), kWhite, 4.54},
      // White on the default scheme's grey page: too little.
      {kWhite, Grey(0x80), 3.95},
      {TRGBColor::FromRGB(0x0000FF), kWhite, 8.59},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(ContrastRatio(c.a, c.b), c.ratio, 0.01) << c.ratio;
  }
  EXPECT_NEAR(RelativeLuminance(kWhite), 1.0, 1e-9);
  EXPECT_NEAR(RelativeLuminance(kBlack), 0.0, 1e-9);
}

TEST(ReadableColors, CompositeOverAnOpaqueBackground) {
  EXPECT_EQ(Composite(kBlack, 160, kWhite), Grey(95));
  EXPECT_EQ(Composite(kWhite, 255, kBlack), kWhite);
  EXPECT_EQ(Composite(kWhite, 0, Grey(7)), Grey(7));
  // round(128 × 160 / 255 + 128 × 95 / 255): the default thumb vanishes on
  // a page of its own grey.
  EXPECT_EQ(Composite(Grey(128), 160, Grey(128)), Grey(128));
}

TEST(ReadableColors, ReadableOnKeepsWhatPassesAndMovesWhatDoesNot) {
  // Readable already: unchanged.
  EXPECT_EQ(ReadableOn(Grey(0xAA), {kBlack}), Grey(0xAA));
  EXPECT_EQ(ReadableOn(Grey(0x40), {TRGBColor::FromRGB(0xE7E5D7)}), Grey(0x40));
  // White on mid grey can only get darker; the result passes and is the
  // least change that does.
  const TRGBColor onGrey = ReadableOn(kWhite, {Grey(0x80)});
  EXPECT_GE(ContrastRatio(onGrey, Grey(0x80)), kTextContrast);
  EXPECT_LT(RelativeLuminance(onGrey), RelativeLuminance(Grey(0x80)));
  const TRGBColor oneStepLighter{static_cast<uint8_t>(onGrey.R + 1),
                                 static_cast<uint8_t>(onGrey.G + 1),
                                 static_cast<uint8_t>(onGrey.B + 1)};
  EXPECT_LT(ContrastRatio(oneStepLighter, Grey(0x80)), kTextContrast);
  // Grey text on white moves towards black, keeping its hue (none here).
  const TRGBColor onWhite = ReadableOn(Grey(0x88), {kWhite});
  EXPECT_EQ(onWhite.R, onWhite.G);
  EXPECT_EQ(onWhite.G, onWhite.B);
  EXPECT_GE(ContrastRatio(onWhite, kWhite), kTextContrast);
  // Against several surfaces the worst one counts.
  const TRGBColor onBoth = ReadableOn(Grey(0x88), {kWhite, Grey(0xDD)});
  EXPECT_GE(ContrastRatio(onBoth, Grey(0xDD)), kTextContrast);
  // No surfaces: nothing to be readable on.
  EXPECT_EQ(ReadableOn(Grey(0x80), {}), Grey(0x80));
}

TEST(ReadableColors, ReadableOnMeasuresTheBlendOfATranslucentColor) {
  const uint8_t alpha = 160;
  const TRGBColor thumb = ReadableOn(Grey(128), {Grey(128)}, kMarkContrast, alpha);
  EXPECT_GE(ContrastRatio(Composite(thumb, alpha, Grey(128)), Grey(128)), kMarkContrast);
  // When no mix reaches the ratio, the best one: black on a page of the
  // grey where black and white contrast alike.
  const TRGBColor best = ReadableOn(Grey(128), {Grey(0x76)}, 21.0);
  EXPECT_EQ(best, kBlack);
}

// Searches are kept per thread: asked again, in another order and past the
// number kept, each gives what a thread that never searched before finds.
TEST(ReadableColors, KeptSearchesAnswerOnlyTheirOwnQuestion) {
  struct Question {
    TRGBColor color;
    std::vector<TRGBColor> surfaces;
    double ratio;
    uint8_t alpha;
  };
  std::vector<Question> questions;
  for (uint8_t v = 0x70; v <= 0x90; v += 4) {
    questions.push_back({kWhite, {Grey(v)}, kTextContrast, 255});
    questions.push_back({kWhite, {Grey(v)}, 7.0, 255});
    questions.push_back({kWhite, {Grey(v)}, kTextContrast, 180});
    questions.push_back({kWhite, {Grey(v), Grey(0x60)}, kTextContrast, 255});
  }
  auto ask = [](const Question& q) {
    switch (q.surfaces.size()) {
      case 1:
        return ReadableOn(q.color, {q.surfaces[0]}, q.ratio, q.alpha);
      default:
        return ReadableOn(q.color, {q.surfaces[0], q.surfaces[1]}, q.ratio, q.alpha);
    }
  };
  std::vector<TRGBColor> first;
  std::thread([&] {
    for (const Question& q : questions) first.push_back(ask(q));
  }).join();
  for (int round = 0; round < 2; ++round) {
    for (size_t i = questions.size(); i-- > 0;) {
      SCOPED_TRACE(i);
      EXPECT_EQ(ask(questions[i]), first[i]);
    }
  }
}

}  // namespace
}  // namespace orvelle
