#pragma once

#include <functional>
#include <string>

namespace orvelle {

// The text on the system clipboard, for the text controls' copy and paste.
// Until a host installs its own, a store inside this process stands in.
std::string GetClipboardText();
void SetClipboardText(const std::string& text);

// Installs the host's clipboard (the view control installs the desktop's);
// empty functions restore the process-local store.
struct TVellumClipboardHooks {
  std::function<std::string()> Get;
  std::function<void(const std::string&)> Set;
};
void SetClipboardHooks(TVellumClipboardHooks hooks);

}  // namespace orvelle
