#include "security/x509/stores/file_storage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <limits>
#include <optional>
#include <span>
#include <string_view>
#include <system_error>
#include <vector>

#include "security/runtime/exceptions.h"
#include "security/runtime/system_error.h"
#include "security/x509/certificate.h"
#include "security/x509/crl.h"
#include "security/x509/der_storage_item.h"
#include "security/x509/key.h"
#include "security/x509/stores/pem_text.h"
#include "security/x509/stores/storage_files.h"
#include "security/x509/stores/user.h"

namespace orvelle {

namespace {

namespace fs = std::filesystem;

// The file extension of an item class; '' for a class the storage cannot
// hold.
std::string ExtensionOf(TScStorageItemClass itemClass) {
  if (itemClass == StorageItemClassOf<TScCRL>()) return ".crl";
  if (itemClass == StorageItemClassOf<TScCertificate>()) return ".crt";
  if (itemClass == StorageItemClassOf<TScKey>()) return ".key";
  if (itemClass == StorageItemClassOf<TScUser>()) return ".user";
  return "";
}

bool IsItemFile(const fs::path& file) {
  const std::string extension = file.extension().string();
  return extension == ".crl" || extension == ".crt" || extension == ".key" || extension == ".user";
}

// The PEM blocks a key file may hold and how each is read. PKCS #8 and
// SubjectPublicKeyInfo are what the storage writes; the others are the
// older forms openssl writes (`openssl ecparam -genkey`, `openssl genrsa`
// of OpenSSL 1).
enum class TKeyBlockForm { PKCS8, SubjectPublicKeyInfo, KeyStructure, Encrypted };
struct TKeyBlock {
  const char* Label;
  TKeyBlockForm Form;
  TScAsymmetricAlgorithm Algorithm;
  bool PublicOnly;
};
const TKeyBlock kKeyBlocks[] = {
    {"PRIVATE KEY", TKeyBlockForm::PKCS8, TScAsymmetricAlgorithm::aaRSA, false},
    {"PUBLIC KEY", TKeyBlockForm::SubjectPublicKeyInfo, TScAsymmetricAlgorithm::aaRSA, true},
    {"RSA PRIVATE KEY", TKeyBlockForm::KeyStructure, TScAsymmetricAlgorithm::aaRSA, false},
    {"RSA PUBLIC KEY", TKeyBlockForm::KeyStructure, TScAsymmetricAlgorithm::aaRSA, true},
    {"EC PRIVATE KEY", TKeyBlockForm::KeyStructure, TScAsymmetricAlgorithm::aaEC, false},
    {"DSA PRIVATE KEY", TKeyBlockForm::KeyStructure, TScAsymmetricAlgorithm::aaDSA, false},
    {"ENCRYPTED PRIVATE KEY", TKeyBlockForm::Encrypted, TScAsymmetricAlgorithm::aaRSA, false},
};
constexpr const char* kPrivateKeyLabel = "PRIVATE KEY";
constexpr const char* kPublicKeyLabel = "PUBLIC KEY";

// Who may read a file: a secret's file its owner only, any other file
// whoever the process's umask lets.
constexpr mode_t kSecretFileMode = 0600;
constexpr mode_t kPlainFileMode = 0666;

// A read failure, or damaged content: the file's name, then the reason. An
// EScError keeps its code.
[[noreturn]] void RaiseReadError(const std::string& file, const Exception& reason) {
  if (const auto* error = dynamic_cast<const EScError*>(&reason)) {
    throw EScError("Cannot read file \"%s\": %s", {file, error->Message()}, error->ErrorCode());
  }
  throw Exception("Cannot read file \"" + file + "\": " + reason.Message());
}

// The whole file, at most Limit octets (a longer file raises), in a
// container of the caller's kind (a wiping one for a secret). A missing
// file raises seObjectNotFound for Item.
template <class TContainer>
TContainer ReadItemFile(const std::string& file, size_t limit, const TScStorageItem& item) {
  const TFileDescriptor handle(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  const int fd = handle.Fd;
  if (fd < 0) {
    if (errno == ENOENT) {
      throw EScError(sc_messages::kObjNameNotFound, {item.TypeName(), item.Name()},
                     TScErrorCode::seObjectNotFound);
    }
    RaiseReadError(file, Exception(SystemErrorText(errno)));
  }
  TContainer data;
  const int error = ReadOpenFile(fd, limit, data);
  if (error == EFBIG) {
    RaiseReadError(file,
                   EScError("The file is longer than %d octets", {static_cast<long long>(limit)},
                            TScErrorCode::seWrongDataFormat));
  }
  if (error != 0) RaiseReadError(file, Exception(SystemErrorText(error)));
  return data;
}

// The text of a file as a view for the PEM helpers.
std::string_view TextView(std::span<const uint8_t> data) {
  return std::string_view(reinterpret_cast<const char*>(data.data()), data.size());
}

// Fills Key from the first key block of a key file's text.
void LoadKeyText(TScKey& key, std::span<const uint8_t> text) {
  for (const TKeyBlock& block : kKeyBlocks) {
    bool found = false;
    TSecureBytes der = DecodePEMBlock(TextView(text), block.Label, &found);
    if (!found) continue;
    // A traditional block encrypted by its headers decodes to nothing the
    // key formats take; say why instead.
    if (block.Form == TKeyBlockForm::Encrypted ||
        TextView(text).find("Proc-Type: 4,ENCRYPTED") != std::string_view::npos) {
      throw EScError("The key is encrypted; a key file holds an unencrypted key", {},
                     TScErrorCode::seWrongDataFormat);
    }
    // The key formats take their DER as TBytes: a copy, wiped after.
    TBytes plain(der.begin(), der.end());
    WipeBytes(der);
    try {
      switch (block.Form) {
        case TKeyBlockForm::PKCS8:
          key.LoadFromBytes(plain, TScKeyImportFormat::kfPKCS8, block.Algorithm, false);
          break;
        case TKeyBlockForm::SubjectPublicKeyInfo:
          key.DecodeSubjectPublicKeyInfo(plain);
          break;
        case TKeyBlockForm::KeyStructure:
        case TKeyBlockForm::Encrypted:
          key.LoadFromBytes(plain, TScKeyImportFormat::kfKeyStructure, block.Algorithm,
                            block.PublicOnly);
          break;
      }
    } catch (...) {
      WipeBytes(plain);
      throw;
    }
    WipeBytes(plain);
    return;
  }
  throw EScError("The file holds no key block", {}, TScErrorCode::seWrongDataFormat);
}

}  // namespace

TScFileStorage::TScFileStorage(std::string path) : path_(std::move(path)) {}

TScFileStorage::~TScFileStorage() {
  NotifyDestroying();
}

std::string TScFileStorage::FileOf(const TScStorageItem& item, const std::string& name) const {
  const std::string extension = ExtensionOf(item.ItemClass());
  if (extension.empty()) throw EScError(TScErrorCode::seNotOverriddenMethod);
  if (name.empty()) throw EScError(TScErrorCode::seNullName);
  // A name is one file of the folder, never a path into another; the
  // system would end the name at a NUL.
  if (name.find_first_of(std::string_view("/\0", 2)) != std::string::npos || name == "." ||
      name == "..") {
    throw EScError(TScErrorCode::seInvalidInputArgs);
  }
  return (fs::path(path_) / (name + extension)).string();
}

void TScFileStorage::InternalLoad(TScStorageItem& item) {
  const std::string file = FileOf(item, item.Name());
  if (auto* key = dynamic_cast<TScKey*>(&item)) {
    const TSecureBytes text = ReadItemFile<TSecureBytes>(file, kMaxKeyFileSize, item);
    try {
      LoadKeyText(*key, text);
    } catch (const Exception& e) {
      RaiseReadError(file, e);
    }
    return;
  }
  if (auto* user = dynamic_cast<TScUser*>(&item)) {
    // A user is ready from its creation: one whose file cannot be read must
    // not pass for a user without password and key.
    user->SetReady(false);
    const TSecureBytes text = ReadItemFile<TSecureBytes>(file, TScUser::kMaxUserTextSize, item);
    try {
      user->LoadFromText(text);
    } catch (const Exception& e) {
      RaiseReadError(file, e);
    }
    return;
  }
  auto& der = dynamic_cast<TScDerStorageItem&>(item);
  const TBytes data = ReadItemFile<TBytes>(file, std::numeric_limits<size_t>::max(), item);
  try {
    der.SetRawData(data);
  } catch (const Exception& e) {
    RaiseReadError(file, e);
  }
}

void TScFileStorage::InternalSave(TScStorageItem& item) {
  const std::string file = FileOf(item, item.Name());
  if (auto* key = dynamic_cast<TScKey*>(&item)) {
    if (key->GetIsPrivate()) {
      const TSecureBytes der = key->EncodePKCS8();
      WriteFileDurably(file, EncodePEMBlock(der, kPrivateKeyLabel), kSecretFileMode);
    } else {
      WriteFileDurably(file, EncodePEMBlock(key->EncodeSubjectPublicKeyInfo(), kPublicKeyLabel),
                       kPlainFileMode);
    }
    return;
  }
  if (auto* user = dynamic_cast<TScUser*>(&item)) {
    // Owner-only whether or not it holds a password: the mode then does
    // not change when a password is set later.
    WriteFileDurably(file, user->SaveToText(StoreUserPassword()), kSecretFileMode);
    return;
  }
  WriteFileDurably(file, dynamic_cast<TScDerStorageItem&>(item).GetRawData(), kPlainFileMode);
}

void TScFileStorage::InternalDelete(TScStorageItem& item) {
  // A failure raises before the list forgets the item, so it stays listed.
  RemoveFileDurably(FileOf(item, item.Name()));
}

void TScFileStorage::InternalRename(TScStorageItem& item, const std::string& newName,
                                    bool checkExists) {
  const std::string from = FileOf(item, item.Name());
  const std::string to = FileOf(item, newName);
  std::error_code error;
  if (checkExists && fs::exists(to, error)) throw EScError(TScErrorCode::seDuplicateObjName);
  fs::rename(from, to, error);
  if (error) RaiseFileError("write", to, error.message());
  SyncFolder(path_);
}

void TScFileStorage::InternalGetNames(TScStorageItemClass itemClass, TScStorageNameList& list) {
  const std::string extension = ExtensionOf(itemClass);
  if (extension.empty()) return;
  std::error_code error;
  for (fs::directory_iterator it(path_, error), end; !error && it != end; it.increment(error)) {
    const fs::path& file = it->path();
    if (file.extension() != extension || !it->is_regular_file(error)) continue;
    list.push_back({file.stem().string(), nullptr});
  }
}

void TScFileStorage::InternalClear() {
  std::vector<std::string> files;
  std::error_code error;
  for (fs::directory_iterator it(path_, error), end; !error && it != end; it.increment(error)) {
    if (IsItemFile(it->path())) files.push_back(it->path().string());
  }
  // Everything that can go goes; the first file that cannot is reported,
  // and the lists, read again, show what is left.
  std::optional<Exception> failure;
  for (const std::string& file : files) {
    try {
      RemoveFileDurably(file);
    } catch (const Exception& e) {
      if (!failure) failure = e;
    }
  }
  Invalidate();
  if (failure) throw *failure;
}

}  // namespace orvelle
