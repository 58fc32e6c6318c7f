/*
 * Drives the native container against a recording canvas that notes calls instead of painting, and
 * checks their names, order and arguments. Image and style-sheet requests are resolved to one full
 * name, looked up in a cache and then taken from a file, the fetch handler, a data URI, a
 * registered stream or a program resource. The canvas's Files and StreamImage fields decide what a
 * decode yields, and OnFetchUrl plays the network. Each fixture test gets a new canvas and
 * container, so no cache carries over. The case mapping and the resource reader live outside the
 * container, so tests that replace them put the previous one back.
 */
#include "html/paint/native_container.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "html/base/content_sniffers.h"
#include "html/css/background.h"
#include "html/css/gradient_layer.h"
#include "html/paint/program_resources.h"
#include "html/paint/support/recording_canvas.h"
#include "html/paint/text_case.h"
#include "html/support/plain_colors.h"

namespace orvelle {
namespace {

using test::TRecordingCanvas;

using html_test::kRed;

// Copies the characters unchanged. A literal passed here ends at its first zero byte, because
// string_view measures it that way, so a binary sample given as a literal must not contain one.
TBytes Bytes(std::string_view text) {
  return TBytes(text.begin(), text.end());
}

// A folder of its own under the system's temporary folder, removed at the end.
class TempFolder {
 public:
  // The process id keeps test processes that run at the same time apart, and the counter keeps
  // folders within one process apart.
  TempFolder() {
    path_ = std::filesystem::temp_directory_path() /
            ("orvelle_native_container_" + std::to_string(::getpid()) + "_" +
             std::to_string(counter_++));
    std::filesystem::create_directories(path_);
  }
  ~TempFolder() {
    // The overload with an error code reports a failed removal there instead of throwing, which
    // would end the program when it happens in a destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  std::string Write(const std::string& name, std::string_view bytes) const {
    const std::string file = (path_ / name).string();
    // Binary mode keeps the bytes, above all the \r\n and \r that the style-sheet test depends on.
    // The temporary stream is destroyed at the end of this statement, so the file is closed before
    // its name is returned.
    std::ofstream(file, std::ios::binary) << bytes;
    return file;
  }
  // Ends in a slash so that a file name can be appended, and so that it equals the base that
  // ImportCss hands back.
  std::string Folder() const { return path_.string() + "/"; }

