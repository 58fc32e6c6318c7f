#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "security/runtime/types.h"

namespace orvelle {

// Limits of the trust-bundle reader. The system bundle is a few hundred
// kilobytes; anything far beyond these is not a bundle.
inline constexpr size_t kMaxTrustFileBytes = 32 * 1024 * 1024;
inline constexpr size_t kMaxTrustFolderFiles = 5000;

// What one read of a bundle file or folder found.
struct TScTrustBundle {
  // The DER of every certificate block, in file order.
  std::vector<TBytes> Certificates;
  // Certificate blocks that could not be read (no end line, no Base64).
  int Skipped = 0;
};

// The certificates of a PEM or DER text: every block labelled
// "CERTIFICATE", "X509 CERTIFICATE" or "TRUSTED CERTIFICATE" in the order
// they stand, other blocks passed over. Reading stops after the last block:
// the text after it is never taken for DER. A text without any
// "-----BEGIN " is one DER certificate. A trusted certificate's trust
// settings, which follow the certificate, are cut off.
TScTrustBundle ParseTrustBundle(std::string_view text);

// ParseTrustBundle of a file; a missing or unreadable file gives nothing, a
// file above kMaxTrustFileBytes is skipped as one.
TScTrustBundle ReadTrustBundleFile(const std::string& path);
// Every regular file of the folders (':'-separated, symbolic links
// followed, names in sorted order), duplicates dropped by DER: a
// certificate folder links each certificate under several names. Beyond
// kMaxTrustFolderFiles entries in all, the rest of a folder is not read
// and counts as one skipped block.
TScTrustBundle ReadTrustBundleFolders(const std::string& folders);

// The text of a regular file of at most kMaxTrustFileBytes; nullopt for a
// file that is missing, unreadable, longer or not a regular file.
std::optional<std::string> ReadCertificateFileText(const std::filesystem::path& path);
// The entries of a folder in sorted order, at most Room of them: a folder
// with more sets Cut and the rest is not read. None for a folder that
// cannot be read.
std::vector<std::filesystem::path> SortedFolderEntries(const std::string& folder, size_t room,
                                                       bool& cut);

// Where the system's trust anchors lie: SSL_CERT_FILE when set, else the
// first existing file of the usual distribution paths ('' when none).
std::string SystemTrustBundleFile();
// The folders to read when there is no bundle file: SSL_CERT_DIR when set,
// else /etc/ssl/certs.
std::string SystemTrustFolders();
// Intermediate certificates: ORVELLE_CA_DIR ('' when not set).
std::string IntermediateCertificateFolders();

}  // namespace orvelle
