#pragma once

#include <cstddef>
#include <cstdint>

namespace orvelle {

// WebP images are decoded by the system's libwebp, loaded at run time on
// first need; without it WebP images are simply not shown.

// Loads the library once; true when it and its three entry points were found.
bool IsWebPAvailable();

// Decodes a WebP file in memory into premultiplied B, G, R, A pixels,
// Width x 4 bytes a row. False (and 0, 0, null) when the library is missing
// or the data cannot be decoded. The pixels go back through FreeWebP.
bool DecodeWebP(const uint8_t* data, size_t size, int32_t& width, int32_t& height,
                uint8_t*& pixels);

// Gives DecodeWebP's pixels back to the library; null does nothing.
void FreeWebP(uint8_t* pixels);

}  // namespace orvelle
