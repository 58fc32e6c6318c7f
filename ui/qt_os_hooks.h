#pragma once

namespace orvelle {

// Installs the Qt answers behind TOSUtil (core/os_util.h): the style's small
// icon size, the platform palette's window colour and, where Qt knows it,
// the desktop's colour scheme. Call after the QApplication exists and before
// the program changes the application palette (dark mode): the window colour
// is taken from the palette the desktop gave.
void InstallQtOSUtilHooks();
// Removes them again (program end, tests).
void RemoveQtOSUtilHooks();

}  // namespace orvelle
