#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/types.h"

namespace orvelle {

// The grade of a host after a check: 'A' to 'F', or NoGrade when the check
// failed or has not finished. DaysLeft is as THost::DaysLeft; it is compared
// as an unsigned number, so -1 (no end date) counts as far in the future.
// Path is the chain the check validated (the server certificate first, its
// trust anchor last); a weak key the chain rules judge on it caps the grade
// (WeakKeyOfPath).
char ComputeGrade(const TCertificateInfo& info, TCertStatus status, int32_t daysLeft,
                  const TCertChain& path = {});

// One translated sentence saying why a host has Grade: "Grade B: TLS version:
// TLS 1.2; Self-signed certificate (capped at B)". Grade is shown as given.
// An expired status whose end date (Info.NotAfter) has not passed on the
// clock came from a start date (Info.NotBefore) ahead: "Certificate is not
// yet valid (from 5 Mar 2026)".
std::string GradeExplanation(char grade, const TCertificateInfo& info, TCertStatus status,
                             int32_t daysLeft, const TCertChain& path = {});

// 'A' for "TLS 1.3" down to 'D' for "TLS 1.0"; 'F' for anything else.
char GradeFromTLSVersion(std::string_view version);
// Grade moved Steps letters worse; past 'D' it is 'F' ('E' never appears).
char ApplyGradePenalty(char grade, int steps);
// The worse of Grade and Cap.
char CapGrade(char grade, char cap);
// RSA below 2048 bits, EC below 256 bits, or any DSA key. Size 0 is never weak.
bool IsWeakKey(const TCertificateInfo& info);
// The weak key that caps the grade: the weakest of the keys the chain rules
// judge, those of the server certificate (Info) and of the CAs of Path
// below its trust anchor (the anchor's key, like its signature, is the
// store's word, not the chain's). Keys compare by their estimated security
// strength; of two as strong, the one nearer the server. Algorithm empty
// when none is weak.
struct TWeakKey {
  std::string Algorithm;
  int32_t Size = 0;
  std::string Certificate;  // the CA whose key it is; empty for the server's own
};
TWeakKey WeakKeyOfPath(const TCertificateInfo& info, const TCertChain& path);
// A signature algorithm name that mentions SHA-1, MD5, MD2 or MD4.
bool IsWeakSignature(const TCertificateInfo& info);

}  // namespace orvelle
