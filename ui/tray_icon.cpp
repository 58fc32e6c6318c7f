/*
 * Puts a plain C++ class in front of Qt's tray icon. The setters keep their own copy of each value
 * and pass it on to the Qt object, and Qt's signals come back through the public callbacks, which
 * may be left empty. Free functions prepare the two things the desktop shows: the shortened
 * tooltip and the icon drawn from the SVG at several sizes.
 */
#include "ui/tray_icon.h"

#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <set>

#include "core/os_util.h"
#include "ui/guarded.h"
#include "ui/svg_assets.h"

namespace orvelle {
namespace {

constexpr std::string_view kApplicationTitle = "Orvelle";

}  // namespace

QString TrayHintText(std::string_view hint) {
  if (hint.empty()) hint = kApplicationTitle;
  QString text = QString::fromUtf8(hint.data(), static_cast<qsizetype>(hint.size()));
  if (text.size() <= kMaxTrayHintUnits) return text;
  // If the unit at index 126 is a high surrogate, its partner sits at 127, beyond the limit, so
  // cut falls to 126 and both go.
  qsizetype cut = kMaxTrayHintUnits;
  // Never keep half of a surrogate pair.
  if (text.at(cut - 1).isHighSurrogate()) --cut;
  text.truncate(cut);
  return text;
}

QIcon RenderTrayIcon(int extra) {
  QIcon icon;
  auto picture = LoadSVGResource("MAIN_ICON");
  if (!picture) return icon;
  // The set removes duplicates: 32 and 48 are also doubles of 16 and 24, so the list gives eight
  // sizes from 16 to 96. An extra of 16 adds nothing, nor does zero or less.
  std::set<int> sizes;
  for (int size : {16, 22, 24, 32, 48}) {
    sizes.insert(size);
    sizes.insert(2 * size);
  }
  if (extra > 0) sizes.insert(extra);
  for (int size : sizes) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    picture->Render(painter, QRectF(0, 0, size, size));
    // Painting must be finished before the image is converted to a pixmap.
    painter.end();
    icon.addPixmap(QPixmap::fromImage(image));
  }
  return icon;
}

// The size has to be read before rendering, since iconWidth_ is the extra size. hint_ is still
// empty here, so the first tooltip is the application title.
TTrayIcon::TTrayIcon() : native_(std::make_unique<QSystemTrayIcon>()) {
  GetOSUtil().GetSmallIconSize(iconWidth_, iconHeight_);
  native_->setToolTip(TrayHintText(hint_));
  QObject::connect(native_.get(), &QSystemTrayIcon::activated,
                   GuardedSlot([this](QSystemTrayIcon::ActivationReason reason) {
                     // OnClick is looked up at each click, so it can be assigned after
                     // construction. Double and middle clicks arrive with other reasons and are
                     // ignored.
                     if (reason == QSystemTrayIcon::Trigger && OnClick) OnClick();
                   }));
  icon_ = RenderTrayIcon(iconWidth_);
  UpdateIcon();
}

TTrayIcon::~TTrayIcon() {
  // The menu is not owned and may outlive this object, while its connected slots hold this
  // pointer.
  QObject::disconnect(menuOpen_);
  QObject::disconnect(menuClose_);
  native_->hide();
}

void TTrayIcon::SetVisible(bool value) {
  if (value == visible_) return;
  visible_ = value;
  native_->setVisible(value);
}

void TTrayIcon::SetHint(std::string_view text) {
  // hint_ keeps the full text; the cut applies to the tooltip alone, so Hint() returns what was
  // set.
  if (text == hint_) return;
  hint_ = std::string(text);
  native_->setToolTip(TrayHintText(hint_));
}

void TTrayIcon::SetPopupMenu(QMenu* menu) {
  if (menu == popupMenu_) return;
  // Without this the previous menu would go on firing OnPopupOpen and OnPopupClose after being
  // replaced.
  QObject::disconnect(menuOpen_);
  QObject::disconnect(menuClose_);
  popupMenu_ = menu;
  native_->setContextMenu(menu);
  if (menu == nullptr) return;
  menuOpen_ = QObject::connect(menu, &QMenu::aboutToShow, GuardedSlot([this] {
                                 if (OnPopupOpen) OnPopupOpen();
                               }));
  menuClose_ = QObject::connect(menu, &QMenu::aboutToHide, GuardedSlot([this] {
                                  if (OnPopupClose) OnPopupClose();
                                }));
}

void TTrayIcon::SetIcon(const QIcon& icon) {
  icon_ = icon;
  UpdateIcon();
}

void TTrayIcon::GetIconSize(int& width, int& height) const {
  width = iconWidth_;
  height = iconHeight_;
}

bool TTrayIcon::IsSupported() {
  return QSystemTrayIcon::isSystemTrayAvailable();
}

void TTrayIcon::UpdateIcon() {
  native_->setIcon(icon_);
}

}  // namespace orvelle
