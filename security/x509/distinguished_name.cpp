/*
 * Decodes, encodes, compares and prints X.500 names. A name is a list of RDNs and an RDN a list of
 * attributes, so the name's methods walk the RDNs and leave the attributes to the RDN's method of
 * the same purpose. Decoding goes from DER through a compiler's element tree into these objects,
 * and encoding builds such a tree from the inside out. Lookups by type and by position treat the
 * attributes of all RDNs as one sequence.
 */
#include "security/x509/distinguished_name.h"

#include <algorithm>
#include <vector>

#include "security/runtime/exceptions.h"
#include "security/runtime/string_utils.h"
#include "security/x509/asn1/asn1_compiler.h"
#include "security/x509/decode_limits.h"

namespace orvelle {

namespace {

bool TypeMatches(const TScOId& oid, std::string_view type) {
  return SameTextAscii(oid.Value(), type) || SameTextAscii(oid.GetDisplayName(), type);
}

// An order of attributes by type, data type and octets: equal attributes
// (RDN comparison) sort next to each other.
bool AttributeBefore(const TScASN1Attribute* a, const TScASN1Attribute* b) {
  const int types = a->Type().Value().compare(b->Type().Value());
  if (types != 0) return types < 0;
  if (a->DataType() != b->DataType()) return a->DataType() < b->DataType();
  return a->Data() < b->Data();
}

// DER of an empty SET or SEQUENCE: the encoder writes nothing for an array
// without items.
const TBytes kEmptySet = {0x31, 0x00};
const TBytes kEmptySequence = {0x30, 0x00};

}  // namespace

// ---- TScRelativeDistinguishedName ------------------------------------------

std::unique_ptr<TScPersistent> TScRelativeDistinguishedName::Clone() const {
  auto copy = std::make_unique<TScRelativeDistinguishedName>();
  copy->Assign(this);
  return copy;
}

void TScRelativeDistinguishedName::Assign(const TScPersistent* source) {
  const auto* other = AssignSource<TScRelativeDistinguishedName>(source);
  attributes_.Assign(&other->attributes_);
}

void TScRelativeDistinguishedName::Decode(TScLexemInfo* element) {
  // Cleared before the null test, so a null element gives an empty RDN and not the old attributes.
  attributes_.Clear();
  if (element == nullptr) return;
  for (int i = 0; i < element->GetCount(); ++i) {
    TScComplexLexemInfo* item = element->GetItem(i);
    TScLexemInfo* value = item->FindLexem("AttrValue");
    // The content octets are kept apart from the data type, as both take part in comparisons. They
    // are copied because the element tree belongs to a compiler that may be gone once decoding
    // ends.
    const auto content = value->GetContent();
    attributes_.Add(std::make_unique<TScASN1Attribute>(item->FindLexem("AttrType")->GetAsOIdText(),
                                                       value->GetDataType(),
                                                       TBytes(content.begin(), content.end())));
  }
}

TBytes TScRelativeDistinguishedName::Encode() const {
  if (GetCount() == 0) return kEmptySet;
  TScASN1Compiler compiler;
  if (!compiler.InitStructure(TScASN1Description::asn1_RDN_FORMAT)) {
    throw EScError(TScErrorCode::seWrongDataFormat);
  }
  TScLexemInfo* set = compiler.GetFirstLexem();
  // The items have to exist before the loop can fetch them by index.
  set->SetCount(GetCount());
  for (int i = 0; i < GetCount(); ++i) {
    set->GetItem(i)->FindLexem("Attr")->SetAsBytes(GetValue(i)->Encode());
  }
  return compiler.Encode();
}

int TScRelativeDistinguishedName::IndexOf(std::string_view type) const {
  for (int i = 0; i < GetCount(); ++i) {
    if (TypeMatches(GetValue(i)->Type(), type)) return i;
  }
  return -1;
}

bool TScRelativeDistinguishedName::IsEqual(const TScRelativeDistinguishedName* other) const {
  // Equal counts also keep the index into the other side's sorted list within range below.
  if (other == nullptr || other->GetCount() != GetCount()) return false;
  // A multiset comparison: both sides hold the same attributes, whatever the
  // order and however often a type repeats. Sorted, so that a multi-valued
  // RDN of thousands of attributes from a server costs n log n, not n^2.
  auto sorted = [](const TScRelativeDistinguishedName& rdn) {
    // Pointers are sorted, not the attributes, so both RDNs keep their encoded order.
    std::vector<const TScASN1Attribute*> attributes;
    attributes.reserve(static_cast<size_t>(rdn.GetCount()));
    for (int i = 0; i < rdn.GetCount(); ++i) attributes.push_back(rdn.GetValue(i));
    std::sort(attributes.begin(), attributes.end(), AttributeBefore);
    return attributes;
  };
  // Most RDNs hold one attribute, which needs neither the vectors nor the sort.
  if (GetCount() == 1) {
    const TScASN1Attribute* a = GetValue(0);
    const TScASN1Attribute* b = other->GetValue(0);
    return a->Type().Value() == b->Type().Value() && a->IsEqual(b);
  }
  const std::vector<const TScASN1Attribute*> mine = sorted(*this);
  const std::vector<const TScASN1Attribute*> theirs = sorted(*other);
  for (size_t i = 0; i < mine.size(); ++i) {
    // After sorting, equal multisets match position by position. {CN=a, O=b} equals {O=b, CN=a},
    // while {CN=a, CN=a} and {CN=a, CN=b} differ at the second position.
    if (mine[i]->Type().Value() != theirs[i]->Type().Value() || !mine[i]->IsEqual(theirs[i])) {
      return false;
    }
  }
  return true;
}

std::string TScRelativeDistinguishedName::GetText() const {
  std::string text;
  for (int i = 0; i < GetCount(); ++i) {
    const TScASN1Attribute* a = GetValue(i);
    if (i > 0) text += ", ";
    text += a->Type().GetDisplayName();
    text += '=';
    text += a->GetValueText();
  }
  return text;
}

// ---- TScDistinguishedName --------------------------------------------------

std::unique_ptr<TScPersistent> TScDistinguishedName::Clone() const {
  auto copy = std::make_unique<TScDistinguishedName>();
  copy->Assign(this);
  return copy;
}

void TScDistinguishedName::Assign(const TScPersistent* source) {
  const auto* other = AssignSource<TScDistinguishedName>(source);
  // Must come before Clear, which would otherwise empty the source of a self-assignment.
  if (other == this) return;
  rdns_.Clear();
  for (const auto& rdn : other->rdns_) {
    auto copy = std::make_unique<TScRelativeDistinguishedName>();
    copy->Assign(rdn.get());
    rdns_.Add(std::move(copy));
  }
}

bool TScDistinguishedName::Decode(std::span<const uint8_t> data, size_t offset, size_t count) {
  // The offset is tested first so that the subtraction cannot wrap, and no sum is formed that
  // could overflow. With 10 octets and offset 4, a count of 6 passes and 7 raises. The check
  // stands outside the try block, so its error reaches the caller instead of turning into false.
  if (offset > data.size() || count > data.size() - offset) {
    throw EScError(TScErrorCode::seInvalidInputArgs);
  }
  TScASN1Compiler compiler;
  // Set before decoding, because it bounds the elements that the decode itself creates.
  compiler.SetMaxElements(kX509MaxElements);
  try {
    // Refusal can come as a false result or as an EScError, and both end as false; exceptions of
    // other types pass through to the caller.
    if (!compiler.DecodeRange(TScASN1Description::asn1_DISTINGUISHED_NAMES, data, offset, count)) {
      return false;
    }
    // Decode into a scratch name first: a failure half-way keeps this one
    // as it was.
    TScDistinguishedName decoded;
    decoded.DecodeFromLexem(compiler.GetLexem("Names"));
    rdns_ = std::move(decoded.rdns_);
    return true;
  } catch (const EScError&) {
    // Broken framing: not a Name, so nothing changes.
    return false;
  }
}

void TScDistinguishedName::DecodeFromLexem(TScLexemInfo* element) {
  rdns_.Clear();
  if (element == nullptr) return;
  for (int i = 0; i < element->GetCount(); ++i) {
    auto rdn = std::make_unique<TScRelativeDistinguishedName>();
    rdn->Decode(element->GetItem(i)->FindLexem("Attrs"));
    rdns_.Add(std::move(rdn));
  }
}

TBytes TScDistinguishedName::Encode() const {
  if (GetCount() == 0) return kEmptySequence;
  TScASN1Compiler compiler;
  if (!compiler.InitStructure(TScASN1Description::asn1_DISTINGUISHED_NAME_FORMAT)) {
    throw EScError(TScErrorCode::seWrongDataFormat);
  }
  TScLexemInfo* name = compiler.GetFirstLexem();
  name->SetCount(GetCount());
  for (int i = 0; i < GetCount(); ++i) {
    // An RDN's Encode returns a complete SET with tag and length, so it goes in as encoded data.
    // An RDN without attributes still contributes 31 00.
    name->GetItem(i)->FindLexem("Attrs")->SetEncodedData(rdns_.Items(i)->Encode());
  }
  return compiler.Encode();
}

std::string TScDistinguishedName::GetValueByOId(std::string_view type) const {
  for (const auto& rdn : rdns_) {
    const int i = rdn->IndexOf(type);
    // The search runs in encoded order, so when a type repeats, the first one in the name wins.
    if (i >= 0) return rdn->GetValue(i)->GetValueText();
  }
  RaiseScError(TScErrorCode::seDistinguishedNameNotFound, {std::string(type)});
}

bool TScDistinguishedName::IsEqual(const TScDistinguishedName* other) const {
  if (other == nullptr || other->GetCount() != GetCount()) return false;
  for (int i = 0; i < GetCount(); ++i) {
    // RDNs are compared in place, so "CN=a; O=b" differs from "O=b; CN=a", although order within
    // one RDN does not matter.
    if (!rdns_.Items(i)->IsEqual(other->rdns_.Items(i))) return false;
  }
  return true;
}

std::string TScDistinguishedName::GetText() const {
  std::string text;
  for (const auto& rdn : rdns_) {
    std::string part = rdn->GetText();
    // Skipped before the separator is added, so an empty RDN leaves no doubled "; ".
    if (part.empty()) continue;
    if (!text.empty()) text += "; ";
    text += part;
  }
  return text;
}

int TScDistinguishedName::IndexOf(std::string_view type) const {
  // Counts the attributes of the RDNs already passed. With RDNs of 2 and 1 attributes, a match in
  // the second gives 2 + 0 = 2.
  int before = 0;
  for (const auto& rdn : rdns_) {
    const int i = rdn->IndexOf(type);
    if (i >= 0) return before + i;
    before += rdn->GetCount();
  }
  return -1;
}

std::string TScDistinguishedName::GetValue(int position) const {
  if (position >= 0) {
    // Undoes the count of IndexOf by subtracting each RDN's size. With RDNs of 2 and 1 attributes,
    // position 2 leaves 0 in the second RDN and returns its value; position 3 runs past the end
    // and raises.
    int rest = position;
    for (const auto& rdn : rdns_) {
      if (rest < rdn->GetCount()) return rdn->GetValue(rest)->GetValueText();
      rest -= rdn->GetCount();
    }
  }
  // Negative positions end here too, so passing on the -1 of a failed IndexOf raises.
  throw Exception(FormatMessage(sc_messages::kListIndexError, {position}));
}

}  // namespace orvelle
