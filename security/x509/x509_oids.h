#pragma once

// Internal to security/x509.
//
// The object identifiers the certificate and key code compares with, in
// dotted text.

namespace orvelle::x509_oids {

// Names and extensions.
inline constexpr const char* kOIdCommonName = "2.5.4.3";
inline constexpr const char* kOIdOrganizationalUnit = "2.5.4.11";
inline constexpr const char* kOIdOrganization = "2.5.4.10";
inline constexpr const char* kOIdEmailAddress = "1.2.840.113549.1.9.1";
inline constexpr const char* kOIdAnyPolicy = "2.5.29.32.0";

// Key algorithms.
inline constexpr const char* kOIdRSA = "1.2.840.113549.1.1.1";
inline constexpr const char* kOIdRSAShort = "1.2.840.113549.1.1";
// An RSA key restricted to PSS signatures (RFC 4055): the same key
// structure; what it may sign with is the TLS layer's choice.
inline constexpr const char* kOIdRSAPSS = "1.2.840.113549.1.1.10";
inline constexpr const char* kOIdDSA = "1.2.840.10040.4.1";
inline constexpr const char* kOIdECPublicKey = "1.2.840.10045.2.1";
inline constexpr const char* kOIdECRestricted = "1.2.840.10045.2.2";
inline constexpr const char* kOIdX25519Old = "1.3.101.100";
inline constexpr const char* kOIdX25519 = "1.3.101.110";
inline constexpr const char* kOIdEd25519 = "1.3.101.112";

// Field types of explicit elliptic-curve parameters.
inline constexpr const char* kOIdPrimeField = "1.2.840.10045.1.1";
inline constexpr const char* kOIdCharacteristicTwo = "1.2.840.10045.1.2";

}  // namespace orvelle::x509_oids
