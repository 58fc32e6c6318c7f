/*
 * Turns PEM or DER files into plain lists of DER certificates and decides which files and folders
 * the system's certificates come from. The folder reader first gathers paths from all folders
 * under one shared entry limit, then reads, parses and deduplicates them in that order. Filesystem
 * queries use the error_code forms, so a missing path becomes an empty result or a skip count
 * instead of an exception. Nothing is kept between calls: environment and disk are read afresh
 * each time.
 */
#include "security/x509/stores/trust_bundle.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <system_error>

#include "security/x509/stores/certificate_text.h"

namespace orvelle {

namespace {

// The usual places of the system bundle, most common first.
constexpr const char* kSystemBundleFiles[] = {
    "/etc/ssl/certs/ca-certificates.crt",  // Debian, Ubuntu, Arch, Gentoo
    "/etc/pki/tls/certs/ca-bundle.crt",    // Fedora, RHEL
    "/etc/ssl/ca-bundle.pem",              // openSUSE
    "/etc/ssl/cert.pem",                   // Alpine, macOS-like layouts
};
constexpr const char* kSystemCertificateFolder = "/etc/ssl/certs";

// getenv gives null for an unset name, which a std::string cannot be built from; unset and empty
// therefore look the same to callers.
std::string EnvironmentValue(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

}  // namespace

std::optional<std::string> ReadCertificateFileText(const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
  const auto size = std::filesystem::file_size(path, ec);
  // The size is tested before anything is read, so an oversized file never reaches memory; one of
  // exactly the limit still passes.
  if (ec || size > kMaxTrustFileBytes) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::filesystem::path> SortedFolderEntries(const std::string& folder, size_t room,
                                                       bool& cut) {
  std::vector<std::filesystem::path> entries;
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec);
  if (ec) return entries;
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    // Tested before adding, so a folder that just fills the room is not cut: with room 3, a fourth
    // entry sets the flag. The flag is never cleared here; the caller must start it as false.
    if (entries.size() >= room) {
      cut = true;
      break;
    }
    entries.push_back(it->path());
  }
  std::sort(entries.begin(), entries.end());
  return entries;
}

TScTrustBundle ParseTrustBundle(std::string_view text) {
  TScCertificateText parsed = ParseCertificateText(text);
  TScTrustBundle bundle;
  bundle.Skipped = parsed.Skipped;
  bundle.Certificates.reserve(parsed.Certificates.size());
  for (TScNamedCertificate& certificate : parsed.Certificates) {
    bundle.Certificates.push_back(std::move(certificate.Der));
  }
  return bundle;
}

TScTrustBundle ReadTrustBundleFile(const std::string& path) {
  std::error_code ec;
  if (path.empty() || !std::filesystem::exists(path, ec)) return {};
  const std::optional<std::string> text = ReadCertificateFileText(path);
  // A path that exists but yields no text, such as a folder, counts as one skipped, while a
  // missing one counts as none.
  if (!text) {
    TScTrustBundle bundle;
    bundle.Skipped = 1;
    return bundle;
  }
  return ParseTrustBundle(*text);
}

TScTrustBundle ReadTrustBundleFolders(const std::string& folders) {
  std::vector<std::filesystem::path> files;
  int overflow = 0;
  size_t start = 0;
  // With "/a:/b" the passes take "/a" (start becomes 3) and "/b" (start becomes 6, past the size
  // 5), which ends the loop.
  while (start <= folders.size()) {
    const size_t colon = std::min(folders.find(':', start), folders.size());
    const std::string folder = folders.substr(start, colon - start);
    start = colon + 1;
    if (folder.empty()) continue;
    bool cut = false;
    // The subtraction cannot wrap, since each call returns no more entries than the room it was
    // given.
    const std::vector<std::filesystem::path> here =
        SortedFolderEntries(folder, kMaxTrustFolderFiles - files.size(), cut);
    if (cut) ++overflow;  // the rest of the folder is not read
    files.insert(files.end(), here.begin(), here.end());
  }

  TScTrustBundle bundle;
  bundle.Skipped = overflow;
  std::set<std::string> seen;  // the DER bytes of the certificates kept
  for (const auto& file : files) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) continue;
    const std::optional<std::string> text = ReadCertificateFileText(file);
    if (!text) continue;
    TScTrustBundle one = ParseTrustBundle(*text);
    bundle.Skipped += one.Skipped;
    for (auto& der : one.Certificates) {
      // The set keeps its own copy of the octets, so moving the DER out afterwards is harmless;
      // second is true only for the first copy met.
      if (seen.emplace(der.begin(), der.end()).second) {
        bundle.Certificates.push_back(std::move(der));
      }
    }
  }
  return bundle;
}

std::string SystemTrustBundleFile() {
  // A set variable wins even when it names no existing file; the usual paths are then not tried.
  if (const char* file = std::getenv("SSL_CERT_FILE")) return file;
  for (const char* candidate : kSystemBundleFiles) {
    std::error_code ec;
    if (std::filesystem::is_regular_file(candidate, ec)) return candidate;
  }
  return {};
}

std::string SystemTrustFolders() {
  const std::string folders = EnvironmentValue("SSL_CERT_DIR");
  return folders.empty() ? kSystemCertificateFolder : folders;
}

std::string IntermediateCertificateFolders() {
  return EnvironmentValue("ORVELLE_CA_DIR");
}

}  // namespace orvelle
