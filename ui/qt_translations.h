#pragma once

#include <string_view>

namespace orvelle {

// Qt's own texts (the file dialogs, the context menu of text fields, the
// names of keys in shortcuts) in the program's language: installs Qt's
// translation of its base module, qtbase_<locale>.qm from Qt's translation
// folder (Debian's qt6-translations-l10n), in place of one installed before.
// English, a language Qt has no translation for and a missing or unreadable
// file leave Qt's English texts. Called at start-up, before the first window.
void UseQtTranslations(std::string_view language);

}  // namespace orvelle
