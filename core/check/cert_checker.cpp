#include "core/check/cert_checker.h"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <algorithm>
#include <vector>

#include "core/check/chain_reason.h"
#include "core/host.h"
#include "security/runtime/date_time.h"
#include "security/runtime/exceptions.h"
#include "security/runtime/string_utils.h"
#include "security/tls/certificate_chain_check.h"
#include "security/tls/cipher_suites.h"
#include "security/tls/ssl_client.h"
#include "security/x509/certificate.h"
#include "security/x509/certificate_extensions.h"
#include "security/x509/stores/system_cert_storage.h"

namespace orvelle {

namespace {

constexpr const char* kCommonName = "2.5.4.3";
constexpr int32_t kExpiringDays = 30;
constexpr const char* kNoCertificate = "TLS handshake completed but no certificate received";

// Words of a failure text that mean the host could not be reached.
constexpr std::string_view kUnreachableWords[] = {"timeout", "connect", "refused", "unreachable",
                                                  "unknown host"};

bool IsBlankOrControl(unsigned char c) {
  return c <= ' ';
}

// The octets of an address written as text (IPv6 also in brackets); empty
// for any other text.
std::vector<uint8_t> AddressOctets(std::string_view text) {
  std::string address(text);
  if (address.size() > 2 && address.front() == '[' && address.back() == ']') {
    address = address.substr(1, address.size() - 2);
  }
  uint8_t buffer[16];
  if (inet_pton(AF_INET, address.c_str(), buffer) == 1) return {buffer, buffer + 4};
  if (inet_pton(AF_INET6, address.c_str(), buffer) == 1) return {buffer, buffer + 16};
  return {};
}

// A name written in the characters of a DNS name (RFC 1034 letters, digits
// and hyphens, the underscore some use, "*" of a wildcard, dots). The other
// kinds of name read into the SANs carry a character a DNS name cannot
// (a mailbox's "@", a URI's ":", "=" in a directory or other name, the
// blanks of octets shown in hexadecimal).
bool WrittenAsDNSName(std::string_view text) {
  if (text.empty()) return false;
  return std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '*' || c == '.';
  });
}

// The text of an iPAddress entry: dotted IPv4, RFC 5952 IPv6; the stored
// text when the octets are neither.
std::string AddressText(const TScGeneralName& name) {
  const TBytes& octets = name.IPAddressBytes();
  char buffer[INET6_ADDRSTRLEN] = {};
  if (octets.size() == 4 && inet_ntop(AF_INET, octets.data(), buffer, sizeof buffer) != nullptr) {
    return buffer;
  }
  if (octets.size() == 16 && inet_ntop(AF_INET6, octets.data(), buffer, sizeof buffer) != nullptr) {
    return buffer;
  }
  return name.Value();
}

}  // namespace

TCertChecker::TCertChecker(TScStorage* trustStore) : trustStore_(trustStore) {}

TCertChecker::TCertChecker(std::unique_ptr<TScStorage> trustStore)
    : trustStore_(trustStore.get()), ownedTrustStore_(std::move(trustStore)) {}

TCertChecker::~TCertChecker() = default;

void TCertChecker::Abort() {
  std::lock_guard g(abortLock_);
  aborted_ = true;
  if (activeClient_ != nullptr) activeClient_->Abort();
}

bool TCertChecker::Aborted() const {
  std::lock_guard g(abortLock_);
  return aborted_;
}

