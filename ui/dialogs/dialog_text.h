#pragma once

// Internal to ui/dialogs.

#include <QString>

#include "core/i18n/language.h"

namespace orvelle {

// Text in the program's language, for the dialogs' labels and buttons.
inline QString Tr(const char* text) {
  return QString::fromStdString(GetLanguage().Translate(text));
}

}  // namespace orvelle
