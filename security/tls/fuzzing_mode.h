#pragma once

// The lenient mode of the fuzzing build, in which a fuzzer reaches what TLS
// 1.3 encrypts. Only the build of the fuzz targets (fuzz/CMakeLists.txt:
// clang with libFuzzer) defines ORVELLE_FUZZING_BUILD. Everywhere else
// FuzzingLenient() is the constant false, the branches that test it fall
// away and nothing of fuzzing_mode.cpp is compiled; a test of the TLS
// programs looks for its symbols in the library and finds none.
//
// In the fuzzing build a fuzz target switches the mode on. Then
// - record protection passes the plaintext through unchanged: a record
//   keeps its framing (explicit nonce or IV, MAC, padding, TLS 1.3 inner
//   type, tag), but nothing is encrypted or decrypted, no received tag or
//   MAC is checked and the tags sent are zeros; the padding and the inner
//   type are still read;
// - the checks of the server's proofs pass whatever they find: the
//   signatures of a ServerKeyExchange and a CertificateVerify, and the
//   Finished verify data (each is still computed, and its input parsed).
// The handshake's randomness and clock are the fuzz target's fixed ones, so
// a client with the same settings sends the same bytes in every run.

#include <cstdint>
#include <functional>
#include <span>

namespace orvelle {

#if defined(ORVELLE_FUZZING_BUILD)

inline constexpr bool kFuzzingBuild = true;

bool FuzzingLenient();
void SetFuzzingLenient(bool on);

// A received record once its protection is off (in place): header and
// body, and where its plaintext lies in it. InnerType: a TLS 1.3 record,
// whose real content type follows the plaintext. BlockSize and MacSize: a
// CBC record's (0 for the others).
struct TFuzzingRecordView {
  std::span<const uint8_t> Record;
  int PlainStart = 0;
  int PlainLength = 0;
  bool InnerType = false;
  int BlockSize = 0;
  int MacSize = 0;
};

// Sees every record the record layer has decoded, before it is handed on:
// the lenient target's seed recorder turns live sessions into seeds with
// it. An empty function removes it.
void SetFuzzingRecordObserver(std::function<void(const TFuzzingRecordView&)> observer);
void ObserveRecordForFuzzing(const TFuzzingRecordView& view);

#else

inline constexpr bool kFuzzingBuild = false;

constexpr bool FuzzingLenient() {
  return false;
}

#endif

// Whether a check of the server's proof (a signature, the Finished) holds:
// Verified, or anything in the lenient mode of the fuzzing build.
inline bool PeerProofHolds(bool verified) {
  if (FuzzingLenient()) return true;
  return verified;
}

}  // namespace orvelle
