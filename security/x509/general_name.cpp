/*
 * Turns decoded GeneralName elements into a kind, a display text and, for some kinds, a structured
 * value. TScGeneralNames::Decode walks a sequence and lets each TScGeneralName decode itself: the
 * element's name selects the kind, the kind selects how the text is built, and the text is
 * sanitized last. Directory names and IP addresses also keep a typed form, so that comparison and
 * matching need not rely on the text. Values that cannot be read as their type fall back to spaced
 * hex in several places, which lets one odd name be shown without losing the list.
 */
#include "security/x509/general_name.h"

#include <optional>
#include <span>

#include "security/runtime/exceptions.h"
#include "security/runtime/hex.h"
#include "security/runtime/string_utils.h"
#include "security/runtime/utf8.h"
#include "security/x509/asn1/asn1_compiler.h"
#include "security/x509/asn1/asn1_conversions.h"
#include "security/x509/asn1/asn1_types.h"
#include "security/x509/decode_limits.h"

namespace orvelle {

namespace {

std::string OctetsText(std::span<const uint8_t> content) {
  return content.empty() ? std::string() : BytesToHexWithSeparator(content, " ");
}

// The text of the one element inside an explicit tag ("[0] ANY"): the
// decoder hands such a value over as the wrapper's content, inner header
// included. Empty when the content is not exactly one element of a known
// universal type with a short-form or one-octet length.
std::optional<std::string> InnerElementText(std::span<const uint8_t> content) {
  if (content.size() < 2) return std::nullopt;
  const auto type = DataTypeByIdentifier(content[0]);
  if (!type) return std::nullopt;
  size_t header = 2;
  size_t length = content[1];
  // 0x81 means that one further octet holds the length: 0C 81 80 has a header of 3 and a length of
  // 128, so the content must be 131 octets.
  if (length == 0x81) {
    if (content.size() < 3) return std::nullopt;
    length = content[2];
    // Lengths below 0x80 are the value itself. What is refused here is the indefinite form 0x80
    // and lengths that need two or more octets.
    header = 3;
  } else if (length > 0x7F) {
    return std::nullopt;
  }
  // The element must fill the content exactly. For 0C 03 61 62 63 this is 2 + 3 = 5, and the text
  // is "abc"; with an octet more or less there is no inner text.
  if (header + length != content.size()) return std::nullopt;
  return TScASN1Reader::AsString(*type, content.subspan(header));
}

// GetAsString of an element that may be absent ('' then). A value whose
// octets do not read as its type (a broken time inside an other-name) shows
// as its octets rather than failing the whole name list.
std::string NameTextOf(TScLexemInfo* e) {
  if (e == nullptr || e->GetIsEmpty()) return {};
  try {
    // The mask keeps the class bits and the constructed bit, so 0xA0 to 0xBF match:
    // context-specific and constructed, the shape of an explicit tag. A primitive tag such as 0x82
    // gives 0x80 and goes straight to GetAsString.
    const bool explicitAny = e->Tag != kAnyTag && (e->Tag & 0xE0) == 0xA0;
    if (explicitAny) {
      // Content that is not one whole inner element is no error; it falls through to the ordinary
      // conversion.
      if (auto inner = InnerElementText(e->GetContent())) return *inner;
    }
    return e->GetAsString();
  } catch (const EScError&) {
    // The conversion of the inner element can throw too, so both attempts sit inside the try
    // block.
    return OctetsText(e->GetContent());
  }
}

// An ediPartyName's text from its content: "nameAssigner=partyName" where
// the content reads as an EDIPartyName, else its octets. Nothing checks the
// name, so a body of another shape is shown rather than refused.
std::string EdiPartyText(std::span<const uint8_t> content) {
  TScASN1Compiler c;
  c.SetMaxElements(kX509MaxElements);
  c.SetReading(TScDERReading::drExact);
  try {
    if (c.Decode(TScASN1Description::asn1_EDI_PARTY_NAME_DESC, content)) {
      // The assigner is optional, and without it the text starts with the equals sign, as in
      // "=party". The lexems belong to the local compiler, so the text has to be built before it
      // goes out of scope.
      TScLexemInfo* assigner = c.GetLexem("NameAssigner");
      return (assigner->GetIsEmpty() ? std::string() : assigner->GetAsString()) + "=" +
             c.GetLexem("PartyName")->GetAsString();
    }
  } catch (const EScError&) {
    // a string that does not read as its type: shown as octets
  }
  return OctetsText(content);
}

struct TGeneralNameKindRow {
  std::string_view Text;
  TScGeneralNameKind Kind;
};

// Serves lookups in both directions. The empty text maps to gnNone, and gnUnknown has no row
// because it is the result of a failed search. A new kind needs a row here, or its text is
// reported as unknown.
constexpr TGeneralNameKindRow kGeneralNameKinds[] = {
    {"", TScGeneralNameKind::gnNone},
    {"OtherName", TScGeneralNameKind::gnOtherName},
    {"Rfc822Name", TScGeneralNameKind::gnRfc822Name},
    {"DNSName", TScGeneralNameKind::gnDNSName},
    {"X400Address", TScGeneralNameKind::gnX400Address},
    {"DirectoryName", TScGeneralNameKind::gnDirectoryName},
    {"EdiPartyName", TScGeneralNameKind::gnEdiPartyName},
    {"URL", TScGeneralNameKind::gnURL},
    {"IPAddress", TScGeneralNameKind::gnIPAddress},
    {"RegisteredID", TScGeneralNameKind::gnRegisteredID},
    {"Relative Name", TScGeneralNameKind::gnRelativeName},
};

}  // namespace

TScGeneralNameKind GeneralNameKindOf(std::string_view nameType) {
  for (const TGeneralNameKindRow& row : kGeneralNameKinds) {
    if (SameTextAscii(nameType, row.Text)) return row.Kind;
  }
  return TScGeneralNameKind::gnUnknown;
}

std::string_view GeneralNameKindText(TScGeneralNameKind kind) {
  for (const TGeneralNameKindRow& row : kGeneralNameKinds) {
    if (row.Kind == kind) return row.Text;
  }
  return {};
}

// The text and the kind are set together so that they cannot disagree; code that changes nameType_
// has to derive kind_ again.
void TScGeneralName::SetNameType(std::string value) {
  nameType_ = std::move(value);
  kind_ = GeneralNameKindOf(nameType_);
}

std::unique_ptr<TScPersistent> TScGeneralName::Clone() const {
  auto copy = std::make_unique<TScGeneralName>();
  copy->Assign(this);
  return copy;
}

void TScGeneralName::Assign(const TScPersistent* source) {
  const auto* other = AssignSource<TScGeneralName>(source);
  if (other == this) return;
  nameType_ = other->nameType_;
  kind_ = other->kind_;
  value_ = other->value_;
  directoryName_.Assign(&other->directoryName_);
  ipAddress_ = other->ipAddress_;
}

void TScGeneralName::Decode(TScLexemInfo* element) {
  if (element == nullptr) throw EScError(TScErrorCode::seInvalidInputArgs);
  SetNameType(element->Name);
  // The address is assigned further down for some names only, so without this an object decoded a
  // second time could keep the octets of its former address.
  ipAddress_.clear();
  directoryName_.DecodeFromLexem(nullptr);
  std::string value;
  // The identifier and the value are joined as "1.2.3=text"; a part that is absent leaves its side
  // of the equals sign empty.
  if (kind_ == TScGeneralNameKind::gnOtherName) {
    value =
        NameTextOf(element->FindLexem("TypeId")) + "=" + NameTextOf(element->FindLexem("Value"));
  } else if (kind_ == TScGeneralNameKind::gnDirectoryName) {
    directoryName_.DecodeFromLexem(element);
    value = directoryName_.GetText();
  } else if (kind_ == TScGeneralNameKind::gnEdiPartyName) {
    value = EdiPartyText(element->GetContent());
  } else if (kind_ == TScGeneralNameKind::gnX400Address) {
    value = OctetsText(element->GetContent());
  } else {
    value = NameTextOf(element);
    if (kind_ == TScGeneralNameKind::gnIPAddress && !element->GetIsEmpty()) {
      const auto octets = element->GetContent();
      // Other lengths still get a text value but no address octets. An address with a mask, 8 or
      // 32 octets long as in name constraints, is one such case.
      if (octets.size() == 4 || octets.size() == 16)
        ipAddress_.assign(octets.begin(), octets.end());
    }
  }
  value_ = SanitizeUtf8(value);
}

bool TScGeneralName::IsEqual(const TScGeneralName* other) const {
  if (other == nullptr) return false;
  // Both sides must be directory names to be compared as names. A directory name against any other
  // kind falls to the text comparison below.
  if (kind_ == TScGeneralNameKind::gnDirectoryName &&
      other->kind_ == TScGeneralNameKind::gnDirectoryName) {
    return directoryName_.IsEqual(&other->directoryName_);
  }
  return SameTextAscii(value_, other->value_);
}

bool TScGeneralName::HasDirectoryName(const TScDistinguishedName* name) const {
  return directoryName_.IsEqual(name);
}

std::string TScGeneralName::GetText() const {
  // The separator depends on the kind: "DNSName=host" for most, but a colon for kinds whose value
  // may itself contain an equals sign. An unknown kind shows the text it was given.
  switch (kind_) {
    case TScGeneralNameKind::gnNone:
      return value_;
    case TScGeneralNameKind::gnDirectoryName:
      return "Directory Address: " + value_;
    case TScGeneralNameKind::gnOtherName:
    case TScGeneralNameKind::gnEdiPartyName:
    case TScGeneralNameKind::gnRelativeName:
      return nameType_ + ": " + value_;
    default:
      return nameType_ + "=" + value_;
  }
}

void TScGeneralNames::Decode(TScLexemInfo* element) {
  if (element == nullptr || element->GetIsEmpty()) return;
  for (int i = 0; i < element->GetCount(); ++i) {
    // The name joins the list after it has decoded, so an exception leaves the earlier names in
    // place and no half-filled one.
    auto name = std::make_unique<TScGeneralName>();
    name->Decode(element->GetItem(i)->GetLexemByName("Name"));
    Add(std::move(name));
  }
}

bool TScGeneralNames::IsEqual(const TScGeneralNames* other) const {
  // Equal counts make every index below valid in both lists. Names are compared position by
  // position, so the same names in another order are not equal.
  if (other == nullptr || other->Count() != Count()) return false;
  for (int i = 0; i < Count(); ++i) {
    if (!GetName(i)->IsEqual(other->GetName(i))) return false;
  }
  return true;
}

bool TScGeneralNames::ContainsDirectoryName(const TScDistinguishedName* name) const {
  for (int i = 0; i < Count(); ++i) {
    if (GetName(i)->HasDirectoryName(name)) return true;
  }
  return false;
}

std::string TScGeneralNames::GetText() const {
  std::string text;
  for (int i = 0; i < Count(); ++i) {
    if (i > 0) text += "; ";
    text += GetName(i)->GetText();
  }
  return text;
}

}  // namespace orvelle
