/*
 * Tells the crypto code which x86 instruction set extensions it may use. Detect queries the
 * processor, Cached keeps that result, and each query combines it with a process-wide switch that
 * can turn them all off. On other architectures every query answers false.
 */
#include "security/crypto/cpu_features.h"

#include <atomic>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#define ORVELLE_X86 1
#endif

namespace orvelle {

namespace {

struct Features {
  bool sha = false;
  bool aes = false;
  bool pclmul = false;
  bool adx = false;
  bool avx2 = false;
  bool avx512ifma = false;
  bool ssse3 = false;
  bool sse41 = false;
};

#ifdef ORVELLE_X86
// The instruction faults unless the OS has enabled XSAVE, so callers must test the OSXSAVE bit
// first.
unsigned long long ReadXcr0() {
  unsigned eax = 0, edx = 0;
  __asm__ volatile("xgetbv" : "=a"(eax), "=d"(edx) : "c"(0));
  return (static_cast<unsigned long long>(edx) << 32) | eax;
}
#endif

Features Detect() {
  Features f;
#ifdef ORVELLE_X86
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return f;
  f.ssse3 = (ecx & bit_SSSE3) != 0;
  f.sse41 = (ecx & bit_SSE4_1) != 0;
  // Tied to SSSE3 and SSE4.1, as are the AES and SHA flags, so code that checks one of these flags
  // may use those two as well.
  f.pclmul = f.ssse3 && f.sse41 && (ecx & bit_PCLMUL) != 0;
  f.aes = f.ssse3 && f.sse41 && (ecx & bit_AES) != 0;
  const bool osxsave = (ecx & bit_OSXSAVE) != 0;
  const bool avx = (ecx & bit_AVX) != 0;
  // XMM and YMM state both enabled by the OS.
  const bool ymm_saved = osxsave && (ReadXcr0() & 0x6) == 0x6;
  if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx)) {
    f.sha = f.ssse3 && f.sse41 && (ebx & bit_SHA) != 0;
    f.avx2 = avx && ymm_saved && (ebx & bit_AVX2) != 0;
    f.adx = (ebx & bit_ADX) != 0 && (ebx & bit_BMI2) != 0;
    // Opmask, upper ZMM0-15 and ZMM16-31 state as well.
    const bool zmm_saved = osxsave && (ReadXcr0() & 0xE6) == 0xE6;
    f.avx512ifma = zmm_saved && (ebx & bit_AVX512F) != 0 && (ebx & bit_AVX512IFMA) != 0 &&
                   (ebx & bit_AVX512VL) != 0;
  }
#endif
  return f;
}

const Features& Cached() {
  // Initialised once, even when several threads make the first call together.
  static const Features features = Detect();
  return features;
}

std::atomic<bool> g_portable_only{false};

bool Allowed() {
  // Relaxed order is enough because the flag guards no other data. It is read on each query, so a
  // change does not need a new detection.
  return !g_portable_only.load(std::memory_order_relaxed);
}

}  // namespace

bool HasShaNi() {
  return Allowed() && Cached().sha;
}
bool HasAesNi() {
  return Allowed() && Cached().aes;
}
bool HasPclmul() {
  return Allowed() && Cached().pclmul;
}
bool HasAdx() {
  return Allowed() && Cached().adx;
}
bool HasAvx2() {
  return Allowed() && Cached().avx2;
}
bool HasAvx512Ifma() {
  return Allowed() && Cached().avx512ifma;
}
bool HasSsse3() {
  return Allowed() && Cached().ssse3;
}
bool HasSse41() {
  return Allowed() && Cached().sse41;
}

void SetPortableCryptoOnly(bool on) {
  g_portable_only.store(on, std::memory_order_relaxed);
}
bool PortableCryptoOnly() {
  return g_portable_only.load(std::memory_order_relaxed);
}

}  // namespace orvelle
