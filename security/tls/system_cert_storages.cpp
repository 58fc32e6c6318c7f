/*
 * Keeps two process-wide slots that own certificate storages and lends out raw pointers to what
 * they hold. Creating, freeing and replacing all pass through SetSystemCertStorages, which sets
 * both slots together.
 */
#include "security/tls/system_cert_storages.h"

#include "security/x509/stores/system_cert_storage.h"

namespace orvelle {

namespace {

// Set and cleared only at start-up and shutdown, while no handshake runs.
std::unique_ptr<TScStorage>& RootSlot() {
  static std::unique_ptr<TScStorage> storage;
  return storage;
}

std::unique_ptr<TScStorage>& CASlot() {
  static std::unique_ptr<TScStorage> storage;
  return storage;
}

std::unique_ptr<TScStorage> SystemStore(const char* name) {
  auto storage = std::make_unique<TScCryptoAPIStorage>();
  storage->SetCertStoreName(name);
  return storage;
}

}  // namespace

TScStorage* RootStore() {
  return RootSlot().get();
}

TScStorage* CAStore() {
  return CASlot().get();
}

void CreateSystemCertStorages() {
  SetSystemCertStorages(SystemStore("Root"), SystemStore("CA"));
}

void FreeSystemCertStorages() {
  SetSystemCertStorages(nullptr, nullptr);
}

void SetSystemCertStorages(std::unique_ptr<TScStorage> root, std::unique_ptr<TScStorage> ca) {
  // Assigning destroys the storage held before, so a pointer taken earlier from RootStore dangles
  // from here on.
  RootSlot() = std::move(root);
  CASlot() = std::move(ca);
}

}  // namespace orvelle
