/*
 * Follows the status dots from a resource name to finished pixels, probing chosen points for
 * colour, alpha and position. A status leads to a dot that several statuses may share, and the dot
 * to an image for each size and pixel ratio, which later calls are expected to hand out again. A
 * second set of pictures, one per status image index, is checked on its own and again through the
 * image list. Several cases also save what they drew for viewing, and one holds the drawings
 * against a separate renderer.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <cstdlib>
#include <set>

#include "core/display.h"
#include "html/paint/qt/support/svg_reference.h"
#include "ui/status_image_list.h"
#include "ui/support/page_picture.h"
#include "ui/support/test_output.h"
#include "ui/svg_assets.h"

namespace orvelle {
namespace {

// Kept by hand: a status added to the enumeration is not covered by the loop over all statuses
// until it is listed here.
constexpr TCertStatus kAllStatuses[] = {
    TCertStatus::csOK,         TCertStatus::csExpiring, TCertStatus::csExpired,
    TCertStatus::csChainError, TCertStatus::csMismatch, TCertStatus::csUnreachable,
    TCertStatus::csTLSError,   TCertStatus::csPending,  TCertStatus::csChecking};

// The colour the dot of a status is painted in: its status colour; the red
// dot, shared by every error, carries the error red.
TRGBColor DotColor(TCertStatus status) {
  // Only csExpired is redirected, because its own status colour is not the one its dot is painted
  // in. The other errors are compared with their own status colours, which must therefore lie
  // close to the same red.
  return status == TCertStatus::csExpired ? StatusColor(TCertStatus::csChainError)
                                          : StatusColor(status);
}

void SkipWithoutRenderer() {
  if (!HasSvgRenderer()) GTEST_SKIP() << "no SVG renderer available";
}

void Save(const QImage& image, const QString& name) {
  testing::SaveTestPicture(image, name);
}

// Each channel is compared alone, so with a tolerance of 8 a green of 100 accepts 92 to 108. Alpha
// takes no part: a caller that needs an opaque pixel checks that separately.
bool Near(QColor a, TRGBColor b, int tolerance) {
  return std::abs(a.red() - b.R) <= tolerance && std::abs(a.green() - b.G) <= tolerance &&
         std::abs(a.blue() - b.B) <= tolerance;
}

TEST(StatusDot, EveryStatusHasTheDotOfItsColour) {
  SkipWithoutRenderer();
  for (TCertStatus status : kAllStatuses) {
    SCOPED_TRACE(StatusText(status));
    ASSERT_NE(GetStatusDot(status), nullptr);
    const QImage& square = StatusDotImage(status, QSize(16, 16), 1.0);
    ASSERT_EQ(square.size(), QSize(16, 16));
    // With an even width the true centre lies on the corner between pixels 7 and 8, so (8, 8) is
    // one of the four pixels around it, far from the blended edge.
    const QColor centre = square.pixelColor(8, 8);
    EXPECT_EQ(centre.alpha(), 255);
    EXPECT_TRUE(Near(centre, DotColor(status), 8)) << centre.name().toStdString();
  }
  EXPECT_EQ(GetStatusDot(TCertStatus::csMismatch), GetStatusDot(TCertStatus::csTLSError));
  // 42 is no listed status: a value outside the enumeration falls back to the dot of csPending
  // instead of giving null.
  EXPECT_EQ(GetStatusDot(static_cast<TCertStatus>(42)), GetStatusDot(TCertStatus::csPending));
}

TEST(StatusDot, WideImageIsCentredAndTopAligned) {
  SkipWithoutRenderer();
  for (TCertStatus status : {TCertStatus::csOK, TCertStatus::csChecking}) {
    // The dot takes the shorter side, 16, and is centred across the width: (32 - 16) / 2 = 8, so
    // it covers columns 8 to 23 and leaves eight blank columns on either side.
    const QImage& wide = StatusDotImage(status, QSize(32, 16), 1.0);
    ASSERT_EQ(wide.size(), QSize(32, 16));
    EXPECT_TRUE(Near(wide.pixelColor(16, 8), DotColor(status), 8));
    for (int y = 0; y < 16; ++y) {
      for (int x : {0, 1, 2, 3, 4, 5, 6, 7, 24, 25, 26, 27, 28, 29, 30, 31}) {
        ASSERT_EQ(wide.pixelColor(x, y).alpha(), 0) << x << "," << y;
      }
    }
    // Top-aligned: the dot reaches the first row and is symmetric around x 16.
    int left = 32, right = -1;
    // The middle row is where the dot is widest. The start values 32 and -1 lie outside the image,
    // so a row with nothing drawn fails both expectations below.
    for (int x = 0; x < 32; ++x) {
      if (wide.pixelColor(x, 8).alpha() > 0) {
        left = std::min(left, x);
        right = std::max(right, x);
      }
    }
    EXPECT_EQ(left, 8);
    EXPECT_EQ(right, 23);
    EXPECT_GT(wide.pixelColor(16, 0).alpha(), 0);
    Save(wide, QString("dot-wide-%1").arg(static_cast<int>(status)));
  }
  // Taller than wide: the picture sits at the top.
  const QImage& tall = StatusDotImage(TCertStatus::csOK, QSize(16, 32), 1.0);
  // A dot at the top fills rows 0 to 15, so row 1 is drawn and row 20 is blank. Centred vertically
  // it would fill rows 8 to 23 and fail both checks.
  EXPECT_GT(tall.pixelColor(8, 1).alpha(), 0);
  EXPECT_EQ(tall.pixelColor(8, 20).alpha(), 0);
}

TEST(StatusDot, DoubleRatioHasDevicePixelsAndASharpEdge) {
  SkipWithoutRenderer();
  const QImage& sharp = StatusDotImage(TCertStatus::csExpiring, QSize(16, 16), 2.0);
  ASSERT_EQ(sharp.size(), QSize(32, 32)) << "device pixels";
  EXPECT_EQ(sharp.devicePixelRatio(), 2.0);
  // Along the middle row and column, coverage goes from nothing to full
  // within two pixels at each edge.
  auto partial = [](const QImage& image, bool row) {
    // Counts the pixels that are neither blank nor opaque, separately for each half of the 32
    // device pixels. The larger count is returned, so a soft edge on one side can't hide behind a
    // crisp one on the other.
    int left = 0, right = 0;
    for (int i = 0; i < image.width(); ++i) {
      const int a = row ? image.pixelColor(i, 16).alpha() : image.pixelColor(16, i).alpha();
      if (a > 0 && a < 255) (i < 16 ? left : right)++;
    }
    return std::max(left, right);
  };
  EXPECT_LE(partial(sharp, true), 2);
  EXPECT_LE(partial(sharp, false), 2);
  Save(sharp, "dot-yellow-2x");
}

TEST(StatusDot, RenderedImagesAreCachedPerDeviceSize) {
  SkipWithoutRenderer();
  // Addresses are compared, not contents: an equal picture drawn a second time into another object
  // would not pass.
  const QImage* first = &StatusDotImage(TCertStatus::csOK, QSize(16, 16), 1.0);
  EXPECT_EQ(first, &StatusDotImage(TCertStatus::csOK, QSize(16, 16), 1.0));
  // QImage changes its cache key when its pixels are altered, so an equal key shows that the
  // stored image was not painted over between calls.
  EXPECT_EQ(first->cacheKey(), StatusDotImage(TCertStatus::csOK, QSize(16, 16), 1.0).cacheKey());
  // The same 16 x 16 request at ratio 2.0 needs 32 x 32 device pixels, so it must not be answered
  // with the entry for ratio 1.0.
  EXPECT_NE(first, &StatusDotImage(TCertStatus::csOK, QSize(16, 16), 2.0));
  // Statuses that share a dot share its images.
  EXPECT_EQ(&StatusDotImage(TCertStatus::csMismatch, QSize(20, 20), 1.0),
            &StatusDotImage(TCertStatus::csExpired, QSize(20, 20), 1.0));
}

TEST(StatusDot, StatusImagesAreSevenDistinctPictures) {
  SkipWithoutRenderer();
  // Nine statuses map to seven indexes, as expired, chain error and mismatch share index 2.
  // csTLSError has a picture of its own here although it shares its dot with csMismatch.
  const struct {
    TCertStatus status;
    int index;
  } order[] = {
      {TCertStatus::csOK, 0},         {TCertStatus::csExpiring, 1}, {TCertStatus::csExpired, 2},
      {TCertStatus::csChainError, 2}, {TCertStatus::csMismatch, 2}, {TCertStatus::csUnreachable, 3},
      {TCertStatus::csTLSError, 4},   {TCertStatus::csPending, 5},  {TCertStatus::csChecking, 6}};
  for (const auto& o : order) EXPECT_EQ(StatusImageIndex(o.status), o.index);

  for (int pixels : {16, 32}) {
    SCOPED_TRACE(pixels);
    // Holds the raw pixels of each picture. Two identical pictures collapse into one entry, and
    // the size then falls short of the image count. Each pixel size gets a fresh set, since shapes
    // that differ at 32 pixels could still coincide at 16.
    std::set<QByteArray> distinct;
    QImage sheet(pixels * kStatusImageCount, pixels, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    for (int i = 0; i < kStatusImageCount; ++i) {
      const QImage image = StatusImage(i, pixels);
      ASSERT_EQ(image.size(), QSize(pixels, pixels));
      EXPECT_EQ(image.pixelColor(pixels / 2, pixels / 4).alpha(), 255) << i;
      // This QByteArray constructor copies the bytes, so the entry outlives the image, which goes
      // away at the end of each pass.
      distinct.insert(QByteArray(reinterpret_cast<const char*>(image.constBits()),
                                 static_cast<int>(image.sizeInBytes())));
      painter.drawImage(i * pixels, 0, image);
    }
    painter.end();
    EXPECT_EQ(distinct.size(), static_cast<size_t>(kStatusImageCount));
    Save(sheet, QString("status-images-%1").arg(pixels));
  }
  // Indexes run from 0 to 6, so 7 is the first one past the end and gives a null image.
  EXPECT_TRUE(StatusImage(7, 16).isNull());
}

TEST(StatusDot, ResourcesLoadByNameAndUnknownNamesGiveNothing) {
  SkipWithoutRenderer();
  for (const char* name :
       {"DOT_GREEN", "DOT_YELLOW", "DOT_RED", "DOT_GREY", "DOT_BLUE", "MAIN_ICON",
        "STATUS_CERT_PROBLEM", "STATUS_UNREACHABLE", "STATUS_HANDSHAKE_FAILED"}) {
    auto picture = LoadSVGResource(name);
    ASSERT_NE(picture, nullptr) << name;
    EXPECT_FALSE(picture->ViewBox().isEmpty()) << name;
  }
  // The lookup is case-sensitive: this is an existing name in lower case, and it finds nothing.
  EXPECT_EQ(LoadSVGResource("dot_green"), nullptr);
  EXPECT_EQ(LoadSVGResource("MEDIA_PAUSE"), nullptr);
  auto icon = LoadSVGResource("MAIN_ICON");
  Save(RenderSVG(*icon, QSize(64, 64), 2.0), "main-icon-2x");
}

// A page of the program names its own pictures as "@NAME" images: the
// reader is in place once the page engine is set up, as at start-up.
TEST(StatusDot, PagesShowTheProgramsPicturesByName) {
  SkipWithoutRenderer();
  ASSERT_TRUE(ReadProgramResourceFile("DOT_GREEN").has_value());
  // An unknown name gives an empty optional, and the page below still has to draw its green dot
  // with such an image beside it.
  EXPECT_FALSE(ReadProgramResourceFile("NO_SUCH_PICTURE").has_value());
  const QImage page = testing::PagePicture(
      "<body style='margin:0;background:#fff'>"
      "<img src='@DOT_GREEN' width='48' height='48'><img src='@NO_SUCH_PICTURE'></body>",
      QSize(120, 80));
  Save(page, "page-program-picture");
  const int green = testing::CountPixels(
      page, [](const QColor& c) { return Near(c, StatusColor(TCertStatus::csOK), 24); });
  // The image box has 48 * 48 = 2304 pixels and 576 of them must be near the green. The low bar
  // leaves room for blank corners, blended edges and shading within the dot.
  EXPECT_GT(green, 48 * 48 / 4);
}

// The pictures as the window draws them (the resource loaded through
// LoadSVGResource, drawn by RenderSVG through the program's own renderer)
// against the reference renderer's drawing of the same file.
TEST(StatusDot, PicturesMatchTheReferenceRenderer) {
  if (!test::HasReferenceRenderer()) GTEST_SKIP() << "rsvg-convert is not installed";
  for (const char* name :
       {"DOT_GREEN", "DOT_YELLOW", "DOT_RED", "DOT_GREY", "DOT_BLUE", "MAIN_ICON",
        "STATUS_CERT_PROBLEM", "STATUS_UNREACHABLE", "STATUS_HANDSHAKE_FAILED"}) {
    // The reference renderer reads the file from the source tree, while the program's picture
    // comes from its resources. The file names are in lower case, hence the conversion.
    const QString file =
        QString(ORVELLE_SOURCE_DIR "/resources/svg/%1.svg").arg(QString(name).toLower());
    ASSERT_TRUE(QFileInfo::exists(file)) << name;
    auto picture = LoadSVGResource(name);
    ASSERT_NE(picture, nullptr) << name;
    // Gives 16 and 24 * 2.0 = 48 device pixels. The reference is asked for device pixels directly,
    // as it knows no ratio.
    for (const auto& [pixels, ratio] : {std::pair{16, 1.0}, std::pair{24, 2.0}}) {
      SCOPED_TRACE(std::string(name) + " at " + std::to_string(pixels) + " x " +
                   std::to_string(ratio));
      const QImage ours = RenderSVG(*picture, QSize(pixels, pixels), ratio);
      const int device = qRound(pixels * ratio);
      const QImage reference = test::ReferenceRender(file, device, device);
      ASSERT_FALSE(reference.isNull());
      ASSERT_EQ(ours.size(), reference.size());
      const test::TPictureMatch match = test::ComparePictures(ours, reference);
      // An expectation rather than an assertion, so that a poor match still reaches the call
      // below, which takes both pictures and their difference.
      EXPECT_GE(match.Fraction, 0.99);
      test::MaybeSaveComparison(ours, reference, match.Diff,
                                QString("ui-%1-%2").arg(name).arg(device).toStdString());
    }
  }
}

TEST(StatusDot, StatusImageListHoldsEverySize) {
  SkipWithoutRenderer();
  auto list = CreateStatusImageList();
  ASSERT_EQ(list->Count(), kStatusImageCount);
  for (int index = 0; index < kStatusImageCount; ++index) {
    // Both requests name the logical size 16; the ratio selects the picture, so the widths in
    // device pixels are 16 and 32.
    const QImage* small = list->Resolution(index, 16, 1.0);
    const QImage* large = list->Resolution(index, 16, 2.0);
    ASSERT_NE(small, nullptr);
    ASSERT_NE(large, nullptr);
    EXPECT_EQ(small->width(), 16);
    EXPECT_EQ(large->width(), 32);
  }
}

}  // namespace
}  // namespace orvelle
