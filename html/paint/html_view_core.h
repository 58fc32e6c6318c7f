#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "html/css/value_records.h"
#include "html/css/web_color.h"
#include "html/paint/cursor_kind.h"
#include "html/paint/native_container.h"
#include "html/paint/view_timer.h"
#include "html/seams/canvas.h"
#include "security/runtime/key_codes.h"
#include "security/runtime/types.h"

namespace orvelle {

class TVellumDocument;
class TVellumElement;
class TVellumSvgCanvasRenderer;

// When the overlay scroll bar shows: always, never, or faded in while the
// page scrolls or the pointer is near it.
enum class TVellumScrollbarMode : uint8_t { smAlways, smNever, smFading };

// Where the keyboard focus comes into the view from the host's other
// controls: by Tab, at the page's first focusable element; by Shift+Tab, at
// its last.
enum class TVellumFocusEntry : uint8_t { feFirst, feLast };

// Zoom limits and the wheel's step.
inline constexpr double kMinZoom = 0.25;
inline constexpr double kMaxZoom = 4.0;
inline constexpr double kWheelZoomFactor = 1.1;
inline constexpr float kWheelNotchPixels = 40;
inline constexpr int kWheelNotchDelta = 120;
inline constexpr float kArrowKeyPixels = 40;
// Wheel events closer than this to the previous one after an anchor jump
// are swallowed.
inline constexpr uint64_t kWheelBlockMs = 200;
inline constexpr int kTimerIntervalMs = 50;
inline constexpr float kFadeStep = 0.1f;
// The scroll bar's hover zone is at least this wide.
inline constexpr int kScrollbarHoverZone = 16;

// The overlay scroll bar's look.
struct TVellumScrollbarSettings {
  int Width = 4;
  int Margin = 2;
  int MinThumbLength = 16;
  TVellumWebColor ThumbColor = TVellumWebColor::Create(128, 128, 128, 160);
  TVellumWebColor TrackColor = TVellumWebColor::Create(0, 0, 0, 0);
  TVellumScrollbarMode Mode = TVellumScrollbarMode::smFading;
  std::function<void()> OnChange;
};

// What only the window that shows the view can answer. Every member may be
// empty; the core then skips it.
struct TVellumHtmlViewHost {
  std::function<void()> Invalidate;
  std::function<void(TVellumCursorKind kind)> SetCursor;
  std::function<void()> SetFocus;
  // The client size in device pixels.
  std::function<float()> GetClientWidth;
  std::function<float()> GetClientHeight;
  std::function<float()> GetScaleFactor;
  std::function<TVellumWebColor()> GetBackgroundColor;
  std::function<void(const std::string& text)> CopyToClipboard;
  // Milliseconds of a monotonic clock.
  std::function<uint64_t()> GetTickCount;
  std::function<void()> RestartCaretTimer;
  std::function<void()> UpdateImePosition;
};

// The geometry of the scroll bar in view units.
struct TVellumScrollbarGeometry {
  float TrackLength = 0;  // T
  float ThumbLength = 0;  // L
  float Range = 0;        // R
  float ThumbTop = 0;
  float BarX = 0;
};

// Everything a view of one HTML page or SVG picture needs that no window
// does: the text, the document or picture made of it, layout, painting,
// zoom, vertical scrolling with an overlay scroll bar, and the input that
// drives them. Geometry is in CSS pixels of the view (device pixels divided
// by the effective scale); mouse positions arrive in device pixels.
class TVellumHtmlViewCore {
 public:
  using TAnchorClickEvent = std::function<void(void* sender, const std::string& url)>;
  using TElementClickEvent = std::function<bool(void* sender, TVellumElement* element)>;
  using TFetchUrlEvent =
      std::function<void(void* sender, const std::string& url, TBytes& stream, bool& success)>;
  using TNotifyEvent = std::function<void(void* sender)>;

  // The canvas is not owned and must outlive the core. Without a timer
  // factory the core uses the main-thread dispatcher's timers.
  explicit TVellumHtmlViewCore(TVellumCanvas* canvas, TVellumViewTimerFactory timers = {});
  ~TVellumHtmlViewCore();
  TVellumHtmlViewCore(const TVellumHtmlViewCore&) = delete;
  TVellumHtmlViewCore& operator=(const TVellumHtmlViewCore&) = delete;

  // --- Host and events --------------------------------------------------------
  TVellumHtmlViewHost Host;
  TAnchorClickEvent OnAnchorClick;
  TElementClickEvent OnElementClick;
  TFetchUrlEvent OnFetchUrl;
  TNotifyEvent OnBeforeParse;
  TNotifyEvent OnAfterParse;
  TNotifyEvent OnBeforePaint;
  TNotifyEvent OnAfterPaint;
  TNotifyEvent OnScrollChanged;
  void* Sender() const { return sender_; }
  void SetSender(void* sender) { sender_ = sender; }

  // --- Content ----------------------------------------------------------------
  // The source text as lines; setting it reparses.
  const std::vector<std::string>& Lines() const { return lines_; }
  void SetLines(std::vector<std::string> lines);
  // The lines joined, each followed by a line feed.
  std::string Text() const;
  const std::string& BaseUrl() const { return base_url_; }
  void SetBaseUrl(const std::string& url);
  const std::string& UserCss() const { return user_css_; }
  void SetUserCss(const std::string& css);
  // Shows Html with BaseUrl for its references; imported style sheets are
  // read anew. Raises EVellumBinaryContent "Binary content" for binary text
  // and leaves the view empty.
  void LoadHtml(std::string_view html, const std::string& base_url);
  // Reparses when there is text.
  void Refresh();
  // Drops the content and makes it anew from the text.
  void Reparse();

