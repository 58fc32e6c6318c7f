// The native container's loading half: URL resolution, the image sources
// ("#name" streams, "@name" resources, data URIs, web fetches, files), the
// image and style-sheet caches, and background image layers.

#include <algorithm>
#include <exception>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <optional>

#include "html/base/content_sniffers.h"
#include "html/base/webp_decoder.h"
#include "html/css/background.h"
#include "html/dom/url.h"
#include "html/paint/native_container.h"
#include "html/paint/program_resources.h"

namespace orvelle {
namespace {

// Returns 0 to 15, or -1 for a character that is not a hexadecimal digit: 'F' gives 'F' - 'A' + 10
// = 15.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// substr shortens the range to what is there, so a text shorter than the prefix simply compares
// unequal.
bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// The file's folder: everything up to and including its last "/".
std::string FolderOf(std::string_view path) {
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
}

// Text read as lines and joined again with line feeds: a UTF-8 byte-order
// mark goes, CR LF and CR become LF, and the last line's break is dropped.
std::string JoinTextLines(std::string_view bytes) {
  // The mark is removed first, or it would become part of the first selector or rule.
  if (StartsWith(bytes, "\xEF\xBB\xBF")) bytes.remove_prefix(3);
  std::string text;
  text.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\r') {
      text.push_back('\n');
      // Skips the LF of a CR LF pair, so that the pair yields one line feed: "a\r\n\r\nb" becomes
      // "a\n\nb".
      if (i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    } else {
      text.push_back(bytes[i]);
    }
  }
  // Only a single break goes: "a\n\n" becomes "a\n".
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

// The whole regular file, when it exists and holds at most Limit bytes.
enum class TFileRead { frMissing, frTooLarge, frRead };
// Reports failure through its result and uses the error_code overloads, so that file system errors
// do not throw. The caller may use bytes only after frRead.
TFileRead ReadWholeFile(const std::string& path, size_t limit, std::string& bytes) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return TFileRead::frMissing;
  const uintmax_t size = std::filesystem::file_size(path, error);
  if (error) return TFileRead::frMissing;
  // Refuses by the reported size, before the file is opened or memory is spent on it.
  if (size > limit) return TFileRead::frTooLarge;
  std::ifstream in(path, std::ios::binary);
  if (!in) return TFileRead::frMissing;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  // Checked again on what was really read, since the file may have grown after its size was taken.
  return bytes.size() > limit ? TFileRead::frTooLarge : TFileRead::frRead;
}

}  // namespace

// Decides between the web path and the file path in ResolveUrl, LoadImageData and ImportCss.
bool IsHttpUrl(std::string_view url) {
  return url.size() > 7 && (StartsWith(url, "http://") || StartsWith(url, "https://"));
}

