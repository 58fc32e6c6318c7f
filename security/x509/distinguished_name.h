#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "security/runtime/persistent.h"
#include "security/runtime/types.h"
#include "security/x509/asn1/lexem.h"
#include "security/x509/attribute.h"

namespace orvelle {

// One RelativeDistinguishedName: its attributes in encoded order.
class TScRelativeDistinguishedName : public TScPersistent {
 public:
  TScRelativeDistinguishedName() = default;
  TScRelativeDistinguishedName(const TScRelativeDistinguishedName&) = delete;
  TScRelativeDistinguishedName& operator=(const TScRelativeDistinguishedName&) = delete;

  const char* ClassName() const override { return "TScRelativeDistinguishedName"; }
  std::unique_ptr<TScPersistent> Clone() const override;
  void Assign(const TScPersistent* source) override;

  // Fills from a decoded SET OF AttributeTypeAndValue.
  void Decode(TScLexemInfo* element);
  // DER of the SET.
  TBytes Encode() const;

  // Index of the first attribute whose dotted type or display name equals
  // `type` (ASCII letters without case); -1 when none.
  int IndexOf(std::string_view type) const;
  TScASN1Attribute* GetValue(int index) const { return attributes_.Items(index); }
  int GetCount() const { return attributes_.Count(); }
  // Same attributes, in any order: each attribute is matched to a distinct
  // attribute of Other with the same dotted type, data type and octets.
  bool IsEqual(const TScRelativeDistinguishedName* other) const;
  // "CN=a, O=b".
  std::string GetText() const;

  TScASN1Attributes& Attributes() { return attributes_; }
  const TScASN1Attributes& Attributes() const { return attributes_; }

 private:
  TScASN1Attributes attributes_;
};

// A Name: its RDNs in encoded order (most significant first).
class TScDistinguishedName : public TScPersistent {
 public:
  TScDistinguishedName() = default;
  TScDistinguishedName(const TScDistinguishedName&) = delete;
  TScDistinguishedName& operator=(const TScDistinguishedName&) = delete;

  const char* ClassName() const override { return "TScDistinguishedName"; }
  std::unique_ptr<TScPersistent> Clone() const override;
  void Assign(const TScPersistent* source) override;

  // Parses `count` octets of DER from `offset`; false when they are not a
  // Name, which leaves the name unchanged (the empty Name, 30 00, is one).
  // A range outside `data` raises seInvalidInputArgs.
  bool Decode(std::span<const uint8_t> data, size_t offset, size_t count);
  // Fills from a decoded Name element; null leaves the name empty.
  void DecodeFromLexem(TScLexemInfo* element);
  TBytes Encode() const;

  // Value text of the first attribute of that type (dotted or friendly
  // name, ASCII case ignored); raises seDistinguishedNameNotFound.
  std::string GetValueByOId(std::string_view type) const;
  // Same RDNs in the same order.
  bool IsEqual(const TScDistinguishedName* other) const;
  // RDN texts joined by "; " ("CN=host; O=Org"); RDNs without attributes
  // add nothing.
  std::string GetText() const;

  // Number of RDNs.
  int GetCount() const { return rdns_.Count(); }
  // Position of the first matching attribute, the attributes of all RDNs
  // counted as one sequence; -1 when none.
  int IndexOf(std::string_view type) const;
  // Value text of the attribute at that position (counted as in IndexOf);
  // beyond the last raises Exception "List index out of bounds (%d)".
  std::string GetValue(int position) const;

  TCRObjectList<TScRelativeDistinguishedName>& RDNs() { return rdns_; }
  const TCRObjectList<TScRelativeDistinguishedName>& RDNs() const { return rdns_; }

 private:
  TCRObjectList<TScRelativeDistinguishedName> rdns_;
};

class TScDistinguishedNameList : public TScPersistentObjectListOf<TScDistinguishedName> {
 public:
  TScDistinguishedNameList()
      : TScPersistentObjectListOf<TScDistinguishedName>("TScDistinguishedName") {}
  TScDistinguishedName* GetName(int index) const { return Items(index); }
};

}  // namespace orvelle
