/*
 * Looks up texts in the current language and rewrites the texts of live Qt objects in place.
 * TFormTranslator starts a walk when a window shows or hides; TranslateComponentTree goes down the
 * children and hands each object to TranslateComponent, which deals with actions itself and passes
 * widgets to TranslateWidget. The texts they rewrite go through Translated and SourceOf. What the
 * walk remembers lies in dynamic properties on the objects, so it goes away with them and a walk
 * can be repeated after a language change.
 */
#include "ui/translation.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTabWidget>
#include <QWidget>

#include "core/i18n/language.h"
#include "ui/guarded.h"
#include "ui/views/common_tree.h"

namespace orvelle {

std::string Tr(std::string_view text) {
  return GetLanguage().Translate(text);
}

QString QTr(std::string_view text) {
  return QString::fromStdString(Tr(text));
}

namespace {

constexpr const char* kKeepProperty = "orvelleKeepText";

// The English source of a text: kept beside the text last written, so a
// text the code has changed since becomes the new source.
QString SourceOf(QObject* object, const QByteArray& key, const QString& current) {
  // With key "text", a first call on "Open" finds no properties and stores "Open" as the source.
  // Once "Öffnen" has been shown, the next call sees it equal to the shown text and returns
  // "Open". If code then sets "Close", the comparison fails and "Close" becomes the source.
  const QByteArray sourceKey = "orvelleSource_" + key;
  const QByteArray shownKey = "orvelleShown_" + key;
  const QVariant source = object->property(sourceKey.constData());
  const QVariant shown = object->property(shownKey.constData());
  if (source.isValid() && shown.isValid() && shown.toString() == current) {
    return source.toString();
  }
  object->setProperty(sourceKey.constData(), current);
  return current;
}

QString Translated(QObject* object, const QByteArray& key, const QString& current) {
  const QString source = SourceOf(object, key, current);
  // An empty source skips the lookup and stays empty.
  const QString text = source.isEmpty()
                           ? source
                           : QString::fromStdString(GetLanguage().Translate(source.toStdString()));
  // The caller must write the returned text to the object. If it does not, the next call finds a
  // text that differs from the one recorded here and takes that as the source.
  object->setProperty(("orvelleShown_" + key).constData(), text);
  return text;
}

void TranslateWidget(QWidget* w) {
  if (w->isWindow() && !w->windowTitle().isEmpty()) {
    w->setWindowTitle(Translated(w, "windowTitle", w->windowTitle()));
  }
  if (auto* edit = qobject_cast<QLineEdit*>(w)) {
    edit->setPlaceholderText(Translated(w, "placeholder", edit->placeholderText()));
  } else if (auto* label = qobject_cast<QLabel*>(w)) {
    // Empty labels are skipped because QLabel::setText replaces any content, so a label showing a
    // picture would lose it.
    if (!label->text().isEmpty()) label->setText(Translated(w, "text", label->text()));
  } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
    // Buttons bound to an action take its translated text.
    if (!button->text().isEmpty()) button->setText(Translated(w, "text", button->text()));
  } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
    group->setTitle(Translated(w, "title", group->title()));
  } else if (auto* tabs = qobject_cast<QTabWidget*>(w)) {
    for (int i = 0; i < tabs->count(); ++i) {
      // The index in the key (tab0, tab1) gives each tab its own source and shown text on the one
      // widget.
      tabs->setTabText(i, Translated(w, "tab" + QByteArray::number(i), tabs->tabText(i)));
    }
  } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
    const int index = combo->currentIndex();
    for (int i = 0; i < combo->count(); ++i) {
      combo->setItemText(i, Translated(w, "item" + QByteArray::number(i), combo->itemText(i)));
    }
    combo->setCurrentIndex(index);
  } else if (auto* menu = qobject_cast<QMenu*>(w)) {
    menu->setTitle(Translated(w, "title", menu->title()));
  } else if (auto* tree = dynamic_cast<ui::TCommonStringTree*>(w)) {
    auto& columns = tree->Header().Columns();
    columns.BeginUpdate();
    for (int i = 0; i < columns.Count(); ++i) {
      auto* column = columns.Items(i);
      const QString text = QString::fromStdString(column->Text());
      column->SetText(Translated(w, "column" + QByteArray::number(i), text).toStdString());
    }
    columns.EndUpdate();
  }
}

}  // namespace

void KeepUntranslated(QObject* object) {
  object->setProperty(kKeepProperty, true);
}

void TranslateComponent(QObject* object) {
  if (object == nullptr || object->property(kKeepProperty).toBool()) return;
  if (auto* action = qobject_cast<QAction*>(object)) {
    if (action->isSeparator() || action->text().isEmpty()) return;
    // A menu's own action carries the menu's title: the menu translates it.
    if (action->menu() != nullptr) return;
    action->setText(Translated(object, "text", action->text()));
    return;
  }
  // An object that is neither action nor widget is left alone here, but the tree walk still visits
  // its children.
  if (auto* widget = qobject_cast<QWidget*>(object)) TranslateWidget(widget);
}

void TranslateComponentTree(QObject* object) {
  if (object == nullptr) return;
  TranslateComponent(object);
  // TranslateComponent gives no sign that it skipped a marked object, so the mark is tested again
  // to leave the whole subtree untouched.
  if (object->property(kKeepProperty).toBool()) return;
  // This iterates over Qt's own child list, so translating a child must not add or remove children
  // of this object.
  for (QObject* child : object->children()) TranslateComponentTree(child);
}

bool TFormTranslator::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Show || event->type() == QEvent::Hide) {
    auto* widget = qobject_cast<QWidget*>(watched);
    // Qt counts menus as windows too. They do not start a walk of their own; a menu with a parent
    // is reached from the parent's tree.
    if (widget != nullptr && widget->isWindow() && qobject_cast<QMenu*>(widget) == nullptr) {
      Guarded([&] { TranslateComponentTree(widget); });
    }
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace orvelle
