#include "security/x509/name_constraints.h"

#include <arpa/inet.h>
#include <sys/socket.h>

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

// The forms of GeneralName, as the decoder names the chosen alternative.
enum class TNameForm : uint8_t { nfDNS, nfRfc822, nfIPAddress, nfDirectory, nfOther };

TNameForm FormOf(const TScGeneralName& name) {
  const std::string& type = name.NameType();
  if (type == "DNSName") return TNameForm::nfDNS;
  if (type == "Rfc822Name") return TNameForm::nfRfc822;
  if (type == "IPAddress") return TNameForm::nfIPAddress;
  if (type == "DirectoryName") return TNameForm::nfDirectory;
  return TNameForm::nfOther;
}

// One name of the certificate under test.
struct TConstrainedName {
  TNameForm Form;
  std::string Type;  // the alternative's name; tells the other forms apart
  std::string Text;  // the name as written (DNS names, mailboxes, URIs, ...)
  TBytes Address;    // iPAddress: 4 or 16 octets
  const TScDistinguishedName* Directory = nullptr;
};

std::string NameText(const TConstrainedName& name) {
  if (name.Form == TNameForm::nfDirectory && name.Directory != nullptr) {
    return name.Directory->GetText();
  }
  if (name.Form == TNameForm::nfIPAddress) {
    char buffer[INET6_ADDRSTRLEN] = {};
    const int family = name.Address.size() == 4 ? AF_INET : AF_INET6;
    if ((name.Address.size() == 4 || name.Address.size() == 16) &&
        inet_ntop(family, name.Address.data(), buffer, sizeof buffer) != nullptr) {
      return buffer;
    }
  }
  return name.Text;
}

std::string_view WithoutFinalDot(std::string_view name) {
  if (!name.empty() && name.back() == '.') name.remove_suffix(1);
  return name;
}

bool EndsWithNoCase(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && SameTextAscii(text.substr(text.size() - tail.size()), tail);
}

