// Encoded images from pages through every decoding path of the engine: the
// Qt canvas's decoder, the native container's data-URI loading (sniffing,
// SVG and WebP routes) and the WebP library. Checks: an image is either no
// image or within the pixel limits, its reported size is the decoded size,
// and freeing it gives back everything (LeakSanitizer).
//
// Seed with the test images, e.g. PNG, JPEG, BMP and GIF files written by the
// tests (ORVELLE_PAINT_PNG_DIR) and `cwebp` output:
//   build/fuzz/fuzz/image_decode_fuzzer -max_len=65536 -timeout=10 corpus/
#include <QByteArray>
#include <QGuiApplication>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "html/base/webp_decoder.h"
#include "html/paint/native_container.h"
#include "html/paint/qt/qt_canvas.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

void CheckAndFree(orvelle::TVellumQtCanvas& canvas, orvelle::TVellumImageHandle image) {
  using namespace orvelle;
  if (image == 0) return;
  float w = -1, h = -1;
  canvas.GetImageSize(image, w, h);
  Check(ImageSizeAllowed(static_cast<int64_t>(w), static_cast<int64_t>(h)));
  const auto* record = reinterpret_cast<const TVellumQtImage*>(image);
  if (!record->Image.isNull()) {
    Check(record->Image.width() == static_cast<int>(w));
    Check(record->Image.height() == static_cast<int>(h));
  }
  canvas.FreeImage(image);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // The readers' complaints about broken files are expected here.
  qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
  static int argc = 1;
  static char name[] = "image_decode_fuzzer";
  static char* argv[] = {name, nullptr};
  static QGuiApplication app(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace orvelle;
  static TVellumQtCanvas canvas;
  const std::span<const uint8_t> bytes(data, size);

  CheckAndFree(canvas, canvas.LoadImageFromStream(bytes));

  {
    // The container owns what it loads and frees it when it goes.
    TVellumNativeContainer container(canvas);
    const QByteArray base64 =
        QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)).toBase64();
    const std::string uri = "data:image/png;base64," + base64.toStdString();
    const TVellumImageHandle image = container.LoadImageData(uri, "");
    TVellumSize reported;
    container.GetImageSize(uri, "", reported);
    float w = 0, h = 0;
    canvas.GetImageSize(image, w, h);
    Check(reported.Width == w && reported.Height == h);
    Check(image == 0 || ImageSizeAllowed(static_cast<int64_t>(w), static_cast<int64_t>(h)));
    CheckAndFree(canvas, container.LoadImageFromStream(bytes));
  }

  int32_t width = 0, height = 0;
  uint8_t* pixels = nullptr;
  if (DecodeWebP(data, size, width, height, pixels)) {
    Check(pixels != nullptr && ImageSizeAllowed(width, height));
    FreeWebP(pixels);
  } else {
    Check(pixels == nullptr);
  }
  return 0;
}
