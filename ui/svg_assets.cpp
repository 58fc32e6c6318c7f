/*
 * Turns compiled-in SVG files into pictures and rendered images for status displays. A name is
 * looked up in a table, its bytes are read from the Qt resource path and parsed by LoadSvgPicture,
 * and RenderSVG paints the picture into a transparent image. The dots and their renderings live in
 * one shared TAssets, filled on demand and emptied by FreeSvgAssets, while StatusImage loads its
 * picture anew on each call. GetStatusDot and FreeSvgAssets touch the same unlocked state as
 * StatusDotImage, so they belong on the GUI thread too.
 */
#include "ui/svg_assets.h"

#include <QFile>
#include <QPainter>
#include <array>
#include <map>
#include <tuple>

namespace orvelle {
namespace {

struct TResourceFile {
  std::string_view Name;
  const char* Path;
};

// ReadProgramResourceFile finds only names listed here, even if a file is compiled in.
constexpr TResourceFile kResources[] = {
    {"DOT_GREEN", ":/svg/dot_green.svg"},
    {"DOT_YELLOW", ":/svg/dot_yellow.svg"},
    {"DOT_RED", ":/svg/dot_red.svg"},
    {"DOT_GREY", ":/svg/dot_grey.svg"},
    {"DOT_BLUE", ":/svg/dot_blue.svg"},
    {"STATUS_CERT_PROBLEM", ":/svg/status_cert_problem.svg"},
    {"STATUS_UNREACHABLE", ":/svg/status_unreachable.svg"},
    {"STATUS_HANDSHAKE_FAILED", ":/svg/status_handshake_failed.svg"},
    {"MAIN_ICON", ":/svg/main_icon.svg"},
    {"TB_ADD_HOST", ":/svg/tb_add_host.svg"},
    {"TB_SETTINGS", ":/svg/tb_settings.svg"},
    {"TB_TABLE", ":/svg/tb_table.svg"},
    {"TB_TILES", ":/svg/tb_tiles.svg"},
    {"TB_REFRESH", ":/svg/tb_refresh.svg"},
    {"TB_DETAILS", ":/svg/tb_details.svg"},
};

// Indexes kDotNames and TAssets::dots, so a new dot goes before dCount and its name at the same
// position in kDotNames.
enum TDot { dGreen, dYellow, dRed, dGrey, dBlue, dCount };
constexpr const char* kDotNames[dCount] = {"DOT_GREEN", "DOT_YELLOW", "DOT_RED", "DOT_GREY",
                                           "DOT_BLUE"};

// The resources behind the status images, in image order.
constexpr const char* kStatusImageNames[kStatusImageCount] = {"DOT_GREEN",
                                                              "DOT_YELLOW",
                                                              "STATUS_CERT_PROBLEM",
                                                              "STATUS_UNREACHABLE",
                                                              "STATUS_HANDSHAKE_FAILED",
                                                              "DOT_GREY",
                                                              "DOT_BLUE"};

// The five failure statuses share the red dot. With no default label, compilers can warn about a
// status that is not handled here.
TDot DotOf(TCertStatus status) {
  switch (status) {
    case TCertStatus::csOK:
      return dGreen;
    case TCertStatus::csExpiring:
      return dYellow;
    case TCertStatus::csExpired:
    case TCertStatus::csChainError:
    case TCertStatus::csMismatch:
    case TCertStatus::csUnreachable:
    case TCertStatus::csTLSError:
      return dRed;
    case TCertStatus::csChecking:
      return dBlue;
    case TCertStatus::csPending:
      break;
  }
  return dGrey;
}

struct TAssets {
  // True once loading was tried, even if some pictures came out null.
  bool dotsLoaded = false;
  std::array<std::unique_ptr<TSvgPicture>, dCount> dots;
  // (dot, device width, device height, ratio × 1000) → image.
  std::map<std::tuple<int, int, int, int>, QImage> dotImages;
};

TAssets& Assets() {
  static TAssets assets;
  return assets;
}

}  // namespace

// An unknown name and a file that cannot be opened both give nullopt; an empty file gives an empty
// byte vector.
std::optional<TBytes> ReadProgramResourceFile(std::string_view name) {
  for (const auto& resource : kResources) {
    if (resource.Name != name) continue;
    QFile file(QString::fromLatin1(resource.Path));
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray data = file.readAll();
    return TBytes(data.begin(), data.end());
  }
  return std::nullopt;
}

std::unique_ptr<TSvgPicture> LoadSVGResource(std::string_view name) {
  const std::optional<TBytes> data = ReadProgramResourceFile(name);
  if (!data) return nullptr;
  // The view borrows the bytes of data, which last only until this function returns.
  return LoadSvgPicture(
      std::string_view(reinterpret_cast<const char*>(data->data()), data->size()));
}

const TSvgPicture* GetStatusDot(TCertStatus status) {
  TAssets& assets = Assets();
  if (!assets.dotsLoaded) {
    // Set before the loop and regardless of its outcome, so a dot that fails to load stays null
    // instead of being read again on each repaint.
    assets.dotsLoaded = true;
    for (int dot = 0; dot < dCount; ++dot) assets.dots[dot] = LoadSVGResource(kDotNames[dot]);
  }
  // Owned by the shared assets: the pointer is valid until FreeSvgAssets.
  return assets.dots[DotOf(status)].get();
}

void DrawSVG(QPainter& painter, const TSvgPicture& svg, float x, float y, float w, float h) {
  const QRectF box = svg.ViewBox();
  if (box.width() <= 0 || box.height() <= 0 || w <= 0 || h <= 0) return;
  // The smaller factor keeps the whole box inside: a 24 × 12 box in 48 × 48 scales by min(2, 4) =
  // 2 to 48 × 24, leaving the lower 24 units empty.
  const double scale = std::min(w / box.width(), h / box.height());
  const double dw = box.width() * scale;
  const double dh = box.height() * scale;
  svg.Render(painter, QRectF(x + (w - dw) / 2, y, dw, dh));
}

QImage RenderSVG(const TSvgPicture& svg, QSize size, qreal devicePixelRatio) {
  // Rounded to whole device pixels: 15 logical pixels at ratio 1.5 are 22.5, which gives 23.
  const QSize device(qRound(size.width() * devicePixelRatio),
                     qRound(size.height() * devicePixelRatio));
  QImage image(device, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  // Set before the painter is created, so that it works in logical units and DrawSVG can be given
  // the unscaled size.
  image.setDevicePixelRatio(devicePixelRatio);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  DrawSVG(painter, svg, 0, 0, static_cast<float>(size.width()), static_cast<float>(size.height()));
  return image;
}

const QImage& StatusDotImage(TCertStatus status, QSize size, qreal devicePixelRatio) {
  TAssets& assets = Assets();
  const int dot = DotOf(status);
  // Keyed by dot, not status, so all red statuses share one image. The ratio is part of the key
  // because 32 device pixels are 32 logical ones at ratio 1 but 16 at ratio 2.
  const auto key =
      std::make_tuple(dot, qRound(size.width() * devicePixelRatio),
                      qRound(size.height() * devicePixelRatio), qRound(devicePixelRatio * 1000));
  auto it = assets.dotImages.find(key);
  if (it != assets.dotImages.end()) return it->second;
  QImage image;
  if (const TSvgPicture* picture = GetStatusDot(status)) {
    image = RenderSVG(*picture, size, devicePixelRatio);
  } else {
    // A missing picture gives a transparent image of the same size, cached like a real one, so
    // callers need no special case.
    image = QImage(std::get<1>(key), std::get<2>(key), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    image.setDevicePixelRatio(devicePixelRatio);
  }
  // Map nodes do not move when others are added, so the returned reference holds until
  // FreeSvgAssets clears the map.
  return assets.dotImages.emplace(key, std::move(image)).first->second;
}

// Finer than DotOf: the failures split into certificate problems (2), unreachable (3) and
// handshake (4). The numbers are positions in kStatusImageNames and must change together with it.
int StatusImageIndex(TCertStatus status) {
  switch (status) {
    case TCertStatus::csOK:
      return 0;
    case TCertStatus::csExpiring:
      return 1;
    case TCertStatus::csExpired:
    case TCertStatus::csChainError:
    case TCertStatus::csMismatch:
      return 2;
    case TCertStatus::csUnreachable:
      return 3;
    case TCertStatus::csTLSError:
      return 4;
    case TCertStatus::csChecking:
      return 6;
    case TCertStatus::csPending:
      break;
  }
  return 5;
}

QImage StatusImage(int index, int pixels) {
  if (index < 0 || index >= kStatusImageCount || pixels <= 0) return {};
  auto picture = LoadSVGResource(kStatusImageNames[index]);
  if (!picture) {
    QImage empty(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    empty.fill(Qt::transparent);
    return empty;
  }
  // At ratio 1 logical and device pixels are the same, so the image list receives plain pixel
  // sizes.
  return RenderSVG(*picture, QSize(pixels, pixels), 1.0);
}

const std::vector<int>& StatusImagePixelSizes() {
  // These are 16 logical pixels at the ratios 1, 1.25, 1.5, 2, 2.5, 3 and 4.
  static const std::vector<int> sizes = {16, 20, 24, 32, 40, 48, 64};
  return sizes;
}

// Pointers from GetStatusDot and references from StatusDotImage dangle after this. Resetting
// dotsLoaded lets a later call load the dots again.
void FreeSvgAssets() {
  TAssets& assets = Assets();
  assets.dotImages.clear();
  for (auto& dot : assets.dots) dot.reset();
  assets.dotsLoaded = false;
}

}  // namespace orvelle
