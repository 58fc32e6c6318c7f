// Feeds arbitrary octets to what a file storage reads from its folder: a
// user's text form, a key's SubjectPublicKeyInfo, and a whole key file
// (PEM of any of the key forms the storage takes). The first octet picks
// the target. Reading may raise an Exception; anything else (a crash, a
// hang, a sanitizer report, another exception) is a finding, and so is a
// value that does not read back as itself once written.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>

#include "security/runtime/exceptions.h"
#include "security/x509/key.h"
#include "security/x509/stores/file_storage.h"
#include "security/x509/stores/storage_lists.h"
#include "security/x509/stores/user.h"

namespace {

using namespace orvelle;

// A written value must read back equal to what was read.
void Check(bool holds) {
  if (!holds) std::abort();
}

void ReadUser(const TBytes& text) {
  TScUser user;
  user.LoadFromText(text);
  if (!user.Ready()) return;
  const TSecureBytes written = user.SaveToText(true);
  TScUser again;
  again.LoadFromText(written);
  Check(again.Ready() && again.IsEqual(user));
}

void ReadPublicKey(const TBytes& der) {
  TScKey key;
  key.DecodeSubjectPublicKeyInfo(der);
  if (!key.Ready()) return;
  TScKey again;
  again.DecodeSubjectPublicKeyInfo(key.EncodeSubjectPublicKeyInfo());
  Check(again.Ready() && again.IsEqual(key));
}

// One folder for the whole run, in the system's temporary folder, removed
// when the program ends; each input replaces its one key file.
struct RunFolder {
  std::string path;
  RunFolder()
      : path((std::filesystem::temp_directory_path() /
              ("orvelle-stored-item-fuzz-" + std::to_string(::getpid())))
                 .string()) {
    std::filesystem::create_directories(path);
  }
  ~RunFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

const std::string& Folder() {
  static const RunFolder folder;
  return folder.path;
}

void ReadKeyFile(const uint8_t* data, size_t size) {
  {
    std::ofstream out(Folder() + "/k.key", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  TScFileStorage storage(Folder());
  auto key = storage.GetKeys()->FindKey("k");
  if (key == nullptr) return;
  key->CheckReady();
  (void)key->GetBitCount();
  (void)key->EncodeSubjectPublicKeyInfo();
  if (key->GetIsPrivate()) (void)key->EncodePKCS8();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t pick = data[0];
  const TBytes rest(data + 1, data + size);
  try {
    switch (pick % 3) {
      case 0:
        ReadUser(rest);
        break;
      case 1:
        ReadPublicKey(rest);
        break;
      default:
        ReadKeyFile(data + 1, size - 1);
        break;
    }
  } catch (const Exception&) {
  }
  return 0;
}
