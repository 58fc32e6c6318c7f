#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "security/runtime/persistent.h"
#include "security/runtime/types.h"
#include "security/x509/asn1/lexem.h"
#include "security/x509/distinguished_name.h"

namespace orvelle {

// One GeneralName as typed text: the name of the chosen alternative
// ("DNSName", "IPAddress", "DirectoryName", ...; "Relative Name" for a
// distribution point relative to the CRL issuer; '' where the encoding gives
// no kind) and the value as text.
class TScGeneralName : public TScPersistent {
 public:
  TScGeneralName() = default;
  TScGeneralName(const TScGeneralName&) = delete;
  TScGeneralName& operator=(const TScGeneralName&) = delete;

  const char* ClassName() const override { return "TScGeneralName"; }
  std::unique_ptr<TScPersistent> Clone() const override;
  void Assign(const TScPersistent* source) override;

  // Fills from the chosen alternative of a decoded GeneralName CHOICE.
  void Decode(TScLexemInfo* element);
  // Directory names compare as names, everything else by value text (ASCII
  // letters without case); the kind itself is not compared.
  bool IsEqual(const TScGeneralName* other) const;
  bool HasDirectoryName(const TScDistinguishedName* name) const;
  // "DNSName=host", "Directory Address: CN=x", "OtherName: 1.2.3=v", ...
  std::string GetText() const;

  const std::string& NameType() const { return nameType_; }
  void SetNameType(std::string value) { nameType_ = std::move(value); }
  const std::string& Value() const { return value_; }
  void SetValue(std::string value) { value_ = std::move(value); }
  TScDistinguishedName& DirectoryName() { return directoryName_; }
  const TScDistinguishedName& DirectoryName() const { return directoryName_; }
  // The address octets of an "IPAddress" name (4 for IPv4, 16 for IPv6);
  // empty for every other kind and for an address of any other length.
  // Host matching compares these: the spaced-hex Value never equals a
  // dotted address.
  const TBytes& IPAddressBytes() const { return ipAddress_; }

 private:
  std::string nameType_;
  std::string value_;
  TScDistinguishedName directoryName_;
  TBytes ipAddress_;
};

class TScGeneralNames : public TScPersistentObjectListOf<TScGeneralName> {
 public:
  TScGeneralNames() : TScPersistentObjectListOf<TScGeneralName>("TScGeneralName") {}

  // Appends one name per item of a decoded SEQUENCE OF GeneralName (item
  // child "Name"); the list is not cleared first. Null or empty adds nothing.
  void Decode(TScLexemInfo* element);
  bool IsEqual(const TScGeneralNames* other) const;
  bool ContainsDirectoryName(const TScDistinguishedName* name) const;
  // The names' texts joined by "; ".
  std::string GetText() const;
  TScGeneralName* GetName(int index) const { return Items(index); }
};

}  // namespace orvelle
