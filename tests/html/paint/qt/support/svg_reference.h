#pragma once

#include <QImage>
#include <QString>
#include <string>

namespace orvelle::test {

// rsvg-convert, the reference SVG renderer, run as a separate program: it
// only turns the tests' own pictures into PNGs to compare with.
bool HasReferenceRenderer();
// The file drawn by the reference into Width x Height pixels (the picture
// scaled to fill them), premultiplied ARGB32; a null image when it fails.
QImage ReferenceRender(const QString& file, int width, int height);

// How two renderings of one picture compare. Both are composited over white
// and over black; a pixel matches when some pixel of the other image within
// one pixel of it is within Tolerance in every channel of both composites,
// checked both ways (so a missing thin line does not hide behind its
// background neighbours).
struct TPictureMatch {
  double Fraction = 0;  // matching pixels / all pixels
  QImage Diff;          // red where a pixel does not match
};
inline constexpr int kReferenceTolerance = 32;
TPictureMatch ComparePictures(const QImage& ours, const QImage& reference,
                              int tolerance = kReferenceTolerance);

// Ours, the reference and the difference side by side, saved for a person
// when ORVELLE_PAINT_PNG_DIR is set.
void MaybeSaveComparison(const QImage& ours, const QImage& reference, const QImage& diff,
                         const std::string& name);

}  // namespace orvelle::test
