#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace orvelle {

// WebP images are decoded by the system's libwebp, loaded at run time on
// first need and never unloaded; without it WebP images are simply not shown.

// The library's three entry points, as its public interface declares them.
struct TVellumWebPLibrary {
  int (*GetInfo)(const uint8_t* data, size_t size, int* width, int* height) = nullptr;
  uint8_t* (*DecodeBGRA)(const uint8_t* data, size_t size, int* width, int* height) = nullptr;
  void (*Free)(void* pointer) = nullptr;
};

// Opens the library and looks its entry points up; false when it cannot.
using TVellumWebPLoader = std::function<bool(TVellumWebPLibrary& library)>;

// The loader used by default: libwebp.so.7 in the program's folder, then
// libwebp.so.7 and libwebp.so as the system finds them.
bool LoadSystemWebPLibrary(TVellumWebPLibrary& library);

// Replaces the loader; only before the first IsWebPAvailable or DecodeWebP,
// which ask it once for the life of the process (tests install one that fails).
void SetWebPLoader(TVellumWebPLoader loader);

// Loads the library once; true when it and its three entry points were found.
bool IsWebPAvailable();

// Decodes a WebP file in memory into premultiplied B, G, R, A pixels,
// Width x 4 bytes a row. False (and 0, 0, null) when the library is missing,
// the data cannot be decoded or its size is beyond the image pixel limits.
// The pixels go back through FreeWebP.
bool DecodeWebP(const uint8_t* data, size_t size, int32_t& width, int32_t& height,
                uint8_t*& pixels);

// Gives DecodeWebP's pixels back to the library; null does nothing.
void FreeWebP(uint8_t* pixels);

// Premultiplies Count B, G, R, A pixels in place: (C x A + 127) div 255.
void PremultiplyBgra(uint8_t* pixels, size_t count);

}  // namespace orvelle
