// Images and masks of the Qt canvas.

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "html/base/webp_decoder.h"
#include "html/paint/qt/qt_canvas.h"
#include "html/paint/qt/qt_image_decoder.h"

namespace orvelle {
namespace {

// Turns image files, encoded bytes, SVG text and raw pixels into image handles, and paints those
// handles as single pictures, repeated tiles or masks. A handle is the address of a heap-allocated
// TVellumQtImage: the caller owns it until FreeImage, and zero stands for no image. An image
// carries either pixels or an SVG renderer, and the drawing methods branch on which one is set.
// SVG pictures draw through this same canvas, so rendering one into a tile has to put the painter,
// path and stack state back afterwards. Each PushMask is meant to be matched by one PopMask.
TVellumQtImage* AsImage(TVellumImageHandle image) {
  return reinterpret_cast<TVellumQtImage*>(image);
}

// After release() the handle is the only reference to the object, so dropping it without FreeImage
// leaks the image.
TVellumImageHandle ToHandle(std::unique_ptr<TVellumQtImage> image) {
  return reinterpret_cast<TVellumImageHandle>(image.release());
}

TVellumImageHandle FromDecoded(QImage decoded) {
  if (decoded.isNull()) return 0;
  auto image = std::make_unique<TVellumQtImage>();
  // The size is read before the move below empties the decoded image.
  image->Width = decoded.width();
  image->Height = decoded.height();
  image->Image = std::move(decoded);
  // CanMask and PushMask accept only images with this flag, which CreateImageFromPixels does not
  // set.
  image->FromDecoder = true;
  return ToHandle(std::move(image));
}

// The whole file, or nothing when it cannot be read or is too large.
bool ReadFile(const std::string& file_name, QByteArray& bytes) {
  // Regular files only, and never more than the limit: a device such as
  // /dev/zero reports no size and never ends.
  if (!QFileInfo(QString::fromStdString(file_name)).isFile()) return false;
  QFile file(QString::fromStdString(file_name));
  if (!file.open(QIODevice::ReadOnly)) return false;
  if (file.size() > kMaxEncodedImageBytes) return false;
  // Asking for one byte beyond the limit exposes a file that grew after the size check: exactly
  // the limit passes the test below, one byte more fails it.
  bytes = file.read(kMaxEncodedImageBytes + 1);
  return file.error() == QFileDevice::NoError && bytes.size() <= kMaxEncodedImageBytes;
}

// The span only views the array's memory, so the array must stay alive and unchanged while it is
// in use.
std::span<const uint8_t> Bytes(const QByteArray& bytes) {
  return {reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<size_t>(bytes.size())};
}

bool AllFinite(std::initializer_list<float> values) {
  for (float v : values) {
    if (!std::isfinite(v)) return false;
  }
  return true;
}

}  // namespace

// The suffix alone decides whether a file is SVG, in any letter case. Other files go to the raster
// decoder whatever their suffix, and only a "webp" suffix earns a second attempt when that fails.
TVellumImageHandle TVellumQtCanvas::LoadImageFromFile(const std::string& file_name) {
  const QFileInfo info(QString::fromStdString(file_name));
  const QString full = info.absoluteFilePath();
  const QString ext = info.suffix().toLower();
  QByteArray bytes;
  if (ext == QStringLiteral("svg")) {
    // SVG never reaches an image reader: our own renderer draws it.
    if (!info.exists() || !ReadFile(full.toStdString(), bytes) || bytes.isEmpty()) return 0;
    return LoadSvg(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
  }
  if (!ReadFile(full.toStdString(), bytes) || bytes.isEmpty()) return 0;
  if (const TVellumImageHandle image = FromDecoded(DecodeRasterImage(Bytes(bytes)))) return image;
  if (ext != QStringLiteral("webp") || !IsWebPAvailable()) return 0;
  int32_t width = 0, height = 0;
  uint8_t* pixels = nullptr;
  if (!DecodeWebP(reinterpret_cast<const uint8_t*>(bytes.constData()),
                  static_cast<size_t>(bytes.size()), width, height, pixels)) {
    return 0;
  }
  // Rows are copied without conversion, so this relies on DecodeWebP giving tightly packed
  // four-byte pixels already in this premultiplied layout.
  QImage decoded(width, height, QImage::Format_ARGB32_Premultiplied);
  if (!decoded.isNull()) {
    for (int y = 0; y < height; ++y) {
      std::memcpy(decoded.scanLine(y), pixels + static_cast<size_t>(y) * width * 4,
                  static_cast<size_t>(width) * 4);
    }
  }
  // Reached whether or not the QImage could be allocated, so the decoder's buffer is released
  // either way; a null QImage then becomes handle 0.
  FreeWebP(pixels);
  return FromDecoded(std::move(decoded));
}

// There is no file name to go by here, so neither the SVG route nor the WebP retry applies.
TVellumImageHandle TVellumQtCanvas::LoadImageFromStream(std::span<const uint8_t> data) {
  if (data.empty()) return 0;
  return FromDecoded(DecodeRasterImage(data));
}

TVellumImageHandle TVellumQtCanvas::LoadSvg(std::string_view data) {
  if (data.empty()) return 0;
  auto renderer = std::make_unique<TVellumSvgCanvasRenderer>(this);
  float w = 0, h = 0;
  if (!renderer->LoadFromString(data, w, h)) return 0;
  auto image = std::make_unique<TVellumQtImage>();
  // The picture's own size is what layout sees: held within the limits of a
  // decoded image, so no page lays out around a larger one.
  FitImageSize(w, h, image->Width, image->Height);
  image->Svg = std::move(renderer);
  return ToHandle(std::move(image));
}

// An SVG picture can itself contain SVG images that come back here through the canvas. The counter
// is raised only while a picture draws, so it measures depth, not the number of pictures; at the
// limit nothing is drawn.
void TVellumQtCanvas::DrawSvgImage(TVellumQtImage& image, float x, float y, float w, float h) {
  if (svg_nesting_ >= kMaxSvgImageNesting) return;
  ++svg_nesting_;
  image.Svg->Draw(x, y, w, h);
  --svg_nesting_;
}

// Each image keeps one rendering, looked up by pixel size; another size replaces it. The reference
// points into the image, so it is good only until the next such replacement.
const QImage& TVellumQtCanvas::SvgTileImage(TVellumQtImage& image, QSize size, float w, float h) {
  if (image.SvgTile.size() == size) return image.SvgTile;
  QImage tile(size, QImage::Format_ARGB32_Premultiplied);
  if (tile.isNull()) {
    // Dropping the old tile makes the caller see a null image instead of one of the wrong size.
    image.SvgTile = QImage();
    return image.SvgTile;
  }
  tile.fill(Qt::transparent);
  // The picture draws through this canvas, into the tile: the painter is
  // swapped for the tile's while it draws, and everything the drawing pushes
  // is popped before the swap back.
  QPainter painter(&tile);
  painter.setRenderHints(current_->renderHints());
  // Stretches w by h units over the whole pixel grid. A width of 10.2 at device scale 2 gets 21
  // pixels and a scale of 21 / 10.2, about 2.06, so no partly empty column is left to show as a
  // seam between tiles.
  painter.setTransform(QTransform::fromScale(size.width() / double{w}, size.height() / double{h}));
  QPainter* const below = current_;
  const size_t mark = stack_.size();
  // The caller may be halfway through building a path, and the picture uses the same members for
  // its own.
  const QPainterPath path = path_;
  const bool has_path = has_path_, figure_open = figure_open_, path_bad = path_bad_;
  current_ = &painter;
  path_ = QPainterPath();
  has_path_ = figure_open_ = path_bad_ = false;
  DrawSvgImage(image, 0, 0, w, h);
  while (stack_.size() > mark) PopEntry();
  current_ = below;
  path_ = path;
  has_path_ = has_path;
  figure_open_ = figure_open;
  path_bad_ = path_bad;
  // The painter must let go of the tile before the image is moved away from under it.
  painter.end();
  image.SvgTile = std::move(tile);
  return image.SvgTile;
}

TVellumImageHandle TVellumQtCanvas::CreateImageFromPixels(int32_t width, int32_t height,
                                                          const uint8_t* pixels, int32_t stride) {
  if (!pixels || !ImageSizeAllowed(width, height)) return 0;
  // A stride may exceed the row for padding: width 3 with stride 16 copies 12 bytes from offsets
  // 0, 16, 32. Computing in 64 bits keeps width * 4 from overflowing, and negative strides are
  // refused.
  if (static_cast<int64_t>(stride) < static_cast<int64_t>(width) * 4) return 0;
  QImage copy(width, height, QImage::Format_ARGB32_Premultiplied);
  if (copy.isNull()) return 0;
  for (int y = 0; y < height; ++y) {
    std::memcpy(copy.scanLine(y), pixels + static_cast<size_t>(y) * static_cast<size_t>(stride),
                static_cast<size_t>(width) * 4);
  }
  auto image = std::make_unique<TVellumQtImage>();
  image->Width = width;
  image->Height = height;
  image->Image = std::move(copy);
  return ToHandle(std::move(image));
}

// Handle 0 is harmless, since deleting a null pointer does nothing.
void TVellumQtCanvas::FreeImage(TVellumImageHandle image) {
  delete AsImage(image);
}

void TVellumQtCanvas::GetImageSize(TVellumImageHandle image, float& w, float& h) {
  const TVellumQtImage* img = AsImage(image);
  w = img ? static_cast<float>(img->Width) : 0;
  h = img ? static_cast<float>(img->Height) : 0;
}

void TVellumQtCanvas::DrawImage(TVellumImageHandle image, float x, float y, float w, float h) {
  TVellumQtImage* img = AsImage(image);
  if (!img || !current_ || !AllFinite({x, y, w, h})) return;
  if (img->Svg) {
    DrawSvgImage(*img, x, y, w, h);
    return;
  }
  if (img->Image.isNull()) return;
  // Decoded images are snapped before drawing, whereas SVG pictures above get the rectangle as
  // given.
  current_->drawImage(ClampRect(SnapRect(x, y, w, h)), img->Image);
}

void TVellumQtCanvas::DrawImageTiled(TVellumImageHandle image, float tile_x, float tile_y,
                                     float tile_w, float tile_h, float area_x, float area_y,
                                     float area_w, float area_h) {
  TVellumQtImage* img = AsImage(image);
  if (!img || !current_ || (img->Image.isNull() && !img->Svg)) return;
  // Written as a negated comparison so that NaN is refused along with zero and negative sizes.
  if (!(tile_w > 0) || !(tile_h > 0)) return;
  if (!AllFinite({tile_x, tile_y, tile_w, tile_h, area_x, area_y, area_w, area_h})) return;
  const QImage* texture = &img->Image;
  if (img->Svg) {
    // The picture is rendered once at the tile's device size and repeated
    // like a decoded image; a tile too large for that is drawn per tile.
    const QTransform& t = current_->worldTransform();
    // The row lengths of the matrix give the device scale of each axis even under rotation: a
    // quarter turn at scale 2 has m11 = 0 and m12 = 2, so sx is still 2.
    const double sx = std::hypot(t.m11(), t.m12()), sy = std::hypot(t.m21(), t.m22());
    const double dw = std::ceil(double{tile_w} * sx), dh = std::ceil(double{tile_h} * sy);
    // Capping at 1e9 keeps the conversion to an integer defined for huge or infinite sizes. A size
    // under one pixel also takes the per-tile route.
    if (!(dw >= 1 && dh >= 1) || !ImageSizeAllowed(static_cast<int64_t>(std::min(dw, 1e9)),
                                                   static_cast<int64_t>(std::min(dh, 1e9)))) {
      TVellumCanvas::DrawImageTiled(image, tile_x, tile_y, tile_w, tile_h, area_x, area_y, area_w,
                                    area_h);
      return;
    }
    texture =
        &SvgTileImage(*img, QSize(static_cast<int>(dw), static_cast<int>(dh)), tile_w, tile_h);
    if (texture->isNull()) return;
  }
  if (texture->width() == 0 || texture->height() == 0) return;
  // One fill with the image as a repeating brush, whatever the tile count.
  QBrush brush(*texture);
  // The scale applies first, then the shift. A 100-pixel texture for a 50-unit tile at x = 10 is
  // scaled by 0.5, so it covers 10 to 60 and the next repeat starts at 60.
  brush.setTransform(
      QTransform::fromScale(double{tile_w} / texture->width(), double{tile_h} / texture->height()) *
      QTransform::fromTranslate(Clamp(tile_x), Clamp(tile_y)));
  current_->fillRect(ClampRect(SnapRect(area_x, area_y, area_w, area_h)), brush);
}

// Uses the same image conditions as PushMask; an SVG picture fails because its Image stays null.
bool TVellumQtCanvas::CanMask(TVellumImageHandle image) {
  const TVellumQtImage* img = AsImage(image);
  return img && img->FromDecoder && !img->Image.isNull();
}

void TVellumQtCanvas::PushMask(TVellumImageHandle image, float x, float y, float w, float h) {
  if (!current_) return;
  TVellumQtImage* img = AsImage(image);
  const bool usable = img && img->FromDecoder && !img->Image.isNull() && w > 0 && h > 0 &&
                      AllFinite({x, y, w, h}) && live_layers_ < kMaxLayerImages;
  if (!usable) {
    // Nothing to mask with: an entry all the same, so that its PopMask pops
    // this and nothing of the caller's.
    Entry e;
    e.Kind = EntryKind::kMask;
    stack_.push_back(std::move(e));
    return;
  }
  // Taken before PushLayer, which may change the painter that current_ points to.
  const QTransform at_push = current_->worldTransform();
  PushLayer(EntryKind::kMask, 1);
  Entry& e = stack_.back();
  if (!e.Offscreen) return;
  if (img->MaskAlpha.isNull()) {
    // The mask's alpha is the image's red byte; made once per image.
    QImage mask(img->Image.size(), QImage::Format_ARGB32_Premultiplied);
    for (int row = 0; row < mask.height(); ++row) {
      const uchar* src = img->Image.constScanLine(row);
      uchar* dst = mask.scanLine(row);
      for (int col = 0; col < mask.width(); ++col) {
        dst[4 * col + 0] = 0;
        dst[4 * col + 1] = 0;
        dst[4 * col + 2] = 0;
        // Byte 2 is red in a little-endian 32-bit pixel, so red 200 gives alpha 200. The zero
        // colour bytes keep the pixel valid as premultiplied at any alpha.
        dst[4 * col + 3] = src[4 * col + 2];
      }
    }
    img->MaskAlpha = std::move(mask);
  }
  e.Mask = img->MaskAlpha;
  e.MaskRect = ClampRect(QRectF(x, y, w, h));
  // Maps mask units to the device first, then into the layer: device point (120, 80) with origin
  // (100, 50) lands at (20, 30).
  e.MaskTransform = at_push * QTransform::fromTranslate(-e.Origin.x(), -e.Origin.y());
}

void TVellumQtCanvas::PopMask() {
  PopThrough(EntryKind::kMask);
}

}  // namespace orvelle
