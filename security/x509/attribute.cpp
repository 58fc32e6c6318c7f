/*
 * Holds attribute values: one class pairs an identifier with the type and content octets of a
 * single value, the other pairs an identifier with a list of such values. Decode fills the list
 * from a decoded tree, and Encode builds a type-and-value structure through a compiler created for
 * that call.
 */
#include "security/x509/attribute.h"

#include "security/runtime/exceptions.h"
#include "security/runtime/hex.h"
#include "security/runtime/utf8.h"
#include "security/x509/asn1/asn1_compiler.h"
#include "security/x509/asn1/asn1_conversions.h"

namespace orvelle {

// The data is the value's content without its identifier and length octets; the type is kept
// beside it, because the octets alone do not tell how to read them.
TScASN1Attribute::TScASN1Attribute(std::string_view type, TScASN1DataType dataType, TBytes data)
    : type_(type), dataType_(dataType), data_(std::move(data)) {}

std::unique_ptr<TScPersistent> TScASN1Attribute::Clone() const {
  auto copy = std::make_unique<TScASN1Attribute>();
  copy->Assign(this);
  return copy;
}

void TScASN1Attribute::Assign(const TScPersistent* source) {
  const auto* other = AssignSource<TScASN1Attribute>(source);
  // Assigning an attribute to itself leaves it as it is.
  if (other == this) return;
  type_.Assign(&other->type_);
  dataType_ = other->dataType_;
  data_ = other->data_;
}

// The fallback shows content octets 31 32 as "31 32", and empty data as an empty string. Only
// EScError is handled; other exceptions reach the caller.
std::string TScASN1Attribute::GetValueText() const {
  try {
    return SanitizeUtf8(TScASN1Reader::AsString(dataType_, data_));
  } catch (const EScError&) {
    // A time or an identifier whose octets are broken: a name shown to the
    // user must not fail for one bad value, so show the octets instead.
    return data_.empty() ? std::string() : BytesToHexWithSeparator(data_, " ");
  }
}

TBytes TScASN1Attribute::Encode() const {
  TScASN1Compiler compiler;
  if (!compiler.InitStructure(TScASN1Description::asn1_ATTR_AND_VALUE_DESC)) {
    throw EScError(TScErrorCode::seWrongDataFormat);
  }
  compiler.GetLexem("AttrType")->SetAsOIdText(type_.Value());
  TScLexemInfo* value = compiler.GetLexem("AttrValue");
  // The type must be set before the bytes, because SetAsBytes lays out a BIT STRING differently.
  // SetDataType accepts only an element that is still ANY, which holds here since the structure is
  // newly initialised.
  value->SetDataType(dataType_);
  value->SetAsBytes(data_);
  return compiler.Encode();
}

// Compares the value alone; the identifier takes no part. The type counts, so the single octet 41
// as a UTF8String and as a PrintableString are not equal.
bool TScASN1Attribute::IsEqual(const TScASN1Attribute* other) const {
  return other != nullptr && dataType_ == other->dataType_ && data_ == other->data_;
}

std::unique_ptr<TScPersistent> TScPKCS7Attribute::Clone() const {
  auto copy = std::make_unique<TScPKCS7Attribute>();
  copy->Assign(this);
  return copy;
}

void TScPKCS7Attribute::Assign(const TScPersistent* source) {
  const auto* other = AssignSource<TScPKCS7Attribute>(source);
  if (other == this) return;
  type_.Assign(&other->type_);
  values_.Assign(&other->values_);
}

// A null element is refused before Clear, so the old contents survive that error. A later error
// leaves the attribute cleared or partly filled.
void TScPKCS7Attribute::Decode(TScLexemInfo* element) {
  if (element == nullptr) throw EScError(TScErrorCode::seInvalidInputArgs);
  Clear();
  type_.SetValue(element->FindLexem("Type")->GetAsOIdText());
  TScLexemInfo* values = element->FindLexem("Values");
  for (int i = 0; i < values->GetCount(); ++i) {
    TScLexemInfo* value = values->GetItem(i)->FindLexem("Value");
    const auto content = value->GetContent();
    // Each value gets its own copy of the attribute's identifier and of its octets, so it does not
    // depend on the decoded tree afterwards.
    AddValue(std::make_unique<TScASN1Attribute>(type_.Value(), value->GetDataType(),
                                                TBytes(content.begin(), content.end())));
  }
}

// Takes ownership of the value. Null is refused here, so code that walks the list need not expect
// it from this path.
void TScPKCS7Attribute::AddValue(std::unique_ptr<TScASN1Attribute> value) {
  if (value == nullptr) throw EScError(TScErrorCode::seInvalidInputArgs);
  values_.Add(std::move(value));
}

void TScPKCS7Attribute::Clear() {
  type_.SetValue("");
  values_.Clear();
}

}  // namespace orvelle
