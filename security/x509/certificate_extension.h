#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>

#include "security/runtime/persistent.h"
#include "security/runtime/types.h"
#include "security/x509/oid.h"

namespace orvelle {

// Revocation reasons; the ordinals 0 to 7 are also the bits of a
// distribution point's reason set.
enum class TScCRLReason : uint8_t {
  crKeyCompromise,
  crCACompromise,
  crAffiliationChanged,
  crSuperseded,
  crCessationOfOperation,
  crCertificateHold,
  crPrivilegeWithdrawn,
  crAACompromise,
  crRemoveFromCRL,
  crUnspecified,
};

// "Key Compromise", "CA Compromise", ...
const char* CRLReasonName(TScCRLReason reason);

// A set of TScCRLReason in 16 bits: bit n stands for ordinal n.
class TScCRLReasons {
 public:
  constexpr TScCRLReasons() = default;
  constexpr explicit TScCRLReasons(uint16_t bits) : bits_(bits) {}
  constexpr TScCRLReasons(std::initializer_list<TScCRLReason> items) {
    for (TScCRLReason r : items) insert(r);
  }
  constexpr bool contains(TScCRLReason r) const { return (bits_ & Bit(r)) != 0; }
  constexpr void insert(TScCRLReason r) { bits_ = static_cast<uint16_t>(bits_ | Bit(r)); }
  constexpr void erase(TScCRLReason r) { bits_ = static_cast<uint16_t>(bits_ & ~Bit(r)); }
  constexpr bool empty() const { return bits_ == 0; }
  constexpr uint16_t bits() const { return bits_; }
  friend constexpr bool operator==(TScCRLReasons, TScCRLReasons) = default;

 private:
  static constexpr uint16_t Bit(TScCRLReason r) {
    return static_cast<uint16_t>(1u << static_cast<unsigned>(r));
  }
  uint16_t bits_ = 0;
};

// The reason names of a set, in ordinal order, joined by ", ".
std::string CRLReasonsText(TScCRLReasons reasons);

// Key usage bits in the numbering of RFC 5280 (keyCertSign is bit 5).
enum class TScKeyUsage : uint8_t {
  kuDigitalSignature,
  kuNonRepudiation,
  kuKeyEncipherment,
  kuDataEncipherment,
  kuKeyAgreement,
  kuKeyCertSign,
  kuCRLSign,
  kuEncipherOnly,
  kuDecipherOnly,
};

// "Digital Signature", "Non-Repudiation", ...
const char* KeyUsageName(TScKeyUsage usage);

// A set of TScKeyUsage in 16 bits: bit n stands for ordinal n (so
// keyCertSign is 20 hex).
class TScKeyUsages {
 public:
  constexpr TScKeyUsages() = default;
  constexpr explicit TScKeyUsages(uint16_t bits) : bits_(bits) {}
  constexpr TScKeyUsages(std::initializer_list<TScKeyUsage> items) {
    for (TScKeyUsage u : items) insert(u);
  }
  constexpr bool contains(TScKeyUsage u) const { return (bits_ & Bit(u)) != 0; }
  constexpr void insert(TScKeyUsage u) { bits_ = static_cast<uint16_t>(bits_ | Bit(u)); }
  constexpr void erase(TScKeyUsage u) { bits_ = static_cast<uint16_t>(bits_ & ~Bit(u)); }
  constexpr bool empty() const { return bits_ == 0; }
  constexpr uint16_t bits() const { return bits_; }
  friend constexpr bool operator==(TScKeyUsages, TScKeyUsages) = default;

 private:
  static constexpr uint16_t Bit(TScKeyUsage u) {
    return static_cast<uint16_t>(1u << static_cast<unsigned>(u));
  }
  uint16_t bits_ = 0;
};

// One extension of a certificate or CRL: identifier, criticality and the
// DER of the extension's own structure (the extnValue content). Classes for
// known identifiers decode the value into typed fields when they are made;
// a value that does not decode raises seWrongExtensionData and no object
// is made. This class itself keeps any extension undecoded: one of an
// identifier no class knows, or one whose value its class could not decode
// (marked Undecodable, so that a certificate carrying it can be refused).
class TScCertificateExtension : public TScPersistent {
 public:
  TScCertificateExtension(std::string_view oid, TBytes value, bool critical);
  TScCertificateExtension(const TScCertificateExtension&) = delete;
  TScCertificateExtension& operator=(const TScCertificateExtension&) = delete;

  const char* ClassName() const override { return "TScCertificateExtension"; }
  bool IsClassOrDescendantOf(std::string_view name) const override {
    return name == "TScCertificateExtension" || TScPersistent::IsClassOrDescendantOf(name);
  }
  // A new object of the same class from the identifier, value and
  // criticality.
  std::unique_ptr<TScPersistent> Clone() const override;
  // Copies identifier, criticality and value, then decodes the value.
  void Assign(const TScPersistent* source) override;

  const TScOId& OId() const { return oid_; }
  bool Critical() const { return critical_; }
  const TBytes& Value() const { return value_; }
  // The identifier names a class whose decoding refused the value.
  bool Undecodable() const { return undecodable_; }
  void MarkUndecodable() { undecodable_ = true; }

  // Display text; here the value as lower-case hexadecimal.
  virtual std::string GetValueAsText() const;

 protected:
  // Decodes the value into the class's fields (nothing here). Every class
  // that overrides it calls it at the end of its constructor; classes that
  // inherit it inherit the constructor too.
  virtual void DecodeData(const TBytes& value);

 private:
  TScOId oid_;
  TBytes value_;
  bool critical_;
  bool undecodable_ = false;
};

// The extensions of a certificate or CRL, in the order of the DER.
class TScExtensions : public TScPersistentObjectListOf<TScCertificateExtension> {
 public:
  TScExtensions() : TScPersistentObjectListOf<TScCertificateExtension>("TScCertificateExtension") {}

  TScCertificateExtension* GetExtension(int index) const { return Items(index); }

  // The first extension whose class is exactly T (descendants do not
  // match); nullptr when none.
  template <class T>
  T* FindExtensionByClass() const {
    for (int i = 0; i < Count(); ++i) {
      TScCertificateExtension* e = Items(i);
      if (e != nullptr && typeid(*e) == typeid(T)) return static_cast<T*>(e);
    }
    return nullptr;
  }
};

}  // namespace orvelle
