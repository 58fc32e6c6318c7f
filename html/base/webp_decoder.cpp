/*
 * Decodes WebP images through a library opened at run time. One process-wide state holds the
 * loader, the entry points and the outcome of loading; DecodeWebP and FreeWebP reach the entry
 * points only after IsWebPAvailable has confirmed them. Decoded pixels stay in the buffer the
 * library allocated, which the caller owns until it passes it to FreeWebP.
 */
#include "html/base/webp_decoder.h"

#include <dlfcn.h>
#include <unistd.h>

#include <mutex>
#include <string>

#include "html/base/image_limits.h"

namespace orvelle {
namespace {

struct WebPState {
  std::once_flag once;
  TVellumWebPLoader loader = LoadSystemWebPLibrary;
  TVellumWebPLibrary library;
  bool available = false;
};

WebPState& State() {
  static WebPState state;
  return state;
}

std::string ProgramFolder() {
  char buffer[4096];
  const ssize_t n = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
  if (n <= 0) return {};
  // readlink writes no terminating zero, so the length it returned bounds the string.
  std::string path(buffer, static_cast<size_t>(n));
  const size_t slash = path.rfind('/');
  // The slash is kept so that a file name can be appended directly; an empty folder turns that
  // first attempt into a plain library name.
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

bool LoadSystemWebPLibrary(TVellumWebPLibrary& library) {
  void* handle = nullptr;
  const std::string beside = ProgramFolder() + "libwebp.so.7";
  for (const std::string& name : {beside, std::string("libwebp.so.7"), std::string("libwebp.so")}) {
    handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle) break;
  }
  if (!handle) return false;
  library.GetInfo = reinterpret_cast<decltype(library.GetInfo)>(dlsym(handle, "WebPGetInfo"));
  library.DecodeBGRA =
      reinterpret_cast<decltype(library.DecodeBGRA)>(dlsym(handle, "WebPDecodeBGRA"));
  library.Free = reinterpret_cast<decltype(library.Free)>(dlsym(handle, "WebPFree"));
  // The handle is never closed: decoded buffers and the entry points live
  // as long as the process.
  return library.GetInfo && library.DecodeBGRA && library.Free;
}

void SetWebPLoader(TVellumWebPLoader loader) {
  State().loader = std::move(loader);
}

bool IsWebPAvailable() {
  WebPState& s = State();
  std::call_once(s.once, [&s] {
    TVellumWebPLibrary library;
    s.available = s.loader && s.loader(library);
    // The entry points are copied only on success, so a partly filled table is never kept. A
    // loader that returns false is not asked again; one that throws leaves the flag unset, and the
    // next call tries once more.
    if (s.available) s.library = library;
  });
  return s.available;
}

void PremultiplyBgra(uint8_t* pixels, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    uint8_t* p = pixels + 4 * i;
    const unsigned a = p[3];
    if (a == 255) continue;
    // Adding 127 rounds to the nearest value: 200 at alpha 128 gives 25727 / 255 = 100. Alpha
    // itself is left as it is.
    for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>((p[c] * a + 127) / 255);
  }
}

bool DecodeWebP(const uint8_t* data, size_t size, int32_t& width, int32_t& height,
                uint8_t*& pixels) {
  width = 0;
  height = 0;
  pixels = nullptr;
  if (!data || size == 0 || !IsWebPAvailable()) return false;
  const TVellumWebPLibrary& lib = State().library;
  int w = 0, h = 0;
  if (!lib.GetInfo(data, size, &w, &h)) return false;
  // The header's size is checked before the library allocates anything.
  if (!ImageSizeAllowed(w, h)) return false;
  uint8_t* decoded = lib.DecodeBGRA(data, size, &w, &h);
  if (!decoded) return false;
  // The decoder writes w and h anew, so they are checked again before they bound the loop over the
  // pixels; a refused buffer must still be freed here.
  if (!ImageSizeAllowed(w, h)) {
    lib.Free(decoded);
    return false;
  }
  PremultiplyBgra(decoded, static_cast<size_t>(w) * static_cast<size_t>(h));
  width = w;
  height = h;
  pixels = decoded;
  return true;
}

void FreeWebP(uint8_t* pixels) {
  if (pixels && IsWebPAvailable()) State().library.Free(pixels);
}

}  // namespace orvelle