void TCertChecker::Check(const std::string& address, int32_t port, TCertCheckResult& result,
                         int32_t timeoutMs) {
  result.Success = false;
  ClearCertificateInfo(result.Certificate);
  result.Chain.clear();
  result.ValidationStatus = {};
  result.ErrorMessage.clear();
  result.Status = TCertStatus::csPending;
  capturedChain_.reset();
  capturedStatus_ = {};
  capturedProblem_ = {};

  TScSSLClient client;
  client.SetHostName(address);
  client.SetPort(port);
  // Whole seconds; below one second the client would wait without limit.
  client.SetTimeout(std::max<int32_t>(1, timeoutMs / 1000));
  client.SetProtocols({TScSSLProtocol::spTls1, TScSSLProtocol::spTls11, TScSSLProtocol::spTls12,
                       TScSSLProtocol::spTls13});
  // Hosts with only IPv6 addresses, or whose first address is dead, are
  // checked through the next address.
  client.SetIPVersion(TIPVersion::ivIPBoth);
  auto& security = client.SecurityOptions();
  security.IgnoreServerCertificateValidity = true;
  security.IgnoreServerCertificateConstraints = true;
  security.IgnoreServerCertificateInsecurity = true;
  security.TrustSelfSignedCertificate = true;
  security.DisableCRLValidation = true;
  security.ServerName = address;
  client.OnServerCertificateValidation = [this](TScSSLClient& sender, TScCertificate*,
                                                const std::vector<TScCertificate*>& chain,
                                                TScCertificateStatusSet& status) {
    ServerCertificateValidation(sender, chain, status);
  };
  if (trustStore_ != nullptr) client.SetStorage(trustStore_);

  {
    std::lock_guard g(abortLock_);
    activeClient_ = &client;
    if (aborted_) client.Abort();
  }
  try {
    Run(client, address, result);
  } catch (const std::exception& e) {
    // The connection and the reading of the certificate; what was read
    // before the failure stays.
    result.Success = false;
    result.Status = ClassifyFailure(e);
    result.ErrorMessage = e.what();
    // A certificate the server sent that cannot be read ends the
    // handshake with a mere "message is invalid": say which one, and why.
    const TScChainProblem problem = client.ServerChainProblem();
    if (problem.Unreadable()) result.ErrorMessage = ChainProblemText(problem);
  }
  std::lock_guard g(abortLock_);
  activeClient_ = nullptr;
}

void TCertChecker::Run(TScSSLClient& client, const std::string& address, TCertCheckResult& result) {
  client.Connect();
  client.SetIsSecure(true);
  const TScSSLSessionInfo* session = client.GetSessionInfo();
  TScCertificate* certificate = session != nullptr ? session->RemoteCertificate : nullptr;
  if (certificate == nullptr) {
    result.Status = TCertStatus::csTLSError;
    result.ErrorMessage = kNoCertificate;
  } else {
    ReadCertificateInfo(*certificate, result.Certificate);
    result.Certificate.TLSVersion = TLSVersionName(session->Protocol);
    result.Certificate.CipherSuite = TCipherSuites::CipherAlgorithmToName(session->CipherAlgorithm);
    result.ValidationStatus = capturedStatus_;
    if (capturedChain_) {
      result.Chain = std::move(*capturedChain_);
      capturedChain_.reset();
    }
    result.Success = true;
    result.Status =
        DecideStatus(result.Certificate, result.ValidationStatus, capturedProblem_, address, Now());
    // A refused chain says why, in the detail panel, the history and the
    // reports.
    if (result.Status == TCertStatus::csChainError) {
      result.ErrorMessage = ChainProblemText(capturedProblem_);
    }
  }
  client.Disconnect();
}

void TCertChecker::ServerCertificateValidation(TScSSLClient& client,
                                               const std::vector<TScCertificate*>& chain,
                                               TScCertificateStatusSet& status) {
  capturedChain_ = ReadChain(chain);
  capturedStatus_ = status;
  capturedProblem_ = client.ServerChainProblem();
  // The checker grades the certificate itself: the handshake goes on.
  status = {};
}

TCertChain TCertChecker::ReadChain(const std::vector<TScCertificate*>& certificates) {
  TCertChain chain;
  chain.reserve(certificates.size());
  for (TScCertificate* certificate : certificates) {
    TCertChainItem item;
    item.Subject = certificate->GetSubject();
    item.Issuer = certificate->GetIssuer();
    item.NotBefore = certificate->GetNotBefore();
    item.NotAfter = certificate->GetNotAfter();
    item.IsSelfSigned = certificate->GetSelfSigned();
    item.SerialNumber = LowerCaseAscii(certificate->GetSerialNumber());
    // The keys of the path cap the grade; one this system cannot read
    // names no size.
    try {
      if (const std::shared_ptr<TScKey> key = certificate->GetKey()) {
        item.KeyAlgorithm = KeyAlgorithmName(key->GetAlgorithm());
        item.KeySize = key->GetBitCount();
      }
    } catch (const Exception&) {
      item.KeyAlgorithm.clear();
      item.KeySize = 0;
    }
    chain.push_back(std::move(item));
  }
  return chain;
}

