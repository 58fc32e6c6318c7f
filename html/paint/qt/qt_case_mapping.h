#pragma once

namespace orvelle {

// Installs Qt's Unicode case mapping as the engine's text-transform mapping
// (QChar::toUpper / toLower on code points). Called once at start-up by the
// programs that show pages (the view control's owner, the render tool).
void InstallQtCaseMapping();

}  // namespace orvelle
