#pragma once

#include <string>

#include "security/runtime/exceptions.h"

namespace orvelle {

ORVELLE_EXCEPTION_CLASS(ERegistryException, Exception);

// The switch behind "Start with system": an XDG autostart entry
// "velmora-orvelle.desktop" in $XDG_CONFIG_HOME/autostart (default
// ~/.config/autostart) that starts this executable at log-in. The entry is
// the only truth; nothing is cached.
class TAutoStart {
 public:
  // Executable: the program the entry starts (the running one by default).
  explicit TAutoStart(std::string executable = {});

  // True when the entry exists, is not switched off by the desktop, and
  // starts this executable.
  bool GetEnabled() const;
  // Writes only when the state differs from GetEnabled. Raises
  // ERegistryException when the entry cannot be written or removed.
  void SetEnabled(bool enabled);

  bool ReadRegistry() const;
  void WriteRegistry(bool enabled);

  // Where the entry lives for the current environment.
  static std::string EntryFileName();
  const std::string& Executable() const { return executable_; }

 private:
  std::string executable_;
};

// The Exec value for Program: the path in double quotes with `"`, `` ` ``,
// `$` and `\` escaped, "%" doubled, then the string escapes of desktop
// files applied.
std::string DesktopExecValue(const std::string& program);
// The program an Exec value starts (its first argument, unescaped); empty
// when the value cannot be read.
std::string DesktopExecProgram(const std::string& execValue);

// The one switch of the process, made by the explicit start-up.
TAutoStart& AutoStartInstance();
void CreateAutoStart();
void FreeAutoStart();

}  // namespace orvelle
