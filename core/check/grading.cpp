#include "core/check/grading.h"

#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "core/display.h"
#include "core/i18n/language.h"
#include "security/runtime/date_time.h"
#include "security/runtime/exceptions.h"

namespace orvelle {

namespace {

// Thresholds on the days left: at most 6 fails outright, at most 13 costs
// two letters, at most 29 one.
constexpr uint32_t kForcedFailDays = 6;
constexpr uint32_t kTwoStepDays = 13;
constexpr uint32_t kOneStepDays = 29;

// Negative values wrap to huge ones on purpose: no end date is never near.
uint32_t AsUnsigned(int32_t days) {
  return static_cast<uint32_t>(days);
}

std::string AsciiLower(std::string_view s) {
  std::string r(s);
  for (char& c : r) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return r;
}

// The checker also judges a certificate expired while its validity has not
// begun; when the end date has not passed, the start date is why.
std::string ExpiredStatusReason(const TLanguage& language, const TCertificateInfo& info) {
  const bool endPassed = info.NotAfter != 0 && info.NotAfter < Now();
  if (info.NotBefore == 0 || !std::isfinite(info.NotBefore) || endPassed) {
    return language.Translate("Certificate has expired");
  }
  return FormatMessage(language.Translate("Certificate is not yet valid (from %s)"),
                       {FormatExpiryDate(info.NotBefore)});
}

bool IsWeakKeyOf(const std::string& algorithm, int32_t size) {
  if (algorithm == "RSA") return size >= 1 && size <= 2047;
  if (algorithm == "EC") return size >= 1 && size <= 255;
  return algorithm == "DSA";
}

// Estimated security strength in bits, so that keys of different kinds
// compare: half the size of an elliptic-curve key; for RSA and DSA the
// work of the general number field sieve on a modulus of that size, as
// NIST SP 800-56B Rev. 2 (appendix D) estimates it: about 80 for 1024 bits
// and 110 for 2048, so RSA 2048 falls below EC 224.
double KeyStrength(const std::string& algorithm, int32_t size) {
  if (algorithm == "EC") return size / 2.0;
  // The estimate holds for real sizes only; a tiny (or unknown) modulus
  // protects nothing.
  if (size < 64) return 0;
  const double n = size * std::log(2.0);
  const double work = 1.923 * std::cbrt(n) * std::pow(std::log(n), 2.0 / 3.0) - 4.69;
  return work / std::log(2.0);
}

}  // namespace

char GradeFromTLSVersion(std::string_view version) {
  if (version == "TLS 1.3") return 'A';
  if (version == "TLS 1.2") return 'B';
  if (version == "TLS 1.1") return 'C';
  if (version == "TLS 1.0") return 'D';
  return 'F';
}

char ApplyGradePenalty(char grade, int steps) {
  if (grade < 'A' || grade > 'D') return 'F';
  const int position = grade - 'A' + steps;
  return position <= 3 ? static_cast<char>('A' + position) : 'F';
}

char CapGrade(char grade, char cap) {
  return static_cast<unsigned char>(grade) > static_cast<unsigned char>(cap) ? grade : cap;
}

bool IsWeakKey(const TCertificateInfo& info) {
  return IsWeakKeyOf(info.KeyAlgorithm, info.KeySize);
}

TWeakKey WeakKeyOfPath(const TCertificateInfo& info, const TCertChain& path) {
  TWeakKey weakest;
  double strength = 0;
  auto consider = [&](const std::string& algorithm, int32_t size, const std::string& name) {
    if (!IsWeakKeyOf(algorithm, size)) return;
    const double s = KeyStrength(algorithm, size);
    if (!weakest.Algorithm.empty() && s >= strength) return;
    weakest = {algorithm, size, name};
    strength = s;
  };
  consider(info.KeyAlgorithm, info.KeySize, {});
  // The key of a CA below the trust anchor verifies the signatures below
  // it: whoever breaks it can forge the server's certificate as well as
  // whoever breaks the server's own key. The path's first certificate is
  // the server's (Info).
  for (size_t i = 1; i + 1 < path.size(); ++i) {
    const TCertChainItem& ca = path[i];
    consider(ca.KeyAlgorithm, ca.KeySize, ca.Subject.empty() ? ca.SerialNumber : ca.Subject);
  }
  return weakest;
}

bool IsWeakSignature(const TCertificateInfo& info) {
  const std::string name = AsciiLower(info.SignatureAlgorithm);
  for (const std::string_view weak : {"sha1", "md5", "md2", "md4"}) {
    // A digit after the name makes another hash of it: "ripemd256" holds
    // "md2" and is no MD2.
    for (size_t at = name.find(weak); at != std::string::npos; at = name.find(weak, at + 1)) {
      const size_t after = at + weak.size();
      if (after == name.size() || name[after] < '0' || name[after] > '9') return true;
    }
  }
  return false;
}

char ComputeGrade(const TCertificateInfo& info, TCertStatus status, int32_t daysLeft,
                  const TCertChain& path) {
  switch (status) {
    case TCertStatus::csExpired:
    case TCertStatus::csChainError:
    case TCertStatus::csMismatch:
      return 'F';
    case TCertStatus::csUnreachable:
    case TCertStatus::csTLSError:
    case TCertStatus::csPending:
    case TCertStatus::csChecking:
      return NoGrade;
    case TCertStatus::csOK:
    case TCertStatus::csExpiring:
      break;
  }
  const uint32_t days = AsUnsigned(daysLeft);
  if (days <= kForcedFailDays) return 'F';
  char grade = GradeFromTLSVersion(info.TLSVersion);
  if (grade == 'F') return 'F';
  if (info.IsSelfSigned) grade = CapGrade(grade, 'B');
  if (!WeakKeyOfPath(info, path).Algorithm.empty()) grade = CapGrade(grade, 'C');
  if (IsWeakSignature(info)) grade = CapGrade(grade, 'C');
  if (days <= kTwoStepDays) return ApplyGradePenalty(grade, 2);
  if (days <= kOneStepDays) return ApplyGradePenalty(grade, 1);
  return grade;
}

std::string GradeExplanation(char grade, const TCertificateInfo& info, TCertStatus status,
                             int32_t daysLeft, const TCertChain& path) {
  const TLanguage& language = GetLanguage();
  std::vector<std::string> reasons;
  switch (status) {
    case TCertStatus::csExpired:
      reasons.push_back(ExpiredStatusReason(language, info));
      break;
    case TCertStatus::csChainError:
      reasons.push_back(language.Translate("Certificate chain validation failed"));
      break;
    case TCertStatus::csMismatch:
      reasons.push_back(language.Translate("Hostname does not match certificate"));
      break;
    case TCertStatus::csUnreachable:
      reasons.push_back(language.Translate("Host is unreachable"));
      break;
    case TCertStatus::csTLSError:
      reasons.push_back(language.Translate("TLS handshake failed"));
      break;
    default:
      break;
  }
  if (status == TCertStatus::csOK || status == TCertStatus::csExpiring) {
    reasons.push_back(FormatMessage(language.Translate("TLS version: %s"), {info.TLSVersion}));
    if (info.IsSelfSigned) {
      reasons.push_back(language.Translate("Self-signed certificate (capped at B)"));
    }
    const TWeakKey weak = WeakKeyOfPath(info, path);
    if (!weak.Certificate.empty()) {
      reasons.push_back(
          FormatMessage(language.Translate("Weak key of %s: %s %d-bit (capped at C)"),
                        {weak.Certificate, weak.Algorithm, static_cast<long long>(weak.Size)}));
    } else if (!weak.Algorithm.empty()) {
      reasons.push_back(FormatMessage(language.Translate("Weak key: %s %d-bit (capped at C)"),
                                      {weak.Algorithm, static_cast<long long>(weak.Size)}));
    }
    if (IsWeakSignature(info)) {
      reasons.push_back(FormatMessage(language.Translate("Weak signature: %s (capped at C)"),
                                      {info.SignatureAlgorithm}));
    }
    const uint32_t days = AsUnsigned(daysLeft);
    const char* expiry = nullptr;
    if (days <= kForcedFailDays) {
      expiry = "Expires in %d days (forced F)";
    } else if (days <= kTwoStepDays) {
      expiry = "Expires in %d days (-2 grade penalty)";
    } else if (days <= kOneStepDays) {
      expiry = "Expires in %d days (-1 grade penalty)";
    }
    if (expiry != nullptr) {
      reasons.push_back(
          FormatMessage(language.Translate(expiry), {static_cast<long long>(daysLeft)}));
    }
  }
  std::string text = FormatMessage(language.Translate("Grade %s"), {std::string(1, grade)});
  for (size_t i = 0; i < reasons.size(); ++i) {
    text += i == 0 ? ": " : "; ";
    text += reasons[i];
  }
  return text;
}

}  // namespace orvelle
