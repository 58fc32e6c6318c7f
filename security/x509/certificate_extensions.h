#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "security/runtime/types.h"
#include "security/x509/attribute.h"
#include "security/x509/certificate_extension.h"
#include "security/x509/extension_items.h"
#include "security/x509/general_name.h"
#include "security/x509/oid.h"

// The extensions of certificates: each class decodes the value of the
// identifiers it is made for (see TScASNUtils::DecodeExtensions).

// Class name, and a clone that keeps the class.
#define ORVELLE_EXTENSION_CLASS(Name)                                  \
  const char* ClassName() const override {                             \
    return #Name;                                                      \
  }                                                                    \
  std::unique_ptr<TScPersistent> Clone() const override {              \
    return std::make_unique<Name>(OId().Value(), Value(), Critical()); \
  }

namespace orvelle {

// "2.5.29.19", and the older "2.5.29.10" whose subject type is a bit.
class TScCertBasicConstraintsExtension : public TScCertificateExtension {
 public:
  TScCertBasicConstraintsExtension(std::string_view oid, TBytes value, bool critical);
  ORVELLE_EXTENSION_CLASS(TScCertBasicConstraintsExtension)
  // "Subject Type=CA; Path Length Constraint=None"
  std::string GetValueAsText() const override;

  bool CA() const { return ca_; }
  bool HasPathLenConstraint() const { return hasPathLen_; }
  int32_t PathLenConstraint() const { return pathLen_; }

 protected:
  void DecodeData(const TBytes& value) override;

 private:
  bool ca_ = false;
  bool hasPathLen_ = false;
  int32_t pathLen_ = 0;
};

// "2.5.29.15".
class TScCertKeyUsageExtension : public TScCertificateExtension {
 public:
  TScCertKeyUsageExtension(std::string_view oid, TBytes value, bool critical);
  ORVELLE_EXTENSION_CLASS(TScCertKeyUsageExtension)
  // The names of the set bits, bit 0 first, joined by ", ".
  std::string GetValueAsText() const override;

  TScKeyUsages KeyUsage() const { return keyUsage_; }

 protected:
  void DecodeData(const TBytes& value) override;

 private:
  TScKeyUsages keyUsage_;
};

// "2.5.29.37".
class TScCertExtendedKeyUsageExtension : public TScCertificateExtension {
 public:
  TScCertExtendedKeyUsageExtension(std::string_view oid, TBytes value, bool critical);
  ORVELLE_EXTENSION_CLASS(TScCertExtendedKeyUsageExtension)
  // "Server Authentication (1.3.6.1.5.5.7.3.1), ..."
  std::string GetValueAsText() const override;

  const TScOIds& Usages() const { return usages_; }

 protected:
  void DecodeData(const TBytes& value) override;

 private:
  TScOIds usages_;
};

// "2.5.29.14".
class TScCertSubjectKeyIdExtension : public TScCertificateExtension {
 public:
  TScCertSubjectKeyIdExtension(std::string_view oid, TBytes value, bool critical);
  ORVELLE_EXTENSION_CLASS(TScCertSubjectKeyIdExtension)
  std::string GetValueAsText() const override { return keyId_; }

  // Lower-case hexadecimal without separators.
  const std::string& KeyId() const { return keyId_; }

 protected:
  void DecodeData(const TBytes& value) override;

 private:
  std::string keyId_;
};

// "2.5.29.35", and the older "2.5.29.1" whose issuer is a list of names.
class TScCertAuthorityKeyIdExtension : public TScCertificateExtension {
 public:
  TScCertAuthorityKeyIdExtension(std::string_view oid, TBytes value, bool critical);
  ORVELLE_EXTENSION_CLASS(TScCertAuthorityKeyIdExtension)
  std::string GetValueAsText() const override;

  // Lower-case hexadecimal; '' when absent.
  const std::string& KeyId() const { return keyId_; }
  // Upper-case hexadecimal; '' when absent.
  const std::string& SerialNumber() const { return serialNumber_; }
  const TScGeneralNames& Issuer() const { return issuer_; }

 protected:
  void DecodeData(const TBytes& value) override;

 private:
  std::string keyId_;
  std::string serialNumber_;
  TScGeneralNames issuer_;
};

// "2.5.29.32".
class TScCertPoliciesExtension : public TScCertificateExtension {
 public:
  TScCertPoliciesExtension(std::string_view oid, TBytes value, bool critical);
  ORVELLE_EXTENSION_CLASS(TScCertPoliciesExtension)
  std::string GetValueAsText() const override;

  const TScPolicyList& Policies() const { return policies_; }

 protected:
  // The policies and the framing of their qualifiers (an identifier and one
  // element) are read exactly. A qualifier's body informs a reader and no
  // check (RFC 5280 4.2.1.4): in a non-critical extension one that does not
  // read as its kind, or one of another kind, is kept by its identifier
  // alone. In a critical one it raises seWrongExtensionData, as do a
  // qualifier other than a CPS pointer or a user notice and a CPS pointer
  // that is not an IA5String.
  void DecodeData(const TBytes& value) override;

 private:
  TScPolicyList policies_;
};

// "2.5.29.33".
class TScCertPolicyMappingsExtension : public TScCertificateExtension {
 public:
  TScCertPolicyMappingsExtension(std::string_view oid, TBytes value, bool critical);
  ORVELLE_EXTENSION_CLASS(TScCertPolicyMappingsExtension)
  std::string GetValueAsText() const override;

  const TScPolicyMappingList& Mappings() const { return mappings_; }

 protected:
  void DecodeData(const TBytes& value) override;

