#include "ui/svg_picture.h"

#include <atomic>

namespace orvelle {
namespace {

// The program's own SVG renderer plugs in here. Until it is linked into the
// window layer there is none: pictures do not load and nothing is drawn.
std::unique_ptr<TSvgPicture> LoadWithOwnRenderer(std::string_view /*data*/) {
  return nullptr;
}

constexpr bool kOwnRendererAvailable = false;

std::atomic<TSvgPictureFactory>& InstalledFactory() {
  static std::atomic<TSvgPictureFactory> factory{nullptr};
  return factory;
}

}  // namespace

std::unique_ptr<TSvgPicture> LoadSvgPicture(std::string_view data) {
  if (TSvgPictureFactory factory = InstalledFactory().load()) return factory(data);
  return LoadWithOwnRenderer(data);
}

bool HasSvgRenderer() {
  return InstalledFactory().load() != nullptr || kOwnRendererAvailable;
}

TSvgPictureFactory SetSvgPictureFactory(TSvgPictureFactory factory) {
  return InstalledFactory().exchange(factory);
}

}  // namespace orvelle
