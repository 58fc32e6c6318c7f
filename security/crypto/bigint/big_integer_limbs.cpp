#include "security/crypto/bigint/big_integer_limbs.h"

#include "security/runtime/constant_time.h"

namespace orvelle::bigint {

int Compare(const Limb* a, size_t an, const Limb* b, size_t bn) {
  if (an != bn) return an < bn ? -1 : 1;
  for (size_t i = an; i-- > 0;) {
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  }
  return 0;
}

Limb AddN(Limb* r, const Limb* a, const Limb* b, size_t n) {
  Limb carry = 0;
  for (size_t i = 0; i < n; ++i) {
    DLimb s = static_cast<DLimb>(a[i]) + b[i] + carry;
    r[i] = static_cast<Limb>(s);
    carry = static_cast<Limb>(s >> 64);
  }
  return carry;
}

Limb SubN(Limb* r, const Limb* a, const Limb* b, size_t n) {
  Limb borrow = 0;
  for (size_t i = 0; i < n; ++i) {
    DLimb d = static_cast<DLimb>(a[i]) - b[i] - borrow;
    r[i] = static_cast<Limb>(d);
    borrow = static_cast<Limb>(d >> 64) & 1;
  }
  return borrow;
}

size_t AddMag(Limb* r, const Limb* a, size_t an, const Limb* b, size_t bn) {
  Limb carry = AddN(r, a, b, bn);
  for (size_t i = bn; i < an; ++i) {
    Limb s = a[i] + carry;
    carry = s < carry ? 1 : 0;
    r[i] = s;
  }
  r[an] = carry;
  return carry != 0 ? an + 1 : an;
}

size_t SubMag(Limb* r, const Limb* a, size_t an, const Limb* b, size_t bn) {
  Limb borrow = SubN(r, a, b, bn);
  for (size_t i = bn; i < an; ++i) {
    Limb d = a[i] - borrow;
    borrow = a[i] < borrow ? 1 : 0;
    r[i] = d;
  }
  return Significant(r, an);
}

Limb MulAddWord(Limb* r, const Limb* a, size_t n, Limb b) {
  return UseAdxMulAdd() ? MulAddWordAdx(r, a, n, b) : MulAddWordPortable(r, a, n, b);
}

Limb MulAddWordPortable(Limb* r, const Limb* a, size_t n, Limb b) {
  Limb carry = 0;
  for (size_t i = 0; i < n; ++i) {
    DLimb p = static_cast<DLimb>(a[i]) * b + r[i] + carry;
    r[i] = static_cast<Limb>(p);
    carry = static_cast<Limb>(p >> 64);
  }
  return carry;
}

void Mul(Limb* r, const Limb* a, size_t an, const Limb* b, size_t bn) {
  std::memset(r, 0, (an + bn) * sizeof(Limb));
  for (size_t i = 0; i < an; ++i) {
    // Zero words are skipped: a public operation's operands are often short
    // values padded into long arrays.
    if (a[i] == 0) continue;
    r[i + bn] = MulAddWord(r + i, b, bn, a[i]);
  }
}

void Sqr(Limb* r, const Limb* a, size_t n) {
  std::memset(r, 0, 2 * n * sizeof(Limb));
  // Off-diagonal products once, then doubled, then the squares added.
  for (size_t i = 0; i + 1 < n; ++i) {
    r[i + n] = MulAddWord(r + 2 * i + 1, a + i + 1, n - i - 1, a[i]);
  }
  Limb top = 0;
  for (size_t i = 0; i < 2 * n; ++i) {
    Limb w = r[i];
    r[i] = (w << 1) | top;
    top = w >> 63;
  }
  Limb carry = 0;
  for (size_t i = 0; i < n; ++i) {
    DLimb sq = static_cast<DLimb>(a[i]) * a[i];
    DLimb lo = static_cast<DLimb>(r[2 * i]) + static_cast<Limb>(sq) + carry;
    r[2 * i] = static_cast<Limb>(lo);
    DLimb hi = static_cast<DLimb>(r[2 * i + 1]) + static_cast<Limb>(sq >> 64) +
               static_cast<Limb>(lo >> 64);
    r[2 * i + 1] = static_cast<Limb>(hi);
    carry = static_cast<Limb>(hi >> 64);
  }
}

void MulLow(Limb* r, size_t rn, const Limb* a, size_t an, const Limb* b, size_t bn) {
  std::memset(r, 0, rn * sizeof(Limb));
  for (size_t i = 0; i < an && i < rn; ++i) {
    if (a[i] == 0) continue;
    size_t len = bn < rn - i ? bn : rn - i;
    Limb carry = MulAddWord(r + i, b, len, a[i]);
    if (i + len < rn) r[i + len] = carry;
  }
}

Limb DivModWord(Limb* q, const Limb* u, size_t n, Limb d) {
  DLimb rem = 0;
  for (size_t i = n; i-- > 0;) {
    DLimb cur = (rem << 64) | u[i];
    q[i] = static_cast<Limb>(cur / d);
    rem = cur % d;
  }
  return static_cast<Limb>(rem);
}

void DivMod(Limb* q, Limb* r, const Limb* u, size_t un, const Limb* v, size_t vn) {
  const int s = __builtin_clzll(v[vn - 1]);
  TLimbBuffer vb(vn);
  TLimbBuffer ub(un + 1);
  Limb* vs = vb.data();
  Limb* us = ub.data();
  // Normalise so that the divisor's top bit is set; the quotient estimate is
  // then off by at most two.
  if (s == 0) {
    std::memcpy(vs, v, vn * sizeof(Limb));
    std::memcpy(us, u, un * sizeof(Limb));
    us[un] = 0;
  } else {
    for (size_t i = vn - 1; i > 0; --i) vs[i] = (v[i] << s) | (v[i - 1] >> (64 - s));
    vs[0] = v[0] << s;
    us[un] = u[un - 1] >> (64 - s);
    for (size_t i = un - 1; i > 0; --i) us[i] = (u[i] << s) | (u[i - 1] >> (64 - s));
    us[0] = u[0] << s;
  }
  const Limb d1 = vs[vn - 1];
  const Limb d2 = vs[vn - 2];
  const DLimb base = static_cast<DLimb>(1) << 64;
  for (size_t j = un - vn + 1; j-- > 0;) {
    DLimb num = (static_cast<DLimb>(us[j + vn]) << 64) | us[j + vn - 1];
    DLimb qhat = num / d1;
    DLimb rhat = num - qhat * d1;
    while (qhat >= base ||
           static_cast<DLimb>(static_cast<Limb>(qhat)) * d2 > ((rhat << 64) | us[j + vn - 2])) {
      --qhat;
      rhat += d1;
      if (rhat >= base) break;
    }
    // Multiply and subtract.
    const Limb qw = static_cast<Limb>(qhat);
    Limb borrow = 0;
    Limb carry = 0;
    for (size_t i = 0; i < vn; ++i) {
      DLimb p = static_cast<DLimb>(qw) * vs[i] + carry;
      carry = static_cast<Limb>(p >> 64);
      DLimb t = static_cast<DLimb>(us[i + j]) - static_cast<Limb>(p) - borrow;
      us[i + j] = static_cast<Limb>(t);
      borrow = static_cast<Limb>(t >> 64) & 1;
    }
    DLimb t = static_cast<DLimb>(us[j + vn]) - carry - borrow;
    us[j + vn] = static_cast<Limb>(t);
    Limb qword = qw;
    if ((static_cast<Limb>(t >> 64) & 1) != 0) {
      // The estimate was one too large: add the divisor back.
      --qword;
      Limb c = AddN(us + j, us + j, vs, vn);
      us[j + vn] += c;
    }
    if (q != nullptr) q[j] = qword;
  }
  if (r != nullptr) {
    if (s == 0) {
      std::memcpy(r, us, vn * sizeof(Limb));
    } else {
      for (size_t i = 0; i + 1 < vn; ++i) r[i] = (us[i] >> s) | (us[i + 1] << (64 - s));
      r[vn - 1] = (us[vn - 1] >> s) | (us[vn] << (64 - s));
    }
  }
}

Limb MontgomeryInverse(Limb m0) {
  // Newton's iteration doubles the correct low bits each step; m0 itself is
  // its own inverse modulo 8.
  Limb x = m0;
  for (int i = 0; i < 5; ++i) x *= 2 - m0 * x;
  return 0 - x;
}

namespace {

// r = t - m when t (n words plus the top word hi) is at least m, else t;
// chosen by mask so that the timing does not reveal which.
void FinalSubtract(Limb* r, const Limb* t, Limb hi, const Limb* m, size_t n) {
  TLimbBuffer d(n);
  Limb borrow = SubN(d.data(), t, m, n);
  // Keep t only when it was below m: no top word and a borrow.
  const ct::TMask keep_t = ct::IsZero(hi) & ct::MaskFromBit(borrow);
  for (size_t i = 0; i < n; ++i) r[i] = ct::Select(keep_t, t[i], d[i]);
}

}  // namespace

void MontMul(Limb* r, const Limb* a, const Limb* b, const Limb* m, size_t n, Limb minv) {
  if (const TMontKernels fixed = MontKernelsFor(n); fixed.mul != nullptr) {
    TLimbBuffer q(n);
    fixed.mul(r, a, b, m, minv, q.data());
    return;
  }
  // The full product, then the reduction. Unlike Mul this never skips a zero
  // word, so the work does not depend on the (possibly secret) operands.
  TLimbBuffer t(2 * n);
  for (size_t i = 0; i < n; ++i) t[i + n] = MulAddWord(t.data() + i, a, n, b[i]);
  MontReduce(r, t.data(), m, n, minv);
}

void MontReduce(Limb* r, Limb* t, const Limb* m, size_t n, Limb minv) {
  Limb top = 0;
  for (size_t i = 0; i < n; ++i) {
    const Limb mq = t[i] * minv;
    Limb carry = MulAddWord(t + i, m, n, mq);
    DLimb s = static_cast<DLimb>(t[i + n]) + carry + top;
    t[i + n] = static_cast<Limb>(s);
    top = static_cast<Limb>(s >> 64);
  }
  FinalSubtract(r, t + n, top, m, n);
}

void MontSqr(Limb* r, const Limb* a, const Limb* m, size_t n, Limb minv) {
  if (const TMontKernels fixed = MontKernelsFor(n); fixed.sqr != nullptr) {
    TLimbBuffer q(n);
    fixed.sqr(r, a, a, m, minv, q.data());
    return;
  }
  TLimbBuffer t(2 * n);
  Sqr(t.data(), a, n);
  MontReduce(r, t.data(), m, n, minv);
}

}  // namespace orvelle::bigint
