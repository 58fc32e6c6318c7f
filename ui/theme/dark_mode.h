#pragma once

class QWidget;

namespace orvelle {

// Whether the setting DARK_MODE asks for the dark look: 1 always, 2 when the
// desktop is dark, anything else never.
bool DarkModeWanted(int darkModeSetting, bool systemDark);
// The same for the stored setting and the desktop's theme.
bool DarkModeWanted();

// The dark look of the whole program (owned by the main window): the Fusion
// style inside TDarkStyle, the dark application palette, and the tree
// control's system colours and edges. There is no way back to the light
// look without a restart (tests aside: UndoDarkModeForTests). GUI thread
// only.
class TDarkMode {
 public:
  bool IsSupported() const { return true; }
  // Once per process: a second call does nothing.
  void ApplyDarkMode();
  bool Applied() const { return applied_; }
  // Window decorations belong to the window manager, which follows the
  // desktop: nothing to do for a single window.
  void ApplyToWindow(QWidget* /*window*/) {}
  void DarkTitleBar(QWidget* /*window*/) {}

 private:
  bool applied_ = false;
};

// True once the dark look is in place in this process.
bool DarkModeApplied();

// For tests, which share one process: puts back the look that the dark one
// replaced (style, application palette, the tree's colours and edges), so
// that the next case starts light and can apply the dark look again.
// Nothing when the dark look is not in place.
void UndoDarkModeForTests();

}  // namespace orvelle