std::string PercentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // Needs two characters after the sign, so a "%4" at the end stays as it is. "%41" gives 4 * 16
    // + 1 = 65, an "A".
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = HexValue(text[i + 1]), low = HexValue(text[i + 2]);
      if (high >= 0 && low >= 0) {
        out.push_back(static_cast<char>(high * 16 + low));
        // Steps over the digits, so decoded output is not decoded again: "%2541" becomes "%41".
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

// A second stream under the same name replaces one still waiting. A name already loaded keeps its
// image, because LoadImageData looks into the cache first.
void TVellumNativeContainer::AddPendingImage(const std::string& url, TBytes stream) {
  pending_images_[url] = TVellumPendingImage{std::move(stream)};
}

std::string TVellumNativeContainer::ResolveUrl(const std::string& url,
                                               const std::string& base_url) const {
  if (url.find("://") != std::string::npos) return url;
  const std::string& base = base_url.empty() ? base_url_ : base_url;
  // The qualified name reaches the free function, which this method would otherwise hide. The test
  // comes before the one for absolute files, so that "/a.png" on a web page means a path on its
  // server.
  if (IsHttpUrl(base)) return ::orvelle::ResolveUrl(ParseUrl(base), ParseUrl(url)).Url;
  // Absolute file names, also in the DOS forms "\x" and "C:x".
  if (StartsWith(url, "/") || StartsWith(url, "\\") || (url.size() > 1 && url[1] == ':')) {
    return PercentDecode(url);
  }
  // The reference is decoded, the base is taken as it stands: base "/docs/page.html" and
  // "img/a%20b.png" give "/docs/img/a b.png".
  if (!base.empty()) return FolderOf(base) + PercentDecode(url);
  return PercentDecode(url);
}

// Success starts as false, so a handler that does nothing counts as failed. Bytes may hold partial
// data after a failure; use them only when the result is true.
bool TVellumNativeContainer::Fetch(const std::string& url, TBytes& bytes) {
  if (!OnFetchUrl) return false;
  bytes.clear();
  bool success = false;
  try {
    OnFetchUrl(*this, url, bytes, success);
  } catch (const std::exception&) {
    // A handler that throws has failed to fetch; painting never raises.
    success = false;
  }
  return success && !bytes.empty();
}

// Picks the source by the URL's prefix and asks the cache before loading. Names and data URIs are
// cached under their own text, other URLs under the resolved form, so different relative spellings
// of one address share an entry. A result of 0 means no image; other handles stay owned by the
// cache.
TVellumImageHandle TVellumNativeContainer::LoadImageData(const std::string& url,
                                                         const std::string& base_url) {
  // Reports a hit separately from the handle, because 0 is a valid entry: it stands for a file
  // that could not be loaded.
  const auto cached = [&](const std::string& key, TVellumImageHandle& image) {
    const auto it = image_cache_.find(key);
    if (it == image_cache_.end()) return false;
    image = it->second;
    return true;
  };
  TVellumImageHandle image = 0;
  // A lone "#" is too short to be a name and is treated as an ordinary URL.
  if (url.size() > 1 && url[0] == '#') {
    return cached(url, image) ? image : LoadPendingImage(url);
  }
  if (url.size() > 1 && url[0] == '@') {
    if (cached(url, image)) return image;
    image = LoadImageFromResource(std::string_view(url).substr(1));
    if (image != 0) image_cache_[url] = image;
    return image;
  }
  if (url.size() > 5 && StartsWith(url, "data:")) {
    if (cached(url, image)) return image;
    // Checked before decoding, so an oversized text costs no further memory.
    if (url.size() > kMaxDataUriBytes) return 0;
    if (const std::optional<TBytes> data = DecodeDataUri(url)) image = LoadImageFromStream(*data);
    if (image != 0) image_cache_[url] = image;
    return image;
  }
  const std::string resolved = ResolveUrl(url, base_url);
  if (cached(resolved, image)) return image;
  if (IsHttpUrl(resolved)) {
    // A failed fetch is not remembered: the next request asks again.
    TBytes bytes;
    if (!Fetch(resolved, bytes)) return 0;
    image = LoadImageFromStream(bytes);
    if (image != 0) image_cache_[resolved] = image;
    return image;
  }
  // A file that failed stays cached as 0 and is not tried again.
  image = canvas_.LoadImageFromFile(resolved);
  image_cache_[resolved] = image;
  return image;
}

TVellumImageHandle TVellumNativeContainer::LoadPendingImage(const std::string& name) {
  const auto it = pending_images_.find(name);
  if (it == pending_images_.end()) return 0;
  // Moves the data out and then drops the entry, which is therefore consumed even if decoding
  // fails; a later request for that name then yields 0.
  const TBytes stream = std::move(it->second.Stream);
  pending_images_.erase(it);
  const TVellumImageHandle image = LoadImageFromStream(stream);
  if (image != 0) image_cache_[name] = image;
  return image;
}

// A resource that does not exist gives 0. Caching is left to LoadImageData, which knows the full
// "@name" key.
TVellumImageHandle TVellumNativeContainer::LoadImageFromResource(std::string_view name) {
  const std::optional<TBytes> bytes = ReadProgramResource(name);
  return bytes ? LoadImageFromStream(*bytes) : 0;
}

// Tries the decoders in order and returns 0 when none accepts the data. SVG is settled by the
// canvas's SVG loader alone, whose result is final.
TVellumImageHandle TVellumNativeContainer::LoadImageFromStream(std::span<const uint8_t> data) {
  if (data.empty() || data.size() > kMaxImageStreamBytes) return 0;
  const TVellumImageFormat format = SniffImageFormat(data);
  if (format == TVellumImageFormat::ifSvg) {
    return canvas_.LoadSvg(
        std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
  }
  // The canvas's decoder is also the last resort for the other formats it
  // reads, so it is asked once.
  if (const TVellumImageHandle image = canvas_.LoadImageFromStream(data)) return image;
  // Reached after the canvas has declined the data; just WebP has another decoder, and that
  // library may be absent.
  if (format != TVellumImageFormat::ifWebP || !IsWebPAvailable()) return 0;
  int32_t width = 0, height = 0;
  uint8_t* pixels = nullptr;
  if (!DecodeWebP(data.data(), data.size(), width, height, pixels)) return 0;
  // The last argument is the row length in bytes, at four bytes per pixel: a width of 100 gives
  // 400.
  const TVellumImageHandle image = canvas_.CreateImageFromPixels(width, height, pixels, width * 4);
  // The pixels belong to the WebP decoder and are released whether or not the canvas made an
  // image. They must not be needed after CreateImageFromPixels returns.
  FreeWebP(pixels);
  return image;
}

// Fills the cache ahead of drawing. Loading is complete on return, so the redraw flag has no use
// here.
void TVellumNativeContainer::LoadImage(const std::string& url, const std::string& base_url, bool) {
  LoadImageData(url, base_url);
}

// The size stays zero when there is no image. The first request for a URL loads the image, so
// measuring can involve a fetch or a file read.
void TVellumNativeContainer::GetImageSize(const std::string& url, const std::string& base_url,
                                          TVellumSize& size) {
  size = TVellumSize{};
  if (const TVellumImageHandle image = LoadImageData(url, base_url)) {
    canvas_.GetImageSize(image, size.Width, size.Height);
  }
}

void TVellumNativeContainer::DrawImage(TVellumDrawContext, const TVellumBackgroundLayer& layer,
                                       const std::string& url, const std::string& base_url) {
  const TVellumImageHandle image = LoadImageData(url, base_url);
  const TVellumPosition& tile = layer.ImageBox;
  // Written as a negated comparison so that a NaN size is refused too; "<= 0" would let it pass.
  if (image == 0 || !(tile.Width > 0) || !(tile.Height > 0)) return;
  const bool repeat_x = layer.Repeat == TVellumCssBackgroundRepeat::Repeat ||
                        layer.Repeat == TVellumCssBackgroundRepeat::RepeatX;
  const bool repeat_y = layer.Repeat == TVellumCssBackgroundRepeat::Repeat ||
                        layer.Repeat == TVellumCssBackgroundRepeat::RepeatY;
  const TVellumPosition& clip = layer.ClipBox;
  canvas_.Save();
  canvas_.PushClip(clip, layer.Radii);
  const TVellumBorderRadii& r = layer.Radii;
  if (r.IsNonZero()) {
    // PushClip is rectangular: the rounded corners clip through a path.
    constexpr float k = kQuarterCircleKappa;
    const float x = clip.X, y = clip.Y, w = clip.Width, h = clip.Height;
    canvas_.BeginPath();
    // The outline runs clockwise from the end of the top left corner, one line and one curve per
    // side.
    canvas_.MoveTo(x + r.TopLeftX, y);
    canvas_.LineTo(x + w - r.TopRightX, y);
    // Control points lie k radii from the ends of the arc: with x = 0, y = 0, w = 100 and a radius
    // of 10, the curve leaves (90, 0) towards (95.52, 0) and reaches (100, 10) by way of (100,
    // 4.48).
    canvas_.CurveTo(x + w - r.TopRightX + k * r.TopRightX, y, x + w,
                    y + r.TopRightY - k * r.TopRightY, x + w, y + r.TopRightY);
    canvas_.LineTo(x + w, y + h - r.BottomRightY);
    canvas_.CurveTo(x + w, y + h - r.BottomRightY + k * r.BottomRightY,
                    x + w - r.BottomRightX + k * r.BottomRightX, y + h, x + w - r.BottomRightX,
                    y + h);
    canvas_.LineTo(x + r.BottomLeftX, y + h);
    canvas_.CurveTo(x + r.BottomLeftX - k * r.BottomLeftX, y + h, x,
                    y + h - r.BottomLeftY + k * r.BottomLeftY, x, y + h - r.BottomLeftY);
    canvas_.LineTo(x, y + r.TopLeftY);
    canvas_.CurveTo(x, y + r.TopLeftY - k * r.TopLeftY, x + r.TopLeftX - k * r.TopLeftX, y,
                    x + r.TopLeftX, y);
    canvas_.ClosePath();
    canvas_.ClipToPath(0);  // non-zero
  }
  if (!repeat_x && !repeat_y) {
    canvas_.DrawImage(image, tile.X, tile.Y, tile.Width, tile.Height);
  } else {
    // A repeating axis covers the clip box, the other keeps the tile's own extent. With RepeatX, a
    // clip from 0 to 300 and a tile of 50 by 20 at (10, 5), the area is 300 wide from x = 0 and 20
    // high from y = 5.
    TVellumPosition area = clip;
    if (!repeat_x) {
      area.X = tile.X;
      area.Width = tile.Width;
    }
    if (!repeat_y) {
      area.Y = tile.Y;
      area.Height = tile.Height;
    }
    // The tile's position is passed besides the area because it fixes where the pattern starts;
    // the area merely limits it.
    canvas_.DrawImageTiled(image, tile.X, tile.Y, tile.Width, tile.Height, area.X, area.Y,
                           area.Width, area.Height);
  }
  // Removes the rectangular clip and the rounded path together.
  canvas_.Restore();
}

// On entry base_url is the base of the importing sheet; on success it becomes that of the imported
// one. The cache stores both, so a hit gives the same pair as the first load. On failure the text
// is empty and base_url unchanged.
void TVellumNativeContainer::ImportCss(std::string& text, const std::string& url,
                                       std::string& base_url) {
  const std::string resolved = ResolveUrl(url, base_url);
  if (const auto it = css_cache_.find(resolved); it != css_cache_.end()) {
    text = it->second.Text;
    base_url = it->second.BaseUrl;
    return;
  }
  text.clear();
  if (IsHttpUrl(resolved) && OnFetchUrl) {
    TBytes bytes;
    if (Fetch(resolved, bytes) && bytes.size() <= kMaxStyleSheetBytes) {
      text = JoinTextLines(
          std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
      // Its own references resolve against its folder on the server.
      const TVellumUrl parsed = ParseUrl(resolved);
      const size_t slash = parsed.Path.rfind('/');
      // Cuts the path after its last slash, "/css/main.css" to "/css/"; query and fragment are
      // left out of the new base.
      const std::string folder =
          slash == std::string::npos ? std::string() : parsed.Path.substr(0, slash + 1);
      base_url = BuildUrl(parsed.Scheme, parsed.Authority, folder, "", "").Url;
    }
    // An empty or failed fetch is not stored, so the next import asks the server again.
    if (!text.empty()) css_cache_[resolved] = TVellumCssCacheEntry{text, base_url};
    return;
  }
  std::string bytes;
  // A missing or oversized file leaves the text empty and is not cached.
  if (ReadWholeFile(resolved, kMaxStyleSheetBytes, bytes) != TFileRead::frRead) return;
  text = JoinTextLines(bytes);
  base_url = FolderOf(resolved);
  // Unlike a fetched sheet, a file that was read is cached even when it is empty.
  css_cache_[resolved] = TVellumCssCacheEntry{text, base_url};
}

}  // namespace orvelle
