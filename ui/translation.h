#pragma once

#include <QObject>
#include <QString>
#include <string>
#include <string_view>

namespace orvelle {

// Text in the program's language (the English source in), for pages and
// messages; QTr the same for widget texts.
std::string Tr(std::string_view text);
QString QTr(std::string_view text);

// Marks an object whose texts are never translated (the Language menu and
// its items: language names stay in their own language).
void KeepUntranslated(QObject* object);

// Translates the texts of one object into the current language: actions
// (text), menus (title), the host table's column texts, combo-box items,
// window titles, labels, buttons, group boxes and tab texts. Line edits and
// spin boxes get only their placeholder translated: what they hold is the
// user's. Every text is translated from its English source, kept on the
// object, so translating twice never translates a translation; a text the
// code changed since is taken as the new source.
void TranslateComponent(QObject* object);
// TranslateComponent of Object and then of its children, depth first.
void TranslateComponentTree(QObject* object);

// Translates every top-level window when it is shown or hidden. Installed on
// the application by the main window.
class TFormTranslator : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace orvelle
