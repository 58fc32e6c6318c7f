/*
 * Keeps the source text of a page and turns it into either an SVG renderer or a document, then
 * lays that out, scrolls it and paints it. The content setters store their value first and then
 * either rebuild through Reparse or, while the document is handling an event, leave a snapshot
 * that the next Paint picks up. Layout is lazy: changes only set layout_dirty_ and ask the host
 * for a repaint, and Paint does the work, updates the content height and pulls the scroll position
 * back into range. Two timers drive automatic scrolling and the fading of the scroll bar.
 */
#include "html/paint/html_view_core.h"

#include <algorithm>
#include <cmath>

#include "html/base/content_sniffers.h"
#include "html/dom/document.h"
#include "html/dom/element.h"
#include "html/dom/render_item.h"
#include "html/paint/svg/svg_canvas_renderer.h"

namespace orvelle {

namespace {

// Lines of a text as a string list reads them: breaks are CR LF, LF or CR,
// and a final break ends the last line rather than starting an empty one.
std::vector<std::string> SplitLines(std::string_view text) {
  // "a\r\nb\n" gives "a" and "b", while "a\n\nb" gives three lines with an empty one in the
  // middle.
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\n' && text[i] != '\r') continue;
    lines.emplace_back(text.substr(start, i - start));
    // Steps over the LF of a CR LF pair, which would otherwise count as a second break and add an
    // empty line.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.emplace_back(text.substr(start));
  return lines;
}

// A NaN height would compare unequal to itself, so each layout would report a scroll change and
// the scroll range would become NaN too.
float Finite(float value) {
  return std::isfinite(value) ? value : 0.0f;
}

}  // namespace

// Without a canvas there is no container either, and Reparse then builds nothing, so Container()
// may be called only when a canvas was given.
TVellumHtmlViewCore::TVellumHtmlViewCore(TVellumCanvas* canvas, TVellumViewTimerFactory timers)
    : canvas_(canvas) {
  if (!timers) timers = DispatcherTimerFactory();
  auto_scroll_timer_ = timers([this] { AutoScrollTimerTick(); });
  auto_scroll_timer_->SetInterval(kTimerIntervalMs);
  fade_timer_ = timers([this] { FadeTimerTick(); });
  fade_timer_->SetInterval(kTimerIntervalMs);
  scrollbar_.OnChange = [this] { Invalidate(); };
  if (canvas_ != nullptr) {
    container_ = std::make_unique<TVellumNativeContainer>(*canvas_);
    container_->OnAnchorClickEvent = [this](TVellumNativeContainer&, const std::string& url) {
      AnchorClicked(url);
    };
    container_->OnElementClickEvent = [this](TVellumNativeContainer&, TVellumElement* element) {
      return DoElementClick(element);
    };
    container_->OnFetchUrl = [this](TVellumNativeContainer&, const std::string& url, TBytes& stream,
                                    bool& success) { DoFetchUrl(url, stream, success); };
  }
}

TVellumHtmlViewCore::~TVellumHtmlViewCore() {
  // The timers go first because their callbacks use this object. The document goes before the
  // container, whose raw pointer it was created with.
  auto_scroll_timer_.reset();
  fade_timer_.reset();
  svg_renderer_.reset();
  document_.reset();
  container_.reset();
}

// --- Content -------------------------------------------------------------------

void TVellumHtmlViewCore::SetLines(std::vector<std::string> lines) {
  // Stored before the check, because Defer takes its snapshot from the members. Lines() therefore
  // returns the new text even while the old document is still shown.
  lines_ = std::move(lines);
  if (MustDefer()) {
    Defer(false);
    return;
  }
  Reparse();
}

std::string TVellumHtmlViewCore::Text() const {
  // Breaks are normalized on the way: text loaded as "a\r\nb" comes back as "a\nb\n".
  std::string text;
  for (const std::string& line : lines_) {
    text += line;
    text += '\n';
  }
  return text;
}

void TVellumHtmlViewCore::SetBaseUrl(const std::string& url) {
  if (url == base_url_) return;
  base_url_ = url;
  if (MustDefer()) {
    Defer(false);
    return;
  }
  if (container_) container_->SetBaseUrl(url);
  Reparse();
}

void TVellumHtmlViewCore::SetUserCss(const std::string& css) {
  if (css == user_css_) return;
  user_css_ = css;
  if (MustDefer()) {
    Defer(false);
    return;
  }
  Reparse();
}

void TVellumHtmlViewCore::LoadHtml(std::string_view html, const std::string& base_url) {
  // Unlike the single setters, this does not compare with the current values, so loading the same
  // page again rebuilds it.
  base_url_ = base_url;
  lines_ = SplitLines(html);
  if (MustDefer()) {
    Defer(true);
    return;
  }
  if (container_) {
    container_->SetBaseUrl(base_url);
    container_->ClearCssCache();
  }
  Reparse();
}

void TVellumHtmlViewCore::Refresh() {
  if (lines_.empty()) return;
  if (MustDefer()) {
    Defer(false);
    return;
  }
  Reparse();
}

bool TVellumHtmlViewCore::MustDefer() const {
  // Reparse destroys the document, which must not happen while one of its own event calls is still
  // running.
  return document_ && document_->InEvent();
}

void TVellumHtmlViewCore::Defer(bool clear_css) {
  // The last request wins; a style-sheet reset asked for on the way stays.
  const bool clear = clear_css || (pending_ && pending_->ClearCss);
  // The snapshot holds all three values, so a LoadHtml followed by SetUserCss within one event
  // ends as a single rebuild with both changes.
  pending_ = TPendingContent{lines_, base_url_, user_css_, clear};
}

void TVellumHtmlViewCore::RunDeferred() {
  if (!pending_ || MustDefer()) return;
  // Moved out first, since Reparse clears pending_ itself.
  TPendingContent request = std::move(*pending_);
  pending_.reset();
  lines_ = std::move(request.Lines);
  base_url_ = std::move(request.BaseUrl);
  user_css_ = std::move(request.UserCss);
  if (container_) {
    container_->SetBaseUrl(base_url_);
    if (request.ClearCss) container_->ClearCssCache();
  }
  Reparse();
}

void TVellumHtmlViewCore::Reparse() {
  // The rebuild works from the current members, so a request still waiting is superseded.
  pending_.reset();
  svg_renderer_.reset();
  document_.reset();
  svg_width_ = svg_height_ = 0;
  // Listeners hear of the reset only if there was a position or height to reset.
  if (scroll_y_ != 0 || content_height_ != 0) {
    scroll_y_ = 0;
    content_height_ = 0;
    DoScrollChanged();
  }
  layout_dirty_ = true;
  StopAutoScroll();
  selecting_ = word_select_ = thumb_dragging_ = false;
  if (!lines_.empty() && canvas_ != nullptr) {
    const std::string text = Text();
    // The old content is already gone here, so the exception leaves neither document nor picture,
    // though lines_ keeps the text.
    if (IsBinaryContent(text)) throw EVellumBinaryContent();
    if (IsSvgText(text)) {
      svg_renderer_ = std::make_unique<TVellumSvgCanvasRenderer>(canvas_);
      // A picture that fails to load leaves the view blank. The parse events do not fire for SVG,
      // and the content height stays 0, so a picture gets no scroll range.
      if (!svg_renderer_->LoadFromString(text, svg_width_, svg_height_)) svg_renderer_.reset();
      Invalidate();
      return;
    }
    Notify(OnBeforeParse);
    container_->SetBaseUrl(base_url_);
    const double scale = GetEffectiveScale();
    // The viewport is in CSS pixels: a client width of 1500 device pixels at scale 1.5 gives 1000.
    container_->SetViewportWidth(
        std::round(Host.GetClientWidth ? Host.GetClientWidth() / scale : 0));
    container_->SetViewportHeight(
        std::round(Host.GetClientHeight ? Host.GetClientHeight() / scale : 0));
    document_ = TVellumDocument::CreateFromHtml(text, container_.get(), {}, user_css_);
    if (document_) document_->OnRebuilt = [this] { InvalidateLayout(); };
    Notify(OnAfterParse);
  }
  Invalidate();
}

// --- Geometry, zoom and scrolling ---------------------------------------------------

double TVellumHtmlViewCore::GetEffectiveScale() const {
  // The result is finite and above zero, because SetZoom keeps zoom_ within its limits; ViewWidth
  // and ViewHeight rely on this when they divide by it.
  if (!Host.GetScaleFactor) return zoom_;
  const double factor = Host.GetScaleFactor();
  // A host that answers nonsense must not turn every length into NaN.
  return std::isfinite(factor) && factor > 0 ? zoom_ * factor : zoom_;
}

void TVellumHtmlViewCore::SetZoom(double value) {
  // Must come before the clamp, which would let NaN through.
  if (!std::isfinite(value)) return;
  value = std::clamp(value, kMinZoom, kMaxZoom);
  if (value == zoom_) return;
  zoom_ = value;
  if (canvas_ != nullptr) canvas_->SetScale(static_cast<float>(GetEffectiveScale()));
  layout_dirty_ = true;
  Invalidate();
}

void TVellumHtmlViewCore::SetScrollY(float value) {
  // Neither clamps nor repaints: callers bring the value into range and invalidate themselves.
  if (!std::isfinite(value) || value == scroll_y_) return;
  scroll_y_ = value;
  DoScrollChanged();
}

void TVellumHtmlViewCore::DoScrollChanged() {
  Notify(OnScrollChanged);
}

void TVellumHtmlViewCore::Notify(const TNotifyEvent& event) {
  if (event) event(sender_);
}

void TVellumHtmlViewCore::Invalidate() {
  if (Host.Invalidate) Host.Invalidate();
}

void TVellumHtmlViewCore::InvalidateLayout() {
  layout_dirty_ = true;
  Invalidate();
}

float TVellumHtmlViewCore::ViewWidth() const {
  return Host.GetClientWidth ? static_cast<float>(Host.GetClientWidth() / GetEffectiveScale()) : 0;
}

float TVellumHtmlViewCore::ViewHeight() const {
  return Host.GetClientHeight ? static_cast<float>(Host.GetClientHeight() / GetEffectiveScale())
                              : 0;
}

float TVellumHtmlViewCore::ClampScroll(float value) const {
  // Negative when the page is shorter than the view; the inner max then makes 0 the only position.
  // With a content height of 1000 and a view of 400, a scroll of 700 becomes 600.
  const float range = content_height_ - ViewHeight();
  return std::clamp(value, 0.0f, std::max(0.0f, range));
}

void TVellumHtmlViewCore::ClampAfterLayout() {
  const float clamped = ClampScroll(scroll_y_);
  if (clamped != scroll_y_) SetScrollY(clamped);
}

void TVellumHtmlViewCore::Resize() {
  if (container_) {
    container_->SetViewportWidth(std::round(ViewWidth()));
    container_->SetViewportHeight(std::round(ViewHeight()));
  }
  if (document_ && document_->MediaChanged()) document_->Rebuild();
  layout_dirty_ = true;
  Invalidate();
}

void TVellumHtmlViewCore::Paint(TVellumDrawTarget* target) {
  // May replace the document, so it runs before the paint events and before drawing begins. If an
  // event is still running, the request keeps waiting.
  RunDeferred();
  Notify(OnBeforePaint);
  if (canvas_ != nullptr) {
    // Set on each paint, so a scale factor the host has changed takes effect without a call to
    // SetZoom.
    canvas_->SetScale(static_cast<float>(GetEffectiveScale()));
    canvas_->BeginDraw(target);
    // Ends the drawing even when layout or drawing throws, and in the normal case before
    // OnAfterPaint fires.
    struct EndDrawOnExit {
      TVellumCanvas* canvas;
      ~EndDrawOnExit() { canvas->EndDraw(); }
    } end_draw{canvas_};
    const float w = ViewWidth(), h = ViewHeight();
    const TVellumWebColor background = Host.GetBackgroundColor
                                           ? Host.GetBackgroundColor()
                                           : TVellumWebColor::Create(255, 255, 255);
    canvas_->FillRect(background, 0, 0, w, h);
    if (svg_renderer_) {
      svg_renderer_->Draw(0, 0, w, h);
    } else {
      if (layout_dirty_ && document_) {
        container_->SetViewportWidth(std::round(w));
        container_->SetViewportHeight(std::round(h));
        document_->Render(std::round(w));
        const float height = Finite(document_->Height());
        const bool changed = height != content_height_;
        // Stored before the notification, so that a handler reading ContentHeight gets the new
        // value.
        content_height_ = height;
        if (changed) DoScrollChanged();
        layout_dirty_ = false;
        // A page that shrank under a scrolled view must not leave it past
        // its end.
        ClampAfterLayout();
      }
      if (document_) {
        const TVellumPosition clip{0, 0, w, h};
        document_->Draw(nullptr, &clip, 0, -scroll_y_);
      }
      if (h < content_height_ && ScrollbarVisible()) DrawScrollbar(w, h);
    }
  }
  Notify(OnAfterPaint);
}

TVellumScrollbarGeometry TVellumHtmlViewCore::ScrollbarGeometry() const {
  const float w = ViewWidth(), h = ViewHeight();
  const float m = static_cast<float>(scrollbar_.Margin);
  TVellumScrollbarGeometry g;
  g.TrackLength = h - 2 * m;
  // The thumb's share of the track equals the view's share of the page. With a view of 400, a
  // content height of 1600 and a margin of 2, the track is 396 and the thumb 99; at scroll 600 of
  // a range of 1200 the thumb's top is 0.5 * 297 + 2 = 150.5.
  g.ThumbLength = content_height_ > 0 ? h / content_height_ * g.TrackLength : g.TrackLength;
  // Done before ThumbTop is computed, so an enlarged thumb still ends exactly at the track's end
  // at full scroll.
  g.ThumbLength = std::max(g.ThumbLength, static_cast<float>(scrollbar_.MinThumbLength));
  g.Range = content_height_ - h;
  g.ThumbTop = g.Range > 0 ? scroll_y_ / g.Range * (g.TrackLength - g.ThumbLength) + m : m;
  g.BarX = w - static_cast<float>(scrollbar_.Width) - m;
  return g;
}

bool TVellumHtmlViewCore::ScrollbarVisible() const {
  // Answers for the mode alone; whether the page overflows the view is checked in Paint.
  if (scrollbar_.Mode == TVellumScrollbarMode::smNever) return false;
  if (scrollbar_.Mode == TVellumScrollbarMode::smFading) return fade_level_ > 0;
  return true;
}

void TVellumHtmlViewCore::DrawScrollbar(float, float) {
  const TVellumScrollbarGeometry g = ScrollbarGeometry();
  const float width = static_cast<float>(scrollbar_.Width);
  const float m = static_cast<float>(scrollbar_.Margin);
  const bool fading = scrollbar_.Mode == TVellumScrollbarMode::smFading;
  auto faded = [&](TVellumWebColor color) {
    // Only the fading mode scales the alpha, as fade_level_ may be 0 in the others. An alpha of
    // 160 at level 0.5 becomes 80.
    if (fading) color.Alpha = static_cast<uint8_t>(std::lround(color.Alpha * fade_level_));
    return color;
  };
  if (scrollbar_.TrackColor.Alpha > 0) {
    canvas_->FillRect(faded(scrollbar_.TrackColor), g.BarX, m, width, g.TrackLength);
  }
  const float r = width * 0.5f;
  const TVellumBorderRadii radii{r, r, r, r, r, r, r, r};
  canvas_->FillRoundRect(radii, faded(scrollbar_.ThumbColor), g.BarX, g.ThumbTop, width,
                         g.ThumbLength);
}

// --- Fading ------------------------------------------------------------------------

void TVellumHtmlViewCore::ShowScrollbar() {
  // A fade under way is stopped even at full level, or its next tick would dim the bar again.
  fade_timer_->Stop();
  if (fade_level_ < 1) {
    fade_level_ = 1;
    Invalidate();
  }
}

void TVellumHtmlViewCore::StartScrollbarFade() {
  if (fade_level_ <= 0 || scrollbar_hovered_ || thumb_dragging_) return;
  fade_timer_->SetInterval(kTimerIntervalMs);
  fade_timer_->Start();
}

void TVellumHtmlViewCore::FadeTimerTick() {
  // The pointer may have reached the bar after the fade began; the level then stays where it is.
  if (scrollbar_hovered_ || thumb_dragging_) {
    fade_timer_->Stop();
    return;
  }
  fade_level_ -= kFadeStep;
  // Ten steps of a tenth reach zero only up to rounding.
  if (fade_level_ <= kFadeStep / 2) {
    fade_level_ = 0;
    fade_timer_->Stop();
  }
  Invalidate();
}

// --- Container hooks ------------------------------------------------------------------

void TVellumHtmlViewCore::AnchorClicked(const std::string& url) {
  // A lone "#" does not count as a jump and goes to OnAnchorClick, whereas a fragment without a
  // matching rendered element is dropped silently.
  if (url.size() > 1 && url[0] == '#') {
    if (!document_) return;
    TVellumElement* element = document_->FindAnchor(url.substr(1));
    if (element == nullptr || element->RenderItem() == nullptr) return;
    float top = 0;
    // Positions are added up along the parents to get the top within the document.
    for (const TVellumRenderItem* item = element->RenderItem(); item != nullptr;
         item = item->Parent()) {
      top += item->Pos.Y;
    }
    // An anchor near the end stops at the last full view: top 900 in a page of 1000 with a view of
    // 400 scrolls to 600.
    const float target =
        std::max(0.0f, std::min(top, std::max(0.0f, content_height_ - ViewHeight())));
    SetScrollY(target);
    // Starts the kWheelBlockMs window, so that leftover wheel movement does not carry the view
    // away from the anchor.
    if (Host.GetTickCount) wheel_block_stamp_ = Host.GetTickCount();
    Invalidate();
    return;
  }
  if (OnAnchorClick) OnAnchorClick(sender_, url);
}

bool TVellumHtmlViewCore::DoElementClick(TVellumElement* element) {
  return OnElementClick ? OnElementClick(sender_, element) : false;
}

void TVellumHtmlViewCore::DoFetchUrl(const std::string& url, TBytes& stream, bool& success) {
  // Without a handler, stream and success stay as the container passed them in.
  if (OnFetchUrl) OnFetchUrl(sender_, url, stream, success);
}

}  // namespace orvelle
