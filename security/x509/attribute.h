#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "security/runtime/persistent.h"
#include "security/runtime/types.h"
#include "security/x509/asn1/asn1_descriptions.h"
#include "security/x509/asn1/asn1_types.h"
#include "security/x509/asn1/lexem.h"
#include "security/x509/oid.h"

namespace orvelle {

// An AttributeTypeAndValue: the type, and the value's data type and content
// octets as the decoder found them.
class TScASN1Attribute : public TScPersistent {
 public:
  TScASN1Attribute() = default;
  TScASN1Attribute(std::string_view type, TScASN1DataType dataType, TBytes data);
  TScASN1Attribute(const TScASN1Attribute&) = delete;
  TScASN1Attribute& operator=(const TScASN1Attribute&) = delete;

  const char* ClassName() const override { return "TScASN1Attribute"; }
  std::unique_ptr<TScPersistent> Clone() const override;
  void Assign(const TScPersistent* source) override;

  TScOId& Type() { return type_; }
  const TScOId& Type() const { return type_; }
  TScASN1DataType DataType() const { return dataType_; }
  const TBytes& Data() const { return data_; }

  // The value as valid UTF-8 text: strings as text, INTEGER as upper-case
  // hexadecimal, OBJECT IDENTIFIER dotted, anything else (and a value whose
  // content does not read as its type) as spaced lower-case hexadecimal.
  std::string GetValueText() const;
  // The OBJECT IDENTIFIER followed by the value, without an enclosing
  // SEQUENCE.
  TBytes Encode() const;
  // Same data type and content octets (the type is not compared).
  bool IsEqual(const TScASN1Attribute* other) const;

 private:
  TScOId type_;
  TScASN1DataType dataType_ = TScASN1DataType::dtAny;
  TBytes data_;
};

class TScASN1Attributes : public TScPersistentObjectListOf<TScASN1Attribute> {
 public:
  TScASN1Attributes() : TScPersistentObjectListOf<TScASN1Attribute>("TScASN1Attribute") {}
};

// An Attribute with a set of values, each carrying the attribute's type.
class TScPKCS7Attribute : public TScPersistent {
 public:
  TScPKCS7Attribute() = default;
  TScPKCS7Attribute(const TScPKCS7Attribute&) = delete;
  TScPKCS7Attribute& operator=(const TScPKCS7Attribute&) = delete;

  const char* ClassName() const override { return "TScPKCS7Attribute"; }
  std::unique_ptr<TScPersistent> Clone() const override;
  void Assign(const TScPersistent* source) override;

  // Fills from a decoded element with children "Type" and "Values".
  void Decode(TScLexemInfo* element);
  // Null raises seInvalidInputArgs.
  void AddValue(std::unique_ptr<TScASN1Attribute> value);
  void Clear();
  int GetCount() const { return values_.Count(); }
  TScASN1Attribute* GetValue(int index) const { return values_.Items(index); }

  TScOId& Type() { return type_; }
  const TScOId& Type() const { return type_; }
  const TScASN1Attributes& Values() const { return values_; }

 private:
  TScOId type_;
  TScASN1Attributes values_;
};

class TScPKCS7Attributes : public TScPersistentObjectListOf<TScPKCS7Attribute> {
 public:
  TScPKCS7Attributes() : TScPersistentObjectListOf<TScPKCS7Attribute>("TScPKCS7Attribute") {}
  virtual TScASN1Description GetDescription() const {
    return TScASN1Description::asn1_ATTRIBUTES_DESC;
  }
};

}  // namespace orvelle