 private:
  static inline int counter_ = 0;
  std::filesystem::path path_;
};

// The canvas must be declared before the container: the container refers to it and frees its
// cached images on it when destroyed, and members are destroyed in reverse order.
class NativeContainerTest : public ::testing::Test {
 protected:
  TRecordingCanvas canvas_;
  TVellumNativeContainer container_{canvas_};
};

using NativeContainer = NativeContainerTest;

TEST_F(NativeContainer, DefaultsMediaFeaturesAndLanguage) {
  EXPECT_EQ(container_.GetDefaultFontSize(), 16);
  EXPECT_EQ(container_.GetDefaultFontName(), "serif");
  EXPECT_EQ(container_.MediaType(), TVellumMediaType::Screen);
  TVellumPosition viewport;
  container_.GetViewport(viewport);
  // The size before any setter is called. The media features further down must follow the setters,
  // with the device size equal to the viewport.
  EXPECT_EQ(viewport.Width, 1024);
  EXPECT_EQ(viewport.Height, 768);

  container_.SetViewportWidth(640);
  container_.SetViewportHeight(480);
  TVellumMediaFeatures f;
  container_.GetMediaFeatures(f);
  EXPECT_EQ(f.MediaType, TVellumMediaType::Screen);
  EXPECT_EQ(f.Width, 640);
  EXPECT_EQ(f.Height, 480);
  EXPECT_EQ(f.DeviceWidth, 640);
  EXPECT_EQ(f.DeviceHeight, 480);
  EXPECT_EQ(f.Color, 8);
  EXPECT_EQ(f.ColorIndex, 0);
  EXPECT_EQ(f.Monochrome, 0);
  EXPECT_EQ(f.Resolution, 96);

  // Both strings start with other text, so the call has to overwrite them, the culture even with
  // an empty string.
  std::string language = "x", culture = "y";
  container_.GetLanguage(language, culture);
  EXPECT_EQ(language, "en");
  EXPECT_EQ(culture, "");
  EXPECT_EQ(container_.CreateElement("div", nullptr, nullptr), nullptr);
  EXPECT_EQ(container_.GetNativeCanvas(), &canvas_);
  EXPECT_FALSE(container_.CaretVisible());
  container_.SetCaretVisible(true);
  EXPECT_TRUE(container_.CaretVisible());
  // Settings and queries alone must not reach the canvas.
  EXPECT_TRUE(canvas_.Calls.empty());
}

TEST_F(NativeContainer, ListMarkers) {
  TVellumFontMetrics m;
  const TVellumFontHandle font = canvas_.CreateFont(TVellumFontDescription{}, m);
  using L = TVellumCssListStyleType;
  // The sequence is the names of the expected calls joined by spaces. Empty args mean that the
  // arguments are not compared.
  struct Case {
    const char* name;
    TVellumCssListStyleType type;
    TVellumFontHandle font;
    const char* sequence;
    std::vector<float> args;
    const char* text;
  };
  const Case cases[] = {
      // An 8 x 10 box: the disc is 8 x 8 at its top-left.
      {"disc", L::Disc, 0, "FillEllipse", {255, 0, 0, 255, 4, 5, 8, 8}, ""},
      {"circle", L::Circle, 0, "DrawEllipse", {255, 0, 0, 255, 4, 5, 8, 8, 1}, ""},
      {"square", L::Square, 0, "FillRect", {255, 0, 0, 255, 4, 5, 8, 8}, ""},
      // Counter texts come here only as plain numbers.
      {"upper-roman", L::UpperRoman, font, "DrawText", {}, "3."},
      {"text without a font", L::UpperRoman, 0, "", {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    canvas_.ClearCalls();
    TVellumListMarker marker;
    marker.MarkerType = c.type;
    marker.Color = kRed;
    marker.Pos = TVellumPosition{4, 5, 8, 10};
    // The index is drawn as "3." even for upper-roman, so the drawing step does no numeral
    // conversion.
    marker.Index = 3;
    marker.Font = c.font;
    container_.DrawListMarker(nullptr, marker);
    EXPECT_EQ(canvas_.Sequence(), c.sequence);
    // The marker without a font must draw nothing at all, so the first call may be read only when
    // there is one. For the shapes the arguments start with the four colour components, followed
    // by the box.
    if (!canvas_.Calls.empty() && !c.args.empty()) {
      EXPECT_EQ(canvas_.Calls[0].Args, c.args);
    }
    if (!canvas_.Calls.empty()) {
      EXPECT_EQ(canvas_.Calls[0].Text, c.text);
    }
  }
}

TEST_F(NativeContainer, FillsGradientsClipsAndLines) {
  TVellumBackgroundLayer layer;
  // The three boxes differ, so the recorded numbers tell which one a call used.
  layer.BorderBox = TVellumPosition{0, 0, 100, 50};
  layer.ClipBox = TVellumPosition{5, 5, 90, 40};
  layer.ImageBox = TVellumPosition{10, 10, 80, 30};
  // Just one corner is rounded, so the clip arguments show the order: 4, 4 for the top left, six
  // zeros for the other corners, then the clip box.
  layer.Radii.TopLeftX = layer.Radii.TopLeftY = 4;

  // Transparent: not even a Save.
  container_.DrawSolidFill(nullptr, layer, TVellumWebColor::Create(255, 0, 0, 0));
  EXPECT_TRUE(canvas_.Calls.empty());
  container_.DrawSolidFill(nullptr, layer, kRed);
  // Save and Restore enclose the clip, so it does not reach into later drawing.
  EXPECT_EQ(canvas_.Sequence(), "Save PushClip FillRoundRect Restore");
  EXPECT_EQ(canvas_.Named("PushClip")[0].Args,
            (std::vector<float>{4, 4, 0, 0, 0, 0, 0, 0, 5, 5, 90, 40}));
  // The colour fills the border box under the clip.
  const std::vector<float> fill = canvas_.Named("FillRoundRect")[0].Args;
  // Only the last four arguments, the rectangle, are compared; the ones before them are left out.
  EXPECT_EQ(std::vector<float>(fill.end() - 4, fill.end()), (std::vector<float>{0, 0, 100, 50}));

  TVellumLinearGradientLayer linear;
  TVellumRadialGradientLayer radial;
  TVellumConicGradientLayer conic;
  canvas_.ClearCalls();
  // The gradient layers are default-made. The container still passes each one on, in its own Save
  // and Restore pair.
  container_.DrawLinearGradient(nullptr, layer, linear);
  container_.DrawRadialGradient(nullptr, layer, radial);
  container_.DrawConicGradient(nullptr, layer, conic);
  EXPECT_EQ(canvas_.Sequence(),
            "Save PushClip FillLinearGradient Restore Save PushClip FillRadialGradient Restore "
            "Save PushClip FillConicGradient Restore");

  canvas_.ClearCalls();
  // SetClip records Save and PushClip, and DelClip records the Restore, so the two must be called
  // in pairs and anything opened between them, such as the opacity here, must be closed first.
  container_.SetClip(TVellumPosition{1, 2, 3, 4}, TVellumBorderRadii{});
  container_.PushOpacity(0.5f);
  container_.PopOpacity();
  container_.DelClip();
  container_.FillRect(nullptr, TVellumPosition{1, 2, 3, 4}, kRed);
  container_.DrawLine(nullptr, kRed, 1, 2, 3, 4, 1, kLineStyleDashed);
  container_.DrawBorders(nullptr, TVellumBorders{}, TVellumPosition{0, 0, 10, 10}, true);
  EXPECT_EQ(canvas_.Sequence(),
            "Save PushClip PushOpacity PopOpacity Restore FillRect DrawLine DrawBorders");
  EXPECT_EQ(canvas_.Named("FillRect")[0].Args, (std::vector<float>{255, 0, 0, 255, 1, 2, 3, 4}));
  EXPECT_EQ(canvas_.Named("DrawLine")[0].Args,
            (std::vector<float>{255, 0, 0, 255, kLineStyleDashed, 1, 2, 3, 4, 1}));
}

TEST_F(NativeContainer, FontsAndText) {
  TVellumFontMetrics m;
  const TVellumFontHandle font = container_.CreateFont(TVellumFontDescription{}, nullptr, m);
  ASSERT_NE(font, 0u);
  EXPECT_EQ(container_.TextWidth("abc", font), 24);
  EXPECT_EQ(container_.TextWidth("abc", font), 24);
  EXPECT_EQ(canvas_.MeasureCount, 1);  // the canvas's width cache
  container_.DeleteFont(font);         // drops the cached widths with the font
  const TVellumFontHandle again = container_.CreateFont(TVellumFontDescription{}, nullptr, m);
  // The reused handle is what makes this check matter: had DeleteFont left the old widths behind,
  // the new font would be given them under the same number. The second measurement shows that they
  // are gone.
  EXPECT_EQ(again, font);  // the recording canvas reuses the handle
  container_.TextWidth("abc", again);
  EXPECT_EQ(canvas_.MeasureCount, 2);

  canvas_.ClearCalls();
  container_.DrawText(nullptr, "hi", font, kRed, TVellumPosition{1, 2, 30, 16});
  ASSERT_EQ(canvas_.Sequence(), "DrawText");
  EXPECT_EQ(canvas_.Calls[0].Text, "hi");
  EXPECT_EQ(container_.PtToPx(12), canvas_.PtToPx(12));
}

TEST_F(NativeContainer, EventsCaptionAndCursor) {
  // Without handlers nothing happens and element clicks bubble on.
  EXPECT_FALSE(container_.OnElementClick(nullptr));
  container_.OnAnchorClick("x.html", nullptr);
  container_.SetCaption("Title");
  EXPECT_EQ(container_.Caption(), "Title");

  std::vector<std::string> seen;
  container_.OnAnchorClickEvent = [&](TVellumNativeContainer& sender, const std::string& url) {
    EXPECT_EQ(&sender, &container_);
    seen.push_back("anchor " + url);
  };
  container_.OnElementClickEvent = [&](TVellumNativeContainer&, TVellumElement*) {
    seen.push_back("element");
    // The handler's answer becomes the result of OnElementClick, which is false when no handler is
    // set.
    return true;
  };
  container_.OnCaptionChanged = [&](TVellumNativeContainer& sender) {
    // The caption must be stored before the event is raised, because the handler reads it from the
    // sender and expects "Next".
    seen.push_back("caption " + sender.Caption());
  };
  container_.OnAnchorClick("#top", nullptr);
  EXPECT_TRUE(container_.OnElementClick(nullptr));
  container_.SetCaption("Next");
  // "Title" is missing from the list because it was set before the handler was installed.
  EXPECT_EQ(seen, (std::vector<std::string>{"anchor #top", "element", "caption Next"}));

  container_.SetCursor("pointer");
  EXPECT_EQ(container_.Cursor(), "pointer");
  container_.SetBaseUrl("http://h/p/");
  EXPECT_EQ(container_.BaseUrl(), "http://h/p/");
}

TEST_F(NativeContainer, TransformTextAsciiByDefault) {
  using T = TVellumCssTextTransform;
  struct Case {
    const char* in;
    TVellumCssTextTransform transform;
    const char* out;
  };
  // Capitalize raises the first letter after a space, tab, line feed, form feed or carriage return
  // and leaves the other letters and the spacing alone. In the é row the letter l stays small,
  // since é already counts as the start of the word. The literals with \xFF are split because the
  // b behind it would otherwise be read as a further hex digit.
  const Case cases[] = {
      {"hello  big world", T::Capitalize, "Hello  Big World"},
      {"tab\tline\nff\fcr\rx", T::Capitalize, "Tab\tLine\nFf\fCr\rX"},
      {"mIxed", T::Uppercase, "MIXED"},
      {"mIxed", T::Lowercase, "mixed"},
      {"mIxed", T::None, "mIxed"},
      {"mIxed", static_cast<T>(7), "mIxed"},  // past the keyword list
      // Without a Unicode mapping é stays; ill-formed bytes stay as they are.
      {"\xC3\xA9lan vital", T::Capitalize, "\xC3\xA9lan Vital"},
      {"a\xFF"
       "b",
       T::Uppercase,
       "A\xFF"
       "B"},
  };
  for (const Case& c : cases) {
    std::string text = c.in;
    container_.TransformText(text, c.transform);
    EXPECT_EQ(text, c.out) << c.in;
  }
}

TEST(NativeContainerText, InstalledMappingChangesByteLength) {
  // A mapping of its own: U+0131 (two bytes) upper-cases to "I" (one byte).
  const TVellumCaseMapping previous =
      SetCaseMapping({[](char32_t c) -> char32_t { return c == 0x131 ? U'I' : c; }, nullptr});
  // Each word loses a byte, so 7 bytes become 5, and the text behind a replaced letter has to move
  // up.
  std::string text = "\xC4\xB1x \xC4\xB1y";
  TransformTextCase(text, TVellumCssTextTransform::Capitalize);
  EXPECT_EQ(text, "Ix Iy");
  text = "ABC";
  TransformTextCase(text, TVellumCssTextTransform::Lowercase);  // null member: ASCII
  EXPECT_EQ(text, "abc");
  // The mapping stays installed beyond this test, so the previous one is put back. The checks
  // above are not fatal, so this line is reached even when one of them fails.
  SetCaseMapping(previous);
}

TEST(NativeContainerUrl, HttpTestAndPercentDecoding) {
  // At least one character must follow the "//", and the scheme is compared in lower case only.
  EXPECT_FALSE(IsHttpUrl("http://"));
  EXPECT_TRUE(IsHttpUrl("http://a"));
  EXPECT_TRUE(IsHttpUrl("https://a"));
  EXPECT_FALSE(IsHttpUrl("HTTP://host"));
  EXPECT_FALSE(IsHttpUrl("ftp://host"));

  // An escape counts only with two hex digits after the percent sign; otherwise the sign stays and
  // reading goes on with the next character. In "100%%41" the first % is followed by "%4" and
  // stays, while the second one takes "41" and gives A.
  const std::pair<const char*, const char*> cases[] = {
      {"%41", "A"},   {"a%", "a%"},     {"a%4", "a%4"},           {"%zz1", "%zz1"},
      {"%4g", "%4g"}, {"x%20y", "x y"}, {"%C3%A9t%C3%A9", "été"}, {"100%%41", "100%A"},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(PercentDecode(in), out) << in;
}

TEST_F(NativeContainer, ResolveUrlRules) {
  struct Case {
    const char* url;
    const char* base;
    const char* out;
  };
  // The rows follow the order of the rules: a URL that contains "://" is returned as it is, a web
  // base resolves by the URL rules without decoding, and otherwise the URL is a file name, which
  // is percent-decoded and, unless absolute, joined to the base's folder.
  const Case cases[] = {
      {"http://x/y.png", "/pages/a.html", "http://x/y.png"},  // has "://"
      {"other://x", "", "other://x"},
      // A web base resolves by the URL rules (RFC 3986 5.4 examples).
      {"g", "http://a/b/c/d;p?q", "http://a/b/c/g"},
      {"/g", "http://a/b/c/d;p?q", "http://a/g"},
      {"//g", "http://a/b/c/d;p?q", "http://g"},
      {"?y", "http://a/b/c/d;p?q", "http://a/b/c/d;p?y"},
      {"g?y#s", "http://a/b/c/d;p?q", "http://a/b/c/g?y#s"},
      {"#s", "http://a/b/c/d;p?q", "http://a/b/c/d;p?q#s"},
      {"g:h", "http://a/b/c/d;p?q", "g:h"},
      {"g%20h", "http://a/b/", "http://a/b/g%20h"},  // no decoding for the web
      // Absolute file names, also the DOS forms.
      {"/img/%41.png", "/pages/a.html", "/img/A.png"},
      {"\\img.png", "/pages/a.html", "\\img.png"},
      {"C:img.png", "/pages/a.html", "C:img.png"},
      // A file base: the base file's folder.
      {"img/%41.png", "/pages/a.html", "/pages/img/A.png"},
      {"DATA:image/png;base64,AA", "/pages/a.html", "/pages/DATA:image/png;base64,AA"},
      {"x.png", "page.html", "x.png"},  // a base without a folder
      {"x%41.png", "", "xA.png"},
  };
  // The container's own base must still be unset during this loop, since the "x%41.png" row has an
  // empty base and would otherwise be resolved against it.
  for (const Case& c : cases) {
    EXPECT_EQ(container_.ResolveUrl(c.url, c.base), c.out) << c.url << " against " << c.base;
  }
  // An empty base falls back to the container's.
  container_.SetBaseUrl("http://h/dir/page.html");
  EXPECT_EQ(container_.ResolveUrl("pic.png", ""), "http://h/dir/pic.png");
  container_.SetBaseUrl("/srv/dir/page.html");
  EXPECT_EQ(container_.ResolveUrl("pic.png", ""), "/srv/dir/pic.png");
  // A base given in the call wins over the container's.
  EXPECT_EQ(container_.ResolveUrl("pic.png", "/other/x.html"), "/other/pic.png");
}

TEST(NativeContainerSniff, FormatsByFirstBytes) {
  struct Case {
    std::vector<uint8_t> bytes;
    TVellumImageFormat format;
  };
  // The vectors hold exactly the bytes listed, so the sniffer has to check the length before it
  // looks at a position. WebP needs 12 bytes: "RIFF", four bytes of any value, then "WEBP"; the
  // row one byte short stays unknown. After a byte-order mark, "<s" is already enough for SVG.
  const Case cases[] = {
      {{0x89, 'P', 'N', 'G', 0x0D}, TVellumImageFormat::ifPng},
      {{0xFF, 0xD8, 0xFF, 0xE0}, TVellumImageFormat::ifJpeg},
      {{'B', 'M', 0, 0}, TVellumImageFormat::ifBmp},
      {{'G', 'I', 'F', '8', '9', 'a'}, TVellumImageFormat::ifGif},
      {{'<', 's', 'v', 'g', ' '}, TVellumImageFormat::ifSvg},
      {{'<', '?', 'x', 'm', 'l'}, TVellumImageFormat::ifSvg},
      {{0xEF, 0xBB, 0xBF, '<', 's'}, TVellumImageFormat::ifSvg},
      {{'R', 'I', 'F', 'F', 1, 2, 3, 4, 'W', 'E', 'B', 'P'}, TVellumImageFormat::ifWebP},
      {{'R', 'I', 'F', 'F', 1, 2, 3, 4, 'W', 'E', 'B'}, TVellumImageFormat::ifUnknown},  // 11 bytes
      {{'R', 'I', 'F', 'F', 1, 2, 3, 4, 'W', 'A', 'V', 'E'}, TVellumImageFormat::ifUnknown},
      {{'B', 'M', 0}, TVellumImageFormat::ifUnknown},  // fewer than 4 bytes
      {{}, TVellumImageFormat::ifUnknown},
      {{'<', 'h', 't', 'm'}, TVellumImageFormat::ifUnknown},
  };
  for (const Case& c : cases) EXPECT_EQ(SniffImageFormat(c.bytes), c.format);
}

TEST_F(NativeContainer, WebImagesAskAgainAfterAFailure) {
  int asked = 0;
  bool succeed = false;
  container_.OnFetchUrl = [&](TVellumNativeContainer&, const std::string& url, TBytes& stream,
                              bool& success) {
    ++asked;
    // The handler is given the resolved URL, not the text from the page.
    EXPECT_EQ(url, "http://h/img/a.png");
    // The flag must arrive as false, so a handler that returns without touching it reports a
    // failure.
    EXPECT_FALSE(success);
    if (succeed) {
      stream = Bytes("\x89PNG....");
      success = true;
    }
  };
  // The size the recording canvas gives to a stream that it decodes; an empty size stands for a
  // failed decode.
  canvas_.StreamImage = TVellumSize{20, 10};
  EXPECT_EQ(container_.LoadImageData("img/a.png", "http://h/page.html"), 0u);
  EXPECT_EQ(container_.LoadImageData("img/a.png", "http://h/page.html"), 0u);
  // A failed fetch leaves nothing in the cache, so the same image is requested again on the next
  // call.
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(container_.CachedImageCount(), 0u);

  succeed = true;
  TVellumSize size;
  container_.GetImageSize("img/a.png", "http://h/page.html", size);
  // The two spellings resolve to the same URL, and the cache goes by the resolved name, so one
  // fetch serves both.
  container_.GetImageSize("http://h/img/a.png", "", size);
  EXPECT_EQ(asked, 3);  // the second request comes from the cache
  EXPECT_EQ(size.Width, 20);
  EXPECT_EQ(size.Height, 10);

  // Without a handler a web image is simply not there.
  container_.OnFetchUrl = nullptr;
  canvas_.ClearCalls();
  EXPECT_EQ(container_.LoadImageData("http://h/other.png", ""), 0u);
  EXPECT_TRUE(canvas_.Calls.empty());
}

TEST_F(NativeContainer, FetchFailuresAndTooLargeStreams) {
  // A handler that says success but gives nothing, one that throws, and one
  // whose stream is beyond the limit: no decoder sees anything.
  int mode = 0;
  // The lambda refers to the mode variable that the loop below advances. Mode 0 claims success
  // with an empty stream, mode 1 throws, and mode 2 is one byte over the limit. The exception must
  // be caught by the container, or it would end this test.
  container_.OnFetchUrl = [&](TVellumNativeContainer&, const std::string&, TBytes& stream,
                              bool& success) {
    success = true;
    if (mode == 1) throw std::runtime_error("network down");
    if (mode == 2) stream.assign(kMaxImageStreamBytes + 1, 0x89);
  };
  // A stream that got through would decode, so the zero handles come from the container's refusal
  // and not from the canvas.
  canvas_.StreamImage = TVellumSize{1, 1};
  for (mode = 0; mode < 3; ++mode) {
    EXPECT_EQ(container_.LoadImageData("http://h/x.png", ""), 0u) << mode;
  }
  EXPECT_EQ(canvas_.Count("LoadImageFromStream"), 0u);
}

TEST_F(NativeContainer, FilesAreTriedOnce) {
  container_.LoadImageData("missing.png", "/srv/site/index.html");
  container_.LoadImageData("missing.png", "/srv/site/index.html");
  // Starts at 5 x 5 to show that a missing image resets the size to 0.
  TVellumSize size{5, 5};
  container_.GetImageSize("/srv/site/missing.png", "", size);
  // Unlike a failed fetch, a missing file is remembered: three requests for the same path, one of
  // them written as an absolute name, reach the canvas once.
  EXPECT_EQ(canvas_.Count("LoadImageFromFile"), 1u);
  EXPECT_EQ(canvas_.Named("LoadImageFromFile")[0].Text, "/srv/site/missing.png");
  EXPECT_EQ(size.Width, 0);

  // The file is listed with a plain space while the request says %20, so it is found only if the
  // name is decoded first.
  canvas_.Files["/srv/site/a b.png"] = TVellumSize{4, 3};
  container_.GetImageSize("a%20b.png", "/srv/site/index.html", size);
  container_.LoadImage("a%20b.png", "/srv/site/index.html", true);
  // One more than before: GetImageSize loads the file and LoadImage then finds it in the cache.
  EXPECT_EQ(canvas_.Count("LoadImageFromFile"), 2u);
  EXPECT_EQ(size.Width, 4);
  EXPECT_EQ(size.Height, 3);
}

TEST_F(NativeContainer, DataUris) {
  canvas_.StreamImage = TVellumSize{2, 2};
  // "iVBORw0KGgo=" decodes to the PNG signature.
  const std::string uri = "data:image/png;base64,iVBORw0KGgo=";
  const TVellumImageHandle image = container_.LoadImageData(uri, "");
  EXPECT_NE(image, 0u);
  EXPECT_EQ(container_.LoadImageData(uri, ""), image);
  EXPECT_EQ(canvas_.Count("LoadImageFromStream"), 1u);
  // The argument is the byte count: 12 base64 characters stand for 9 bytes, less one for the
  // padding sign.
  EXPECT_EQ(canvas_.Named("LoadImageFromStream")[0].Args[0], 8);

  // Case-sensitive: in capitals it is a file name.
  container_.LoadImageData("DATA:image/png;base64,iVBORw0KGgo=", "/srv/a.html");
  EXPECT_EQ(canvas_.Named("LoadImageFromFile")[0].Text, "/srv/DATA:image/png;base64,iVBORw0KGgo=");

  // Undecodable data and a failed decode are not cached.
  canvas_.ClearCalls();
  // From here on the canvas fails to decode. The first URI is not valid base64 and stops before
  // the canvas; the other two calls use valid base64 for 9 bytes and reach the decoder each time,
  // hence the count of 2. Their text differs from the URI loaded above, which would be answered
  // from the cache.
  canvas_.StreamImage = TVellumSize{};
  EXPECT_EQ(container_.LoadImageData("data:image/png;base64,!!!", ""), 0u);
  EXPECT_EQ(container_.LoadImageData("data:image/png;base64,iVBORw0KGgoA", ""), 0u);
  EXPECT_EQ(container_.LoadImageData("data:image/png;base64,iVBORw0KGgoA", ""), 0u);
  EXPECT_EQ(canvas_.Count("LoadImageFromStream"), 2u);
  EXPECT_EQ(canvas_.Count("LoadImageFromFile"), 0u);
}

TEST_F(NativeContainer, DataUriLimit) {
  // One byte over the limit is refused before decoding.
  std::string uri = "data:image/png;base64,";
  // The limit covers the whole URI with its prefix, so the padding is worked out from the current
  // size to end at exactly the limit plus one.
  uri.append(kMaxDataUriBytes + 1 - uri.size(), 'A');
  canvas_.StreamImage = TVellumSize{1, 1};
  EXPECT_EQ(container_.LoadImageData(uri, ""), 0u);
  EXPECT_TRUE(canvas_.Calls.empty());
}

TEST_F(NativeContainer, RegisteredStreamsAndResources) {
  canvas_.StreamImage = TVellumSize{6, 7};
  container_.AddPendingImage("#logo", Bytes("\x89PNG...."));
  const TVellumImageHandle logo = container_.LoadImageData("#logo", "");
  EXPECT_NE(logo, 0u);
  EXPECT_EQ(container_.LoadImageData("#logo", ""), logo);
  // The registered stream is decoded on first use, and the second request takes the handle from
  // the cache.
  EXPECT_EQ(canvas_.Count("LoadImageFromStream"), 1u);
  // A name after "#" that was not registered gives 0 and is not tried as a file: the first file
  // request recorded below is the one for "#" alone.
  EXPECT_EQ(container_.LoadImageData("#unknown", ""), 0u);
  EXPECT_EQ(container_.LoadImageData("#", "/srv/a.html"), 0u);  // "#" alone is a file name
  EXPECT_EQ(canvas_.Named("LoadImageFromFile")[0].Text, "/srv/#");

  // A registered stream that does not decode is consumed all the same.
  canvas_.StreamImage = TVellumSize{};
  container_.AddPendingImage("#bad", Bytes("junk"));
  EXPECT_EQ(container_.LoadImageData("#bad", ""), 0u);
  // The decoder works again here, so the second 0 can only mean that the stream was dropped after
  // its first, failed decode.
  canvas_.StreamImage = TVellumSize{1, 1};
  EXPECT_EQ(container_.LoadImageData("#bad", ""), 0u);
  // One over the stream limit never reaches a decoder.
  container_.AddPendingImage("#huge", TBytes(kMaxImageStreamBytes + 1, 0x89));
  canvas_.ClearCalls();
  EXPECT_EQ(container_.LoadImageData("#huge", ""), 0u);
  EXPECT_EQ(canvas_.Count("LoadImageFromStream"), 0u);

  // Program resources through the seam; none without a reader.
  EXPECT_EQ(container_.LoadImageData("@STATUS_OK", ""), 0u);
  std::vector<std::string> asked;
  const TVellumResourceReader previous =
      SetProgramResourceReader([&](std::string_view name) -> std::optional<TBytes> {
        asked.emplace_back(name);
        if (name == "STATUS_OK") return Bytes("\x89PNG....");
        return std::nullopt;
      });
  const TVellumImageHandle status = container_.LoadImageData("@STATUS_OK", "");
  EXPECT_NE(status, 0u);
  EXPECT_EQ(container_.LoadImageData("@STATUS_OK", ""), status);
  EXPECT_EQ(container_.LoadImageData("@MISSING", ""), 0u);
  EXPECT_EQ(container_.LoadImageData("@MISSING", ""), 0u);
  // The reader gets the name without the "@". A resource that was found is cached and asked for
  // once, while a missing one is asked for on each request.
  EXPECT_EQ(asked, (std::vector<std::string>{"STATUS_OK", "MISSING", "MISSING"}));
  // The reader holds a reference to the local list above, so it must be replaced before this test
  // returns.
  SetProgramResourceReader(previous);
}

TEST_F(NativeContainer, StreamsBySniffedFormat) {
  // SVG text (also behind a byte-order mark) goes to the SVG loader only.
  const std::string svg = "\xEF\xBB\xBF<svg xmlns='http://www.w3.org/2000/svg'/>";
  container_.LoadImageFromStream(Bytes(svg));
  EXPECT_EQ(canvas_.Sequence(), "LoadSvg");
  // The SVG loader receives the whole text, byte-order mark included.
  EXPECT_EQ(canvas_.Calls[0].Text, svg);

  canvas_.ClearCalls();
  EXPECT_EQ(container_.LoadImageFromStream({}), 0u);
  EXPECT_TRUE(canvas_.Calls.empty());
  // Anything else is for the canvas's decoder, asked once.
  container_.LoadImageFromStream(Bytes("GIF89a...."));
  // Bytes of an unknown format are still offered to the decoder, so sniffing separates SVG from
  // the rest but does not reject anything here.
  container_.LoadImageFromStream(Bytes("some bytes"));
  EXPECT_EQ(canvas_.Sequence(), "LoadImageFromStream LoadImageFromStream");
}

TEST_F(NativeContainer, DrawImageRepeatsAndClips) {
  canvas_.Files["/img/tile.png"] = TVellumSize{10, 10};
  TVellumBackgroundLayer layer;
  layer.BorderBox = TVellumPosition{0, 0, 200, 100};
  layer.ClipBox = TVellumPosition{0, 0, 200, 100};
  layer.ImageBox = TVellumPosition{30, 40, 10, 10};
  // Loaded ahead of the loop, so that drawing finds the image in the cache and the first recorded
  // call is Save and not a file load.
  const TVellumImageHandle image = container_.LoadImageData("/img/tile.png", "");
  using R = TVellumCssBackgroundRepeat;
  struct Case {
    R repeat;
    const char* draw;
    std::vector<float> area;  // x, y, w, h of the tiled area
  };
  const Case cases[] = {
      {R::RepeatX, "DrawImageTiled", {0, 40, 200, 10}},  // one row at the image's y
      {R::RepeatY, "DrawImageTiled", {30, 0, 10, 100}},
      {R::Repeat, "DrawImageTiled", {0, 0, 200, 100}},
      {R::NoRepeat, "DrawImage", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(CssKeywordIndex(c.repeat));
    canvas_.ClearCalls();
    layer.Repeat = c.repeat;
    container_.DrawImage(nullptr, layer, "/img/tile.png", "");
    ASSERT_EQ(canvas_.Calls.front().Name, "Save");
    EXPECT_EQ(canvas_.Calls[1].Name, "PushClip");
    EXPECT_EQ(canvas_.Calls.back().Name, "Restore");
    ASSERT_EQ(canvas_.Count(c.draw), 1u);
    const std::vector<float> args = canvas_.Named(c.draw)[0].Args;
    EXPECT_EQ(args[0], image);
    // The arguments are the image handle, the box of a single tile and, for tiled drawing, the
    // area to fill. An axis that repeats takes the whole extent of the box, the other one keeps
    // the tile's position and size.
    EXPECT_EQ(std::vector<float>(args.begin() + 1, args.begin() + 5),
              (std::vector<float>{30, 40, 10, 10}));
    if (!c.area.empty()) {
      EXPECT_EQ(std::vector<float>(args.begin() + 5, args.end()), c.area);
    }
    // With square corners the rectangular clip is enough, so no path is built.
    EXPECT_EQ(canvas_.Count("ClipToPath"), 0u);
  }

  // Nothing for a missing image or an empty image box.
  canvas_.ClearCalls();
  container_.DrawImage(nullptr, layer, "/img/none.png", "");
  layer.ImageBox.Width = 0;
  container_.DrawImage(nullptr, layer, "/img/tile.png", "");
  // The one call is the attempt to load the missing file. The empty image box leaves no trace, not
  // even a Save.
  EXPECT_EQ(canvas_.Sequence(), "LoadImageFromFile");
}

TEST_F(NativeContainer, DrawImageRoundedClipPath) {
  canvas_.Files["/img/tile.png"] = TVellumSize{10, 10};
  TVellumBackgroundLayer layer;
  layer.ClipBox = TVellumPosition{10, 20, 100, 50};
  layer.ImageBox = TVellumPosition{10, 20, 10, 10};
  layer.Repeat = TVellumCssBackgroundRepeat::NoRepeat;
  // The radii are x and y pairs clockwise from the top left: 8 and 8, 10 and 5 at the top right,
  // none at the bottom right, 4 and 4 at the bottom left.
  layer.Radii = TVellumBorderRadii{8, 8, 10, 5, 0, 0, 4, 4};
  container_.DrawImage(nullptr, layer, "/img/tile.png", "");
  EXPECT_EQ(canvas_.Sequence(),
            "LoadImageFromFile Save PushClip BeginPath MoveTo LineTo CurveTo LineTo CurveTo "
            "LineTo CurveTo LineTo CurveTo ClosePath ClipToPath DrawImage Restore");
  const float k = kQuarterCircleKappa;
  // The path starts on the top edge just behind the rounded top-left corner, at 10 + 8, and runs
  // clockwise, so the last curve returns to this point.
  EXPECT_EQ(canvas_.Named("MoveTo")[0].Args, (std::vector<float>{18, 20}));
  const auto curves = canvas_.Named("CurveTo");
  // Top-right: from (100, 20) to (110, 25), controls k * r toward the corner.
  EXPECT_EQ(curves[0].Args, (std::vector<float>{100 + k * 10, 20, 110, 25 - k * 5, 110, 25}));
  // Bottom-right has no radius: the curve degenerates to the corner.
  EXPECT_EQ(curves[1].Args, (std::vector<float>{110, 70, 110, 70, 110, 70}));
  // Bottom left, from (14, 70) to (10, 66): the box ends at y = 20 + 50 = 70 and the radius is 4.
  // The next curve rounds the top left from (10, 28) back to the start.
  EXPECT_EQ(curves[2].Args, (std::vector<float>{14 - k * 4, 70, 10, 66 + k * 4, 10, 66}));
  EXPECT_EQ(curves[3].Args, (std::vector<float>{10, 28 - k * 8, 18 - k * 8, 20, 18, 20}));
  EXPECT_EQ(canvas_.Named("ClipToPath")[0].Args, (std::vector<float>{0}));
}

TEST_F(NativeContainer, DestroyFreesCachedImages) {
  // Held by pointer so that it can be destroyed while the canvas is still there to be read.
  auto container = std::make_unique<TVellumNativeContainer>(canvas_);
  canvas_.Files["/a.png"] = TVellumSize{1, 1};
  canvas_.StreamImage = TVellumSize{1, 1};
  container->LoadImageData("/a.png", "");
  container->LoadImageData("/missing.png", "");
  container->LoadImageData("data:image/png;base64,iVBORw0KGgo=", "");
  container->AddPendingImage("#never", Bytes("x"));
  canvas_.ClearCalls();
  container.reset();
  // One FreeImage is for the file and one for the data URI. The registered stream was never
  // requested, so it has no handle to free.
  EXPECT_EQ(canvas_.Sequence(), "FreeImage FreeImage");  // not the file cached as 0
}

TEST_F(NativeContainer, ImportCssFromFiles) {
  TempFolder folder;
  const std::string file = folder.Write("site.css",
                                        "\xEF\xBB\xBF"
                                        "a { color: red }\r\nb {}\rc {}\n");
  folder.Write("empty.css", "");
  // The base goes in as the page's address and comes out as the sheet's folder, against which URLs
  // inside the sheet are resolved. It is therefore set again before later calls.
  std::string text, base = folder.Folder() + "page.html";
  container_.ImportCss(text, "site.css", base);
  // The byte-order mark is gone, \r\n and a lone \r have each become \n, and the line break at the
  // very end is dropped.
  EXPECT_EQ(text, "a { color: red }\nb {}\nc {}");
  EXPECT_EQ(base, folder.Folder());

  // Cached: the file is not read again.
  std::filesystem::remove(file);
  text.clear();
  // Another page in the same folder leads to the same full name, so the cached text is found
  // although the file is deleted. The base is still set to the sheet's folder.
  base = folder.Folder() + "other.html";
  container_.ImportCss(text, "site.css", base);
  EXPECT_EQ(text, "a { color: red }\nb {}\nc {}");
  EXPECT_EQ(base, folder.Folder());

  // An empty file is cached too; a missing one is not.
  base = folder.Folder();
  container_.ImportCss(text, "empty.css", base);
  EXPECT_EQ(text, "");
  // The two entries are site.css and empty.css.
  EXPECT_EQ(container_.CachedStyleSheetCount(), 2u);
  base = folder.Folder();
  // Old text must be cleared even when no sheet is found, or the caller would take it for the
  // sheet's content.
  text = "old";
  container_.ImportCss(text, "missing.css", base);
  EXPECT_EQ(text, "");
  EXPECT_EQ(base, folder.Folder());
  EXPECT_EQ(container_.CachedStyleSheetCount(), 2u);

  // One byte over the limit counts as empty and is not cached.
  folder.Write("huge.css", std::string(kMaxStyleSheetBytes + 1, ' '));
  container_.ImportCss(text, "huge.css", base);
  EXPECT_EQ(text, "");
  EXPECT_EQ(container_.CachedStyleSheetCount(), 2u);

  container_.ClearCssCache();
  EXPECT_EQ(container_.CachedStyleSheetCount(), 0u);
  container_.ImportCss(text, "site.css", base);
  EXPECT_EQ(text, "");  // gone from the disk and from the cache
}

TEST_F(NativeContainer, ImportCssFromTheWeb) {
  int asked = 0;
  std::string answer;
  container_.OnFetchUrl = [&](TVellumNativeContainer&, const std::string& url, TBytes& stream,
                              bool& success) {
    ++asked;
    // The first three requests are for the same sheet; a later one asks for big.css, so its
    // address is not compared.
    if (asked <= 3) {
      EXPECT_EQ(url, "http://h/css/site.css?v=2");
    }
    stream = Bytes(answer);
    // While the answer is empty the handler reports a failure.
    success = !answer.empty();
  };
  std::string text, base = "http://h/index.html";
  container_.ImportCss(text, "css/site.css?v=2", base);
  container_.ImportCss(text, "css/site.css?v=2", base);
  EXPECT_EQ(asked, 2);  // failures are not cached
  EXPECT_EQ(text, "");
  // A failed import leaves the base as it was.
  EXPECT_EQ(base, "http://h/index.html");

  answer = "p {}\r\nq {}";
  container_.ImportCss(text, "css/site.css?v=2", base);
  EXPECT_EQ(text, "p {}\nq {}");
  // The query is cut off together with the file name, and what remains is the sheet's folder.
  EXPECT_EQ(base, "http://h/css/");
  base = "http://h/index.html";
  container_.ImportCss(text, "css/site.css?v=2", base);
  // Still three: two failures and one success, after which the cache answers. A cached sheet must
  // move the base just as a fetched one does.
  EXPECT_EQ(asked, 3);
  EXPECT_EQ(base, "http://h/css/");

  // A fetched sheet over the limit counts as empty.
  answer.assign(kMaxStyleSheetBytes + 1, ' ');
  base = "http://h/";
  container_.ImportCss(text, "big.css", base);
  EXPECT_EQ(text, "");

  // Without a handler a web sheet is empty and nothing is cached.
  container_.OnFetchUrl = nullptr;
  container_.ImportCss(text, "http://h/none.css", base);
  EXPECT_EQ(text, "");
}

}  // namespace
}  // namespace orvelle
