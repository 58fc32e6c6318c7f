#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "security/runtime/persistent.h"
#include "security/runtime/types.h"
#include "security/x509/asn1/lexem.h"
#include "security/x509/distinguished_name.h"

namespace orvelle {

// The alternatives of GeneralName (RFC 5280 4.2.1.6), as the decoder names
// them, and the two kinds a name may have beside them: none, where the
// encoding gives no kind (''), and a distribution point relative to the
// CRL issuer ("Relative Name"). Every decision on a name asks for its kind
// by this type, never by comparing texts.
enum class TScGeneralNameKind : uint8_t {
  gnNone,           // ''
  gnOtherName,      // "OtherName"
  gnRfc822Name,     // "Rfc822Name"
  gnDNSName,        // "DNSName"
  gnX400Address,    // "X400Address"
  gnDirectoryName,  // "DirectoryName"
  gnEdiPartyName,   // "EdiPartyName"
  gnURL,            // "URL"
  gnIPAddress,      // "IPAddress"
  gnRegisteredID,   // "RegisteredID"
  gnRelativeName,   // "Relative Name"
  gnUnknown,        // any other text
};

// The kind a kind name stands for, ASCII letters compared without case.
TScGeneralNameKind GeneralNameKindOf(std::string_view nameType);
// The name of a kind as the decoder spells it ('' for gnNone and gnUnknown).
std::string_view GeneralNameKindText(TScGeneralNameKind kind);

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

  // The kind as text, as the decoder spells it (shown to users).
  const std::string& NameType() const { return nameType_; }
  void SetNameType(std::string value);
  // The kind NameType names.
  TScGeneralNameKind Kind() const { return kind_; }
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
  TScGeneralNameKind kind_ = TScGeneralNameKind::gnNone;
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
