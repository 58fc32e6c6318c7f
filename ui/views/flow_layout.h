#pragma once

#include <QLayout>
#include <QList>

namespace orvelle {

// Lays its items out left to right in rows that wrap at the available width,
// each item with the same spacing on every side (so neighbours are twice the
// spacing apart). Its height follows the width, which a resizable scroll area
// honours.
class TFlowLayout final : public QLayout {
 public:
  explicit TFlowLayout(QWidget* parent, int itemSpacing);
  ~TFlowLayout() override;

  void addItem(QLayoutItem* item) override;
  int count() const override;
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;

  Qt::Orientations expandingDirections() const override;
  bool hasHeightForWidth() const override;
  int heightForWidth(int width) const override;
  QSize minimumSize() const override;
  QSize sizeHint() const override;
  void setGeometry(const QRect& rect) override;
  void invalidate() override;

 private:
  // Places the items in Rect (or only measures when Apply is false) and
  // answers the height used.
  int DoLayout(const QRect& rect, bool apply) const;

  QList<QLayoutItem*> items_;
  int itemSpacing_;
  mutable int cachedWidth_ = -1;
  mutable int cachedHeight_ = 0;
};

}  // namespace orvelle
