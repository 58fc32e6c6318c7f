#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string_view>

#include "security/runtime/bytes.h"
#include "security/x509/key.h"
#include "security/x509/stores/storage_item.h"

namespace orvelle {

// A user account of a storage: the item's name is the name the user signs
// in with; the user holds a password and the public key it may present.
// Servers that authenticate users hand them to the storage's
// OnCheckUserPass and OnCheckUserKey handlers, which decide.
//
// The user's text form, in which a file storage keeps it: UTF-8 lines,
// each ending in LF (a CR before the LF is ignored):
//
//   orvelle-user 1
//   password: <Base64 of the password's UTF-8 octets>
//   key: <Base64 of the DER of the key's SubjectPublicKeyInfo>
//
// The first line names the form and its version. Each field line is
// optional, appears at most once and is left out when the user has no
// password or no key; empty lines are passed over. The name is not part of
// the text: it is the item's name (a file storage's file name). Base64 is
// RFC 4648 with padding, on one line. The user keeps the public part of its
// key only: that is what a presented key is checked against.
class TScUser final : public TScStorageItem, public TScKeyDependent {
 public:
  static constexpr const char* kClassName = "TScUser";
  // The longest text form read.
  static constexpr size_t kMaxUserTextSize = 64 * 1024;

  // Nothing to load: a user is ready once it exists.
  TScUser() { MarkReady(true); }
  ~TScUser() override;

  const char* ClassName() const override { return kClassName; }
  TScStorageItemClass ItemClass() const override { return StorageItemClassOf<TScUser>(); }

  // The password as UTF-8, in a wiping container; empty when there is none.
  TSecureBytes Password() const;
  // Sets the password (empty: none) and saves the user.
  void SetPassword(std::string_view password);
  // The key the user signs in with; null when none.
  std::shared_ptr<TScKey> Key() const;
  // Sets the key (null: none) and saves the user. The user follows the
  // key: when the key is saved, the user saves itself again.
  void SetKey(std::shared_ptr<TScKey> key);

  // The text form; the password line only with WithPassword (a storage
  // that does not store passwords leaves it out).
  TSecureBytes SaveToText(bool withPassword);
  // Replaces the data with the text's. A damaged text (a first line other
  // than the form's, an unknown or repeated field, Base64 that is not in
  // its one form, more than kMaxUserTextSize octets) raises
  // seWrongDataFormat, and a key that does not decode the key's error; the
  // user is then left empty and not ready.
  void LoadFromText(std::span<const uint8_t> text);

  // Source must be a TScUser, else seInvalidObjectClass. The copy shares
  // Source's key object.
  void AssignData(const TScStorageItem& source) override;
  void FreeData() override;
  // The same password and an equal key (or both none).
  bool IsEqual(TScStorageItem& item) override;

  bool IsCertificate() const override { return false; }
  void KeyChanged(TScKey& key) override;

 private:
  // Under the user's lock.
  void SetKeyLocked(std::shared_ptr<TScKey> key);

  TSecureBytes password_;
  std::shared_ptr<TScKey> key_;
};

}  // namespace orvelle
