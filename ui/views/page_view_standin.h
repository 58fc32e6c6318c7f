/*
 * A plain widget that stores HTML text and a background colour, schedules a repaint whenever
 * either is set, and passes a mouse release on to OnClick.
 */
#pragma once
// Stand-in for the engine's HTML view widget (see page_view.h): keeps the
// last page text and paints the background only.

#include <QColor>
#include <QPainter>
#include <QWidget>
#include <functional>
#include <string>
#include <string_view>

namespace orvelle {

class TVellumDocument;
class TVellumElement;

class TVellumHtmlView : public QWidget {
 public:
  using TElementClickEvent = std::function<bool(TVellumHtmlView& sender, TVellumElement* element)>;
  using TNotifyEvent = std::function<void(TVellumHtmlView& sender)>;

  explicit TVellumHtmlView(QWidget* parent = nullptr) : QWidget(parent) {}
  void LoadHtml(std::string_view html, const std::string& /*base_url*/) {
    html_ = std::string(html);
    update();
  }
  // Null tells callers there is no layout to measure; TfmNotification::FittingHeight then answers
  // its least height.
  TVellumDocument* GetDocument() const { return nullptr; }
  const std::string& PageText() const { return html_; }
  const QColor& Color() const { return color_; }
  void SetColor(const QColor& color) {
    color_ = color;
    update();
  }

  TElementClickEvent OnElementClick;
  TNotifyEvent OnClick;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), color_);
  }
  void mouseReleaseEvent(QMouseEvent*) override {
    // Calling an empty std::function throws, so an unset handler is skipped.
    if (OnClick) OnClick(*this);
  }

 private:
  std::string html_;
  QColor color_ = Qt::white;
};

}  // namespace orvelle
