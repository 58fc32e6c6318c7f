#pragma once

// Helpers shared by the extension classes; not for use outside this folder.

#include <string>

#include "security/runtime/exceptions.h"
#include "security/runtime/types.h"
#include "security/x509/asn1/asn1_compiler.h"
#include "security/x509/certificate_extension.h"
#include "security/x509/general_name.h"

namespace orvelle::x509_detail {

inline constexpr const char* kCRLF = "\r\n";

// Decodes an extension value against its schema with the certificate
// element budget, read exactly; data that does not fit (octets the schema
// does not take among them) raises seWrongExtensionData.
void DecodeExtensionValue(TScASN1Compiler& compiler, TScASN1Description description,
                          const TBytes& value);

// Runs a decoding step; any EScError it raises (bad framing, a value that
// does not convert) becomes seWrongExtensionData, the one error of an
// undecodable extension.
template <class F>
void AsExtensionError(F&& step) {
  try {
    step();
  } catch (const EScError& e) {
    if (e.ErrorCode() == TScErrorCode::seWrongExtensionData) throw;
    throw EScError(TScErrorCode::seWrongExtensionData);
  }
}

// Text, dotted identifier or octets of an element that may be absent ('').
std::string TextOf(TScLexemInfo* e);
std::string OIdTextOf(TScLexemInfo* e);
TBytes OctetsOf(TScLexemInfo* e);

// Reason flags of a ReasonFlags BIT STRING (empty when absent).
TScCRLReasons ReasonsOf(TScLexemInfo* bits);

// Fills `names` from a DistributionPointName CHOICE (absent: nothing).
void DecodeDistributionPointName(TScLexemInfo* choice, TScGeneralNames& names);

// "True" / "False".
inline const char* BooleanText(bool value) {
  return value ? "True" : "False";
}

}  // namespace orvelle::x509_detail
