#include "security/x509/name_constraints.h"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <span>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "security/runtime/string_utils.h"
#include "security/x509/certificate.h"
#include "security/x509/certificate_extensions.h"
#include "security/x509/x509_oids.h"

namespace orvelle {

namespace {

using namespace x509_oids;

// The forms of GeneralName this check evaluates; every other kind is one
// form it cannot.
enum class TNameForm : uint8_t { nfDNS, nfRfc822, nfIPAddress, nfDirectory, nfOther };

TNameForm FormOf(TScGeneralNameKind kind) {
  switch (kind) {
    case TScGeneralNameKind::gnDNSName:
      return TNameForm::nfDNS;
    case TScGeneralNameKind::gnRfc822Name:
      return TNameForm::nfRfc822;
    case TScGeneralNameKind::gnIPAddress:
      return TNameForm::nfIPAddress;
    case TScGeneralNameKind::gnDirectoryName:
      return TNameForm::nfDirectory;
    default:
      return TNameForm::nfOther;
  }
}

bool EndsWithNoCase(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && SameTextAscii(text.substr(text.size() - tail.size()), tail);
}

// RFC 5280 4.2.1.10: a DNS name satisfies a base that it equals or extends
// by labels on the left, letters compared without case. A base that begins
// with a dot, as many CAs write it, stands for the names below it only.
bool DNSWithin(std::string_view name, std::string_view base) {
  if (base.empty()) return true;
  if (base.front() == '.') return name.size() > base.size() && EndsWithNoCase(name, base);
  if (name.size() == base.size()) return SameTextAscii(name, base);
  return name.size() > base.size() && name[name.size() - base.size() - 1] == '.' &&
         EndsWithNoCase(name, base);
}

// Whether an excluded base takes in a name the wildcard name stands for.
// "*.example.com" stands for every name of one label more than
// example.com, bad.example.com among them: a CA that may not vouch for
// bad.example.com may not vouch for the wildcard either, whatever host it
// is later matched with.
bool WildcardMeets(std::string_view name, std::string_view base) {
  if (name.size() < 2 || name.substr(0, 2) != "*.") return false;
  const std::string_view domain = name.substr(2);
  const size_t dot = base.find('.');
  return dot != std::string_view::npos && dot > 0 && SameTextAscii(base.substr(dot + 1), domain);
}

// A DNS name a constraint can be checked for: labels that are not empty. A
// base may be empty (every name) and begin with one dot. An empty label
// (a final dot, "..", a lone ".") is no name of RFC 5280's preferred
// syntax, and clients read such names differently, so neither side can be
// trusted to mean what it seems to.
enum class TDNSSide : uint8_t { dsName, dsBase };

bool WellFormedDNS(std::string_view name, TDNSSide side) {
  if (side == TDNSSide::dsBase && name.empty()) return true;
  if (side == TDNSSide::dsBase && name.front() == '.') name.remove_prefix(1);
  if (name.empty() || name.front() == '.' || name.back() == '.') return false;
  return name.find("..") == std::string_view::npos;
}

// A mailbox satisfies a base that is the same mailbox (local part to the
// letter, host without regard to case), its host, or a domain above its
// host when the base begins with a dot.
bool MailboxWithin(std::string_view name, std::string_view base) {
  const size_t at = name.rfind('@');
  if (at == std::string_view::npos) return false;
  const std::string_view host = name.substr(at + 1);
  const size_t baseAt = base.rfind('@');
  if (baseAt != std::string_view::npos) {
    return name.substr(0, at) == base.substr(0, baseAt) &&
           SameTextAscii(host, base.substr(baseAt + 1));
  }
  if (!base.empty() && base.front() == '.') {
    return host.size() > base.size() && EndsWithNoCase(host, base);
  }
  return SameTextAscii(host, base);
}

// A mask of RFC 4632 (CIDR), as RFC 5280 asks of an iPAddress subtree:
// ones, then zeros. Clients differ on other masks, so none is trusted.
bool ContiguousMask(std::span<const uint8_t> mask) {
  bool zeros = false;
  for (uint8_t octet : mask) {
    for (int bit = 7; bit >= 0; --bit) {
      const bool one = (octet >> bit) & 1;
      if (one && zeros) return false;
      zeros = zeros || !one;
    }
  }
  return true;
}

// The address lies in the range (address and mask of the same family).
bool AddressWithin(const TBytes& address, const TBytes& range) {
  if (range.size() != 2 * address.size()) return false;
  const size_t half = address.size();
  for (size_t i = 0; i < half; ++i) {
    if ((address[i] & range[half + i]) != (range[i] & range[half + i])) return false;
  }
  return true;
}

// Directory strings compare as RFC 5280 7.1 asks (after RFC 4518's
// preparation, of which the parts that matter for names CAs write): the
// same text in any of the string types, ASCII letters without case,
// leading and trailing blanks ignored and runs of blanks inside taken as
// one. Other values compare by type and octets.
bool IsDirectoryString(TScASN1DataType type) {
  using enum TScASN1DataType;
  switch (type) {
    case dtPrintableString:
    case dtUTF8String:
    case dtTeletexString:
    case dtBMPString:
    case dtUniversalString:
    case dtIA5String:
    case dtVisibleString:
      return true;
    default:
      return false;
  }
}

// What an attribute compares by: its type, then its prepared text or its
// data type and octets. Two attributes match when their keys are equal.
std::string MatchKey(const TScASN1Attribute& attribute) {
  std::string key = attribute.Type().Value();
  if (IsDirectoryString(attribute.DataType())) {
    key += '\x01';
    bool blank = false;
    for (char c : attribute.GetValueText()) {
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
        blank = true;
        continue;
      }
      if (blank && key.back() != '\x01') key += ' ';
      blank = false;
      key += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
  } else {
    key += '\x02';
    key += static_cast<char>(attribute.DataType());
    key.append(attribute.Data().begin(), attribute.Data().end());
  }
  return key;
}

// A directory name prepared for comparison: for each RDN, the keys of its
// attributes in sorted order, so that two RDNs match when their lists are
// equal whatever the order of their attributes.
using TPreparedDirectory = std::vector<std::vector<std::string>>;

TPreparedDirectory PrepareDirectory(const TScDistinguishedName& name) {
  TPreparedDirectory prepared;
  prepared.reserve(static_cast<size_t>(name.GetCount()));
  for (const auto& rdn : name.RDNs()) {
    std::vector<std::string> keys;
    keys.reserve(static_cast<size_t>(rdn->GetCount()));
    for (int i = 0; i < rdn->GetCount(); ++i) keys.push_back(MatchKey(*rdn->GetValue(i)));
    std::sort(keys.begin(), keys.end());
    prepared.push_back(std::move(keys));
  }
  return prepared;
}

// The name's RDNs begin with those of the base.
bool DirectoryWithin(const TPreparedDirectory& name, const TPreparedDirectory& base) {
  return base.size() <= name.size() && std::equal(base.begin(), base.end(), name.begin());
}

int64_t PreparedSize(const TPreparedDirectory& prepared) {
  int64_t size = 0;
  for (const auto& keys : prepared) {
    for (const std::string& key : keys) size += static_cast<int64_t>(key.size()) + 1;
  }
  return size;
}

// One name of the certificate under test.
struct TConstrainedName {
  TNameForm Form = TNameForm::nfOther;
  TScGeneralNameKind Kind = TScGeneralNameKind::gnUnknown;  // tells the other forms apart
  std::string Text;  // the name as written (DNS names, mailboxes, URIs, ...)
  TBytes Address;    // iPAddress: 4 or 16 octets
  const TScDistinguishedName* Directory = nullptr;
  TPreparedDirectory Prepared;  // of Directory, when a subtree needs it
  bool Evaluable = true;        // of a form and shape a constraint can be checked for
};

TConstrainedName Named(TScGeneralNameKind kind, std::string text) {
  TConstrainedName name;
  name.Form = FormOf(kind);
  name.Kind = kind;
  name.Text = std::move(text);
  return name;
}

// One subtree of the constraints, with what a comparison needs of it.
struct TSubtree {
  const TScGeneralSubtree* Source;
  bool Evaluable;  // a form, shape and distances this code evaluates
  TPreparedDirectory Directory;
  int64_t Cost;  // the most work that comparing a name with it takes
};

TSubtree PrepareSubtree(const TScGeneralSubtree& subtree) {
  const TScGeneralName& base = *subtree.Base;
  TSubtree prepared{&subtree, subtree.Minimum == 0 && !subtree.Maximum.has_value(), {}, 1};
  switch (FormOf(base.Kind())) {
    case TNameForm::nfDNS:
      prepared.Evaluable = prepared.Evaluable && WellFormedDNS(base.Value(), TDNSSide::dsBase);
      prepared.Cost += static_cast<int64_t>(base.Value().size());
      break;
    case TNameForm::nfRfc822:
      prepared.Cost += static_cast<int64_t>(base.Value().size());
      break;
    case TNameForm::nfIPAddress: {
      const TBytes& range = subtree.AddressRange;
      prepared.Evaluable =
          prepared.Evaluable && (range.size() == 8 || range.size() == 32) &&
          ContiguousMask(std::span<const uint8_t>(range).subspan(range.size() / 2));
      break;
    }
    case TNameForm::nfDirectory:
      prepared.Directory = PrepareDirectory(base.DirectoryName());
      prepared.Cost += PreparedSize(prepared.Directory);
      break;
    case TNameForm::nfOther:
      prepared.Evaluable = false;
      break;
  }
  return prepared;
}

// The name as a user would write it; an empty one as its kind and "", so
// that a reason always names something.
std::string NameText(const TConstrainedName& name) {
  std::string text = name.Text;
  if (name.Form == TNameForm::nfDirectory && name.Directory != nullptr) {
    text = name.Directory->GetText();
  } else if (name.Form == TNameForm::nfIPAddress) {
    char buffer[INET6_ADDRSTRLEN] = {};
    const int family = name.Address.size() == 4 ? AF_INET : AF_INET6;
    if ((name.Address.size() == 4 || name.Address.size() == 16) &&
        inet_ntop(family, name.Address.data(), buffer, sizeof buffer) != nullptr) {
      text = buffer;
    }
  }
  if (!text.empty()) return text;
  const std::string_view kind = GeneralNameKindText(name.Kind);
  return kind.empty() ? "\"\"" : std::string(kind) + " \"\"";
}

enum class TSubtreeKind : uint8_t { skPermitted, skExcluded };

bool Within(const TConstrainedName& name, const TSubtree& subtree, TSubtreeKind kind) {
  const TScGeneralName& base = *subtree.Source->Base;
  switch (name.Form) {
    case TNameForm::nfDNS:
      return DNSWithin(name.Text, base.Value()) ||
             (kind == TSubtreeKind::skExcluded && WildcardMeets(name.Text, base.Value()));
    case TNameForm::nfRfc822:
      return MailboxWithin(name.Text, base.Value());
    case TNameForm::nfIPAddress:
      return AddressWithin(name.Address, subtree.Source->AddressRange);
    case TNameForm::nfDirectory:
      return DirectoryWithin(name.Prepared, subtree.Directory);
    case TNameForm::nfOther:
      break;
  }
  return false;
}

bool SameForm(const TConstrainedName& name, const TSubtree& subtree) {
  return name.Kind == subtree.Source->Base->Kind();
}

// The subtrees of one list by the form of their bases, so that a name is
// compared with those of its form alone (the other forms are all one).
using TSubtreesByForm =
    std::array<std::vector<TSubtree>, static_cast<size_t>(TNameForm::nfOther) + 1>;

size_t FormIndex(TNameForm form) {
  return static_cast<size_t>(form);
}
size_t FormIndex(const TScGeneralName& base) {
  return FormIndex(FormOf(base.Kind()));
}
size_t FormIndex(const TConstrainedName& name) {
  return FormIndex(name.Form);
}

// A name and a subtree of one bucket are of one form; only the forms no
// check evaluates differ by their alternative.
bool SameFormInBucket(const TConstrainedName& name, const TSubtree& subtree) {
  return name.Form != TNameForm::nfOther || SameForm(name, subtree);
}

// A common name a client could match a host on: labels of letters, digits,
// hyphens and underscores, the first one possibly a lone "*", none empty
// (the host-name match takes no name with an empty label).
bool IsHostName(std::string_view text) {
  if (text.empty()) return false;
  size_t start = 0;
  for (;;) {
    const size_t dot = text.find('.', start);
    const std::string_view label =
        text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (label.empty()) return false;
    const bool wildcard = start == 0 && label == "*";
    for (char c : label) {
      const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '_';
      if (!ok && !wildcard) return false;
    }
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

// The subject attributes of one type, as text.
std::vector<std::string> AttributeValues(const TScDistinguishedName& name, std::string_view oid) {
  std::vector<std::string> values;
  for (const auto& rdn : name.RDNs()) {
    for (int i = 0; i < rdn->GetCount(); ++i) {
      const TScASN1Attribute* attribute = rdn->GetValue(i);
      if (attribute->Type().Value() == oid) values.push_back(attribute->GetValueText());
    }
  }
  return values;
}

std::vector<TConstrainedName> NamesOf(TScCertificate& certificate, TScChainRole role) {
  std::vector<TConstrainedName> names;
  const TScDistinguishedName& subject = *certificate.GetSubjectName();
  if (subject.GetCount() > 0) {
    names.push_back(Named(TScGeneralNameKind::gnDirectoryName, {}));
    names.back().Directory = &subject;
  }
  bool dnsNames = false;
  const TScExtensions& extensions = *certificate.GetExtensions();
  for (int e = 0; e < extensions.Count(); ++e) {
    const TScCertificateExtension* extension = extensions.GetExtension(e);
    if (typeid(*extension) != typeid(TScCertSubjectAlternativeNameExtension)) continue;
    const TScGeneralNames& list =
        static_cast<const TScCertSubjectAlternativeNameExtension*>(extension)->Names();
    for (int i = 0; i < list.Count(); ++i) {
      const TScGeneralName& name = *list.GetName(i);
      TConstrainedName entry = Named(name.Kind(), name.Value());
      if (entry.Form == TNameForm::nfIPAddress) entry.Address = name.IPAddressBytes();
      if (entry.Form == TNameForm::nfDirectory) entry.Directory = &name.DirectoryName();
      dnsNames = dnsNames || entry.Form == TNameForm::nfDNS;
      names.push_back(std::move(entry));
    }
  }
  for (TConstrainedName& name : names) {
    switch (name.Form) {
      case TNameForm::nfDNS:
        name.Evaluable = WellFormedDNS(name.Text, TDNSSide::dsName);
        break;
      case TNameForm::nfIPAddress:
        name.Evaluable = name.Address.size() == 4 || name.Address.size() == 16;
        break;
      case TNameForm::nfOther:
        name.Evaluable = false;
        break;
      default:
        break;
    }
  }
  // RFC 5280 asks this only of a certificate without subjectAltName;
  // OpenSSL holds the subject's e-mail addresses to the constraints always,
  // and so does this check: a CA that may not vouch for a mailbox does not
  // put it in a subject either.
  for (std::string& mailbox : AttributeValues(subject, kOIdEmailAddress)) {
    names.push_back(Named(TScGeneralNameKind::gnRfc822Name, std::move(mailbox)));
  }
  if (role == TScChainRole::crServer && !dnsNames) {
    for (std::string& common : AttributeValues(subject, kOIdCommonName)) {
      if (IsHostName(common)) {
        names.push_back(Named(TScGeneralNameKind::gnDNSName, std::move(common)));
      }
    }
  }
  return names;
}

}  // namespace

TScNameConstraintResult CheckNameConstraints(const TScCertNameConstraintsExtension& constraints,
                                             TScCertificate& certificate, TScChainRole role,
                                             int64_t* budget) {
  std::vector<TConstrainedName> names = NamesOf(certificate, role);
  const auto subtrees =
      static_cast<int64_t>(constraints.Permitted().size() + constraints.Excluded().size());
  if (subtrees > 0 && static_cast<int64_t>(names.size()) > kMaxNameConstraintChecks / subtrees) {
    return {TScNameConstraintVerdict::ncUnsupported, {}};
  }
  // Every name meets only the subtrees of its own form: names and subtrees
  // of different forms, however many, cost nothing but being taken up.
  const int64_t allowed = budget != nullptr ? *budget : kMaxNameConstraintWork;
  int64_t work = static_cast<int64_t>(names.size()) + subtrees;
  if (work > allowed) return {TScNameConstraintVerdict::ncUnsupported, {}};
  TSubtreesByForm excluded;
  TSubtreesByForm permitted;
  for (const TScGeneralSubtree& subtree : constraints.Excluded()) {
    TSubtree prepared = PrepareSubtree(subtree);
    work += prepared.Cost;
    excluded[FormIndex(*subtree.Base)].push_back(std::move(prepared));
  }
  for (const TScGeneralSubtree& subtree : constraints.Permitted()) {
    TSubtree prepared = PrepareSubtree(subtree);
    work += prepared.Cost;
    permitted[FormIndex(*subtree.Base)].push_back(std::move(prepared));
  }
  // What the comparisons may cost: each name against each subtree of its
  // form, the subtree's size each (a step for a subtree of another of the
  // forms no check evaluates).
  for (const TConstrainedName& name : names) {
    for (const TSubtreesByForm* lists : {&excluded, &permitted}) {
      for (const TSubtree& subtree : (*lists)[FormIndex(name)]) {
        work += SameFormInBucket(name, subtree) ? subtree.Cost : 1;
      }
    }
    if (work > allowed) return {TScNameConstraintVerdict::ncUnsupported, {}};
  }
  if (budget != nullptr) *budget -= work;
  const bool directories = !excluded[FormIndex(TNameForm::nfDirectory)].empty() ||
                           !permitted[FormIndex(TNameForm::nfDirectory)].empty();
  for (TConstrainedName& name : names) {
    if (directories && name.Directory != nullptr) name.Prepared = PrepareDirectory(*name.Directory);
  }

  for (const TConstrainedName& name : names) {
    for (const TSubtree& subtree : excluded[FormIndex(name)]) {
      if (!SameFormInBucket(name, subtree)) continue;
      if (!subtree.Evaluable || !name.Evaluable)
        return {TScNameConstraintVerdict::ncUnsupported, NameText(name)};
      if (Within(name, subtree, TSubtreeKind::skExcluded))
        return {TScNameConstraintVerdict::ncExcluded, NameText(name)};
    }
    bool restricted = false;
    bool inside = false;
    for (const TSubtree& subtree : permitted[FormIndex(name)]) {
      if (!SameFormInBucket(name, subtree)) continue;
      if (!subtree.Evaluable || !name.Evaluable)
        return {TScNameConstraintVerdict::ncUnsupported, NameText(name)};
      restricted = true;
      inside = inside || Within(name, subtree, TSubtreeKind::skPermitted);
    }
    if (restricted && !inside) return {TScNameConstraintVerdict::ncNotPermitted, NameText(name)};
  }
  return {};
}

}  // namespace orvelle
