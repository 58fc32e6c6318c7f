/*
 * Runs one drag at a time inside the application, fed by an event filter on the application
 * object. BeginDrag only arms it; a move past the threshold turns that into a running drag, and a
 * drop, cancel or Reset makes it idle again. The source hears of the start and the end, while the
 * widget under the pointer gets enter, move, and then leave or drop. The target's last answer to
 * enter or move picks the cursor and decides whether a release drops. After a cancel with the
 * button still down, the filter stays until that release has been swallowed.
 */
#include "widgets/tree/drag_manager.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <cstdlib>

namespace orvelle {

namespace {

TPoint ToPoint(QPoint p) {
  return TPoint{p.x(), p.y()};
}

}  // namespace

namespace {

// The QPointer turns null when the application deletes the manager, so Instance never returns a
// dead one.
QPointer<DragManager>& TheManager() {
  static QPointer<DragManager> instance;
  return instance;
}

}  // namespace

DragManager& DragManager::Instance() {
  // Owned by the application object, so it goes with it.
  QPointer<DragManager>& instance = TheManager();
  if (instance == nullptr) instance = new DragManager(QCoreApplication::instance());
  return *instance;
}

// Returns null if no manager exists, where Instance would create one.
DragManager* DragManager::Find() {
  return TheManager();
}

QCursor IArborDragSource::DefaultDragCursor(bool accepted) {
  return QCursor(accepted ? Qt::DragMoveCursor : Qt::ForbiddenCursor);
}

DragManager::DragManager(QObject* parent) : QObject(parent) {}

// A running drag is cancelled with its messages, an armed one is dropped silently. Reset comes
// before the fields are filled because it clears them. A negative threshold means the platform's
// start distance.
void DragManager::BeginDrag(QWidget* source, IArborDragSource* sourceInterface, QPoint screenPos,
                            Qt::MouseButton button, int threshold) {
  if (state_ == State::Dragging) CancelDrag();
  Reset();
  source_ = source;
  sourceInterface_ = sourceInterface;
  start_ = screenPos;
  last_ = screenPos;
  button_ = button;
  threshold_ = threshold < 0 ? QApplication::startDragDistance() : threshold;
  state_ = State::Armed;
  qApp->installEventFilter(this);
}

// A null source asks about any drag; an armed one does not count.
bool DragManager::Dragging(const QWidget* source) const {
  return state_ == State::Dragging && (source == nullptr || source == source_);
}

void DragManager::CancelDrag() {
  if (state_ == State::Dragging) {
    // Set before Finish, because Reset reads it to decide whether the event filter stays.
    swallowRelease_ = QGuiApplication::mouseButtons().testFlag(button_);
    if (target_ != nullptr) Send(target_, TArborDragMessageKind::dmDragLeave, last_);
    Finish(nullptr, last_);
    return;
  }
  Reset();
}

// Ends the drag without telling target or source, unlike CancelDrag. The flag is cleared first so
// that Reset removes the filter.
void DragManager::Abandon(const QWidget* source) {
  if (state_ == State::Idle || source_ != source) return;
  swallowRelease_ = false;
  Reset();
}

void DragManager::Reset() {
  // Qt stacks override cursors, so the one set by Start must be restored exactly once.
  if (cursorSet_) {
    QGuiApplication::restoreOverrideCursor();
    cursorSet_ = false;
  }
  state_ = State::Idle;
  source_ = nullptr;
  sourceInterface_ = nullptr;
  dragObject_ = nullptr;
  target_ = nullptr;
  accepted_ = false;
  if (!swallowRelease_) qApp->removeEventFilter(this);
}

QWidget* DragManager::FindTarget(QPoint screenPos) {
  // The control under the pointer, or the first of its parents that takes
  // drags (a tree's viewport leads to the tree).
  for (QWidget* w = QApplication::widgetAt(screenPos); w != nullptr; w = w->parentWidget()) {
    if (dynamic_cast<IArborDragTarget*>(w) != nullptr) return w;
  }
  return nullptr;
}

void DragManager::Send(QWidget* target, TArborDragMessageKind kind, QPoint screenPos) {
  auto* receiver = dynamic_cast<IArborDragTarget*>(target);
  if (receiver == nullptr) return;
  TArborDragMessage message;
  message.Kind = kind;
  message.Source = source_;
  message.DragObject = dragObject_;
  message.ScreenPos = ToPoint(screenPos);
  receiver->DragMessage(message);
  // Answers to leave and drop are ignored, so accepted_ keeps the last word from enter or move.
  if (kind == TArborDragMessageKind::dmDragEnter || kind == TArborDragMessageKind::dmDragMove) {
    accepted_ = message.Accept;
  }
}

void DragManager::Start(QPoint screenPos) {
  // Set before DragStarted, so Dragging() is already true while the source's handler runs.
  state_ = State::Dragging;
  QObject* object = nullptr;
  if (sourceInterface_ != nullptr) sourceInterface_->DragStarted(object);
  dragObject_ = object;
  QGuiApplication::setOverrideCursor(CursorFor(false));
  cursorSet_ = true;
  Move(screenPos);
}

QCursor DragManager::CursorFor(bool accepted) const {
  if (source_ != nullptr && sourceInterface_ != nullptr) {
    return sourceInterface_->GetDragCursor(accepted);
  }
  return IArborDragSource::DefaultDragCursor(accepted);
}

void DragManager::Move(QPoint screenPos) {
  last_ = screenPos;
  QWidget* target = FindTarget(screenPos);
  if (target != target_) {
    if (target_ != nullptr) Send(target_, TArborDragMessageKind::dmDragLeave, screenPos);
    // The old target's answer must not carry over to the new one or to empty space.
    accepted_ = false;
    target_ = target;
    if (target_ != nullptr) Send(target_, TArborDragMessageKind::dmDragEnter, screenPos);
  }
  if (state_ != State::Dragging) return;  // a handler cancelled
  if (target_ != nullptr) Send(target_, TArborDragMessageKind::dmDragMove, screenPos);
  if (cursorSet_) {
    QGuiApplication::changeOverrideCursor(CursorFor(target_ != nullptr && accepted_));
  }
}

// Uses the target and answer of the last move and does not search again at the release point. The
// target gets either a drop or a leave.
void DragManager::Drop(QPoint screenPos) {
  last_ = screenPos;
  QWidget* target = target_;
  if (target != nullptr && accepted_) {
    Send(target, TArborDragMessageKind::dmDragDrop, screenPos);
    Finish(target, screenPos);
  } else {
    if (target != nullptr) Send(target, TArborDragMessageKind::dmDragLeave, screenPos);
    Finish(nullptr, screenPos);
  }
}

void DragManager::Finish(QObject* target, QPoint screenPos) {
  // Read before Reset clears both fields. DragEnded comes after it, so the source finds the
  // manager idle.
  IArborDragSource* source = source_ != nullptr ? sourceInterface_ : nullptr;
  Reset();
  if (source != nullptr) source->DragEnded(target, ToPoint(screenPos));
}

bool DragManager::eventFilter(QObject* watched, QEvent* event) {
  (void)watched;
  switch (event->type()) {
    case QEvent::MouseMove: {
      // After a cancel with the button held, moves are swallowed too until the release.
      if (state_ == State::Idle) return swallowRelease_;
      if (source_ == nullptr) {
        Reset();
        return false;
      }
      const auto* e = static_cast<QMouseEvent*>(event);
      const QPoint p = e->globalPosition().toPoint();
      if (state_ == State::Armed) {
        // Either axis alone can start the drag: with a threshold of 10 and a start at 100,100, the
        // point 110,110 is still a click and 111,100 starts it.
        if (std::abs(p.x() - start_.x()) <= threshold_ &&
            std::abs(p.y() - start_.y()) <= threshold_) {
          return false;
        }
        Start(p);
        return true;
      }
      Move(p);
      return true;
    }
    case QEvent::MouseButtonRelease: {
      const auto* e = static_cast<QMouseEvent*>(event);
      if (e->button() != button_) return state_ == State::Dragging;
      // Takes the one release left over from a cancelled drag, then removes the filter that Reset
      // had kept.
      if (state_ == State::Idle) {
        if (!swallowRelease_) return false;
        swallowRelease_ = false;
        qApp->removeEventFilter(this);
        return true;
      }
      if (state_ == State::Armed) {
        // Released before the threshold: an ordinary click.
        Reset();
        return false;
      }
      Drop(e->globalPosition().toPoint());
      return true;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
      return state_ == State::Dragging;
    case QEvent::KeyPress:
      if (state_ == State::Dragging && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        CancelDrag();
        return true;
      }
      // Other keys do not reach the widgets during a drag.
      return state_ == State::Dragging;
    case QEvent::FocusOut:
      // An armed drag is given up as well, and the event itself still goes on to the widget.
      if (state_ != State::Idle && watched == source_) CancelDrag();
      return false;
    case QEvent::ApplicationDeactivate:
      if (state_ != State::Idle) CancelDrag();
      return false;
    default:
      return false;
  }
}

}  // namespace orvelle
