#pragma once

// The in-process drag manager of the tree controls. A press arms a drag;
// once the pointer has moved beyond the threshold the drag starts: the
// manager finds the control under the pointer, sends it enter, move and
// leave messages with the drag source, and on release the drop (when the
// target accepted the last move). Escape or the source losing the focus
// cancels. The source hears when the drag starts and ends, and names the
// cursor shown over places that take the drop and over those that do not.
// Drags between processes are not supported.

#include <QCursor>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QWidget>

#include "widgets/tree/tree_geometry.h"

namespace orvelle {

enum class TArborDragMessageKind : uint8_t {
  dmDragEnter,
  dmDragLeave,
  dmDragMove,
  dmDragDrop,
};

struct TArborDragMessage {
  TArborDragMessageKind Kind = TArborDragMessageKind::dmDragMove;
  // The dragged control, or the drag object its start notification supplied.
  QObject* Source = nullptr;
  QObject* DragObject = nullptr;
  TPoint ScreenPos;
  // The target's answer to enter and move: the drop would be accepted.
  bool Accept = false;
};

// A control that takes drags.
class IArborDragTarget {
 public:
  virtual ~IArborDragTarget() = default;
  virtual void DragMessage(TArborDragMessage& message) = 0;
};

// A control that drags.
class IArborDragSource {
 public:
  virtual ~IArborDragSource() = default;
  // The drag starts; the source may supply its own drag object.
  virtual void DragStarted(QObject*& dragObject) = 0;
  // The drag ended: dropped on Target, or cancelled (Target nullptr).
  virtual void DragEnded(QObject* target, TPoint screenPos) = 0;
  // The cursor while the pointer is over a place that takes the drop
  // (Accepted) or one that takes none; Qt's drag and forbidden cursors
  // unless the source has its own.
  virtual QCursor GetDragCursor(bool accepted) const { return DefaultDragCursor(accepted); }
  static QCursor DefaultDragCursor(bool accepted);
};

class DragManager : public QObject {
  Q_OBJECT

 public:
  // The manager of this process (made on first use, owned by the
  // application object).
  static DragManager& Instance();
  // The manager when one was made, else nullptr.
  static DragManager* Find();

  // Arms a drag of Source from the press at ScreenPos; it starts when the
  // pointer moves more than Threshold pixels (the platform's drag distance
  // when negative) with Button held.
  void BeginDrag(QWidget* source, IArborDragSource* sourceInterface, QPoint screenPos,
                 Qt::MouseButton button, int threshold = -1);
  // Armed, waiting for the threshold.
  bool Armed() const { return state_ == State::Armed; }
  // A drag is running (of Source, when given).
  bool Dragging(const QWidget* source = nullptr) const;
  QWidget* Source() const { return source_; }
  QWidget* CurrentTarget() const { return target_; }
  // Ends a running drag without a drop; disarms an armed one.
  void CancelDrag();
  // Forgets a drag of Source without telling anyone (Source is going away).
  void Abandon(const QWidget* source);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  enum class State { Idle, Armed, Dragging };
  explicit DragManager(QObject* parent);
  void Start(QPoint screenPos);
  void Move(QPoint screenPos);
  void Drop(QPoint screenPos);
  void Finish(QObject* target, QPoint screenPos);
  void Send(QWidget* target, TArborDragMessageKind kind, QPoint screenPos);
  // The source's cursor for a place that takes the drop or not.
  QCursor CursorFor(bool accepted) const;
  static QWidget* FindTarget(QPoint screenPos);
  void Reset();

  State state_ = State::Idle;
  QPointer<QWidget> source_;
  IArborDragSource* sourceInterface_ = nullptr;
  QPointer<QObject> dragObject_;
  QPointer<QWidget> target_;
  QPoint start_;
  QPoint last_;
  Qt::MouseButton button_ = Qt::LeftButton;
  int threshold_ = 0;
  bool accepted_ = false;
  bool cursorSet_ = false;
  // After a cancel the held button's release still belongs to the drag.
  bool swallowRelease_ = false;
};

}  // namespace orvelle
