/*
 * Turns starting at login on and off through a desktop entry in the user's autostart folder. The
 * entry file is the only lasting state: asking reads and parses it again, and setting rewrites or
 * deletes it only when the answer would change. The program path goes into the Exec line through
 * DesktopExecValue and comes back through DesktopExecProgram; the two must stay inverses, or an
 * entry just written would read as off. Failures to write or remove are raised as
 * ERegistryException with a translated text.
 */
#include "core/auto_start.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "core/i18n/language.h"
#include "core/os_util.h"
#include "security/runtime/string_utils.h"
#include "security/runtime/user_folders.h"

namespace orvelle {

namespace {

constexpr const char* kEntryName = "velmora-orvelle.desktop";
constexpr const char* kDisplayName = "Velmora Orvelle";

std::unique_ptr<TAutoStart>& AutoStartSlot() {
  static std::unique_ptr<TAutoStart> slot;
  return slot;
}

// The desktop-file string escapes, undone.
std::string UnescapeString(std::string_view value) {
  std::string out;
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '\\' || i + 1 == value.size()) {
      out += value[i];
      continue;
    }
    char next = value[++i];
    switch (next) {
      case 's':
        out += ' ';
        break;
      case 'n':
        out += '\n';
        break;
      case 't':
        out += '\t';
        break;
      case 'r':
        out += '\r';
        break;
      case '\\':
        out += '\\';
        break;
      // An unknown escape keeps its backslash, which the quoting layer of Exec may still need.
      default:
        out += '\\';
        out += next;
        break;
    }
  }
  return out;
}

struct TEntry {
  bool exists = false;
  std::string exec;
  bool switchedOff = false;
};

// A file that cannot be opened reads the same as a missing one.
TEntry ReadEntry(const std::string& file) {
  TEntry entry;
  std::ifstream in(file);
  if (!in) return entry;
  entry.exists = true;
  std::string line;
  bool inMainGroup = false;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      // Other groups can carry an Exec of their own, which must not replace the main one.
      inMainGroup = line == "[Desktop Entry]";
      continue;
    }
    if (!inMainGroup) continue;
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string key = line.substr(0, eq);
    while (!key.empty() && key.back() == ' ') key.pop_back();
    std::string value = line.substr(eq + 1);
    while (!value.empty() && value.front() == ' ') value.erase(0, 1);
    // The last Exec wins; either off switch, once met, stays in force whatever follows.
    if (key == "Exec") entry.exec = value;
    // The desktop's own switches for an autostart entry.
    if (key == "Hidden" && SameTextAscii(value, "true")) entry.switchedOff = true;
    if (key == "X-GNOME-Autostart-enabled" && SameTextAscii(value, "false")) {
      entry.switchedOff = true;
    }
  }
  return entry;
}

}  // namespace

// For /opt/a$b% the three steps give "/opt/a\$b%", then "/opt/a\$b%%", then "/opt/a\\$b%%". The
// order matters, because DesktopExecProgram undoes the steps from the last to the first.
std::string DesktopExecValue(const std::string& program) {
  // Quoting rule of the Exec key: inside double quotes, escape " ` $ \.
  std::string quoted = "\"";
  for (char c : program) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    quoted += c;
  }
  quoted += '"';
  // Field codes start with %, so a literal one is doubled.
  std::string percent;
  for (char c : quoted) {
    percent += c;
    if (c == '%') percent += '%';
  }
  // Then the general string escapes of desktop files.
  std::string out;
  for (char c : percent) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += c;
        break;
    }
  }
  return out;
}

std::string DesktopExecProgram(const std::string& execValue) {
  std::string value = UnescapeString(execValue);
  std::string arg;
  size_t i = 0;
  while (i < value.size() && value[i] == ' ') ++i;
  if (i < value.size() && value[i] == '"') {
    ++i;
    bool closed = false;
    for (; i < value.size(); ++i) {
      char c = value[i];
      if (c == '\\' && i + 1 < value.size()) {
        arg += value[++i];
      } else if (c == '"') {
        closed = true;
        break;
      } else {
        arg += c;
      }
    }
    // An unclosed quote makes the value unusable; the empty result stands for no program.
    if (!closed) return {};
  } else {
    while (i < value.size() && value[i] != ' ') arg += value[i++];
  }
  std::string out;
  for (size_t k = 0; k < arg.size(); ++k) {
    out += arg[k];
    // Only %% shrinks to %; a single % stays as it is.
    if (arg[k] == '%' && k + 1 < arg.size() && arg[k + 1] == '%') ++k;
  }
  return out;
}