  TVellumDocument* GetDocument() const { return document_.get(); }
  TVellumSvgCanvasRenderer* SvgRenderer() const { return svg_renderer_.get(); }
  TVellumNativeContainer& Container() { return *container_; }
  TVellumCanvas* Canvas() const { return canvas_; }
  TVellumScrollbarSettings& ScrollbarSettings() { return scrollbar_; }

  // --- Geometry, zoom and scrolling ---------------------------------------------
  double GetEffectiveScale() const;
  double Zoom() const { return zoom_; }
  void SetZoom(double value);
  float ScrollY() const { return scroll_y_; }
  void SetScrollY(float value);
  float ContentHeight() const { return content_height_; }
  bool LayoutDirty() const { return layout_dirty_; }
  // The view's size in CSS pixels (not rounded).
  float ViewWidth() const;
  float ViewHeight() const;
  TVellumScrollbarGeometry ScrollbarGeometry() const;
  bool ScrollbarVisible() const;
  float FadeLevel() const { return fade_level_; }

  void Invalidate();
  void InvalidateLayout();
  // After the client size or the scale factor changed.
  void Resize();
  // Paints the whole view into the canvas (which draws into Target).
  void Paint(TVellumDrawTarget* target);

  // --- Scroll bar fading ----------------------------------------------------------
  void ShowScrollbar();
  void StartScrollbarFade();
  void FadeTimerTick();
  TVellumViewTimer& FadeTimer() { return *fade_timer_; }

  // --- Container hooks --------------------------------------------------------------
  void AnchorClicked(const std::string& url);
  bool DoElementClick(TVellumElement* element);
  void DoFetchUrl(const std::string& url, TBytes& stream, bool& success);

  // --- Input (all return true when handled) --------------------------------------------
  // Tab (Shift+Tab) moves the focus to the page's next (previous) focusable
  // element; where it would start again at the other end, or the page has
  // nothing to focus, the page lets go of the focus and the key is not
  // handled, so that the host moves on to its next (previous) control.
  bool KeyDown(TVirtualKey key, TShiftState shift, bool ctrl);
  void EnterFocus(TVellumFocusEntry entry);
  bool TextInput(const std::string& text);
  void MouseDown(bool left, bool double_click, int x, int y);
  void MouseMove(int x, int y);
  void MouseUp(bool left, int x, int y);
  void MouseLeave();
  // X, Y are already view units.
  bool MouseWheel(int delta, bool ctrl, int x, int y);
  // The focused text input's caret in document coordinates; false when no
  // text input has the focus.
  bool GetFocusedCaret(float& x, float& y, float& height) const;
  void RestartCaret();
  void ToggleCaret();
  void UpdateCursor();
  void UpdateAutoScroll(int y, int delta, float h);
  void StopAutoScroll();
  void AutoScrollTimerTick();
  TVellumViewTimer& AutoScrollTimer() { return *auto_scroll_timer_; }
  float AutoScrollStep() const { return auto_scroll_step_; }
  int AutoScrollLevel() const { return auto_scroll_level_; }
  bool Selecting() const { return selecting_; }
  bool ThumbDragging() const { return thumb_dragging_; }
  bool ScrollbarHovered() const { return scrollbar_hovered_; }

 private:
  // A content change asked for while the document's event guard was held.
  struct TPendingContent {
    std::vector<std::string> Lines;
    std::string BaseUrl;
    std::string UserCss;
    bool ClearCss = false;
  };
  void DoScrollChanged();
  void Notify(const TNotifyEvent& event);
  // True when a content change must wait for the running input operation.
  bool MustDefer() const;
  void Defer(bool clear_css);
  // Carries out a deferred content change once no input operation runs.
  void RunDeferred();
  float ClampScroll(float value) const;
  // Keeps ScrollY within the range after a layout.
  void ClampAfterLayout();
  void DrawScrollbar(float w, float h);
  // The view point and the document point of a device position.
  void ViewPoint(int x, int y, int& dx, int& dy) const;
  // Extends the drag selection to the view point (Dx, Dy).
  bool ApplyDrag(int dx, int dy);
  bool FocusedInput() const;
  void UpdateIme();

  TVellumCanvas* canvas_;
  std::unique_ptr<TVellumNativeContainer> container_;
  std::unique_ptr<TVellumDocument> document_;
  std::unique_ptr<TVellumSvgCanvasRenderer> svg_renderer_;
  float svg_width_ = 0, svg_height_ = 0;
  std::vector<std::string> lines_;
  std::string base_url_;
  std::string user_css_;
  bool layout_dirty_ = true;
  float scroll_y_ = 0;
  float content_height_ = 0;
  double zoom_ = 1.0;
  std::vector<TVellumPosition> redraw_boxes_;
  TVellumScrollbarSettings scrollbar_;
  bool selecting_ = false;
  bool word_select_ = false;
  bool thumb_dragging_ = false;
  float thumb_grab_offset_ = 0;
  std::unique_ptr<TVellumViewTimer> auto_scroll_timer_;
  float auto_scroll_step_ = 0;
  int auto_scroll_base_ = 20;
  int auto_scroll_level_ = 0;
  int auto_scroll_edge_ = 10;
  int auto_scroll_move_threshold_ = 3;
  int auto_scroll_max_level_ = 3;
  int last_mouse_x_ = 0, last_mouse_y_ = 0;
  uint64_t wheel_block_stamp_ = 0;
  float fade_level_ = 0;
  bool scrollbar_hovered_ = false;
  std::unique_ptr<TVellumViewTimer> fade_timer_;
  void* sender_ = nullptr;
  std::optional<TPendingContent> pending_;
};

}  // namespace orvelle
