/*
 * Runs the paint cycle of a canvas that draws into its own image. BeginDraw opens a root painter,
 * and drawing goes through current_, which is that painter or the one of the newest offscreen
 * layer. Saves, clips, opacity groups and masks share one stack and are undone newest first,
 * mostly by PopEntry. A layer is painted on a transparent image and blended into the painter below
 * when it pops; EndDraw closes whatever is still open. Coordinates and translations are held
 * within the device range on the way, and the image cannot be resized or cleared while a paint is
 * open.
 */
#include "html/paint/qt/qt_canvas.h"

#include <QtGlobal>
#include <algorithm>
#include <cmath>

namespace orvelle {
namespace {

bool IsFinite(const QTransform& t) {
  return std::isfinite(t.m11()) && std::isfinite(t.m12()) && std::isfinite(t.m21()) &&
         std::isfinite(t.m22()) && std::isfinite(t.dx()) && std::isfinite(t.dy());
}

// The painter's transform with its translation held inside the device range.
QTransform ClampTranslation(const QTransform& t) {
  // std::clamp passes NaN through, so the caller has to test the transform for finiteness first.
  const double dx = std::clamp(t.dx(), -kMaxDeviceCoordinate, kMaxDeviceCoordinate);
  const double dy = std::clamp(t.dy(), -kMaxDeviceCoordinate, kMaxDeviceCoordinate);
  return QTransform(t.m11(), t.m12(), t.m21(), t.m22(), dx, dy);
}

}  // namespace

TVellumQtCanvas::TVellumQtCanvas() {
  image_ = QImage(width_, height_, QImage::Format_ARGB32_Premultiplied);
  image_.fill(Qt::transparent);
}

TVellumQtCanvas::~TVellumQtCanvas() {
  if (root_) EndDraw();
}

void TVellumQtCanvas::SetSize(int32_t width, int32_t height, float) {
  if (root_) return;  // the size is set between paints
  width = std::max(width, 0);
  height = std::max(height, 0);
  // An unchanged size keeps the pixels. A null image is tried again, as its allocation may have
  // failed.
  if (width == width_ && height == height_ && !image_.isNull()) return;
  width_ = width;
  height_ = height;
  layer_pool_.clear();
  image_ = QImage(width_, height_, QImage::Format_ARGB32_Premultiplied);
  if (!image_.isNull()) image_.fill(Qt::transparent);
}

void TVellumQtCanvas::ClearImage() {
  if (!root_ && !image_.isNull()) image_.fill(Qt::transparent);
}

void TVellumQtCanvas::BeginDraw(TVellumDrawTarget*) {
  if (root_) EndDraw();
  stack_.clear();
  save_depth_ = 0;
  skipped_saves_ = 0;
  // Without an image current_ stays null, and the drawing calls return early until a later
  // BeginDraw succeeds.
  if (image_.isNull()) return;
  root_ = std::make_unique<QPainter>();
  if (!root_->begin(&image_)) {
    root_.reset();
    return;
  }
  root_->setRenderHint(QPainter::Antialiasing, true);
  root_->setRenderHint(QPainter::SmoothPixmapTransform, true);
  root_->setTransform(QTransform::fromScale(Scale(), Scale()));
  current_ = root_.get();
}

void TVellumQtCanvas::EndDraw() {
  if (!root_) return;
  // Whatever a paint left open (it may have thrown half-way) is closed here,
  // so the image and the next paint start clean.
  last_imbalance_ = static_cast<int>(stack_.size()) + skipped_saves_;
#ifndef NDEBUG
  if (last_imbalance_ != 0) {
    qWarning("TVellumQtCanvas: %d pushes or saves left open at EndDraw", last_imbalance_);
  }
#endif
  while (!stack_.empty()) PopEntry();
  save_depth_ = 0;
  skipped_saves_ = 0;
  root_->end();
  root_.reset();
  current_ = nullptr;
  path_ = QPainterPath();
  has_path_ = false;
  figure_open_ = false;
}

void TVellumQtCanvas::Save() {
  if (!current_) return;
  if (save_depth_ >= kMaxSaveDepth) {
    ++skipped_saves_;
    return;
  }
  Entry e;
  e.Kind = EntryKind::kSave;
  e.SavedTransform = current_->worldTransform();
  stack_.push_back(std::move(e));
  ++save_depth_;
}

void TVellumQtCanvas::Restore() {
  if (!current_) return;
  // Skipped saves are the innermost ones, so they are matched first: after 66 saves, 2 restores
  // only count down and the third undoes save 64.
  if (skipped_saves_ > 0) {
    --skipped_saves_;
    return;
  }
  if (save_depth_ == 0) return;
  while (!stack_.empty() && stack_.back().Kind != EntryKind::kSave) PopEntry();
  if (stack_.empty()) return;
  // Read once the layers above are gone: current_ is again the painter that was active at Save,
  // whose device pixels this transform maps to.
  const QTransform t = stack_.back().SavedTransform;
  stack_.pop_back();
  --save_depth_;
  current_->setWorldTransform(t);
}

void TVellumQtCanvas::PopEntry() {
  Entry& e = stack_.back();
  switch (e.Kind) {
    case EntryKind::kSave:
      --save_depth_;
      break;
    case EntryKind::kClip: {
      // A clip's end leaves the transform as it is now.
      const QTransform t = current_->worldTransform();
      // The painter's restore brings back the transform from PushClip too, hence the copy around
      // it.
      current_->restore();
      current_->setWorldTransform(t);
      break;
    }
    case EntryKind::kOpacity:
    case EntryKind::kMask:
      if (e.Offscreen) {
        CompositeLayer(e);
      } else if (e.Kind == EntryKind::kOpacity) {
        current_->setOpacity(e.PreviousOpacity);
      }
      break;
  }
  stack_.pop_back();
}

void TVellumQtCanvas::PopThrough(EntryKind kind) {
  if (!current_) return;
  size_t i = stack_.size();
  while (i > 0) {
    const EntryKind k = stack_[i - 1].Kind;
    if (k == kind) break;
    if (k == EntryKind::kSave) return;  // the layer belongs to an outer level
    --i;
  }
  // i is now the matching entry's position, counted from 1. With save, opacity and clip on the
  // stack and kind kOpacity, i is 2: clip and opacity go, the save stays.
  if (i == 0) return;
  while (stack_.size() >= i) PopEntry();
}

void TVellumQtCanvas::PushClip(const TVellumPosition& box, const TVellumBorderRadii&) {
  if (!current_) return;
  QRectF r = SnapRect(box.X, box.Y, box.Width, box.Height);
  if (!std::isfinite(r.left()) || !std::isfinite(r.top()) || !std::isfinite(r.right()) ||
      !std::isfinite(r.bottom())) {
    r = QRectF();  // a clip that cannot be placed clips everything
  }
  // Paired with the restore in PopEntry. The entry is pushed even for a clip that hides
  // everything, so the pair holds.
  current_->save();
  if (r.isValid()) {
    current_->setClipRect(ClampRect(r), Qt::IntersectClip);
  } else {
    // An empty rectangle would switch clipping off; an empty region clips all.
    current_->setClipRegion(QRegion(), Qt::IntersectClip);
  }
  Entry e;
  e.Kind = EntryKind::kClip;
  stack_.push_back(std::move(e));
}

void TVellumQtCanvas::PushOpacity(float opacity) {
  if (!current_) return;
  if (!std::isfinite(opacity)) opacity = 1;
  PushLayer(EntryKind::kOpacity, std::clamp(opacity, 0.0f, 1.0f));
}

void TVellumQtCanvas::PopOpacity() {
  PopThrough(EntryKind::kOpacity);
}

void TVellumQtCanvas::PushLayer(EntryKind kind, float opacity) {
  Entry e;
  e.Kind = kind;
  e.Opacity = opacity;
  e.PreviousOpacity = current_->opacity();
  if (live_layers_ >= kMaxLayerImages) {
    // Too deep for another image: per-primitive opacity is close enough.
    if (kind == EntryKind::kOpacity) current_->setOpacity(e.PreviousOpacity * opacity);
    stack_.push_back(std::move(e));
    return;
  }
  // The layer covers what the current clip lets through, within the target.
  const QPaintDevice* device = current_->device();
  const QRect target(0, 0, device->width(), device->height());
  QRect bounds = target;
  // The clip is in canvas units. It is mapped to device pixels, rounded outward and cut to the
  // target, so a small clip needs a small image.
  if (current_->hasClipping()) {
    bounds = current_->worldTransform()
                 .mapRect(current_->clipBoundingRect())
                 .toAlignedRect()
                 .intersected(target);
  }
  e.Offscreen = true;
  e.Below = current_;
  e.Empty = bounds.isEmpty();
  // A 1 x 1 image gives the layer's painter something to draw on; CompositeLayer does not blend
  // it.
  if (e.Empty) bounds = QRect(0, 0, 1, 1);
  e.Origin = bounds.topLeft();
  e.Layer = TakeLayerImage(bounds.size());
  if (e.Layer->isNull()) {
    // Without an image the group folds like one past the limit, and PopEntry must not composite
    // it.
    e.Offscreen = false;
    if (kind == EntryKind::kOpacity) current_->setOpacity(e.PreviousOpacity * opacity);
    stack_.push_back(std::move(e));
    return;
  }
  // An image from the pool still holds the pixels of its last layer.
  e.Layer->fill(Qt::transparent);
  e.Painter = std::make_unique<QPainter>(e.Layer.get());
  e.Painter->setRenderHints(current_->renderHints());
  // Shifts the drawing so that Origin becomes pixel (0, 0): with Origin (100, 40), device point
  // (130, 50) lands on (30, 10) of the layer.
  e.Painter->setWorldTransform(current_->worldTransform() *
                               QTransform::fromTranslate(-e.Origin.x(), -e.Origin.y()));
  if (e.Empty) e.Painter->setClipRegion(QRegion(), Qt::IntersectClip);
  current_ = e.Painter.get();
  stack_.push_back(std::move(e));
  ++live_layers_;
  peak_layers_ = std::max(peak_layers_, live_layers_);
}

std::unique_ptr<QImage> TVellumQtCanvas::TakeLayerImage(const QSize& size) {
  for (auto it = layer_pool_.begin(); it != layer_pool_.end(); ++it) {
    if ((*it)->size() == size) {
      std::unique_ptr<QImage> image = std::move(*it);
      layer_pool_.erase(it);
      return image;
    }
  }
  return std::make_unique<QImage>(size, QImage::Format_ARGB32_Premultiplied);
}

void TVellumQtCanvas::CompositeLayer(Entry& e) {
  // The transform is canvas state, not layer state: it carries over.
  const QTransform t =
      e.Painter->worldTransform() * QTransform::fromTranslate(e.Origin.x(), e.Origin.y());
  e.Painter->end();
  e.Painter.reset();
  current_ = e.Below;
  --live_layers_;
  current_->setWorldTransform(t);
  if (e.Empty) return;  // a 1 x 1 stand-in, not worth keeping
  if (e.Kind == EntryKind::kMask && !e.Mask.isNull()) {
    // Keep the layer only where the mask is: alpha 0 outside its rectangle.
    QImage alpha(e.Layer->size(), QImage::Format_ARGB32_Premultiplied);
    alpha.fill(Qt::transparent);
    {
      // The block ends this painter before alpha is read below.
      QPainter p(&alpha);
      p.setRenderHint(QPainter::SmoothPixmapTransform, true);
      p.setRenderHint(QPainter::Antialiasing, true);
      p.setTransform(e.MaskTransform);
      p.drawImage(e.MaskRect, e.Mask);
    }
    QPainter p(e.Layer.get());
    p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    p.drawImage(0, 0, alpha);
  }
  current_->save();
  current_->resetTransform();
  // The painter below may carry folded opacity itself: 0.5 there and 0.4 here blend at 0.2.
  current_->setOpacity(current_->opacity() * e.Opacity);
  current_->drawImage(e.Origin, *e.Layer);
  current_->restore();
  if (layer_pool_.size() >= static_cast<size_t>(kMaxLayerImages))
    layer_pool_.erase(layer_pool_.begin());
  layer_pool_.push_back(std::move(e.Layer));
}

void TVellumQtCanvas::Transform(float a, float b, float c, float d, float e, float f) {
  if (!current_) return;
  const QTransform m(a, b, c, d, e, f);
  // Qt applies the left factor first, so the new matrix acts inside the transforms already set.
  const QTransform combined = m * current_->worldTransform();
  if (!IsFinite(combined)) return;
  current_->setWorldTransform(ClampTranslation(combined));
}

double TVellumQtCanvas::Clamp(double v) const {
  // Canvas units reach the device through the transform's scale; the
  // translation is held in range on its own.
  double s = 1;
  if (current_) {
    const QTransform& t = current_->worldTransform();
    // The larger axis scale gives the tighter limit: at scale 2 it is 500000 canvas units. The
    // floor of 1e-6 prevents a division by 0 when a transform collapses to nothing.
    s = std::max({std::hypot(t.m11(), t.m12()), std::hypot(t.m21(), t.m22()), 1e-6});
  }
  const double limit = kMaxDeviceCoordinate / s;
  return std::clamp(v, -limit, limit);
}

// Edges are clamped one by one, so an oversized rectangle is cut short, not moved.
QRectF TVellumQtCanvas::ClampRect(const QRectF& r) const {
  const double l = Clamp(r.left()), t = Clamp(r.top());
  return QRectF(QPointF(l, t), QPointF(Clamp(r.right()), Clamp(r.bottom())));
}

// Rounds the edges, not the size, so boxes that touch still touch: at scale 1, x 0.4 with width
// 10.2 gives 0 to 11, and a box starting at 10.6 starts at 11.
QRectF TVellumQtCanvas::SnapRect(float x, float y, float w, float h) const {
  const double s = Scale();
  const double left = std::nearbyint(double{x} * s) / s;
  const double top = std::nearbyint(double{y} * s) / s;
  const double right = std::nearbyint((double{x} + w) * s) / s;
  const double bottom = std::nearbyint((double{y} + h) * s) / s;
  return QRectF(QPointF(left, top), QPointF(right, bottom));
}

}  // namespace orvelle
