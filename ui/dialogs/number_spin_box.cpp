#include "ui/dialogs/number_spin_box.h"

#include <QFontMetrics>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <algorithm>
#include <string>

#include "core/storage/settings.h"
#include "security/runtime/string_utils.h"

namespace orvelle {

namespace {

// The number a text shows, in or out of the range; nothing for a text that
// is no whole number.
std::optional<int> ShownNumber(const QString& text) {
  int value = 0;
  if (!TryParseSettingInt(TrimControlChars(text.toStdString()), value)) return std::nullopt;
  return value;
}

}  // namespace

TNumberSpinBox::TNumberSpinBox(int32_t minimum, int32_t maximum, QWidget* parent)
    : QAbstractSpinBox(parent), minimum_(minimum), maximum_(std::max(minimum, maximum)) {
  connect(lineEdit(), &QLineEdit::textChanged, this, &TNumberSpinBox::textChanged);
}

std::optional<int32_t> TNumberSpinBox::Number() const {
  const std::optional<int> shown = ShownNumber(text());
  if (!shown || *shown < minimum_ || *shown > maximum_) return std::nullopt;
  return *shown;
}

void TNumberSpinBox::SetNumber(int32_t value) {
  lineEdit()->setText(QString::number(value));
}

QValidator::State TNumberSpinBox::validate(QString& input, int& pos) const {
  (void)pos;
  // Intermediate lets any text be typed and stay; it only says that the
  // field does not hold a number of the range now.
  const std::optional<int> shown = ShownNumber(input);
  return shown && *shown >= minimum_ && *shown <= maximum_ ? QValidator::Acceptable
                                                           : QValidator::Intermediate;
}

void TNumberSpinBox::stepBy(int steps) {
  const std::optional<int> shown = ShownNumber(text());
  if (!shown) return;
  const int64_t next =
      std::clamp<int64_t>(static_cast<int64_t>(*shown) + steps, minimum_, maximum_);
  SetNumber(static_cast<int32_t>(next));
  selectAll();
}

QAbstractSpinBox::StepEnabled TNumberSpinBox::stepEnabled() const {
  const std::optional<int> shown = ShownNumber(text());
  if (!shown) return StepNone;
  StepEnabled enabled = StepNone;
  if (*shown < maximum_) enabled |= StepUpEnabled;
  if (*shown > minimum_) enabled |= StepDownEnabled;
  return enabled;
}

// As wide as the widest number of the range and a blank, in the spin box
// frame of the style (the base class measures the values of typed spin
// boxes, which this one has none of).
QSize TNumberSpinBox::HintFor(QSize editHint) const {
  ensurePolished();
  const QFontMetrics metrics = fontMetrics();
  const int widest = std::max(metrics.horizontalAdvance(QString::number(minimum_)),
                              metrics.horizontalAdvance(QString::number(maximum_)));
  const int cursorRoom = 2;
  const QSize content(widest + metrics.horizontalAdvance(u' ') + cursorRoom, editHint.height());
  QStyleOptionSpinBox option;
  initStyleOption(&option);
  return style()->sizeFromContents(QStyle::CT_SpinBox, &option, content, this);
}

QSize TNumberSpinBox::sizeHint() const {
  return HintFor(lineEdit()->sizeHint());
}

QSize TNumberSpinBox::minimumSizeHint() const {
  return HintFor(lineEdit()->minimumSizeHint());
}

}  // namespace orvelle