void TCertChecker::ReadCertificateInfo(TScCertificate& certificate, TCertificateInfo& info) {
  ClearCertificateInfo(info);
  if (const TScDistinguishedName* subject = certificate.GetSubjectName()) {
    if (subject->IndexOf(kCommonName) >= 0) info.SubjectCN = subject->GetValueByOId(kCommonName);
  }
  if (info.SubjectCN.empty()) info.SubjectCN = certificate.GetSubject();
  info.Issuer = certificate.GetIssuer();
  info.NotBefore = certificate.GetNotBefore();
  info.NotAfter = certificate.GetNotAfter();
  info.SerialNumber = LowerCaseAscii(certificate.GetSerialNumber());
  info.IsSelfSigned = certificate.GetSelfSigned();
  info.SANs = ReadSubjectAltNames(certificate);
  try {
    info.Fingerprint = certificate.GetFingerprint(TScHashAlgorithm::haSHA2_256);
  } catch (const std::exception&) {
    info.Fingerprint.clear();
  }
  if (const std::shared_ptr<TScKey> key = certificate.GetKey()) {
    info.KeyAlgorithm = KeyAlgorithmName(key->GetAlgorithm());
    info.KeySize = key->GetBitCount();
  }
  try {
    info.SignatureAlgorithm = certificate.GetSignatureAlgorithm()->Algorithm().GetDisplayName();
  } catch (const std::exception&) {
    info.SignatureAlgorithm.clear();
  }
}

std::string TCertChecker::ReadSubjectAltNames(TScCertificate& certificate) {
  const TScExtensions* extensions = certificate.GetExtensions();
  if (extensions == nullptr) return {};
  const auto* san = extensions->FindExtensionByClass<TScCertSubjectAlternativeNameExtension>();
  if (san == nullptr) return {};
  std::vector<std::string> items;
  const TScGeneralNames& names = san->Names();
  for (int i = 0; i < names.Count(); ++i) {
    const TScGeneralName& name = *names.GetName(i);
    items.push_back(name.Kind() == TScGeneralNameKind::gnIPAddress ? AddressText(name)
                                                                   : name.Value());
  }
  return JoinCommaText(items);
}

std::string TCertChecker::KeyAlgorithmName(TScAsymmetricAlgorithm algorithm) {
  return std::string(AsymmetricAlgorithmName(algorithm));
}

std::string TCertChecker::TLSVersionName(TScSSLProtocol protocol) {
  switch (protocol) {
    case TScSSLProtocol::spSsl3:
      return "SSL 3.0";
    case TScSSLProtocol::spTls1:
      return "TLS 1.0";
    case TScSSLProtocol::spTls11:
      return "TLS 1.1";
    case TScSSLProtocol::spTls12:
      return "TLS 1.2";
    case TScSSLProtocol::spTls13:
      return "TLS 1.3";
  }
  return {};
}

TCertStatus TCertChecker::DecideStatus(const TCertificateInfo& info, TScCertificateStatusSet flags,
                                       const TScChainProblem& problem, std::string_view address,
                                       TDateTime now) {
  // Outside the validity period on either side: every client refuses a
  // certificate that is not valid yet, too.
  if (info.NotAfter != 0 && info.NotAfter < now) return TCertStatus::csExpired;
  if (IsNotYetValidAt(info.NotBefore, now)) return TCertStatus::csExpired;
  if ((flags.bits() & kChainErrorMask) != 0 || problem.Found()) return TCertStatus::csChainError;
  // The chain check matched the host as clients do (RFC 6125: the common
  // name only without DNS names, an IP address only against iPAddress
  // names); the names read into Info alone cannot tell a DNS name from an
  // address, nor whether the common name may count.
  if (flags.contains(TScCertificateStatus::csInvalidSubjectName) ||
      !MatchesHostName(info, address)) {
    return TCertStatus::csMismatch;
  }
  if (info.NotAfter == 0) return TCertStatus::csOK;
  return DaysLeftAt(info.NotAfter, now) <= kExpiringDays ? TCertStatus::csExpiring
                                                         : TCertStatus::csOK;
}

