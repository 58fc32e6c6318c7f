/*
 * Turns the raw octets of CRL and CRL entry extensions into typed fields, and those fields into
 * display text. Each constructor passes its arguments to the base class and then runs its own
 * DecodeData, which compiles the octets against an ASN.1 description and looks up elements by
 * name. The element reads run inside AsExtensionError. The text methods work from the decoded
 * fields alone and never go back to the octets.
 */
#include "security/x509/crl_extensions.h"

#include "security/x509/asn1/asn1_conversions.h"
#include "security/x509/extension_decoding.h"

namespace orvelle {

using x509_detail::AsExtensionError;
using x509_detail::BooleanText;
using x509_detail::DecodeExtensionValue;
using x509_detail::kCRLF;
using x509_detail::TextOf;

namespace {

// An element without a value counts as false, and that test has to come first so that GetAsBoolean
// is not asked to convert nothing. An issuing distribution point that leaves out IndirectCRL
// therefore reads as not indirect.
bool FlagOf(TScLexemInfo* e) {
  return !e->GetIsEmpty() && e->GetAsBoolean();
}

// Serves both the CRL number and the delta indicator, whose values are each a single INTEGER and
// so share one description. The result stays text because the number may be wider than a machine
// integer.
std::string NumberOf(const TBytes& value) {
  TScASN1Compiler c;
  DecodeExtensionValue(c, TScASN1Description::asn1_CRL_NUMBER_EXTENSION_DESC, value);
  std::string number;
  AsExtensionError([&] { number = TextOf(c.GetLexem("CRLNumber")); });
  return number;
}

}  // namespace

TScCRLNumberExtension::TScCRLNumberExtension(std::string_view oid, TBytes value, bool critical)
    : TScCertificateExtension(oid, std::move(value), critical) {
  // Decodes Value() and not the parameter, which may be empty after the move. The call belongs in
  // this constructor's body: while the base constructor runs, a virtual call does not reach this
  // override, and the member initializers would still overwrite what it stored.
  DecodeData(Value());
}

void TScCRLNumberExtension::DecodeData(const TBytes& value) {
  // The field is assigned only once NumberOf has returned, so an exception leaves it as it was.
  number_ = NumberOf(value);
}

TScCRLDeltaIndicatorExtension::TScCRLDeltaIndicatorExtension(std::string_view oid, TBytes value,
                                                             bool critical)
    : TScCertificateExtension(oid, std::move(value), critical) {
  DecodeData(Value());
}

void TScCRLDeltaIndicatorExtension::DecodeData(const TBytes& value) {
  baseNumber_ = NumberOf(value);
}

TScCRLIssuingDistributionPointExtension::TScCRLIssuingDistributionPointExtension(
    std::string_view oid, TBytes value, bool critical)
    : TScCertificateExtension(oid, std::move(value), critical) {
  DecodeData(Value());
}

void TScCRLIssuingDistributionPointExtension::DecodeData(const TBytes& value) {
  // Drops the names of an earlier decode before the new value is compiled, so that a value that
  // fails to compile does not leave old names behind.
  distributionPointName_.Clear();
  TScASN1Compiler c;
  DecodeExtensionValue(c, TScASN1Description::asn1_CRL_ISSUING_DISTRIBUTION_POINT_EXTENSION_DESC,
                       value);
  AsExtensionError([&] {
    x509_detail::DecodeDistributionPointName(c.GetLexem("DistributionPoint"),
                                             distributionPointName_);
    onlySomeReasons_ = x509_detail::ReasonsOf(c.GetLexem("OnlySomeReasons"));
    indirectCRL_ = FlagOf(c.GetLexem("IndirectCRL"));
    onlyUserCerts_ = FlagOf(c.GetLexem("OnlyContainsUserCerts"));
    onlyCACerts_ = FlagOf(c.GetLexem("OnlyContainsCACerts"));
    onlyAttributeCerts_ = FlagOf(c.GetLexem("OnlyContainsAttributeCerts"));
  });
}

// The names and the reasons appear only when there are some. With neither, the text has five
// lines: the title, user certs, CA certs, indirect and attribute certs. The last line carries no
// line break.
std::string TScCRLIssuingDistributionPointExtension::GetValueAsText() const {
  std::string text = std::string("Issuing CRL Distribution Point ") + kCRLF;
  const std::string names = distributionPointName_.GetText();
  if (!names.empty()) text += std::string("Distribution Point Name: ") + kCRLF + names + kCRLF;
  text += std::string("Only Contains User Certs=") + BooleanText(onlyUserCerts_) + "; " + kCRLF;
  text += std::string("Only Contains CA Certs=") + BooleanText(onlyCACerts_) + "; " + kCRLF;
  if (!onlySomeReasons_.empty()) {
    text += "Only Some Reasons=" + CRLReasonsText(onlySomeReasons_) + "; " + kCRLF;
  }
  text += std::string("Indirect CRL=") + BooleanText(indirectCRL_) + "; " + kCRLF;
  text += std::string("Only Contains Attribute Certs=") + BooleanText(onlyAttributeCerts_);
  return text;
}

TScCRLReasonCodeExtension::TScCRLReasonCodeExtension(std::string_view oid, TBytes value,
                                                     bool critical)
    : TScCertificateExtension(oid, std::move(value), critical) {
  DecodeData(Value());
}

void TScCRLReasonCodeExtension::DecodeData(const TBytes& value) {
  using enum TScCRLReason;
  // Reset first, so that a decode that raises leaves no reason from an earlier value.
  reason_ = crUnspecified;
  TScASN1Compiler c;
  DecodeExtensionValue(c, TScASN1Description::asn1_CRL_REASON_EXTENSION_DESC, value);
  AsExtensionError([&] {
    // Codes are mapped one by one, so the enumerators of TScCRLReason need not have the numeric
    // values of the encoding. Code 6 gives crCertificateHold, and code 8 gives crRemoveFromCRL
    // because 7 is skipped.
    switch (c.GetLexem("CRLReason")->GetAsInteger()) {
      case 1:
        reason_ = crKeyCompromise;
        break;
      case 2:
        reason_ = crCACompromise;
        break;
      case 3:
        reason_ = crAffiliationChanged;
        break;
      case 4:
        reason_ = crSuperseded;
        break;
      case 5:
        reason_ = crCessationOfOperation;
        break;
      case 6:
        reason_ = crCertificateHold;
        break;
      // In RFC 5280 this code belongs to delta CRLs: the entry takes a certificate off the list
      // instead of revoking it.
      case 8:
        reason_ = crRemoveFromCRL;
        break;
      case 9:
        reason_ = crPrivilegeWithdrawn;
        break;
      case 10:
        reason_ = crAACompromise;
        break;
      default:
        reason_ = crUnspecified;
    }
  });
}

std::string TScCRLReasonCodeExtension::GetValueAsText() const {
  return std::string("CRL Reason: ") + CRLReasonName(reason_);
}

TScCRLInvalidityDateExtension::TScCRLInvalidityDateExtension(std::string_view oid, TBytes value,
                                                             bool critical)
    : TScCertificateExtension(oid, std::move(value), critical) {
  DecodeData(Value());
}

void TScCRLInvalidityDateExtension::DecodeData(const TBytes& value) {
  invalidityDate_ = 0;
  TScASN1Compiler c;
  DecodeExtensionValue(c, TScASN1Description::asn1_CRL_INVALIDITY_DATE_EXTENSION_DESC, value);
  // The date is stored only after the conversion succeeds; until then the field holds the 0 set
  // above.
  AsExtensionError([&] { invalidityDate_ = c.GetLexem("InvalidityDate")->GetAsDateTime(); });
}

std::string TScCRLInvalidityDateExtension::GetValueAsText() const {
  return "Invalidity Date: " + ASN1DateTimeToText(invalidityDate_);
}

TScCRLCertificateIssuerExtension::TScCRLCertificateIssuerExtension(std::string_view oid,
                                                                   TBytes value, bool critical)
    : TScCertificateExtension(oid, std::move(value), critical) {
  DecodeData(Value());
}

void TScCRLCertificateIssuerExtension::DecodeData(const TBytes& value) {
  // Emptied before compiling, so a value that fails to compile leaves no names of an earlier one.
  names_.Clear();
  TScASN1Compiler c;
  DecodeExtensionValue(c, TScASN1Description::asn1_CRL_CERTIFICATE_ISSUER_EXTENSION_DESC, value);
  AsExtensionError([&] { names_.Decode(c.GetLexem("CertificateIssuer")); });
}

std::string TScCRLCertificateIssuerExtension::GetValueAsText() const {
  return std::string("Certificate Issuer: ") + kCRLF + names_.GetText();
}

}  // namespace orvelle
