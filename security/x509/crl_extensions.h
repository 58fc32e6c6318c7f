/*
 * Gives typed, read-only access to what a CRL extension says. An object decodes its value while it
 * is constructed, so the accessors only return stored fields and need no prior call. The number
 * and the delta indicator tie a delta CRL to its base, the issuing distribution point narrows what
 * a CRL covers, and the remaining classes describe a single revoked entry. Accessors that return
 * references are valid only as long as the extension object lives.
 */
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "security/runtime/types.h"
#include "security/x509/certificate_extension.h"
#include "security/x509/certificate_extensions.h"
#include "security/x509/general_name.h"

// The extensions of certificate revocation lists and their entries.

namespace orvelle {

// "2.5.29.20".
class TScCRLNumberExtension : public TScCertificateExtension {
 public:
  TScCRLNumberExtension(std::string_view oid, TBytes value, bool critical);
  ORVELLE_EXTENSION_CLASS(TScCRLNumberExtension)
  std::string GetValueAsText() const override { return "CRL Number: " + number_; }

  // Upper-case hexadecimal.
  const std::string& Number() const { return number_; }

 protected:
  void DecodeData(const TBytes& value) override;

 private:
  // Compare for equality only: as strings "FF" sorts after "0100", although it is the smaller
  // number.
  std::string number_;
};

// "2.5.29.27".
class TScCRLDeltaIndicatorExtension : public TScCertificateExtension {
 public:
  TScCRLDeltaIndicatorExtension(std::string_view oid, TBytes value, bool critical);
  ORVELLE_EXTENSION_CLASS(TScCRLDeltaIndicatorExtension)
  std::string GetValueAsText() const override { return "Base CRL Number: " + baseNumber_; }

  // Upper-case hexadecimal.
  const std::string& BaseCRLNumber() const { return baseNumber_; }

 protected:
  void DecodeData(const TBytes& value) override;

 private:
  // Under RFC 5280 a delta CRL may be combined with a complete CRL whose number is this one or
  // higher.
  std::string baseNumber_;
};

// "2.5.29.28".
class TScCRLIssuingDistributionPointExtension : public TScCertificateExtension {
 public:
  TScCRLIssuingDistributionPointExtension(std::string_view oid, TBytes value, bool critical);
  ORVELLE_EXTENSION_CLASS(TScCRLIssuingDistributionPointExtension)
  std::string GetValueAsText() const override;

  const TScGeneralNames& DistributionPointName() const { return distributionPointName_; }
  TScCRLReasons OnlySomeReasons() const { return onlySomeReasons_; }
  bool IndirectCRL() const { return indirectCRL_; }
  bool OnlyContainsUserCerts() const { return onlyUserCerts_; }
  bool OnlyContainsCACerts() const { return onlyCACerts_; }
  bool OnlyContainsAttributeCerts() const { return onlyAttributeCerts_; }

 protected:
  void DecodeData(const TBytes& value) override;

 private:
  TScGeneralNames distributionPointName_;
  // When empty, GetValueAsText leaves the line out; in RFC 5280 a CRL without this field covers
  // all reasons.
  TScCRLReasons onlySomeReasons_;
  // When true, the CRL may list certificates of issuers other than its own, and an entry's issuer
  // then comes from the certificate issuer extension.
  bool indirectCRL_ = false;
  // RFC 5280 lets at most one of the three "only contains" flags be true; each is read on its own
  // here.
  bool onlyUserCerts_ = false;
  bool onlyCACerts_ = false;
  bool onlyAttributeCerts_ = false;
};

// "2.5.29.21".
class TScCRLReasonCodeExtension : public TScCertificateExtension {
 public:
  TScCRLReasonCodeExtension(std::string_view oid, TBytes value, bool critical);
  ORVELLE_EXTENSION_CLASS(TScCRLReasonCodeExtension)
  std::string GetValueAsText() const override;

  // Codes RFC 5280 does not assign (0, 7, above 10) read as crUnspecified.
  TScCRLReason Reason() const { return reason_; }

 protected:
  void DecodeData(const TBytes& value) override;

 private:
  TScCRLReason reason_ = TScCRLReason::crUnspecified;
};

// "2.5.29.24".
class TScCRLInvalidityDateExtension : public TScCertificateExtension {
 public:
  TScCRLInvalidityDateExtension(std::string_view oid, TBytes value, bool critical);
  ORVELLE_EXTENSION_CLASS(TScCRLInvalidityDateExtension)
  std::string GetValueAsText() const override;

  // Local date-time.
  TDateTime InvalidityDate() const { return invalidityDate_; }

 protected:
  void DecodeData(const TBytes& value) override;

 private:
  // May lie before the entry's revocation date, since it tells when the key or certificate is
  // thought to have become invalid.
  TDateTime invalidityDate_ = 0;
};

// "2.5.29.29".
class TScCRLCertificateIssuerExtension : public TScCertificateExtension {
 public:
  TScCRLCertificateIssuerExtension(std::string_view oid, TBytes value, bool critical);
  ORVELLE_EXTENSION_CLASS(TScCRLCertificateIssuerExtension)
  std::string GetValueAsText() const override;

  const TScGeneralNames& Names() const { return names_; }

 protected:
  void DecodeData(const TBytes& value) override;

 private:
  // In an indirect CRL these names also hold for the entries that follow, until another entry
  // carries the extension.
  TScGeneralNames names_;
};

}  // namespace orvelle
