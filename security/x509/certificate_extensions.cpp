/*
 * Turns the encoded values of X.509 certificate extensions into typed fields, and those fields
 * into readable text. A constructor hands the bytes to its base, then calls DecodeData on the
 * stored value, so a value that fails to decode raises from the constructor and no object comes to
 * exist. DecodeData resets its fields, compiles the value against an ASN.1 description, then looks
 * elements up by the names in that description, inside AsExtensionError. The text methods work
 * from the decoded fields alone and do not parse again. Authority and subject information access
 * share one decoder and one formatter.
 */
#include "security/x509/certificate_extensions.h"

#include <limits>

#include "security/runtime/hex.h"
#include "security/x509/extension_decoding.h"

namespace orvelle {

using x509_detail::AsExtensionError;
using x509_detail::DecodeExtensionValue;
using x509_detail::kCRLF;
using x509_detail::OctetsOf;
using x509_detail::OIdTextOf;
using x509_detail::TextOf;

namespace {

// The two older identifiers are compared with OId().Value(), so they must stay in dotted form. A
// match selects another ASN.1 description, and with it another way of reading some of the fields.
constexpr const char* kOldBasicConstraints = "2.5.29.10";
constexpr const char* kOldAuthorityKeyId = "2.5.29.1";
// These two qualifier kinds are the ones whose bodies are decoded and shown. A qualifier with
// another identifier is kept by that identifier alone, or refused when the extension is critical.
constexpr const char* kCPSQualifier = "1.3.6.1.5.5.7.2.1";
constexpr const char* kUserNoticeQualifier = "1.3.6.1.5.5.7.2.2";

// The friendly name of a dotted identifier, else the identifier.
std::string DisplayName(const std::string& dotted) {
  // Serves the policy items, which hold their identifiers as plain strings; the other items hold a
  // TScOId and ask it directly.
  return TScOId(dotted).GetDisplayName();
}

// description and listName belong together: the name is looked up in the result of compiling with
// that description, so a caller that changes one must change the other.
void DecodeInfoAccess(const TBytes& value, TScASN1Description description, const char* listName,
                      TScInfoAccessList& list) {
  list.Clear();
  TScASN1Compiler c;
  DecodeExtensionValue(c, description, value);
  AsExtensionError([&] {
    TScLexemInfo* items = c.GetLexem(listName);
    for (int i = 0; i < items->GetCount(); ++i) {
      TScLexemInfo* item = items->GetItem(i)->FindLexem("AccessDescription");
      // The entry is filled completely before it is added. If a lookup throws, the unique_ptr
      // frees the unfinished entry and the list never holds a half-read one.
      auto access = std::make_unique<TScInfoAccess>();
      access->AccessMethod.SetValue(OIdTextOf(item->FindLexem("AccessMethod")));
      access->AccessLocation.Decode(item->GetLexemByName("AccessLocation"));
      list.Add(std::move(access));
    }
  });
}

// "[n]", the number an item of a list-valued extension is shown with.
std::string ItemNumberText(int number) {
  // Callers pass their zero-based index plus one, so the first item is shown as "[1]".
  std::string text = "[";
  text += std::to_string(number);
  text += ']';
  return text;
}

// The title directly follows the number, as in "[1]Authority Info Access", and the method and
// location come on lines of their own. The separator is written before each entry but the first,
// so the text does not end in one; an empty list gives an empty text.
std::string InfoAccessText(const TScInfoAccessList& list, const char* title) {
  std::string text;
  for (int i = 0; i < list.Count(); ++i) {
    const TScInfoAccess* a = list.Items(i);
    if (i > 0) text += std::string("; ") + kCRLF;
    text += ItemNumberText(i + 1) + title + " " + kCRLF;
    text += "Access Method=" + a->AccessMethod.GetDisplayName() + " (" + a->AccessMethod.Value() +
            "); " + kCRLF;
    text += "Alternative Name: " + a->AccessLocation.GetText();
  }
  return text;
}

}  // namespace

// ---- basic constraints -----------------------------------------------------

TScCertBasicConstraintsExtension::TScCertBasicConstraintsExtension(std::string_view oid,
                                                                   TBytes value, bool critical)
    : TScCertificateExtension(oid, std::move(value), critical) {
  // The virtual call has to be made here and not in the base constructor: there this class's
  // fields would not exist yet and its override would not be reached. The argument is Value()
  // because the parameter has been moved from. Cloning goes through this constructor too, so a
  // copy decodes the value afresh.
  DecodeData(Value());
}

void TScCertBasicConstraintsExtension::DecodeData(const TBytes& value) {
  ca_ = false;
  hasPathLen_ = false;
  pathLen_ = 0;
  // Decides two things that must agree: which description compiles the value, and whether the CA
  // mark is read from a bit string or a boolean.
  const bool old = OId().Value() == kOldBasicConstraints;
  TScASN1Compiler c;
  DecodeExtensionValue(c,
                       old ? TScASN1Description::asn1_BASIC_CONSTRAINTS_EXTENSION_DESC
                           : TScASN1Description::asn1_BASIC_CONSTRAINTS2_EXTENSION_DESC,
                       value);
  AsExtensionError([&] {
    if (old) {
      const TBytes bits = OctetsOf(c.GetLexem("SubjectType"));
      // In the older form the first bit of the string marks a CA. A first octet of 0x80 or 0xC0
      // gives true, 0x40 gives false, and a string without octets gives false rather than reading
      // past its end.
      ca_ = !bits.empty() && (bits[0] & 0x80) != 0;
    } else {
      TScLexemInfo* flag = c.GetLexem("CA");
      // The flag may be left out, which means false. Emptiness is tested first so that an absent
      // element is not asked for a boolean.
      ca_ = !flag->GetIsEmpty() && flag->GetAsBoolean();
    }
    TScLexemInfo* len = c.GetLexem("Len");
    // Presence is kept apart from the number because 0 is a real constraint, allowing no
    // intermediate CA below this one. pathLen_ is also 0 when there is no constraint, so callers
    // must ask HasPathLenConstraint before they use it.
    hasPathLen_ = !len->GetIsEmpty();
    if (hasPathLen_) {
      const int64_t n = len->GetAsInteger();
      // The range is checked before the narrowing cast. 2147483647 passes, while -1 and 2147483648
      // raise. Without the check 4294967296 would be cut to 0 and turn a huge limit into the
      // strictest one.
      if (n < 0 || n > std::numeric_limits<int32_t>::max()) {
        throw EScError(TScErrorCode::seWrongExtensionData);
      }
      pathLen_ = static_cast<int32_t>(n);
    }
  });
}

std::string TScCertBasicConstraintsExtension::GetValueAsText() const {
  // An absent constraint reads "None", while a constraint of zero reads "0", so the text keeps the
  // two apart.
  return std::string("Subject Type=") + (ca_ ? "CA" : "End Entity") +
         "; Path Length Constraint=" + (hasPathLen_ ? std::to_string(pathLen_) : "None");
}

// ---- key usage -------------------------------------------------------------

TScCertKeyUsageExtension::TScCertKeyUsageExtension(std::string_view oid, TBytes value,
                                                   bool critical)
    : TScCertificateExtension(oid, std::move(value), critical) {
  DecodeData(Value());
}

void TScCertKeyUsageExtension::DecodeData(const TBytes& value) {
  keyUsage_ = TScKeyUsages();
  TScASN1Compiler c;
  DecodeExtensionValue(c, TScASN1Description::asn1_KEY_USAGE_EXTENSION_DESC, value);
  AsExtensionError([&] {
    // A bit string without octets is accepted: the loop below does not run, no usage is set and
    // the text is empty.
    const TBytes bits = OctetsOf(c.GetLexem("Data"));
    uint16_t set = 0;
    // The first octet's top bit is bit 0; bit 8 is the second octet's top bit.
    for (unsigned i = 0; i < 8 && !bits.empty(); ++i) {
      // The encoding counts bits from the top of the octet and the set counts them from the
      // bottom, so the order is mirrored. For an octet of 0x06, the masks 0x04 (i = 5) and 0x02 (i
      // = 6) match, which gives 0x20 | 0x40 = 0x60.
      if (bits[0] & (0x80u >> i)) set = static_cast<uint16_t>(set | (1u << i));
    }
    // The size test comes first because trailing zero bits are normally not encoded, so the second
    // octet is often missing. Octets 0x08 0x80 give 0x10 from the loop and 0x100 here, 0x110
    // together. The remaining bits of the second octet, and later octets, are ignored.
    if (bits.size() > 1 && (bits[1] & 0x80) != 0) set = static_cast<uint16_t>(set | 0x100);
    keyUsage_ = TScKeyUsages(set);
  });
}

std::string TScCertKeyUsageExtension::GetValueAsText() const {
  std::string text;
  // The enumerator values serve as bit numbers, and the bound is inclusive. kuDecipherOnly has to
  // remain the highest of them: a usage numbered above it would not be shown, nor is it decoded
  // above.
  for (unsigned i = 0; i <= static_cast<unsigned>(TScKeyUsage::kuDecipherOnly); ++i) {
    const auto u = static_cast<TScKeyUsage>(i);
    if (!keyUsage_.contains(u)) continue;
    if (!text.empty()) text += ", ";
    text += KeyUsageName(u);
  }
  return text;
}

// ---- extended key usage ----------------------------------------------------

TScCertExtendedKeyUsageExtension::TScCertExtendedKeyUsageExtension(std::string_view oid,
                                                                   TBytes value, bool critical)
    : TScCertificateExtension(oid, std::move(value), critical) {
  DecodeData(Value());
}

void TScCertExtendedKeyUsageExtension::DecodeData(const TBytes& value) {
  usages_.Clear();
  TScASN1Compiler c;
  DecodeExtensionValue(c, TScASN1Description::asn1_EXTENDED_KEY_USAGE_EXTENSION_DESC, value);
  AsExtensionError([&] {
    TScLexemInfo* items = c.GetLexem("Usage");
    for (int i = 0; i < items->GetCount(); ++i) {
      // Identifiers are added in encoded order, and nothing here filters out those without a
      // friendly name. Whoever checks a usage should compare the dotted value, not the display
      // name.
      usages_.Add(std::make_unique<TScOId>(OIdTextOf(items->GetItem(i)->FindLexem("ID"))));
    }
  });
}

std::string TScCertExtendedKeyUsageExtension::GetValueAsText() const {
  std::string text;
  for (int i = 0; i < usages_.Count(); ++i) {
    const TScOId* u = usages_.GetOId(i);
    if (i > 0) text += ", ";
    // The dotted form is shown beside the name because the name is only a label. For an identifier
    // without one, the same dotted text appears in both places.
    text += u->GetDisplayName() + " (" + u->Value() + ")";
  }
  return text;
}

// ---- key identifiers -------------------------------------------------------

TScCertSubjectKeyIdExtension::TScCertSubjectKeyIdExtension(std::string_view oid, TBytes value,
                                                           bool critical)
    : TScCertificateExtension(oid, std::move(value), critical) {
  DecodeData(Value());
}

void TScCertSubjectKeyIdExtension::DecodeData(const TBytes& value) {
  keyId_.clear();
  TScASN1Compiler c;
  DecodeExtensionValue(c, TScASN1Description::asn1_SUBJECT_KEY_ID_EXTENSION_DESC, value);
  // The octets are treated as opaque and only turned into hexadecimal: 0x0A 0xFF becomes "0aff".
  // The authority key identifier goes through the same conversion, so the two strings can be
  // compared directly when an issuer is sought.
  AsExtensionError([&] { keyId_ = BytesToHex(OctetsOf(c.GetLexem("Data"))); });
}

TScCertAuthorityKeyIdExtension::TScCertAuthorityKeyIdExtension(std::string_view oid, TBytes value,
                                                               bool critical)
    : TScCertificateExtension(oid, std::move(value), critical) {
  DecodeData(Value());
}

void TScCertAuthorityKeyIdExtension::DecodeData(const TBytes& value) {
  keyId_.clear();
  serialNumber_.clear();
  issuer_.Clear();
  // The newer and older forms share the element names looked up below; they differ in the
  // description used and in how the issuer is built.
  const bool old = OId().Value() == kOldAuthorityKeyId;
  TScASN1Compiler c;
  DecodeExtensionValue(c,
                       old ? TScASN1Description::asn1_AUTHORITY_KEY_ID_EXTENSION_DESC2
                           : TScASN1Description::asn1_AUTHORITY_KEY_ID_EXTENSION_DESC,
                       value);
  AsExtensionError([&] {
    keyId_ = BytesToHex(OctetsOf(c.GetLexem("KeyID")));
    // This text is upper-case hexadecimal while keyId_ is lower-case, so a comparison with text
    // from elsewhere must take care of the case.
    serialNumber_ = TextOf(c.GetLexem("SerialNumber"));
    TScLexemInfo* issuer = c.GetLexem("Issuer");
    if (!old) {
      // In the newer form the issuer is a list of general names, which decodes itself. The return
      // leaves only the lambda and skips the loop meant for the older form.
      issuer_.Decode(issuer);
      return;
    }
    // The older form lists directory names, and each is wrapped in a general name so that Issuer()
    // has one type for both forms. Emptiness is tested before the count, so an absent issuer adds
    // nothing.
    for (int i = 0; !issuer->GetIsEmpty() && i < issuer->GetCount(); ++i) {
      auto name = std::make_unique<TScGeneralName>();
      name->DirectoryName().DecodeFromLexem(issuer->GetItem(i)->FindLexem("DirectoryName"));
      // The name is assembled by hand instead of by its own Decode, so its value has to be set
      // here. This must follow the decoding of the directory name, from which the text is made.
      name->SetValue(name->DirectoryName().GetText());
      issuer_.Add(std::move(name));
    }
  });
}

std::string TScCertAuthorityKeyIdExtension::GetValueAsText() const {
  // The "KeyID=" label is written even when there is no key identifier. Issuer and serial number
  // appear only when present, each bringing its separator in front.
  std::string text = "KeyID=" + keyId_;
  if (issuer_.Count() > 0) {
    text += std::string("; ") + kCRLF + "Certificate Issuer: " + kCRLF + issuer_.GetText();
  }
  if (!serialNumber_.empty()) {
    text += std::string("; ") + kCRLF + "Certificate SerialNumber=" + serialNumber_;
  }
  return text;
}

// ---- policies --------------------------------------------------------------

TScCertPoliciesExtension::TScCertPoliciesExtension(std::string_view oid, TBytes value,
                                                   bool critical)
    : TScCertificateExtension(oid, std::move(value), critical) {
  DecodeData(Value());
}

namespace {

// Fills the fields of a CPS pointer or a user notice from its body (the
// qualifier's one element, header included); raises seWrongExtensionData
// when the body is not one of its kind.
void DecodeQualifierBody(TScASN1Compiler& c, const TBytes& body, TScQualifier& qualifier) {
  // The body is compiled as a value of its own, which is why it must come with its header.
  DecodeExtensionValue(c, TScASN1Description::asn1_POLICY_QUALIFIER_DESC, body);
  AsExtensionError([&] {
    TScLexemInfo* chosen = c.GetLexem("Qualifier");
    if (qualifier.QualifierId == kCPSQualifier) {
      // A body can compile and yet be another alternative than its identifier announces, so the
      // name of the chosen element is checked before its text is taken as a URI.
      if (chosen->Name != "CPSuri") throw EScError(TScErrorCode::seWrongExtensionData);
      qualifier.CPSuri = TextOf(chosen);
    } else {
      qualifier.Organization = TextOf(chosen->SearchLexem("Organization"));
      qualifier.ExplicitText = TextOf(chosen->SearchLexem("ExplicitText"));
    }
  });
}

}  // namespace

void TScCertPoliciesExtension::DecodeData(const TBytes& value) {
  policies_.Clear();
  TScASN1Compiler c;
  DecodeExtensionValue(c, TScASN1Description::asn1_CERTIFICATE_POLICIES_EXTENSION_DESC, value);
  // Qualifier bodies get their own compiler, reused from one body to the next. Compiling them with
  // c would replace the elements that the loops below are still walking through.
  TScASN1Compiler bodies;
  AsExtensionError([&] {
    TScLexemInfo* items = c.GetLexem("Policies");
    for (int i = 0; i < items->GetCount(); ++i) {
      TScComplexLexemInfo* item = items->GetItem(i);
      auto policy = std::make_unique<TScPolicy>();
      policy->Identifier = OIdTextOf(item->FindLexem("Identifier"));
      TScLexemInfo* qualifiers = item->FindLexem("Qualifiers");
      // Qualifiers are optional in a policy; the emptiness test keeps an absent list from being
      // counted.
      for (int q = 0; !qualifiers->GetIsEmpty() && q < qualifiers->GetCount(); ++q) {
        TScComplexLexemInfo* entry = qualifiers->GetItem(q);
        TScQualifier qualifier;
        // Read outside the try block, so a fault in the identifier fails the whole extension,
        // critical or not. Only the body is judged leniently.
        qualifier.QualifierId = OIdTextOf(entry->FindLexem("QualifierId"));
        bool read = false;
        if (qualifier.QualifierId == kCPSQualifier ||
            qualifier.QualifierId == kUserNoticeQualifier) {
          try {
            // Only EScError is caught around this call; other exceptions, such as a failed
            // allocation, still reach the caller.
            DecodeQualifierBody(bodies, entry->FindLexem("Qualifier")->GetEncodedData(), qualifier);
            read = true;
          } catch (const EScError&) {
            // not one of its kind: judged below
          }
        }
        if (!read) {
          // A CA that marks its policies critical means every word of them
          // to be understood.
          if (Critical()) throw EScError(TScErrorCode::seWrongExtensionData);
          // Rebuilt from the identifier because the decoding may have stopped halfway, for example
          // with Organization filled and ExplicitText not. The temporary copies the identifier
          // before the assignment replaces it.
          qualifier = TScQualifier{qualifier.QualifierId, {}, {}, {}};
        }
        // A qualifier whose body was not read is kept as well, so the "[n,m]" numbers in the text
        // match the positions in the encoded value.
        policy->Qualifiers.push_back(std::move(qualifier));
      }
      policies_.Add(std::move(policy));
    }
  });
}

std::string TScCertPoliciesExtension::GetValueAsText() const {
  std::string text;
  for (int n = 0; n < policies_.Count(); ++n) {
    const TScPolicy* p = policies_.Items(n);
    const std::string index = std::to_string(n + 1);
    if (n > 0) text += std::string("; ") + kCRLF;
    text += "[" + index + "]Certificate Policy: " + kCRLF;
    text += "Policy Identifier=" + DisplayName(p->Identifier);
    for (size_t m = 0; m < p->Qualifiers.size(); ++m) {
      const TScQualifier& q = p->Qualifiers[m];
      // The qualifier number is paired with that of its policy: the second qualifier of the first
      // policy is shown as "[1,2]".
      text += std::string("; ") + kCRLF + "[" + index + "," + std::to_string(m + 1) +
              "]Policy Qualifier Info: " + kCRLF;
      text += "Policy Qualifier Id=" + DisplayName(q.QualifierId) + "; Qualifier: ";
      // Other kinds of qualifier have no decoded fields, so for them the text stops after
      // "Qualifier: ".
      if (q.QualifierId == kCPSQualifier) {
        text += q.CPSuri;
      } else if (q.QualifierId == kUserNoticeQualifier) {
        if (!q.Organization.empty()) text += "Organization=" + q.Organization + "; ";
        text += "Explicit Text=" + q.ExplicitText;
      }
    }
  }
  return text;
}

TScCertPolicyMappingsExtension::TScCertPolicyMappingsExtension(std::string_view oid, TBytes value,
                                                               bool critical)
    : TScCertificateExtension(oid, std::move(value), critical) {
  DecodeData(Value());
}

void TScCertPolicyMappingsExtension::DecodeData(const TBytes& value) {
  mappings_.Clear();
  TScASN1Compiler c;
  DecodeExtensionValue(c, TScASN1Description::asn1_POLICY_MAPPINGS_EXTENSION_DESC, value);
  AsExtensionError([&] {
    TScLexemInfo* items = c.GetLexem("PolicyMappings");
    for (int i = 0; i < items->GetCount(); ++i) {
      TScComplexLexemInfo* item = items->GetItem(i);
      auto mapping = std::make_unique<TScPolicyMapping>();
      // The direction matters: the first policy belongs to the issuing CA's domain, and the second
      // is the one the subject CA's domain treats as equivalent. Swapping them would reverse the
      // mapping.
      mapping->IssuerDomainPolicy.SetValue(OIdTextOf(item->FindLexem("IssuerDomainPolicy")));
      mapping->SubjectDomainPolicy.SetValue(OIdTextOf(item->FindLexem("SubjectDomainPolicy")));
      mappings_.Add(std::move(mapping));
    }
  });
}

std::string TScCertPolicyMappingsExtension::GetValueAsText() const {
  std::string text;
  for (int i = 0; i < mappings_.Count(); ++i) {
    const TScPolicyMapping* m = mappings_.Items(i);
    if (i > 0) text += std::string("; ") + kCRLF;
    // Only display names are shown here; a caller that needs the dotted identifiers takes them
    // from Mappings().
    text += "Issuer Domain Policy=" + m->IssuerDomainPolicy.GetDisplayName() +
            ", Subject Domain Policy=" + m->SubjectDomainPolicy.GetDisplayName();
  }
  return text;
}

// ---- names and attributes --------------------------------------------------

TScCertAlternativeNameExtension::TScCertAlternativeNameExtension(std::string_view oid, TBytes value,
                                                                 bool critical)
    : TScCertificateExtension(oid, std::move(value), critical) {
  // This runs while the subject or issuer class is not yet constructed, so a DecodeData override
  // added in one of those classes would not be called from here.
  DecodeData(Value());
}

void TScCertAlternativeNameExtension::DecodeData(const TBytes& value) {
  names_.Clear();
  TScASN1Compiler c;
  DecodeExtensionValue(c, TScASN1Description::asn1_ALTERNATIVE_NAME_EXTENSION_DESC, value);
  // Subject and issuer alternative names have the same structure, so the identifier is not
  // consulted and one description serves both.
  AsExtensionError([&] { names_.Decode(c.GetLexem("GeneralNames")); });
}

// ---- name constraints ------------------------------------------------------

namespace {

// The subtrees of a GeneralSubtrees element (absent: none). RFC 5280
// 4.2.1.10 gives a list one subtree at least: an empty one would read as
// no constraint at all.
void DecodeSubtrees(TScLexemInfo* list, std::vector<TScGeneralSubtree>& subtrees) {
  // The order of the two tests matters. An absent list is allowed and leaves the vector as it was;
  // a list that is present without items is refused by the next test.
  if (list == nullptr || list->GetIsEmpty()) return;
  if (list->GetCount() == 0) throw EScError(TScErrorCode::seWrongExtensionData);
  for (int i = 0; i < list->GetCount(); ++i) {
    TScLexemInfo* item = list->GetItem(i)->FindLexem("Subtree");
    TScGeneralSubtree subtree;
    // The subtree owns its base name through a unique_ptr, so it can be moved but not copied;
    // hence the move into the vector below.
    subtree.Base = std::make_unique<TScGeneralName>();
    TScLexemInfo* base = item->GetLexemByName("Base");
    subtree.Base->Decode(base);
    // In a constraint an IP address base carries a mask after the address, and matching needs
    // both, so the raw octets are kept beside the decoded name. An IPv4 range with an 8-bit prefix
    // is four address octets followed by FF 00 00 00. For other kinds of name AddressRange stays
    // empty.
    if (subtree.Base->Kind() == TScGeneralNameKind::gnIPAddress && !base->GetIsEmpty()) {
      const auto octets = base->GetContent();
      subtree.AddressRange.assign(octets.begin(), octets.end());
    }
    TScLexemInfo* minimum = item->FindLexem("Minimum");
    // An absent minimum keeps the default of 0. An absent maximum leaves the optional unset, which
    // means no limit and differs from a maximum of 0.
    if (!minimum->GetIsEmpty()) subtree.Minimum = minimum->GetAsInteger();
    TScLexemInfo* maximum = item->FindLexem("Maximum");
    if (!maximum->GetIsEmpty()) subtree.Maximum = maximum->GetAsInteger();
    subtrees.push_back(std::move(subtree));
  }
}

std::string SubtreesText(const std::vector<TScGeneralSubtree>& subtrees) {
  std::string text;
  for (const TScGeneralSubtree& subtree : subtrees) {
    if (!text.empty()) text += ", ";
    // Only the base is shown; the distances are available from the subtree itself.
    text += subtree.Base->GetText();
  }
  return text;
}

}  // namespace

TScCertNameConstraintsExtension::TScCertNameConstraintsExtension(std::string_view oid, TBytes value,
                                                                 bool critical)
    : TScCertificateExtension(oid, std::move(value), critical) {
  DecodeData(Value());
}

void TScCertNameConstraintsExtension::DecodeData(const TBytes& value) {
  // Both lists must be emptied first because DecodeSubtrees appends to what it is given, and the
  // check after decoding relies on an empty vector meaning an absent list.
  permitted_.clear();
  excluded_.clear();
  TScASN1Compiler c;
  DecodeExtensionValue(c, TScASN1Description::asn1_NAME_CONSTRAINTS_EXTENSION_DESC, value);
  AsExtensionError([&] {
    DecodeSubtrees(c.GetLexem("Permitted"), permitted_);
    DecodeSubtrees(c.GetLexem("Excluded"), excluded_);
  });
  // RFC 5280 4.2.1.10: one of the two lists must be there; a value with
  // neither constrains nothing, which its CA cannot have meant.
  if (permitted_.empty() && excluded_.empty()) throw EScError(TScErrorCode::seWrongExtensionData);
}

std::string TScCertNameConstraintsExtension::GetValueAsText() const {
  std::string text;
  if (!permitted_.empty()) text = "Permitted: " + SubtreesText(permitted_);
  if (!excluded_.empty()) {
    if (!text.empty()) text += "; ";
    text += "Excluded: " + SubtreesText(excluded_);
  }
  return text;
}

TScCertSubjectDirectoryAttributesExtension::TScCertSubjectDirectoryAttributesExtension(
    std::string_view oid, TBytes value, bool critical)
    : TScCertificateExtension(oid, std::move(value), critical) {
  DecodeData(Value());
}

void TScCertSubjectDirectoryAttributesExtension::DecodeData(const TBytes& value) {
  attributes_.Clear();
  TScASN1Compiler c;
  DecodeExtensionValue(c, TScASN1Description::asn1_SUBJECT_DIRECTORY_ATTRIBUTES_EXTENSION_DESC,
                       value);
  AsExtensionError([&] {
    TScLexemInfo* items = c.GetLexem("Attributes");
    for (int i = 0; i < items->GetCount(); ++i) {
      auto attribute = std::make_unique<TScPKCS7Attribute>();
      // The attribute reads its own type and values from the list item; this class only keeps the
      // order.
      attribute->Decode(items->GetItem(i));
      attributes_.Add(std::move(attribute));
    }
  });
}

std::string TScCertSubjectDirectoryAttributesExtension::GetValueAsText() const {
  std::string text;
  for (int i = 0; i < attributes_.Count(); ++i) {
    const TScPKCS7Attribute* a = attributes_.Items(i);
    if (i > 0) text += std::string("; ") + kCRLF;
    text += a->Type().GetDisplayName() + ": ";
    // An attribute may hold several values. They are joined by commas, while attributes are
    // separated by a semicolon and a line break; one without values shows just its type and a
    // colon.
    for (int v = 0; v < a->GetCount(); ++v) {
      if (v > 0) text += ", ";
      text += a->GetValue(v)->GetValueText();
    }
  }
  return text;
}

// ---- distribution points ---------------------------------------------------

TScCertCRLDistributionPointsExtension::TScCertCRLDistributionPointsExtension(std::string_view oid,
                                                                             TBytes value,
                                                                             bool critical)
    : TScCertificateExtension(oid, std::move(value), critical) {
  // The freshest CRL class inherits this constructor, and so its values are decoded by the method
  // below as well.
  DecodeData(Value());
}

void TScCertCRLDistributionPointsExtension::DecodeData(const TBytes& value) {
  points_.Clear();
  TScASN1Compiler c;
  DecodeExtensionValue(c, TScASN1Description::asn1_CRL_DISTRIBUTION_POINTS_EXTENSION_DESC, value);
  AsExtensionError([&] {
    TScLexemInfo* items = c.GetLexem("CRLDistributionPoints");
    for (int i = 0; i < items->GetCount(); ++i) {
      TScComplexLexemInfo* item = items->GetItem(i);
      auto point = std::make_unique<TScCRLDistributionPoint>();
      // The name, reasons and CRL issuer of a point are separate optional elements. Each is read
      // from its own element, and the point joins the list only after all three have been read.
      x509_detail::DecodeDistributionPointName(item->FindLexem("DistributionPoint"),
                                               point->DistributionPointName);
      point->Reasons = x509_detail::ReasonsOf(item->FindLexem("Reasons"));
      point->CRLIssuer.Decode(item->FindLexem("CRLIssuer"));
      points_.Add(std::move(point));
    }
  });
}

std::string TScCertCRLDistributionPointsExtension::GetValueAsText() const {
  std::string text;
  for (int n = 0; n < points_.Count(); ++n) {
    const TScCRLDistributionPoint* p = points_.Items(n);
    if (n > 0) text += std::string("; ") + kCRLF;
    text += ItemNumberText(n + 1) + "CRL Distribution Point " + kCRLF;
    const std::string names = p->DistributionPointName.GetText();
    if (!names.empty()) text += std::string("Distribution Point Name: ") + kCRLF + names;
    // A point that names no reasons is not limited to some of them, so the line is left out
    // instead of showing an empty list.
    if (!p->Reasons.empty()) {
      text += std::string("; ") + kCRLF + "CRL Reasons=" + CRLReasonsText(p->Reasons);
    }
    const std::string issuer = p->CRLIssuer.GetText();
    if (!issuer.empty()) text += std::string("; ") + kCRLF + "CRL Issuer: " + kCRLF + issuer;
  }
  return text;
}

// ---- information access ----------------------------------------------------

TScCertAuthorityInfoAccessExtension::TScCertAuthorityInfoAccessExtension(std::string_view oid,
                                                                         TBytes value,
                                                                         bool critical)
    : TScCertificateExtension(oid, std::move(value), critical) {
  DecodeData(Value());
}

void TScCertAuthorityInfoAccessExtension::DecodeData(const TBytes& value) {
  // The description and "AuthorityInfoAccess" form a pair, the latter being the name of the list
  // in the former. The subject variant passes its own pair and is otherwise decoded alike.
  DecodeInfoAccess(value, TScASN1Description::asn1_AUTHORITY_INFO_ACCESS_EXTENSION_DESC,
                   "AuthorityInfoAccess", accessDescriptions_);
}

std::string TScCertAuthorityInfoAccessExtension::GetValueAsText() const {
  return InfoAccessText(accessDescriptions_, "Authority Info Access");
}

TScCertSubjectInfoAccessExtension::TScCertSubjectInfoAccessExtension(std::string_view oid,
                                                                     TBytes value, bool critical)
    : TScCertificateExtension(oid, std::move(value), critical) {
  DecodeData(Value());
}

void TScCertSubjectInfoAccessExtension::DecodeData(const TBytes& value) {
  DecodeInfoAccess(value, TScASN1Description::asn1_SUBJECT_INFO_ACCESS_EXTENSION_DESC,
                   "SubjectInfoAccess", accessDescriptions_);
}

std::string TScCertSubjectInfoAccessExtension::GetValueAsText() const {
  // The title is the only difference from the authority variant's text, so a change to the layout
  // in InfoAccessText affects both.
  return InfoAccessText(accessDescriptions_, "Subject Info Access");
}

}  // namespace orvelle