// RFC 5280 4.2.1.10: a DNS name satisfies a base that it equals or extends
// by labels on the left, letters compared without case. A base that begins
// with a dot, as many CAs write it, stands for the names below it only.
bool DNSWithin(std::string_view name, std::string_view base) {
  const std::string_view n = WithoutFinalDot(name);
  const std::string_view b = WithoutFinalDot(base);
  if (b.empty()) return true;
  if (b.front() == '.') return n.size() > b.size() && EndsWithNoCase(n, b);
  if (n.size() == b.size()) return SameTextAscii(n, b);
  return n.size() > b.size() && n[n.size() - b.size() - 1] == '.' && EndsWithNoCase(n, b);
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

// The address lies in the range (address and mask of the same family).
bool AddressWithin(const TBytes& address, const TBytes& range) {
  if (range.size() != 2 * address.size()) return false;
  const size_t half = address.size();
  for (size_t i = 0; i < half; ++i) {
    if ((address[i] & range[half + i]) != (range[i] & range[half + i])) return false;
  }
  return true;
}

// The name's RDNs begin with those of the base.
bool DirectoryWithin(const TScDistinguishedName& name, const TScDistinguishedName& base) {
  if (base.GetCount() > name.GetCount()) return false;
  for (int i = 0; i < base.GetCount(); ++i) {
    if (!name.RDNs().Items(i)->IsEqual(base.RDNs().Items(i))) return false;
  }
  return true;
}

// Whether a subtree is one this code evaluates for Name: the forms above,
// well formed, and at the distances RFC 5280 allows.
bool Evaluable(const TScGeneralSubtree& subtree, const TConstrainedName& name) {
  if (subtree.Minimum != 0 || subtree.Maximum.has_value()) return false;
  switch (name.Form) {
    case TNameForm::nfIPAddress:
      // A subtree of the other address family is no match, not an error.
      return (name.Address.size() == 4 || name.Address.size() == 16) &&
             (subtree.AddressRange.size() == 8 || subtree.AddressRange.size() == 32);
    case TNameForm::nfOther:
      return false;
    default:
      return true;
  }
}

bool Within(const TConstrainedName& name, const TScGeneralSubtree& subtree) {
  const TScGeneralName& base = *subtree.Base;
  switch (name.Form) {
    case TNameForm::nfDNS:
      return DNSWithin(name.Text, base.Value());
    case TNameForm::nfRfc822:
      return MailboxWithin(name.Text, base.Value());
    case TNameForm::nfIPAddress:
      return AddressWithin(name.Address, subtree.AddressRange);
    case TNameForm::nfDirectory:
      return name.Directory != nullptr && DirectoryWithin(*name.Directory, base.DirectoryName());
    case TNameForm::nfOther:
      break;
  }
  return false;
}

bool SameForm(const TConstrainedName& name, const TScGeneralSubtree& subtree) {
  return name.Type == subtree.Base->NameType();
}

// A common name a client could match a host on: labels of letters, digits,
// hyphens and underscores, the first one possibly a lone "*".
bool IsHostName(std::string_view text) {
  if (text.empty()) return false;
  size_t start = 0;
  for (;;) {
    const size_t dot = text.find('.', start);
    const std::string_view label =
        text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (label.empty()) return dot == std::string_view::npos && start > 0;  // a final dot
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
    names.push_back({TNameForm::nfDirectory, "DirectoryName", {}, {}, &subject});
  }
  bool anyAltName = false;
  bool dnsNames = false;
  const TScExtensions& extensions = *certificate.GetExtensions();
  for (int e = 0; e < extensions.Count(); ++e) {
    const TScCertificateExtension* extension = extensions.GetExtension(e);
    if (typeid(*extension) != typeid(TScCertSubjectAlternativeNameExtension)) continue;
    anyAltName = true;
    const TScGeneralNames& list =
        static_cast<const TScCertSubjectAlternativeNameExtension*>(extension)->Names();
    for (int i = 0; i < list.Count(); ++i) {
      const TScGeneralName& name = *list.GetName(i);
      TConstrainedName entry{FormOf(name), name.NameType(), name.Value(), {}, nullptr};
      if (entry.Form == TNameForm::nfIPAddress) entry.Address = name.IPAddressBytes();
      if (entry.Form == TNameForm::nfDirectory) entry.Directory = &name.DirectoryName();
      dnsNames = dnsNames || entry.Form == TNameForm::nfDNS;
      names.push_back(std::move(entry));
    }
  }
  if (!anyAltName) {
    for (std::string& mailbox : AttributeValues(subject, kOIdEmailAddress)) {
      names.push_back({TNameForm::nfRfc822, "Rfc822Name", std::move(mailbox), {}, nullptr});
    }
  }
  if (role == TScChainRole::crServer && !dnsNames) {
    for (std::string& common : AttributeValues(subject, kOIdCommonName)) {
      if (IsHostName(common)) {
        names.push_back({TNameForm::nfDNS, "DNSName", std::move(common), {}, nullptr});
      }
    }
  }
  return names;
}

}  // namespace

TScNameConstraintResult CheckNameConstraints(const TScCertNameConstraintsExtension& constraints,
                                             TScCertificate& certificate, TScChainRole role) {
  const std::vector<TConstrainedName> names = NamesOf(certificate, role);
  const auto subtrees =
      static_cast<int64_t>(constraints.Permitted().size() + constraints.Excluded().size());
  if (subtrees > 0 && static_cast<int64_t>(names.size()) > kMaxNameConstraintChecks / subtrees) {
    return {TScNameConstraintVerdict::ncUnsupported, {}};
  }
  for (const TConstrainedName& name : names) {
    for (const TScGeneralSubtree& subtree : constraints.Excluded()) {
      if (!SameForm(name, subtree)) continue;
      if (!Evaluable(subtree, name))
        return {TScNameConstraintVerdict::ncUnsupported, NameText(name)};
      if (Within(name, subtree)) return {TScNameConstraintVerdict::ncExcluded, NameText(name)};
    }
    bool restricted = false;
    bool permitted = false;
    for (const TScGeneralSubtree& subtree : constraints.Permitted()) {
      if (!SameForm(name, subtree)) continue;
      if (!Evaluable(subtree, name))
        return {TScNameConstraintVerdict::ncUnsupported, NameText(name)};
      restricted = true;
      permitted = permitted || Within(name, subtree);
    }
    if (restricted && !permitted) return {TScNameConstraintVerdict::ncNotPermitted, NameText(name)};
  }
  return {};
}

}  // namespace orvelle
