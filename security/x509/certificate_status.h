/*
 * Gives chain validation a compact way to collect several findings about one certificate. Each
 * finding is an enum value whose ordinal selects one bit of a 16-bit word, so adding, testing and
 * comparing sets are plain bit operations usable in constant expressions. The enum, the name table
 * and the bit layout depend on the same order and must change together.
 */
#pragma once

#include <cstdint>
#include <initializer_list>
#include <iterator>

namespace orvelle {

// What a chain validation found wrong with a certificate. The ordinals are
// the bit positions of TScCertificateStatusSet; an empty set means valid.
enum class TScCertificateStatus : uint8_t {
  // Owns bit 0 like any other value: inserting it makes the set non-empty, so validity is tested
  // with empty().
  csValid,
  csOtherError,
  csExpired,
  csInsecureSignature,
  csForbiddenSignature,
  csInvalidPolicies,
  csUnknownCriticalExtension,
  csCRLNotFound,
  csCRLIsNotValid,
  csCertificateIsRevoked,
  csInvalidBasicConstraints,
  csInvalidKeyUsage,
  csIssuerNotEqualSubject,
  csInvalidSubjectName,
  csUntrustedRoot,
  // Ordinal 15, the last bit that fits; one more value needs a wider bits_.
  csInvalidSignature,
};

// The value's name as written here ("csUntrustedRoot"), for logs and
// tools; '' outside the range.
constexpr const char* CertificateStatusName(TScCertificateStatus status) {
  // Indexed by ordinal, so the entries must stay in the order of the enum.
  constexpr const char* kNames[] = {"csValid",
                                    "csOtherError",
                                    "csExpired",
                                    "csInsecureSignature",
                                    "csForbiddenSignature",
                                    "csInvalidPolicies",
                                    "csUnknownCriticalExtension",
                                    "csCRLNotFound",
                                    "csCRLIsNotValid",
                                    "csCertificateIsRevoked",
                                    "csInvalidBasicConstraints",
                                    "csInvalidKeyUsage",
                                    "csIssuerNotEqualSubject",
                                    "csInvalidSubjectName",
                                    "csUntrustedRoot",
                                    "csInvalidSignature"};
  const auto index = static_cast<unsigned>(status);
  return index < std::size(kNames) ? kNames[index] : "";
}

// The set of validation results, held in 16 bits: bit n stands for ordinal n.
class TScCertificateStatusSet {
 public:
  constexpr TScCertificateStatusSet() = default;
  // Takes a word as bits() returns it, unchecked; explicit, so that a number does not silently
  // become a set.
  constexpr explicit TScCertificateStatusSet(uint16_t bits) : bits_(bits) {}
  constexpr TScCertificateStatusSet(std::initializer_list<TScCertificateStatus> items) {
    for (TScCertificateStatus s : items) insert(s);
  }

  constexpr bool contains(TScCertificateStatus s) const { return (bits_ & Bit(s)) != 0; }
  constexpr void insert(TScCertificateStatus s) { bits_ = static_cast<uint16_t>(bits_ | Bit(s)); }
  // The complement is computed as int, hence the cast back to 16 bits.
  constexpr void erase(TScCertificateStatus s) { bits_ = static_cast<uint16_t>(bits_ & ~Bit(s)); }
  constexpr void clear() { bits_ = 0; }
  constexpr bool empty() const { return bits_ == 0; }
  constexpr uint16_t bits() const { return bits_; }

  friend constexpr bool operator==(TScCertificateStatusSet, TScCertificateStatusSet) = default;

 private:
  static constexpr uint16_t Bit(TScCertificateStatus s) {
    // For example csCertificateIsRevoked has ordinal 9 and gives 0x0200.
    return static_cast<uint16_t>(1u << static_cast<unsigned>(s));
  }
  uint16_t bits_ = 0;
};

}  // namespace orvelle