 private:
  TScPolicyMappingList mappings_;
};

// The shared base of the subject and issuer alternative names.
class TScCertAlternativeNameExtension : public TScCertificateExtension {
 public:
  TScCertAlternativeNameExtension(std::string_view oid, TBytes value, bool critical);
  ORVELLE_EXTENSION_CLASS(TScCertAlternativeNameExtension)
  bool IsClassOrDescendantOf(std::string_view name) const override {
    return name == "TScCertAlternativeNameExtension" ||
           TScCertificateExtension::IsClassOrDescendantOf(name);
  }
  // The names' texts joined by "; ".
  std::string GetValueAsText() const override { return names_.GetText(); }

  const TScGeneralNames& Names() const { return names_; }

 protected:
  void DecodeData(const TBytes& value) override;

 private:
  TScGeneralNames names_;
};

// "2.5.29.17".
class TScCertSubjectAlternativeNameExtension : public TScCertAlternativeNameExtension {
 public:
  using TScCertAlternativeNameExtension::TScCertAlternativeNameExtension;
  ORVELLE_EXTENSION_CLASS(TScCertSubjectAlternativeNameExtension)
};

// "2.5.29.18".
class TScCertIssuerAlternativeNameExtension : public TScCertAlternativeNameExtension {
 public:
  using TScCertAlternativeNameExtension::TScCertAlternativeNameExtension;
  ORVELLE_EXTENSION_CLASS(TScCertIssuerAlternativeNameExtension)
};

// One subtree of a name constraint: a base name, and the distances below
// it that the subtree covers (RFC 5280 4.2.1.10 profiles them as minimum 0
// and no maximum).
struct TScGeneralSubtree {
  std::unique_ptr<TScGeneralName> Base;
  // The content octets of an iPAddress base: the address and its mask, 8
  // octets for IPv4 and 32 for IPv6.
  TBytes AddressRange;
  int64_t Minimum = 0;
  std::optional<int64_t> Maximum;
};

// "2.5.29.30": the subtrees of names that the certificates below a CA must
// lie in (permitted) and must not lie in (excluded).
class TScCertNameConstraintsExtension : public TScCertificateExtension {
 public:
  TScCertNameConstraintsExtension(std::string_view oid, TBytes value, bool critical);
  ORVELLE_EXTENSION_CLASS(TScCertNameConstraintsExtension)
  // "Permitted: DNSName=example.com; Excluded: IPAddress=..." (each part
  // only when it has subtrees).
  std::string GetValueAsText() const override;

  const std::vector<TScGeneralSubtree>& Permitted() const { return permitted_; }
  const std::vector<TScGeneralSubtree>& Excluded() const { return excluded_; }

 protected:
  void DecodeData(const TBytes& value) override;

 private:
  std::vector<TScGeneralSubtree> permitted_;
  std::vector<TScGeneralSubtree> excluded_;
};

// "2.5.29.9".
class TScCertSubjectDirectoryAttributesExtension : public TScCertificateExtension {
 public:
  TScCertSubjectDirectoryAttributesExtension(std::string_view oid, TBytes value, bool critical);
  ORVELLE_EXTENSION_CLASS(TScCertSubjectDirectoryAttributesExtension)
  std::string GetValueAsText() const override;

  const TScPKCS7Attributes& Attributes() const { return attributes_; }

 protected:
  void DecodeData(const TBytes& value) override;

 private:
  TScPKCS7Attributes attributes_;
};

// "2.5.29.31".
class TScCertCRLDistributionPointsExtension : public TScCertificateExtension {
 public:
  TScCertCRLDistributionPointsExtension(std::string_view oid, TBytes value, bool critical);
  ORVELLE_EXTENSION_CLASS(TScCertCRLDistributionPointsExtension)
  bool IsClassOrDescendantOf(std::string_view name) const override {
    return name == "TScCertCRLDistributionPointsExtension" ||
           TScCertificateExtension::IsClassOrDescendantOf(name);
  }
  std::string GetValueAsText() const override;

  const TScCRLDistributionPointList& Points() const { return points_; }

 protected:
  void DecodeData(const TBytes& value) override;

 private:
  TScCRLDistributionPointList points_;
};

// "2.5.29.46": the same structure as the distribution points.
class TScCertFreshestCRLExtension : public TScCertCRLDistributionPointsExtension {
 public:
  using TScCertCRLDistributionPointsExtension::TScCertCRLDistributionPointsExtension;
  ORVELLE_EXTENSION_CLASS(TScCertFreshestCRLExtension)
};

// "1.3.6.1.5.5.7.1.1".
class TScCertAuthorityInfoAccessExtension : public TScCertificateExtension {
 public:
  TScCertAuthorityInfoAccessExtension(std::string_view oid, TBytes value, bool critical);
  ORVELLE_EXTENSION_CLASS(TScCertAuthorityInfoAccessExtension)
  std::string GetValueAsText() const override;

  const TScInfoAccessList& AccessDescriptions() const { return accessDescriptions_; }

 protected:
  void DecodeData(const TBytes& value) override;

 private:
  TScInfoAccessList accessDescriptions_;
};

// "1.3.6.1.5.5.7.1.11".
class TScCertSubjectInfoAccessExtension : public TScCertificateExtension {
 public:
  TScCertSubjectInfoAccessExtension(std::string_view oid, TBytes value, bool critical);
  ORVELLE_EXTENSION_CLASS(TScCertSubjectInfoAccessExtension)
  std::string GetValueAsText() const override;

  const TScInfoAccessList& AccessDescriptions() const { return accessDescriptions_; }

 protected:
  void DecodeData(const TBytes& value) override;

 private:
  TScInfoAccessList accessDescriptions_;
};

}  // namespace orvelle
