#pragma once

#include <array>
#include <cstdint>

namespace orvelle {

// A Curve25519 scalar, u-coordinate, Ed25519 seed or encoded Ed25519 point.
using TCurve25519Bytes = std::array<uint8_t, 32>;

// The X25519 function of RFC 7748: Scalar (clamped here, the caller's copy
// untouched) times the point with u-coordinate U; bit 255 of U is ignored.
// Runs in time independent of Scalar. An all-zero result (U of small order)
// is returned as it is: refusing it is the key-exchange caller's decision.
TCurve25519Bytes X25519(const TCurve25519Bytes& scalar, const TCurve25519Bytes& u);

// Whether Secret is 32 zero bytes: the result of X25519 with a U of small
// order, which a key exchange must refuse (RFC 7748 section 6.1, RFC 8446
// section 7.4.2). Reads every byte whatever they hold.
bool X25519IsAllZero(const TCurve25519Bytes& secret);

// Scalar times the base point u = 9: the X25519 public key of Scalar.
TCurve25519Bytes X25519BasePoint(const TCurve25519Bytes& scalar);

}  // namespace orvelle
