#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/types.h"
#include "security/runtime/types.h"

namespace orvelle {

// The operating-system facts and actions the rest of the program needs. The
// interface is platform-neutral; TPlatformOSUtil implements it for Linux
// desktops. Used on the user-interface thread; the operations keep no state.
class TOSUtil {
 public:
  virtual ~TOSUtil() = default;

  // The desktop asks applications for a dark appearance.
  virtual bool IsSystemDarkTheme() = 0;
  // The toolkit's window background is dark (relative luminance below 0.5).
  virtual bool IsWindowColorDark();
  virtual bool IsUserAdmin() = 0;
  virtual std::string GetUserName() = 0;
  virtual std::string GetComputerName() = 0;
  // Per-user and all-users application-data folders, without a trailing
  // delimiter; empty when unknown.
  virtual std::string GetAppDataFolder() = 0;
  virtual std::string GetCommonAppDataFolder() = 0;
  virtual void GetSmallIconSize(int& width, int& height) = 0;
  // 1 is Monday, 7 is Sunday.
  virtual int GetFirstDayOfWeek() = 0;
  // Free bytes for this user and the volume size; false (outputs untouched)
  // on failure.
  virtual bool GetDiskSpace(const std::string& path, int64_t& free, int64_t& total) = 0;
  // Creates and deletes a file in Folder; true when the file could be made.
  virtual bool IsFolderWritable(const std::string& folder) = 0;
  virtual std::string ExpandEnvironment(const std::string& text) = 0;
  virtual bool GetFileInfo(const std::string& fileName, TDateTime& created, TDateTime& modified,
                           int64_t& size) = 0;
  virtual bool GetMemoryStatus(int64_t& available, int64_t& total) = 0;
  // Hands a file or URL to the desktop's opener; true when it was started.
  virtual bool OpenDocument(const std::string& pathOrUrl) = 0;
  // Plays a sound file asynchronously; false when no player is available.
  virtual bool PlaySoundFile(const std::string& fileName) = 0;
  // Starts the program again with "/restart" and ends this process.
  [[noreturn]] virtual void RestartApplication() = 0;
};

// The Linux desktop implementation.
class TPlatformOSUtil : public TOSUtil {
 public:
  bool IsSystemDarkTheme() override;
  bool IsUserAdmin() override;
  std::string GetUserName() override;
  std::string GetComputerName() override;
  std::string GetAppDataFolder() override;
  std::string GetCommonAppDataFolder() override;
  void GetSmallIconSize(int& width, int& height) override;
  int GetFirstDayOfWeek() override;
  bool GetDiskSpace(const std::string& path, int64_t& free, int64_t& total) override;
  bool IsFolderWritable(const std::string& folder) override;
  std::string ExpandEnvironment(const std::string& text) override;
  bool GetFileInfo(const std::string& fileName, TDateTime& created, TDateTime& modified,
                   int64_t& size) override;
  bool GetMemoryStatus(int64_t& available, int64_t& total) override;
  bool OpenDocument(const std::string& pathOrUrl) override;
  bool PlaySoundFile(const std::string& fileName) override;
  [[noreturn]] void RestartApplication() override;
};

// The window toolkit answers what the core cannot know by itself. The user
// interface installs these at start-up; without them the core falls back to
// the desktop settings it can read (dark theme) or to a light window.
struct TOSUtilHooks {
  // The toolkit's own idea of a dark colour scheme, when it has one.
  std::function<std::optional<bool>()> SystemDarkTheme;
  // The toolkit's window background colour; when set, it also decides the
  // desktop's theme where neither the toolkit nor the desktop portal answers.
  std::function<TRGBColor()> WindowColor;
  // The small icon size of the current style.
  std::function<std::pair<int, int>()> SmallIconSize;
};
void SetOSUtilHooks(TOSUtilHooks hooks);

// The one utility object, created on the first call.
TOSUtil& GetOSUtil();
// Frees it at program end.
void FreeOSUtil();
// Installs another implementation (tests); nullptr goes back to the
// platform's on the next GetOSUtil.
void SetOSUtil(std::unique_ptr<TOSUtil> util);

// The arguments RestartApplication starts the program with: "/restart",
// then every argument after the program name except "/restart" (ASCII case
// ignored), in order.
std::vector<std::string> RestartArguments(const std::vector<std::string>& arguments);

// The command line of this process (argument 0 first), as the system holds it.
std::vector<std::string> ProcessArguments();
// The full path of the running executable.
std::string ExecutablePath();

// The desktop colour-scheme settings files read when neither the toolkit nor
// the desktop portal answers: GTK's settings.ini and KDE's kdeglobals, below
// ConfigHome. Exposed for tests.
std::optional<bool> DarkThemeFromDesktopFiles(const std::string& configHome);

// Relative luminance test used for the window colour.
bool IsColorDark(TRGBColor color);

}  // namespace orvelle
