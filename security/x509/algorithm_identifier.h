#pragma once

#include <memory>

#include "security/crypto/registry/cipher_factory.h"
#include "security/runtime/persistent.h"
#include "security/runtime/types.h"
#include "security/x509/asn1/lexem.h"
#include "security/x509/oid.h"
#include "security/x509/padding_mode.h"
#include "security/x509/rsa_padding_params.h"

namespace orvelle {

// An AlgorithmIdentifier: the algorithm's object identifier and its
// parameters exactly as encoded.
class TScASN1AlgorithmIdentifier : public TScPersistent {
 public:
  TScASN1AlgorithmIdentifier() = default;
  TScASN1AlgorithmIdentifier(const TScASN1AlgorithmIdentifier&) = delete;
  TScASN1AlgorithmIdentifier& operator=(const TScASN1AlgorithmIdentifier&) = delete;

  const char* ClassName() const override { return "TScASN1AlgorithmIdentifier"; }
  bool IsClassOrDescendantOf(std::string_view name) const override {
    return name == "TScASN1AlgorithmIdentifier" || TScPersistent::IsClassOrDescendantOf(name);
  }
  // A new object of the same class with the same content.
  std::unique_ptr<TScPersistent> Clone() const override;
  void Assign(const TScPersistent* source) override;

  // Fills from a decoded AlgorithmIdentifier element (children "Algorithm"
  // and "Parameters"). The read-only flag is lifted for the decode and
  // restored afterwards, also when it raises. Null raises seInvalidInputArgs.
  void Decode(TScLexemInfo* element);

  TScOId& Algorithm() { return algorithm_; }
  const TScOId& Algorithm() const { return algorithm_; }
  // The "Parameters" element with its header; empty when absent.
  const TBytes& Parameters() const { return parameters_; }

  bool ReadOnly() const { return readOnly_; }
  // Sets the flag here and on Algorithm.
  void SetReadOnly(bool flag);

 protected:
  // Called after every change of the content.
  virtual void Changed() {}
  // An empty object of the same class (for Clone).
  virtual std::unique_ptr<TScASN1AlgorithmIdentifier> CreateEmpty() const {
    return std::make_unique<TScASN1AlgorithmIdentifier>();
  }

 private:
  TScOId algorithm_;
  TBytes parameters_;
  bool readOnly_ = false;
};

// A signature algorithm: the identifier resolved to its hash and padding.
class TScSignatureAlgorithmIdentifier : public TScASN1AlgorithmIdentifier {
 public:
  const char* ClassName() const override { return "TScSignatureAlgorithmIdentifier"; }

  TScHashAlgorithm HashAlgorithm() const { return hashAlgorithm_; }
  TScPaddingMode PaddingMode() const { return paddingMode_; }
  // Decoded from the parameters for RSASSA-PSS; the defaults otherwise.
  const TScPSSParams& PSSParams() const { return pssParams_; }

 protected:
  // Maps the identifier to hash and padding; an identifier outside the
  // table raises seUnknownHashAlgorithm.
  void Changed() override;
  std::unique_ptr<TScASN1AlgorithmIdentifier> CreateEmpty() const override {
    return std::make_unique<TScSignatureAlgorithmIdentifier>();
  }

 private:
  TScHashAlgorithm hashAlgorithm_ = TScHashAlgorithm::haNone;
  TScPaddingMode paddingMode_ = TScPaddingMode::pmNone;
  TScPSSParams pssParams_;
};

}  // namespace orvelle
