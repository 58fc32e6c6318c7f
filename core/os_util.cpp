/*
 * Answers what the program needs to know of the machine and the session: dark or light theme,
 * user, folders, week start, disk and memory, and it opens documents, plays sounds and restarts
 * the program. Answers come from /proc, system calls, desktop settings files and command-line
 * tools; for the theme and the icon size, hooks set through SetOSUtilHooks are asked before the
 * rest. Two pieces of state are shared by the process: the hooks, guarded by a mutex and copied
 * before use, and the one utility object, which GetOSUtil makes when the slot is empty and
 * SetOSUtil or FreeOSUtil replaces or drops.
 */
#include "core/os_util.h"

#include <fcntl.h>
#include <langinfo.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysinfo.h>
#include <unistd.h>
#include <wordexp.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include "core/process.h"
#include "security/runtime/date_time.h"
#include "security/runtime/string_utils.h"
#include "security/runtime/user_folders.h"

namespace orvelle {

namespace {

// A static inside a function is built on its first use, so hooks can be set during another file's
// static initialisation without depending on the order of the two.
std::mutex& HooksMutex() {
  static std::mutex m;
  return m;
}

TOSUtilHooks& Hooks() {
  static TOSUtilHooks hooks;
  return hooks;
}

// Returns a copy, so the lock is released before a hook is called: a hook may take its time, or
// call SetOSUtilHooks itself, without a deadlock.
TOSUtilHooks CurrentHooks() {
  std::lock_guard g(HooksMutex());
  return Hooks();
}

std::unique_ptr<TOSUtil>& OSUtilSlot() {
  static std::unique_ptr<TOSUtil> slot;
  return slot;
}

std::string GetEnv(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// "/usr/share//" becomes "/usr/share", while "/" alone stays, since an empty path would no longer
// mean the root.
std::string WithoutTrailingDelimiter(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// The casts to unsigned char matter: isspace is undefined for negative values, which bytes of
// UTF-8 text have where char is signed.
std::string TrimWhitespace(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return std::string(s.substr(b, e - b));
}

// The value of Key in Section of an ini-style file; nothing when absent.
std::optional<std::string> IniValue(const std::string& file, std::string_view section,
                                    std::string_view key) {
  std::ifstream in(file);
  if (!in) return std::nullopt;
  std::string line, current;
  while (std::getline(in, line)) {
    std::string t = TrimWhitespace(line);
    if (t.empty() || t[0] == '#' || t[0] == ';') continue;
    // "[Settings]" has 10 characters, so the 8 from position 1 are the section's name.
    if (t.front() == '[' && t.back() == ']') {
      current = t.substr(1, t.size() - 2);
      continue;
    }
    size_t eq = t.find('=');
    // Keys ahead of the first section header belong to the section "". Section and key are
    // compared with regard to case, and the first match in the file wins.
    if (eq == std::string::npos || current != section) continue;
    if (TrimWhitespace(std::string_view(t).substr(0, eq)) == key)
      return TrimWhitespace(std::string_view(t).substr(eq + 1));
  }
  return std::nullopt;
}

// The XDG desktop portal's appearance setting: 1 prefers dark, 2 prefers
// light, 0 has no preference. Asked through the session bus tools so the
// core needs no D-Bus library; a missing bus or tool answers nothing.
std::optional<bool> DarkThemeFromPortal() {
  // With neither variable set there is no session bus to find, so no tool is started just to fail.
  if (GetEnv("DBUS_SESSION_BUS_ADDRESS").empty() && GetEnv("XDG_RUNTIME_DIR").empty()) {
    return std::nullopt;
  }
  const std::vector<std::vector<std::string>> commands = {
      {"gdbus", "call", "--session", "--timeout", "1", "--dest", "org.freedesktop.portal.Desktop",
       "--object-path", "/org/freedesktop/portal/desktop", "--method",
       "org.freedesktop.portal.Settings.Read", "org.freedesktop.appearance", "color-scheme"},
      {"dbus-send", "--session", "--print-reply=literal", "--reply-timeout=1000",
       "--dest=org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
       "org.freedesktop.portal.Settings.Read", "string:org.freedesktop.appearance",
       "string:color-scheme"},
  };
  for (const auto& argv : commands) {
    if (FindProgram(argv[0]).empty()) continue;
    // Both tools are told to give up after one second; the 1500 ms here also bound a tool that
    // hangs for another reason. The caller waits all that time.
    auto out = RunAndCapture(argv, std::chrono::milliseconds(1500));
    if (!out) continue;
    size_t at = out->find("uint32");
    if (at == std::string::npos) continue;
    // The 6 is the length of "uint32". From a reply such as "(<<uint32 1>>,)" atoi gets " 1>>,)",
    // skips the blank and stops after the 1.
    int value = std::atoi(out->c_str() + at + 6);
    if (value == 1) return true;
    if (value == 2) return false;
    // The portal has answered without a preference, so the second tool, which would ask the same
    // portal, is not tried.
    return std::nullopt;
  }
  return std::nullopt;
}

std::optional<bool> DarkThemeFromGSettings() {
  if (FindProgram("gsettings").empty() || GetEnv("DBUS_SESSION_BUS_ADDRESS").empty()) {
    return std::nullopt;
  }
  auto out = RunAndCapture({"gsettings", "get", "org.gnome.desktop.interface", "color-scheme"},
                           std::chrono::milliseconds(1500));
  if (!out) return std::nullopt;
  if (out->find("prefer-dark") != std::string::npos) return true;
  if (out->find("prefer-light") != std::string::npos) return false;
  // The value 'default' ends here: it names no preference, so the caller goes on to its next
  // source.
  return std::nullopt;
}

}  // namespace

bool IsColorDark(TRGBColor color) {
  return (0.2126 * color.R + 0.7152 * color.G + 0.0722 * color.B) / 255.0 < 0.5;
}

// Without a toolkit the window is taken as light grey: 0xF0 is 240, and 240 / 255 is about 0.94,
// so the answer is false.
bool TOSUtil::IsWindowColorDark() {
  auto hooks = CurrentHooks();
  TRGBColor window = hooks.WindowColor ? hooks.WindowColor() : TRGBColor{0xF0, 0xF0, 0xF0};
  return IsColorDark(window);
}

// GTK files can only answer "dark": a preference of 0 or a theme without "dark" in its name leads
// on to the next source. The KDE scheme, when present, settles it either way, so "BreezeLight"
// gives false.
std::optional<bool> DarkThemeFromDesktopFiles(const std::string& configHome) {
  // GTK: an explicit dark preference or a theme named "...-dark".
  for (const char* gtk : {"/gtk-4.0/settings.ini", "/gtk-3.0/settings.ini"}) {
    const std::string file = configHome + gtk;
    if (auto prefer = IniValue(file, "Settings", "gtk-application-prefer-dark-theme")) {
      if (*prefer == "1" || *prefer == "true") return true;
    }
    if (auto theme = IniValue(file, "Settings", "gtk-theme-name")) {
      if (ContainsTextAscii(*theme, "dark")) return true;
    }
  }
  // KDE: the colour scheme's name, e.g. "BreezeDark".
  if (auto scheme = IniValue(configHome + "/kdeglobals", "General", "ColorScheme")) {
    return ContainsTextAscii(*scheme, "dark");
  }
  return std::nullopt;
}

// The sources are asked in order and the first that knows decides; nothing known means light. The
// portal and gsettings start other programs and may block for seconds, so a SystemDarkTheme hook
// that answers also spares that wait.
bool TPlatformOSUtil::IsSystemDarkTheme() {
  auto hooks = CurrentHooks();
  if (hooks.SystemDarkTheme) {
    if (auto answer = hooks.SystemDarkTheme()) return *answer;
  }
  if (auto answer = DarkThemeFromPortal()) return *answer;
  // The toolkit's palette follows the desktop's theme where the portal is
  // silent; without a toolkit the desktop's own settings decide.
  if (hooks.WindowColor) return IsColorDark(hooks.WindowColor());
  if (auto answer = DarkThemeFromGSettings()) return *answer;
  // When set, GTK_THEME decides alone, also against dark: "Adwaita:dark" gives true, "Adwaita"
  // gives false, and the settings files are not read.
  std::string gtkTheme = GetEnv("GTK_THEME");
  if (!gtkTheme.empty())
    return ContainsTextAscii(gtkTheme, ":dark") || ContainsTextAscii(gtkTheme, "-dark");
  return DarkThemeFromDesktopFiles(UserConfigFolder()).value_or(false);
}

// The effective user counts, so a program started through sudo or with the set-user-ID bit of root
// is admin.
bool TPlatformOSUtil::IsUserAdmin() {
  return geteuid() == 0;
}

std::string TPlatformOSUtil::GetUserName() {
  // getpwuid returns storage that a later call may overwrite; the name is copied into the result
  // at once.
  if (const passwd* pw = getpwuid(geteuid())) {
    if (pw->pw_name) return pw->pw_name;
  }
  return GetEnv("USER");
}

std::string TPlatformOSUtil::GetComputerName() {
  char name[256] = {};
  // The last byte is kept out of the call and stays zero, since gethostname need not terminate a
  // name it cuts short.
  if (gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

std::string TPlatformOSUtil::GetAppDataFolder() {
  std::string folder = UserDataFolder();
  if (folder.empty()) return {};
  std::error_code ec;
  // With the error code the call does not throw. The path is returned whether or not the folder
  // could be made, so a caller learns of a failure when it uses the folder.
  std::filesystem::create_directories(folder, ec);
  return folder;
}

std::string TPlatformOSUtil::GetCommonAppDataFolder() {
  std::string dirs = GetEnv("XDG_DATA_DIRS");
  // Only the first entry counts: "/opt/share/:/usr/share" gives "/opt/share". An unset variable or
  // a relative first entry gives the default.
  std::string first = dirs.substr(0, dirs.find(':'));
  if (first.empty() || first[0] != '/') first = "/usr/local/share";
  return WithoutTrailingDelimiter(first);
}

void TPlatformOSUtil::GetSmallIconSize(int& width, int& height) {
  auto hooks = CurrentHooks();
  if (hooks.SmallIconSize) {
    auto [w, h] = hooks.SmallIconSize();
    width = w;
    height = h;
    return;
  }
  width = 16;
  height = 16;
}

int TPlatformOSUtil::GetFirstDayOfWeek() {
  // glibc describes the week by a reference date for its first day (a Sunday
  // or a Monday) and the locale's first weekday counted from that date.
  union {
    unsigned int word;
    const char* text;
  } base{};
  // For this item glibc returns the date itself, as a number in place of the pointer, so the union
  // reads it as a word and the text is never followed.
  base.text = nl_langinfo(_NL_TIME_WEEK_1STDAY);
  const char* first = nl_langinfo(_NL_TIME_FIRST_WEEKDAY);
  if (!first || first[0] < 1 || first[0] > 7) return 1;
  int baseIndex = base.word == 19971201u ? 1 : 0;  // 0 Sunday, 1 Monday
  // Counting from a Sunday, first weekday 2 gives (0 + 2 - 1) % 7 = 1, Monday. Counting from a
  // Sunday with 1 gives 0, which is returned as 7, so the result runs from 1 for Monday to 7 for
  // Sunday; an unusable value above falls back to Monday.
  int index = (baseIndex + first[0] - 1) % 7;      // 0 Sunday .. 6 Saturday
  return index == 0 ? 7 : index;
}

bool TPlatformOSUtil::GetDiskSpace(const std::string& path, int64_t& free, int64_t& total) {
  struct statvfs st {};
  if (statvfs(path.c_str(), &st) != 0) return false;
  // f_bavail leaves out the blocks reserved for root, so this is what an ordinary user can still
  // fill. Both counts are in units of f_frsize, and the casts make the products 64 bits wide.
  free = static_cast<int64_t>(st.f_bavail) * static_cast<int64_t>(st.f_frsize);
  total = static_cast<int64_t>(st.f_blocks) * static_cast<int64_t>(st.f_frsize);
  return true;
}

// Creates a real file and deletes it again, which also finds a read-only mount or a full inode
// table. mkostemp writes the unique name over the six X at the end, hence the writable,
// zero-terminated buffer.
bool TPlatformOSUtil::IsFolderWritable(const std::string& folder) {
  std::string base = std::filesystem::path(ExecutablePath()).filename().string().substr(0, 3);
  if (base.empty()) base = "tmp";
  std::string pattern = WithoutTrailingDelimiter(folder) + "/" + base + "XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  int fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return false;
  close(fd);
  unlink(name.data());
  return true;
}

std::string TPlatformOSUtil::ExpandEnvironment(const std::string& text) {
  // $NAME and ${NAME}; unknown names expand to nothing, as in the shell.
  // No command substitution, globbing or word splitting.
  std::string out;
  for (size_t i = 0; i < text.size();) {
    if (text[i] != '$' || i + 1 >= text.size()) {
      out += text[i++];
      continue;
    }
    size_t start = i + 1;
    bool braced = text[start] == '{';
    if (braced) ++start;
    size_t end = start;
    // A name starts with a letter or an underscore ("$5" is not one).
    const bool nameStart =
        start < text.size() &&
        (std::isalpha(static_cast<unsigned char>(text[start])) || text[start] == '_');
    while (nameStart && end < text.size() &&
           (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_')) {
      ++end;
    }
    // No usable name follows, as in "$5" or in "${HOME" without its brace: the "$" is copied as it
    // stands and the scan goes on with the next character.
    if (end == start || (braced && (end >= text.size() || text[end] != '}'))) {
      out += text[i++];
      continue;
    }
    // The value goes straight to the output and is not scanned again, so a "$" inside a variable's
    // value stays as text.
    out += GetEnv(text.substr(start, end - start).c_str());
    i = braced ? end + 1 : end;
  }
  return out;
}

bool TPlatformOSUtil::GetFileInfo(const std::string& fileName, TDateTime& created,
                                  TDateTime& modified, int64_t& size) {
  struct statx st {};
  if (statx(AT_FDCWD, fileName.c_str(), 0, STATX_BTIME | STATX_MTIME | STATX_SIZE, &st) != 0) {
    return false;
  }
  auto toLocal = [](const statx_timestamp& t) {
    // A TDateTime counts days, so the nanoseconds become a fraction of a day: half a second adds
    // 0.5 / 86400.
    return UtcToLocal(UnixToDateTime(t.tv_sec) + t.tv_nsec / 1e9 / 86400.0);
  };
  modified = toLocal(st.stx_mtime);
  // File systems without a birth time give the change time instead.
  created = (st.stx_mask & STATX_BTIME) ? toLocal(st.stx_btime) : toLocal(st.stx_ctime);
  size = static_cast<int64_t>(st.stx_size);
  return true;
}

bool TPlatformOSUtil::GetMemoryStatus(int64_t& available, int64_t& total) {
  available = 0;
  total = 0;
  std::ifstream in("/proc/meminfo");
  std::string key;
  int64_t value = 0;
  std::string unit;
  bool haveTotal = false, haveAvailable = false;
  while (in >> key >> value >> unit) {
    // The rows give kB, meaning 1024 bytes.
    if (key == "MemTotal:") total = value * 1024, haveTotal = true;
    if (key == "MemAvailable:") available = value * 1024, haveAvailable = true;
  }
  if (haveTotal && haveAvailable) return true;
  // Reached when /proc/meminfo lacks either row, as on kernels without MemAvailable. freeram
  // leaves out the page cache that could be reclaimed, so the available figure is lower here.
  struct sysinfo si {};
  if (sysinfo(&si) != 0) {
    available = total = 0;
    return false;
  }
  total = static_cast<int64_t>(si.totalram) * si.mem_unit;
  available = static_cast<int64_t>(si.freeram) * si.mem_unit;
  return true;
}

bool TPlatformOSUtil::OpenDocument(const std::string& pathOrUrl) {
  if (pathOrUrl.empty()) return false;
  return SpawnDetached({"xdg-open", pathOrUrl});
}

bool TPlatformOSUtil::PlaySoundFile(const std::string& fileName) {
  if (fileName.empty() || access(fileName.c_str(), R_OK) != 0) return false;
  const std::vector<std::vector<std::string>> players = {
      {"pw-play", fileName},
      {"paplay", fileName},
      {"aplay", "-q", fileName},
      {"ffplay", "-nodisp", "-autoexit", "-loglevel", "quiet", fileName},
  };
  for (const auto& argv : players) {
    // The first installed player gets the file and its start decides the result; the later ones
    // are not tried if it fails to start.
    if (!FindProgram(argv[0]).empty()) return SpawnDetached(argv);
  }
  return false;
}

// Drops the program name at index 0 and puts one "/restart" in front, so restarting repeatedly
// does not pile the switch up: {"app", "-x", "/restart"} gives {"/restart", "-x"}.
std::vector<std::string> RestartArguments(const std::vector<std::string>& arguments) {
  std::vector<std::string> result{"/restart"};
  for (size_t i = 1; i < arguments.size(); ++i) {
    if (SameTextAscii(arguments[i], "/restart")) continue;
    result.push_back(arguments[i]);
  }
  return result;
}

void TPlatformOSUtil::RestartApplication() {
  std::vector<std::string> argv{ExecutablePath()};
  for (auto& a : RestartArguments(ProcessArguments())) argv.push_back(std::move(a));
  // The new process has to be started before _exit, as nothing after that call runs.
  SpawnDetached(argv);
  // End at once, like a crash would: no destructors, no orderly close.
  _exit(0);
}

std::vector<std::string> ProcessArguments() {
  // The kernel ends each argument with a NUL, so blanks and line breaks inside one survive, and an
  // empty argument is kept as an empty string.
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::vector<std::string> result;
  std::string arg;
  while (std::getline(in, arg, '\0')) result.push_back(arg);
  return result;
}

std::string ExecutablePath() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : exe.string();
}

void SetOSUtilHooks(TOSUtilHooks hooks) {
  std::lock_guard g(HooksMutex());
  Hooks() = std::move(hooks);
}

// The reference holds until the next SetOSUtil or FreeOSUtil. After FreeOSUtil, or SetOSUtil with
// null, the next call makes a new platform object.
TOSUtil& GetOSUtil() {
  auto& slot = OSUtilSlot();
  if (!slot) slot = std::make_unique<TPlatformOSUtil>();
  return *slot;
}

void FreeOSUtil() {
  OSUtilSlot().reset();
}

void SetOSUtil(std::unique_ptr<TOSUtil> util) {
  OSUtilSlot() = std::move(util);
}

}  // namespace orvelle
