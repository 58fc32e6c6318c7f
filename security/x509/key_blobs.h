#pragma once

// Offsets and sizes of the RSA and DSS key blobs for a key of a given bit
// length. Widths round up, so that a modulus of 2047 bits keeps its 256
// bytes.

#include <cstdint>

namespace orvelle {

struct TScRSABlobLayout {
  int64_t ModulusSize = 0;  // n: bytes of the modulus and private exponent
  int64_t HalfSize = 0;     // h: bytes of each prime, CRT exponent and coefficient
  int64_t PubExp = 0;
  int64_t Modulus = 0;
  int64_t Prime1 = 0;
  int64_t Prime2 = 0;
  int64_t Exponent1 = 0;
  int64_t Exponent2 = 0;
  int64_t Coefficient = 0;
  int64_t PrivateExponent = 0;
  int64_t PublicTotal = 0;
  int64_t PrivateTotal = 0;
};

struct TScDSSBlobLayout {
  int64_t PrimeSize = 0;  // n: bytes of P, G and Y; Q and X have 20
  int64_t P = 0;
  int64_t Q = 0;
  int64_t G = 0;
  int64_t XY = 0;  // X in a private blob, Y in a public one
  int64_t PublicTotal = 0;
  int64_t PrivateTotal = 0;
};

TScRSABlobLayout RSABlobLayout(int64_t bitLength);
TScDSSBlobLayout DSSBlobLayout(int64_t bitLength);

}  // namespace orvelle
