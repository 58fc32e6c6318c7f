/*
 * Works out folder paths without creating them or checking that they exist. The data and
 * configuration folders come from their own environment variables first and otherwise hang below
 * the home folder. The program's folder is independent of these and is read from the
 * /proc/self/exe link.
 */
#include "security/runtime/user_folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace orvelle {

namespace {

// Turns "/a/b//" into "/a/b" but keeps the last character, so the root "/" does not become empty.
std::string WithoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// The folder a base-directory variable names, else Fallback under the home
// folder. A relative value is not valid there and is passed over.
std::string BaseFolder(const char* variable, const char* fallback) {
  const char* value = std::getenv(variable);
  if (value != nullptr && value[0] == '/') return WithoutTrailingSlash(value);
  const std::string home = HomeFolder();
  if (home.empty()) return {};
  return WithoutTrailingSlash(home) + fallback;
}

}  // namespace

std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] != '\0') return home;
  // Reached when HOME is unset or empty; looks up the real user id, not the effective one.
  if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_dir != nullptr) {
    return entry->pw_dir;
  }
  return {};
}

std::string UserDataFolder() {
  return BaseFolder("XDG_DATA_HOME", "/.local/share");
}

std::string UserConfigFolder() {
  return BaseFolder("XDG_CONFIG_HOME", "/.config");
}

std::string ProgramFolder() {
  std::error_code ec;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec || !program.has_parent_path()) return {};
  return WithoutTrailingSlash(program.parent_path().string());
}

}  // namespace orvelle
