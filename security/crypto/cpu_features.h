#pragma once

namespace orvelle {

// Run-time CPU detection for the accelerated crypto paths: the one place that
// asks the processor what it has. Each accelerated routine sits beside its
// portable twin and is chosen by one of these queries at its dispatch point,
// so a build runs on any x86-64 and on other architectures (where every
// query answers false).
//
// The answers also respect the operating system: AVX2 is reported only when
// the OS saves the YMM registers.
bool HasShaNi();   // SHA-1/SHA-256 instructions (SHA extensions, with SSSE3 and SSE4.1)
bool HasAesNi();   // AES round instructions (with SSSE3 and SSE4.1)
bool HasPclmul();  // carry-less multiply (with SSSE3 and SSE4.1)
bool HasAdx();     // ADCX/ADOX with MULX (ADX and BMI2), for big-integer products
bool HasAvx2();
// AVX-512 F, VL and IFMA (52-bit multiply-add), with the OS saving the ZMM state.
bool HasAvx512Ifma();
bool HasSsse3();
bool HasSse41();

// Forces every query above to answer false, so tests can run the portable
// code on a machine that has the extensions. Affects all threads; the
// accelerated and portable paths keep compatible state, so switching between
// messages is safe.
void SetPortableCryptoOnly(bool on);
bool PortableCryptoOnly();

// Forces the portable paths for its lifetime.
class TScopedPortableCrypto {
 public:
  TScopedPortableCrypto() : previous_(PortableCryptoOnly()) { SetPortableCryptoOnly(true); }
  ~TScopedPortableCrypto() { SetPortableCryptoOnly(previous_); }
  TScopedPortableCrypto(const TScopedPortableCrypto&) = delete;
  TScopedPortableCrypto& operator=(const TScopedPortableCrypto&) = delete;

 private:
  bool previous_;
};

}  // namespace orvelle
