/*
 * Connects copy and paste to Qt's clipboard through two callbacks that ask for the clipboard on
 * each call and keep no pointer; without one, reading gives an empty string and writing does
 * nothing. Removal installs empty hooks.
 */
#include "html/paint/qt/qt_clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <string>

#include "html/dom/clipboard_text.h"

namespace orvelle {

void InstallQtClipboard() {
  TVellumClipboardHooks hooks;
  hooks.Get = []() -> std::string {
    QClipboard* clipboard = QGuiApplication::clipboard();
    return clipboard != nullptr ? clipboard->text().toStdString() : std::string();
  };
  hooks.Set = [](const std::string& text) {
    if (QClipboard* clipboard = QGuiApplication::clipboard()) {
      clipboard->setText(QString::fromStdString(text));
    }
  };
  SetClipboardHooks(std::move(hooks));
}

void RemoveQtClipboard() {
  SetClipboardHooks({});
}

}  // namespace orvelle
