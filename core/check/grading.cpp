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
  if (IsWeakKey(info)) return {info.KeyAlgorithm, info.KeySize};
  // A key of a CA, the trust anchor's too, verifies the signatures below
  // it: whoever breaks it can forge the server's certificate as well as
  // whoever breaks the server's own key.
  for (size_t i = 1; i < path.size(); ++i) {
    if (IsWeakKeyOf(path[i].KeyAlgorithm, path[i].KeySize)) {
      return {path[i].KeyAlgorithm, path[i].KeySize};
    }
  }
  return {};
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
    if (const TWeakKey weak = WeakKeyOfPath(info, path); !weak.Algorithm.empty()) {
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
