// r += a * b over word arrays with MULX/ADCX/ADOX: the two additions of each
// step run on separate carry flags, so the steps do not wait on one long
// carry chain as the portable loop does. Every multiplication in the
// big-integer code goes through this row kernel.

#include <atomic>

#if defined(__x86_64__)
#endif

#include "security/crypto/bigint/big_integer_limbs.h"
#include "security/crypto/cpu_features.h"

namespace orvelle::bigint {

#if defined(__x86_64__)

Limb MulAddWordAdx(Limb* r, const Limb* a, size_t n, Limb b) {
  Limb carry = 0;
  Limb lo;
  Limb hi;
  size_t blocks = n / 4;
  size_t rest = n % 4;
  // mulx, mov, lea, jrcxz and jmp leave CF and OF alone; the xor clears both
  // before the loops, and the two flag chains are folded into the carry word
  // at the end (the true carry fits a word, so this cannot overflow).
  __asm__ volatile(
      "xorl %%eax, %%eax\n\t"
      "1:\n\t"
      "jrcxz 2f\n\t"
      "mulxq (%[a]), %[lo], %[hi]\n\t"
      "adcxq (%[r]), %[lo]\n\t"
      "adoxq %[carry], %[lo]\n\t"
      "movq %[lo], (%[r])\n\t"
      "mulxq 8(%[a]), %[lo], %[carry]\n\t"
      "adcxq 8(%[r]), %[lo]\n\t"
      "adoxq %[hi], %[lo]\n\t"
      "movq %[lo], 8(%[r])\n\t"
      "mulxq 16(%[a]), %[lo], %[hi]\n\t"
      "adcxq 16(%[r]), %[lo]\n\t"
      "adoxq %[carry], %[lo]\n\t"
      "movq %[lo], 16(%[r])\n\t"
      "mulxq 24(%[a]), %[lo], %[carry]\n\t"
      "adcxq 24(%[r]), %[lo]\n\t"
      "adoxq %[hi], %[lo]\n\t"
      "movq %[lo], 24(%[r])\n\t"
      "leaq 32(%[a]), %[a]\n\t"
      "leaq 32(%[r]), %[r]\n\t"
      "leaq -1(%%rcx), %%rcx\n\t"
      "jmp 1b\n\t"
      "2:\n\t"
      "movq %[rest], %%rcx\n\t"
      "3:\n\t"
      "jrcxz 4f\n\t"
      "mulxq (%[a]), %[lo], %[hi]\n\t"
      "adcxq (%[r]), %[lo]\n\t"
      "adoxq %[carry], %[lo]\n\t"
      "movq %[lo], (%[r])\n\t"
      "movq %[hi], %[carry]\n\t"
      "leaq 8(%[a]), %[a]\n\t"
      "leaq 8(%[r]), %[r]\n\t"
      "leaq -1(%%rcx), %%rcx\n\t"
      "jmp 3b\n\t"
      "4:\n\t"
      "movl $0, %%eax\n\t"
      "adcxq %%rax, %[carry]\n\t"
      "adoxq %%rax, %[carry]\n\t"
      : [r] "+r"(r), [a] "+r"(a), [carry] "+r"(carry), [lo] "=&r"(lo), [hi] "=&r"(hi), "+c"(blocks)
      : "d"(b), [rest] "r"(rest)
      : "rax", "cc", "memory");
  return carry;
}

bool MulAddAdxAvailable() {
  return HasAdx();
}

#else

Limb MulAddWordAdx(Limb* r, const Limb* a, size_t n, Limb b) {
  return MulAddWordPortable(r, a, n, b);
}
bool MulAddAdxAvailable() {
  return false;
}

#endif

namespace {
std::atomic<bool> g_force_portable_muladd{false};
}  // namespace

bool ForcePortableMulAdd(bool portable) {
  return g_force_portable_muladd.exchange(portable);
}

bool UseAdxMulAdd() {
  return MulAddAdxAvailable() && !g_force_portable_muladd.load(std::memory_order_relaxed);
}

}  // namespace orvelle::bigint
