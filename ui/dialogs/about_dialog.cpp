/*
 * Builds the About box and the link label it uses, and opens the maker's web page. The label turns
 * a left click or a plain Enter or Space into one signal, which the box connects to its click
 * handler. That handler and the online help both go through the installed URL opener with the same
 * address. The box is filled completely in its constructor and then runs modally.
 */
#include "ui/dialogs/about_dialog.h"

#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPen>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

#include "core/i18n/language.h"
#include "ui/guarded.h"
#include "ui/prompts.h"
#include "ui/svg_assets.h"
#include "ui/svg_picture.h"
#include "ui/translation.h"

#ifndef ORVELLE_PRODUCT_VERSION
// Stands in when the build does not define a version, so the file still compiles.
#define ORVELLE_PRODUCT_VERSION "0.0"
#endif

namespace orvelle {

namespace {

constexpr int kLogoSize = 64;
constexpr const char* kAppName = "Velmora Orvelle";

}  // namespace

std::string GetProductVersion() {
  return ORVELLE_PRODUCT_VERSION;
}

void OpenOnlineHelp() {
  GetUrlOpener()->OpenUrl(kMakerWebAddress);
}

// ---- Link label --------------------------------------------------------------

TLinkLabel::TLinkLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
  QFont f = font();
  f.setBold(true);
  f.setUnderline(true);
  setFont(f);
  setCursor(Qt::PointingHandCursor);
  // After the interaction flags, which would set the focus policy again.
  setTextInteractionFlags(Qt::NoTextInteraction);
  // Strong focus lets both Tab and a click reach the label; without it the key handler would get
  // no keys.
  setFocusPolicy(Qt::StrongFocus);
  setMargin(2);
}

void TLinkLabel::mouseReleaseEvent(QMouseEvent* event) {
  // Qt sends the release to the widget that got the press, even when the pointer has left it.
  // Testing the position lets the user cancel a click by dragging off the link before letting go.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
    event->accept();
    emit activated();
    return;
  }
  QLabel::mouseReleaseEvent(event);
}

void TLinkLabel::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
      // The Enter key of the number pad arrives with KeypadModifier set, so it has to be let
      // through beside the plain keys. Other combinations, such as Ctrl+Enter, go to the base
      // class. Accepting the event keeps Enter from travelling on to the dialog, where it would
      // press the default button and close the box.
      if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
        event->accept();
        emit activated();
        return;
      }
      break;
    default:
      break;
  }
  QLabel::keyPressEvent(event);
}

// A focused link shows a dotted frame in the highlight colour, in the
// margin kept for it.
void TLinkLabel::paintEvent(QPaintEvent* event) {
  // The text is painted first so that the frame lies on top of it.
  QLabel::paintEvent(event);
  if (!hasFocus()) return;
  QPainter painter(this);
  painter.setPen(QPen(palette().color(QPalette::Highlight), 1, Qt::DotLine));
  // A one-pixel pen draws the right and bottom edges one pixel beyond the rectangle's size: at a
  // width of 100 the edge would fall on column 100, while the last visible one is 99.
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void TLinkLabel::focusInEvent(QFocusEvent* event) {
  QLabel::focusInEvent(event);
  // The frame depends on the focus, so each focus change needs a repaint.
  update();
}

void TLinkLabel::focusOutEvent(QFocusEvent* event) {
  QLabel::focusOutEvent(event);
  update();
}

// ---- About box ---------------------------------------------------------------

TfmAbout::TfmAbout(QWidget* owner) : QDialog(owner) {
  setWindowTitle(QTr("About") + " " + kAppName);
  resize(450, 220);

  pbLogo = new QLabel(this);
  pbLogo->setFixedSize(kLogoSize, kLogoSize);
  pbLogo->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  // Rendered once, at the screen's pixel ratio, so it stays sharp.
  if (std::unique_ptr<TSvgPicture> icon = LoadSVGResource("MAIN_ICON"); icon != nullptr) {
    const QImage image = RenderSVG(*icon, QSize(kLogoSize, kLogoSize), devicePixelRatioF());
    pbLogo->setPixmap(QPixmap::fromImage(image));
  }

  lbAppName = new QLabel(kAppName, this);
  QFont bold = lbAppName->font();
  bold.setBold(true);
  lbAppName->setFont(bold);
  lbVersion = new QLabel(QTr("Version") + " " + QString::fromStdString(GetProductVersion()), this);
  lbCopyright =
      new QLabel(QString::fromUtf8("Copyright © 2026 Velmora. All rights reserved."), this);
  lbFeedback = new QLabel(
      QString::fromUtf8(GetLanguage()
                            .Translate("💬 Questions? 💡 Ideas? 🐛 Bugs? Your feedback shapes this "
                                       "app — we read every message and love hearing from you.")
                            .c_str()),
      this);
  lbFeedback->setWordWrap(true);
  lbWebsite = new TLinkLabel(kMakerWebAddress, this);
  btOK = new QPushButton(QTr("OK"), this);
  btOK->setDefault(true);
  btOK->setMinimumSize(85, 25);

  auto* texts = new QVBoxLayout;
  texts->addWidget(lbAppName);
  texts->addWidget(lbVersion);
  texts->addWidget(lbCopyright);
  texts->addSpacing(6);
  texts->addWidget(lbFeedback);
  texts->addStretch(1);
  auto* top = new QHBoxLayout;
  top->setSpacing(15);
  top->addWidget(pbLogo, 0, Qt::AlignTop);
  top->addLayout(texts, 1);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(lbWebsite);
  bottom->addStretch(1);
  bottom->addWidget(btOK);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(15, 15, 15, 15);
  layout->addLayout(top, 1);
  layout->addLayout(bottom);

  setTabOrder(lbWebsite, btOK);
  // The link comes first in the tab order, but the focus starts on OK, so that Enter closes the
  // box instead of opening the web page.
  btOK->setFocus();
  connect(btOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(lbWebsite, &TLinkLabel::activated, this, GuardedSlot([this] { lbWebsiteClick(); }));
}

void TfmAbout::lbWebsiteClick() {
  GetUrlOpener()->OpenUrl(kMakerWebAddress);
}

void ShowAboutDialog(QWidget* owner) {
  TfmAbout dialog(owner);
  // Blocks until the box is closed, which is why the dialog can live on the stack.
  dialog.exec();
}

}  // namespace orvelle
