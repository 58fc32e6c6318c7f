#include "security/x509/stores/trust_bundle.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <system_error>

#include "security/runtime/base64.h"
#include "security/runtime/exceptions.h"
#include "security/x509/certificate.h"
#include "security/x509/stores/pem_text.h"

namespace orvelle {

namespace {

constexpr std::string_view kBegin = "-----BEGIN ";
constexpr std::string_view kDashes = "-----";

// The usual places of the system bundle, most common first.
constexpr const char* kSystemBundleFiles[] = {
    "/etc/ssl/certs/ca-certificates.crt",  // Debian, Ubuntu, Arch, Gentoo
    "/etc/pki/tls/certs/ca-bundle.crt",    // Fedora, RHEL
    "/etc/ssl/ca-bundle.pem",              // openSUSE
    "/etc/ssl/cert.pem",                   // Alpine, macOS-like layouts
};
constexpr const char* kSystemCertificateFolder = "/etc/ssl/certs";

bool IsCertificateLabel(std::string_view label) {
  return std::find(std::begin(kCertificatePEMLabels), std::end(kCertificatePEMLabels), label) !=
         std::end(kCertificatePEMLabels);
}

std::string EnvironmentValue(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// The contents of a regular file no larger than the limit; nullopt
// otherwise.
std::optional<std::string> ReadSmallFile(const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
  const auto size = std::filesystem::file_size(path, ec);
  if (ec || size > kMaxTrustFileBytes) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

TScTrustBundle ParseTrustBundle(std::string_view text) {
  TScTrustBundle bundle;
  if (text.find(kBegin) == std::string_view::npos) {
    if (!text.empty()) bundle.Certificates.emplace_back(text.begin(), text.end());
    return bundle;
  }
  size_t at = 0;
  while ((at = text.find(kBegin, at)) != std::string_view::npos) {
    const size_t labelStart = at + kBegin.size();
    const size_t labelEnd = text.find(kDashes, labelStart);
    if (labelEnd == std::string_view::npos) {
      ++bundle.Skipped;  // a begin line cut off: nothing more to read
      break;
    }
    const std::string_view label = text.substr(labelStart, labelEnd - labelStart);
    const std::string endLine = "-----END " + std::string(label) + "-----";
    const size_t end = text.find(endLine, labelEnd);
    if (end == std::string_view::npos) {
      // No end line: this block is lost, but a later one may still be whole.
      if (IsCertificateLabel(label)) ++bundle.Skipped;
      at = labelEnd;
      continue;
    }
    if (IsCertificateLabel(label)) {
      const TScPEMBlock block = ExtractPEMBlock(text.substr(at), label);
      TBytes der = TBase64::Decode(block.Body);
      if (label == kTrustedCertificatePEMLabel) der = CertificateOfTrustedBlock(std::move(der));
      if (der.empty()) {
        ++bundle.Skipped;
      } else {
        bundle.Certificates.push_back(std::move(der));
      }
    }
    at = end + endLine.size();
  }
  return bundle;
}

TScTrustBundle ReadTrustBundleFile(const std::string& path) {
  std::error_code ec;
  if (path.empty() || !std::filesystem::exists(path, ec)) return {};
  const std::optional<std::string> text = ReadSmallFile(path);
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
  while (start <= folders.size()) {
    const size_t colon = std::min(folders.find(':', start), folders.size());
    const std::string folder = folders.substr(start, colon - start);
    start = colon + 1;
    if (folder.empty()) continue;
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    if (ec) continue;
    std::vector<std::filesystem::path> here;
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
      if (ec) break;
      if (here.size() + files.size() >= kMaxTrustFolderFiles) {
        ++overflow;  // the rest of the folder is not read
        break;
      }
      here.push_back(it->path());
    }
    std::sort(here.begin(), here.end());
    files.insert(files.end(), here.begin(), here.end());
  }

  TScTrustBundle bundle;
  bundle.Skipped = overflow;
  std::set<std::string> seen;  // the DER bytes of the certificates kept
  for (const auto& file : files) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) continue;
    const std::optional<std::string> text = ReadSmallFile(file);
    if (!text) continue;
    TScTrustBundle one = ParseTrustBundle(*text);
    bundle.Skipped += one.Skipped;
    for (auto& der : one.Certificates) {
      if (seen.emplace(der.begin(), der.end()).second) {
        bundle.Certificates.push_back(std::move(der));
      }
    }
  }
  return bundle;
}

std::string SystemTrustBundleFile() {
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
