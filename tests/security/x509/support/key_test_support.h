#pragma once

#include <map>
#include <memory>
#include <string>

#include "security/runtime/types.h"
#include "security/x509/key.h"

namespace orvelle::key_test {

// The key fixtures folder (tests/security/x509/data/keys).
std::string KeyFixture(const std::string& file);
// The DER inside the first PEM block of a fixture, whatever its label.
TBytes PemFixture(const std::string& file);

// The numbers that `openssl pkey -text -noout` prints for a fixture, by
// label ("modulus", "priv", "P", "Prime", ...), as minimal big-endian
// bytes. Inline values ("publicExponent: 65537 (0x10001)") are read as
// numbers; other inline texts ("ASN1 OID: prime256v1") are kept as the
// bytes of the text.
std::map<std::string, TBytes> OpenSslKeyText(const std::string& file, bool publicKey);

// A new key from a SubjectPublicKeyInfo (TScKey::DecodeSubjectPublicKeyInfo).
std::shared_ptr<TScKey> LoadSubjectPublicKeyInfo(const TBytes& der);

// Minimal big-endian bytes of a number (one 00 for zero).
TBytes Minimal(const TBytes& bytes);

}  // namespace orvelle::key_test
