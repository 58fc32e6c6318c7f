#include "ui/dialogs/port_spin_box.h"

#include <QFontMetrics>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <algorithm>
#include <optional>
#include <string>

#include "core/host_import.h"
#include "core/storage/settings.h"
#include "security/runtime/string_utils.h"

namespace orvelle {

namespace {

std::string PortText(const QString& text) {
  return std::string(TrimControlChars(text.toStdString()));
}

// The number a text shows, in or out of the port range; nothing for a text
// that is no whole number.
std::optional<int> ShownNumber(const QString& text) {
  int value = 0;
  if (!TryParseSettingInt(PortText(text), value)) return std::nullopt;
  return value;
}

}  // namespace

TPortSpinBox::TPortSpinBox(QWidget* parent) : QAbstractSpinBox(parent) {
  connect(lineEdit(), &QLineEdit::textChanged, this, &TPortSpinBox::textChanged);
}

int32_t TPortSpinBox::Port() const {
  return ParsePort(PortText(text()));
}

void TPortSpinBox::SetPort(int32_t port) {
  lineEdit()->setText(QString::number(port));
}

QValidator::State TPortSpinBox::validate(QString& input, int& pos) const {
  (void)pos;
  // Intermediate lets any text be typed and stay; it only says that the
  // field does not hold a port now.
  return ParsePort(PortText(input)) != 0 ? QValidator::Acceptable : QValidator::Intermediate;
}

void TPortSpinBox::stepBy(int steps) {
  const std::optional<int> shown = ShownNumber(text());
  if (!shown) return;
  const int64_t next =
      std::clamp<int64_t>(static_cast<int64_t>(*shown) + steps, kMinPort, kMaxPort);
  SetPort(static_cast<int32_t>(next));
  selectAll();
}

QAbstractSpinBox::StepEnabled TPortSpinBox::stepEnabled() const {
  const std::optional<int> shown = ShownNumber(text());
  if (!shown) return StepNone;
  StepEnabled enabled = StepNone;
  if (*shown < kMaxPort) enabled |= StepUpEnabled;
  if (*shown > kMinPort) enabled |= StepDownEnabled;
  return enabled;
}

// As wide as the largest port and a blank, in the spin box frame of the
// style (the base class measures the values of typed spin boxes, which this
// one has none of).
QSize TPortSpinBox::HintFor(const QString& widest, QSize editHint) const {
  ensurePolished();
  const int cursorRoom = 2;
  const QSize content(fontMetrics().horizontalAdvance(widest + u' ') + cursorRoom,
                      editHint.height());
  QStyleOptionSpinBox option;
  initStyleOption(&option);
  return style()->sizeFromContents(QStyle::CT_SpinBox, &option, content, this);
}

QSize TPortSpinBox::sizeHint() const {
  return HintFor(QString::number(kMaxPort), lineEdit()->sizeHint());
}

QSize TPortSpinBox::minimumSizeHint() const {
  return HintFor(QString::number(kMaxPort), lineEdit()->minimumSizeHint());
}

}  // namespace orvelle
