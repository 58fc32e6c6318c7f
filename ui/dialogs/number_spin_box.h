#pragma once

// A spin box for a whole number in a range (the host dialog's port, the
// settings' time-out) whose text is the truth. It keeps what the user types
// as typed (nothing is refused while typing, nor corrected on leaving the
// field), so the number a dialog stores is always the one the field shows;
// a text that is no number of the range is the dialog's to refuse.

#include <QAbstractSpinBox>
#include <QString>
#include <cstdint>
#include <optional>

namespace orvelle {

class TNumberSpinBox final : public QAbstractSpinBox {
  Q_OBJECT

 public:
  TNumberSpinBox(int32_t minimum, int32_t maximum, QWidget* parent = nullptr);

  int32_t Minimum() const { return minimum_; }
  int32_t Maximum() const { return maximum_; }
  // The number the field shows: its text without characters below code 33
  // at both ends, a whole number (a "+" and leading zeros allowed) from the
  // minimum to the maximum; nothing for any other text (empty, out of the
  // range, letters).
  std::optional<int32_t> Number() const;
  // Shows Value as it is, in the range or not.
  void SetNumber(int32_t value);

  QValidator::State validate(QString& input, int& pos) const override;
  // The arrows and the Up and Down keys step from the number shown, kept
  // within the range; a text that is no number does not step.
  void stepBy(int steps) override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 signals:
  // The text changed, typed or set.
  void textChanged(const QString& text);

 protected:
  StepEnabled stepEnabled() const override;

 private:
  QSize HintFor(QSize editHint) const;

  int32_t minimum_;
  int32_t maximum_;
};

}  // namespace orvelle
