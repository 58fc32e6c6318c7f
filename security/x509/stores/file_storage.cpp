#include "security/x509/stores/file_storage.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "security/runtime/exceptions.h"
#include "security/x509/certificate.h"
#include "security/x509/crl.h"

namespace orvelle {

namespace {

namespace fs = std::filesystem;

// The file extension of an item class; '' for classes kept elsewhere.
std::string ExtensionOf(TScStorageItemClass itemClass) {
  if (itemClass == StorageItemClassOf<TScCRL>()) return ".crl";
  if (itemClass == StorageItemClassOf<TScCertificate>()) return ".crt";
  return "";
}

TBytes RawDataOf(TScStorageItem& item) {
  if (auto* crl = dynamic_cast<TScCRL*>(&item)) return crl->GetRawData();
  if (auto* certificate = dynamic_cast<TScCertificate*>(&item)) return certificate->GetRawData();
  throw EScError(TScErrorCode::seNotOverriddenMethod);
}

void SetRawDataOf(TScStorageItem& item, const TBytes& data) {
  if (auto* crl = dynamic_cast<TScCRL*>(&item)) return crl->SetRawData(data);
  if (auto* certificate = dynamic_cast<TScCertificate*>(&item))
    return certificate->SetRawData(data);
  throw EScError(TScErrorCode::seNotOverriddenMethod);
}

[[noreturn]] void RaiseFileError(const std::string& file, const std::error_code& error) {
  throw Exception("Cannot write file \"" + file + "\": " + error.message());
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
  // A name is one file of the folder, never a path into another.
  if (name.find('/') != std::string::npos || name == "." || name == "..") {
    throw EScError(TScErrorCode::seInvalidInputArgs);
  }
  return (fs::path(path_) / (name + extension)).string();
}

void TScFileStorage::InternalLoad(TScStorageItem& item) {
  const std::string file = FileOf(item, item.Name());
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    throw EScError(sc_messages::kObjNameNotFound, {item.TypeName(), item.Name()},
                   TScErrorCode::seObjectNotFound);
  }
  const TBytes data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  SetRawDataOf(item, data);
}

void TScFileStorage::InternalSave(TScStorageItem& item) {
  const std::string file = FileOf(item, item.Name());
  const TBytes data = RawDataOf(item);
  std::error_code error;
  fs::create_directories(path_, error);
  if (error) RaiseFileError(file, error);
  // Written beside and renamed over, so a reader never sees half a file.
  const std::string temporary = file + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()),
              static_cast<std::streamsize>(data.size()));
    if (!out.flush()) RaiseFileError(file, std::make_error_code(std::errc::io_error));
  }
  fs::rename(temporary, file, error);
  if (error) {
    fs::remove(temporary, error);
    RaiseFileError(file, error);
  }
}

void TScFileStorage::InternalDelete(TScStorageItem& item) {
  std::error_code error;
  fs::remove(FileOf(item, item.Name()), error);
}

void TScFileStorage::InternalRename(TScStorageItem& item, const std::string& newName,
                                    bool checkExists) {
  const std::string from = FileOf(item, item.Name());
  const std::string to = FileOf(item, newName);
  std::error_code error;
  if (checkExists && fs::exists(to, error)) throw EScError(TScErrorCode::seDuplicateObjName);
  fs::rename(from, to, error);
  if (error) RaiseFileError(to, error);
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
  std::error_code error;
  for (fs::directory_iterator it(path_, error), end; !error && it != end; it.increment(error)) {
    const std::string extension = it->path().extension().string();
    if (extension == ".crl" || extension == ".crt") {
      std::error_code ignored;
      fs::remove(it->path(), ignored);
    }
  }
}

}  // namespace orvelle