TAutoStart::TAutoStart(std::string executable)
    : executable_(executable.empty() ? ExecutablePath() : std::move(executable)) {}

std::string TAutoStart::EntryFileName() {
  return UserConfigFolder() + "/autostart/" + kEntryName;
}

bool TAutoStart::GetEnabled() const {
  return ReadRegistry();
}

void TAutoStart::SetEnabled(bool enabled) {
  // Comparing first leaves another copy's entry alone when switching off, as that entry already
  // reads as off.
  if (enabled != GetEnabled()) WriteRegistry(enabled);
}

bool TAutoStart::ReadRegistry() const {
  // An entry left behind by a copy in another folder does not start this
  // program, so it does not count as on.
  TEntry entry = ReadEntry(EntryFileName());
  return entry.exists && !entry.switchedOff && DesktopExecProgram(entry.exec) == executable_;
}

namespace {

// The system's reason for Error, or for the last failed call when there is
// none.
std::string FailureText(const std::error_code& error) {
  if (error) return error.message();
  // errno may be 0 when nothing set it; EIO then avoids a message that reports success.
  return std::generic_category().message(errno != 0 ? errno : EIO);
}

[[noreturn]] void RaiseEntryFailure(const char* format, const std::string& file,
                                    const std::error_code& error) {
  throw ERegistryException(
      FormatMessage(GetLanguage().Translate(format), {file, FailureText(error)}));
}

constexpr const char* kCannotWrite = "The autostart entry %s cannot be written (%s).";
constexpr const char* kCannotRemove = "The autostart entry %s cannot be removed (%s).";

}  // namespace

void TAutoStart::WriteRegistry(bool enabled) {
  namespace fs = std::filesystem;
  const std::string file = EntryFileName();
  std::error_code ec;
  if (!enabled) {
    // symlink_status looks at the link itself, so a dangling link is found and removed too.
    if (fs::exists(fs::symlink_status(file, ec))) {
      if (!fs::remove(file, ec) || ec) RaiseEntryFailure(kCannotRemove, file, ec);
    }
    return;
  }
  std::error_code folderError;
  // Not raised at once: the write below decides whether it mattered.
  fs::create_directories(fs::path(file).parent_path(), folderError);
  std::ostringstream text;
  text << "[Desktop Entry]\n"
       << "Type=Application\n"
       << "Version=1.0\n"
       << "Name=" << kDisplayName << "\n"
       << "Exec=" << DesktopExecValue(executable_) << "\n"
       << "Terminal=false\n"
       << "X-GNOME-Autostart-enabled=true\n";
  // Written beside and renamed, so a reader never sees half an entry.
  const std::string temp = file + ".new";
  {
    // Cleared so that a value found after the open does not stem from an older call. It is saved
    // right away because later calls may change it.
    errno = 0;
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    const int openError = errno;
    out << text.str();
    out.close();
    // Tested after close, so a write that fails only when the buffer is flushed, as on a full
    // disk, is caught before the rename.
    if (!out) {
      fs::remove(temp, ec);
      // The folder that could not be made says more than the file.
      if (!folderError && openError != 0) folderError.assign(openError, std::generic_category());
      RaiseEntryFailure(kCannotWrite, file, folderError);
    }
  }
  fs::rename(temp, file, ec);
  if (ec) {
    // Copied because the remove below overwrites ec.
    const std::error_code renameError = ec;
    fs::remove(temp, ec);
    RaiseEntryFailure(kCannotWrite, file, renameError);
  }
}

TAutoStart& AutoStartInstance() {
  // Made on first use, so CreateAutoStart need not come first. The reference is valid until
  // FreeAutoStart.
  if (!AutoStartSlot()) CreateAutoStart();
  return *AutoStartSlot();
}

void CreateAutoStart() {
  if (!AutoStartSlot()) AutoStartSlot() = std::make_unique<TAutoStart>();
}

void FreeAutoStart() {
  AutoStartSlot().reset();
}

}  // namespace orvelle
