// Our own pictures drawn by the SVG canvas renderer on the QPainter canvas,
// compared with the reference renderer (rsvg-convert, run at test time).
// Each picture in svg_pictures/ shows one feature; the program's own
// resources are compared as well.

#include <gtest/gtest.h>

#include <QFile>
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "html/paint/qt/qt_svg_picture.h"
#include "html/paint/qt/support/qt_test_support.h"
#include "html/paint/qt/support/svg_reference.h"

namespace orvelle {
namespace {

namespace fs = std::filesystem;

struct TReferenceCase {
  std::string Path;
  std::string Name;
  int Scale = 2;
  bool Text = false;  // glyph rasterisers differ: a lower bar
};

std::vector<TReferenceCase> ReferenceCases() {
  std::vector<TReferenceCase> cases;
  const fs::path root(ORVELLE_SOURCE_DIR);
  const auto add = [&](const fs::path& dir, const std::string& prefix, int scale) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
      if (entry.path().extension() != ".svg") continue;
      TReferenceCase c;
      c.Path = entry.path().string();
      c.Name = prefix + entry.path().stem().string();
      c.Scale = scale;
      c.Text = entry.path().stem().string().find("text") != std::string::npos;
      cases.push_back(c);
    }
  };
  add(root / "tests/html/paint/qt/svg_pictures", "", 2);
  // The program's icons are drawn small; a size where their details show.
  add(root / "resources/svg", "resource_", 3);
  std::sort(cases.begin(), cases.end(),
            [](const TReferenceCase& a, const TReferenceCase& b) { return a.Name < b.Name; });
  return cases;
}

class SvgReference : public ::testing::TestWithParam<TReferenceCase> {};

TEST_P(SvgReference, MatchesTheReferenceRenderer) {
  const TReferenceCase& c = GetParam();
  test::EnsureQtApp();
  if (!test::HasReferenceRenderer()) GTEST_SKIP() << "rsvg-convert is not installed";
  QFile file(QString::fromStdString(c.Path));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << c.Path;
  const QByteArray data = file.readAll();

  TVellumQtSvgPicture picture;
  ASSERT_TRUE(picture.Load(std::string_view(data.constData(), static_cast<size_t>(data.size()))));
  const int w = static_cast<int>(picture.Width()) * c.Scale;
  const int h = static_cast<int>(picture.Height()) * c.Scale;
  ASSERT_GT(w, 0);
  ASSERT_GT(h, 0);
  const QImage ours =
      picture.Render(QSize(w, h), 0, 0, static_cast<float>(w), static_cast<float>(h)).copy();
  const QImage reference = test::ReferenceRender(QString::fromStdString(c.Path), w, h);
  ASSERT_FALSE(reference.isNull()) << "rsvg-convert failed on " << c.Path;
  ASSERT_EQ(reference.size(), ours.size());

  const test::TPictureMatch match = test::ComparePictures(ours, reference);
  test::MaybeSaveComparison(ours, reference, match.Diff, "svg-reference-" + c.Name);
  const double needed = c.Text ? 0.97 : 0.99;
  EXPECT_GE(match.Fraction, needed) << c.Name << ": " << match.Fraction * 100 << " % match";
  // Something was drawn: a blank result must not pass as a match of a
  // nearly blank reference.
  bool any = false;
  for (int y = 0; y < ours.height() && !any; ++y) {
    for (int x = 0; x < ours.width() && !any; ++x) any = ours.pixelColor(x, y).alpha() > 0;
  }
  EXPECT_TRUE(any) << c.Name << " drew nothing";
}

INSTANTIATE_TEST_SUITE_P(Pictures, SvgReference, ::testing::ValuesIn(ReferenceCases()),
                         [](const ::testing::TestParamInfo<TReferenceCase>& info) {
                           return info.param.Name;
                         });

}  // namespace
}  // namespace orvelle
