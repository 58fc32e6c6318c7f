#pragma once

// Helpers for code that must not branch on, or index memory by, a secret:
// masks, selections, conditional swaps, and the markers that let the
// constant-time test (valgrind memcheck) see which bytes are secret.
//
// A mask is all ones (true) or all zeros (false). Every mask passes through
// an optimisation barrier, so the compiler cannot prove it is 0 or 1 and turn
// the selection that follows back into a branch.

#include <cstddef>
#include <cstdint>

#if defined(__has_include)
#if __has_include(<valgrind/memcheck.h>)
#include <valgrind/memcheck.h>
#define ORVELLE_CT_MEMCHECK 1
#endif
#endif

namespace orvelle::ct {

using TMask = uint64_t;

// V unchanged, hidden from the optimiser.
inline uint64_t Barrier(uint64_t v) {
  __asm__("" : "+r"(v));
  return v;
}

// All ones for bit 1, zero for bit 0 (bit must be 0 or 1).
inline TMask MaskFromBit(uint64_t bit) {
  return Barrier(0 - bit);
}
// All ones when V is zero.
inline TMask IsZero(uint64_t v) {
  return MaskFromBit(1 ^ ((v | (0 - v)) >> 63));
}
inline TMask IsNonZero(uint64_t v) {
  return ~IsZero(v);
}
inline TMask Equal(uint64_t a, uint64_t b) {
  return IsZero(a ^ b);
}
// All ones when A < B (unsigned).
inline TMask LessThan(uint64_t a, uint64_t b) {
  // The borrow of a - b, from the top bits alone.
  return MaskFromBit(((~a & b) | (~(a ^ b) & (a - b))) >> 63);
}

// A where Mask is set, else B.
template <class T>
inline T Select(TMask mask, T a, T b) {
  return static_cast<T>(b ^ (static_cast<T>(mask) & (a ^ b)));
}

// Exchanges A and B where Mask is set.
template <class T>
inline void CondSwap(TMask mask, T& a, T& b) {
  const T x = static_cast<T>(static_cast<T>(mask) & (a ^ b));
  a ^= x;
  b ^= x;
}

// Dst := Src over N words where Mask is set; Dst unchanged otherwise.
template <class T>
inline void CondCopy(TMask mask, T* dst, const T* src, size_t n) {
  for (size_t i = 0; i < n; ++i) dst[i] = Select(mask, src[i], dst[i]);
}

// Exchanges N words of A and B where Mask is set.
template <class T>
inline void CondSwap(TMask mask, T* a, T* b, size_t n) {
  for (size_t i = 0; i < n; ++i) CondSwap(mask, a[i], b[i]);
}

// All ones when the N words are all zero, read in full whatever they hold.
inline TMask IsZeroWords(const uint64_t* a, size_t n) {
  uint64_t acc = 0;
  for (size_t i = 0; i < n; ++i) acc |= a[i];
  return IsZero(acc);
}

// Dst := Table[Index] for a table of Count entries of Size words, reading
// every entry so that the memory traffic does not depend on Index. An Index
// outside the table leaves Dst zero.
template <class T>
inline void TableLookup(T* dst, const T* table, size_t count, size_t size, uint64_t index) {
  for (size_t j = 0; j < size; ++j) dst[j] = 0;
  for (size_t i = 0; i < count; ++i) {
    const TMask hit = Equal(i, index);
    const T* entry = table + i * size;
    for (size_t j = 0; j < size; ++j) dst[j] |= static_cast<T>(static_cast<T>(hit) & entry[j]);
  }
}

// Marks bytes as secret for the constant-time test: under valgrind memcheck
// every branch or address that depends on them is reported. Outside
// valgrind both markers do nothing.
inline void Poison(const void* data, size_t size) {
#ifdef ORVELLE_CT_MEMCHECK
  VALGRIND_MAKE_MEM_UNDEFINED(data, size);
#else
  (void)data;
  (void)size;
#endif
}

// Declassifies bytes: they were derived from secrets but are public from
// here on (a signature, a public key, the verdict of a tag check), or their
// release is accepted (a comment at the call says which).
inline void Unpoison(const void* data, size_t size) {
#ifdef ORVELLE_CT_MEMCHECK
  VALGRIND_MAKE_MEM_DEFINED(data, size);
#else
  (void)data;
  (void)size;
#endif
}

template <class T>
inline T Declassify(T value) {
  Unpoison(&value, sizeof value);
  return value;
}

// Whether the program runs under valgrind (the constant-time test skips
// itself otherwise).
inline bool RunningOnValgrind() {
#ifdef ORVELLE_CT_MEMCHECK
  return RUNNING_ON_VALGRIND != 0;
#else
  return false;
#endif
}

}  // namespace orvelle::ct