bool TCertChecker::MatchesHostName(const TCertificateInfo& info, std::string_view address) {
  const std::string_view host = TrimControlChars(address);
  const std::vector<uint8_t> hostAddress = AddressOctets(host);
  bool dnsNames = false;
  for (const std::string& entry : SplitCommaText(info.SANs)) {
    const std::string_view item = TrimControlChars(entry);
    const std::vector<uint8_t> itemAddress = AddressOctets(item);
    if (!itemAddress.empty()) {
      if (itemAddress == hostAddress) return true;
    } else if (WrittenAsDNSName(item)) {
      dnsNames = true;
      if (hostAddress.empty() && TScTLSCertificateChain::MatchHostName(host, item)) return true;
    }
  }
  // The common name counts for a host name, and only without DNS names
  // (RFC 6125 6.4.4).
  if (!hostAddress.empty() || dnsNames || info.SubjectCN.empty()) return false;
  return TScTLSCertificateChain::MatchHostName(host, TrimControlChars(info.SubjectCN));
}

bool TCertChecker::MatchHostPattern(std::string_view pattern, std::string_view host) {
  const std::string p = LowerCaseAscii(TrimControlChars(pattern));
  const std::string h = LowerCaseAscii(TrimControlChars(host));
  if (p == h) return true;
  if (p.size() <= 2 || p.compare(0, 2, "*.") != 0) return false;
  const std::string_view suffix = std::string_view(p).substr(1);  // from the dot
  // A wildcard over a single label (*.com) would cover a whole top-level
  // domain: no client lets it match anything.
  if (suffix.find('.', 1) == std::string_view::npos) return false;
  const size_t dot = h.find('.');
  if (dot == std::string::npos) return false;
  return std::string_view(h).substr(dot) == suffix;
}

TCertStatus TCertChecker::ClassifyFailure(const std::exception& error) {
  // The security code's own failures (alerts, certificates, keys) are TLS
  // errors whatever their text says.
  if (dynamic_cast<const EScError*>(&error) != nullptr) return TCertStatus::csTLSError;
  if (dynamic_cast<const Exception*>(&error) == nullptr) return TCertStatus::csTLSError;
  const std::string text = LowerCaseAscii(error.what());
  for (std::string_view word : kUnreachableWords) {
    if (text.find(word) != std::string::npos) return TCertStatus::csUnreachable;
  }
  return TCertStatus::csTLSError;
}

std::string TCertChecker::JoinCommaText(const std::vector<std::string>& items) {
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ',';
    const std::string& item = items[i];
    const bool quote =
        item.empty() || std::any_of(item.begin(), item.end(), [](char c) {
          return IsBlankOrControl(static_cast<unsigned char>(c)) || c == ',' || c == '"';
        });
    if (!quote) {
      out += item;
      continue;
    }
    out += '"';
    for (char c : item) {
      if (c == '"') out += '"';
      out += c;
    }
    out += '"';
  }
  return out;
}

std::vector<std::string> TCertChecker::SplitCommaText(std::string_view text) {
  std::vector<std::string> items;
  size_t i = 0;
  auto skipSeparators = [&] {
    while (i < text.size() && IsBlankOrControl(static_cast<unsigned char>(text[i]))) ++i;
  };
  skipSeparators();
  while (i < text.size()) {
    std::string item;
    if (text[i] == '"') {
      ++i;
      while (i < text.size()) {
        if (text[i] == '"') {
          if (i + 1 < text.size() && text[i + 1] == '"') {
            item += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        item += text[i++];
      }
      // Whatever follows the closing quote up to the next separator
      // belongs to the item as well.
      while (i < text.size() && text[i] != ',' &&
             !IsBlankOrControl(static_cast<unsigned char>(text[i]))) {
        item += text[i++];
      }
    } else {
      while (i < text.size() && text[i] != ',' &&
             !IsBlankOrControl(static_cast<unsigned char>(text[i]))) {
        item += text[i++];
      }
    }
    items.push_back(std::move(item));
    skipSeparators();
    if (i < text.size() && text[i] == ',') {
      ++i;
      skipSeparators();
      // A comma at the very end stands for one more, empty item.
      if (i == text.size()) items.emplace_back();
    }
  }
  return items;
}

std::unique_ptr<TScStorage> CreateTrustStore() {
  auto storage = std::make_unique<TScCryptoAPIStorage>();
  storage->SetCertProviderType(TScCertProviderType::ptSystem);
  storage->SetCertStoreName("Root");
  storage->SetCertLocation(TScCertLocation::clLocalMachine);
  storage->SetReadOnly(true);
  return storage;
}

}  // namespace orvelle
