#pragma once

// The port field of the host dialog: a spin box whose text is the truth. It
// keeps what the user types as typed (nothing is refused while typing, nor
// corrected on leaving the field), so the port the dialog stores is always
// the one the field shows; a text that is no port is the dialog's to refuse.

#include <QAbstractSpinBox>
#include <QString>
#include <cstdint>

namespace orvelle {

class TPortSpinBox final : public QAbstractSpinBox {
  Q_OBJECT

 public:
  explicit TPortSpinBox(QWidget* parent = nullptr);

  // The port the field shows: its text without characters below code 33 at
  // both ends, a whole number from 1 to 65535; 0 for any other text (empty,
  // "0", "70000", letters).
  int32_t Port() const;
  void SetPort(int32_t port);

  QValidator::State validate(QString& input, int& pos) const override;
  // The arrows and the Up and Down keys step from the number shown, kept
  // within 1 to 65535; a text that is no number does not step.
  void stepBy(int steps) override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 signals:
  // The text changed, typed or set.
  void textChanged(const QString& text);

 protected:
  StepEnabled stepEnabled() const override;

 private:
  QSize HintFor(const QString& widest, QSize editHint) const;
};

}  // namespace orvelle
