#pragma once

#include <QIcon>
#include <QMenu>
#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

class QSystemTrayIcon;

namespace orvelle {

// The most UTF-16 units of a tray tooltip.
inline constexpr int kMaxTrayHintUnits = 127;

// The tooltip for Hint: the application title when Hint is empty, cut to at
// most 127 UTF-16 units on a code-point boundary (a surrogate pair across
// the limit is dropped whole).
QString TrayHintText(std::string_view hint);

// The application icon (MAIN_ICON) rendered stretched at 16, 22, 24, 32 and
// 48 pixels, their doubles and Extra (the desktop's small-icon size); an
// empty icon when pictures cannot be drawn.
QIcon RenderTrayIcon(int extra = 0);

// The program's icon in the desktop's notification area, over
// QSystemTrayIcon. Hidden until SetVisible(true). The desktop panel's own
// life (restarts, the end of the session) is Qt's business: it docks the
// icon again and removes it when the program ends. GUI thread only.
class TTrayIcon {
 public:
  // Reads the small-icon size and renders the application icon.
  TTrayIcon();
  ~TTrayIcon();

  TTrayIcon(const TTrayIcon&) = delete;
  TTrayIcon& operator=(const TTrayIcon&) = delete;

  bool Visible() const { return visible_; }
  void SetVisible(bool value);

  const std::string& Hint() const { return hint_; }
  void SetHint(std::string_view text);

  // The context menu (not owned).
  QMenu* PopupMenu() const { return popupMenu_; }
  void SetPopupMenu(QMenu* menu);

  const QIcon& Icon() const { return icon_; }
  void SetIcon(const QIcon& icon);

  // The desktop's small-icon size, read at creation.
  void GetIconSize(int& width, int& height) const;

  // A notification area exists on this desktop.
  static bool IsSupported();

  // A left click on the icon.
  std::function<void()> OnClick;
  // The context menu opens and closes.
  std::function<void()> OnPopupOpen;
  std::function<void()> OnPopupClose;

  // The Qt object behind the icon (tests, and the tooltip the desktop
  // shows).
  QSystemTrayIcon& NativeIcon() const { return *native_; }

 private:
  void UpdateIcon();

  std::unique_ptr<QSystemTrayIcon> native_;
  bool visible_ = false;
  std::string hint_;
  QPointer<QMenu> popupMenu_;
  QMetaObject::Connection menuOpen_;
  QMetaObject::Connection menuClose_;
  QIcon icon_;
  int iconWidth_ = 16;
  int iconHeight_ = 16;
};

}  // namespace orvelle
