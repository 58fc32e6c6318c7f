#!/usr/bin/env python3
"""Writes the expected-value tables of the big-integer tests.

Python's integers serve as the independent oracle. Run once from this folder;
the output files are checked in. The random generator is seeded, so a rerun
reproduces the same files.
"""
import random

rng = random.Random(20261212)
B = 1 << 64


def h(x):
    return ('-' if x < 0 else '') + format(abs(x), 'X')


def rand_int(words, signed=True):
    n = rng.getrandbits(64 * words)
    if rng.random() < 0.25:
        n |= 1 << (64 * words - 1)  # full top word
    if signed and rng.random() < 0.5:
        n = -n
    return n


EDGE_VALUES = [0, 1, 2, 3, B - 1, B, B + 1, B * B - 1, B * B, (1 << 127), (1 << 63) - 1,
           (1 << 63), (B - 1) * B, B ** 3 - 1, 7, 5]


def trunc_div(a, b):
    q = abs(a) // abs(b)
    return q if (a < 0) == (b < 0) else -q


def arith():
    rows = []
    values = EDGE_VALUES + [-v for v in EDGE_VALUES if v]
    for a in values:
        for b in values:
            if b != 0:
                rows.append((a, b))
    for _ in range(150):
        a = rand_int(rng.randint(1, 24))
        b = rand_int(rng.randint(1, 12))
        if b != 0:
            rows.append((a, b))
    with open('bigint_arith.txt', 'w') as f:
        f.write('# a b a+b a-b a*b trunc(a/b) (a mod |b|)\n')
        for a, b in rows:
            f.write(' '.join(h(x) for x in (a, b, a + b, a - b, a * b, trunc_div(a, b), a % abs(b))) + '\n')


def knuth_addback(u, v):
    """Algorithm D in base 2^64 as the C++ code runs it; True when the
    multiply-subtract step goes negative and the divisor is added back."""
    un = [(u >> (64 * i)) & (B - 1) for i in range((u.bit_length() + 63) // 64)]
    vn_ = [(v >> (64 * i)) & (B - 1) for i in range((v.bit_length() + 63) // 64)]
    n, m = len(vn_), len(un)
    if n < 2 or m < n:
        return False
    s = 64 - vn_[-1].bit_length()
    vv = v << s
    uu = u << s
    vs = [(vv >> (64 * i)) & (B - 1) for i in range(n)]
    us = [(uu >> (64 * i)) & (B - 1) for i in range(m + 1)]
    hit = False
    for j in range(m - n, -1, -1):
        num = us[j + n] * B + us[j + n - 1]
        qhat, rhat = divmod(num, vs[n - 1])
        while qhat >= B or qhat * vs[n - 2] > rhat * B + us[j + n - 2]:
            qhat -= 1
            rhat += vs[n - 1]
            if rhat >= B:
                break
        window = sum(us[j + i] << (64 * i) for i in range(n + 1))
        vval = sum(vs[i] << (64 * i) for i in range(n))
        t = window - qhat * vval
        if t < 0:
            hit = True
            t += vval
        for i in range(n + 1):
            us[j + i] = (t >> (64 * i)) & (B - 1)
    return hit


def knuth():
    picks = [0, 1, 2, 3, B - 1, B - 2, B - 3, 1 << 63, (1 << 63) - 1, (1 << 63) + 1, 1 << 62,
             (1 << 62) - 1, 1 << 61]
    def limb():
        return rng.choice(picks) if rng.random() < 0.8 else rng.getrandbits(64)
    found = []
    # The case known from the 32-bit literature, widened to 64-bit words.
    cand = [(3 + (1 << 63) * B ** 2, 1 + (1 << 61) * B ** 2)]
    tries = 0
    while len(found) < 24 and tries < 2000000:
        tries += 1
        if cand:
            u, v = cand.pop()
        else:
            vn = rng.randint(2, 5)
            un = vn + rng.randint(0, 3)
            v = sum(limb() << (64 * i) for i in range(vn))
            u = sum(limb() << (64 * i) for i in range(un))
        if v.bit_length() <= 64 or u < v:
            continue
        if knuth_addback(u, v):
            found.append((u, v))
    with open('bigint_knuth.txt', 'w') as f:
        f.write('# a b a/b a%b; each division adds the divisor back in Knuth\'s algorithm D (64-bit words)\n')
        for u, v in found:
            q, r = divmod(u, v)
            f.write(' '.join(h(x) for x in (u, v, q, r)) + '\n')
    print('knuth add-back cases:', len(found), 'after', tries, 'tries')


def modpow():
    rows = [(4, 13, 497), (0, 0, 7), (5, 0, 7), (0, 5, 7), (1, 12345, 1000003), (3, 5, 1),
            (123456789, 987654321, 1), (2, 10, 1024), (2, 100, B), (7, B + 3, B * B - 1),
            (B * B + 5, 65537, B + 1)]
    # Public exponents and short exponents over RSA-sized odd moduli.
    for bits in (64, 128, 192, 256, 521, 1024, 2048, 3072, 4096):
        m = rng.getrandbits(bits) | (1 << (bits - 1)) | 1
        rows.append((rng.getrandbits(bits) % m, 65537, m))
        rows.append((rng.getrandbits(bits) % m, 3, m))
        rows.append((rng.getrandbits(bits + 70), rng.getrandbits(256), m))
        rows.append((rng.getrandbits(bits) % m, rng.getrandbits(bits) | 1, m))
        rows.append((m - 1, rng.getrandbits(300), m))
    # Even moduli take the Barrett road.
    for bits in (64, 100, 256, 1000):
        m = (rng.getrandbits(bits) | (1 << (bits - 1))) & ~1
        rows.append((rng.getrandbits(bits) % m, rng.getrandbits(bits), m))
        rows.append((rng.getrandbits(bits) % m, 65537, m))
    # Negative modulus: the result is modulo its absolute value.
    rows.append((10, 3, -7))
    with open('bigint_modpow.txt', 'w') as f:
        f.write('# base exponent modulus base^exponent mod |modulus|\n')
        for b, e, m in rows:
            f.write(' '.join(h(x) for x in (b, e, m, pow(b, e, abs(m)))) + '\n')


def modinv():
    rows = [(3, 11), (1, 97), (6, 9), (5, 10), (0, 7), (10, 7), (-3, 11), (B + 1, B * B + 3)]
    for bits in (64, 128, 256, 384, 521, 1024, 2048):
        m = rng.getrandbits(bits) | (1 << (bits - 1)) | 1
        for _ in range(3):
            rows.append((rng.getrandbits(bits) % m, m))
        rows.append((rng.getrandbits(bits + 40), m))
        g = rng.getrandbits(20) | 3
        rows.append((g * rng.getrandbits(bits // 2), g * m))  # shares g: no inverse
    with open('bigint_modinv.txt', 'w') as f:
        f.write('# a m (a^-1 mod m, or - when there is none)\n')
        for a, m in rows:
            try:
                inv = h(pow(a, -1, m))
            except ValueError:
                inv = '-'
            f.write(f'{h(a)} {h(m)} {inv}\n')


def shifts():
    rows = []
    for a in [0, 1, -1, B - 1, -(B - 1), B, -B, 5, -5, -(B + 1)] + [rand_int(rng.randint(1, 8)) for _ in range(40)]:
        for n in (0, 1, 3, 31, 32, 63, 64, 65, 127, 128, 200, 700):
            rows.append((a, n))
    with open('bigint_shift.txt', 'w') as f:
        f.write('# a n a*2^n floor(a/2^n)\n')
        for a, n in rows:
            f.write(f'{h(a)} {n} {h(a << n)} {h(a >> n)}\n')


def to_radix(x, r):
    digits = '0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ'
    if x == 0:
        return '0'
    s = ''
    n = abs(x)
    while n:
        n, d = divmod(n, r)
        s = digits[d] + s
    return ('-' if x < 0 else '') + s


def radix():
    rows = []
    values = [0, 1, -1, 35, -255, B - 1, B, -B, 10 ** 19, 10 ** 20, 36 ** 12 - 1, 36 ** 13]
    values += [rand_int(rng.randint(1, 12)) for _ in range(20)]
    for x in values:
        for r in (2, 3, 7, 8, 10, 16, 31, 36):
            rows.append((x, r))
    with open('bigint_radix.txt', 'w') as f:
        f.write('# value radix text\n')
        for x, r in rows:
            f.write(f'{h(x)} {r} {to_radix(x, r)}\n')


def byteconv():
    values = [0, 1, 255, 256, B - 1, B, (1 << 72) + 5] + [rng.getrandbits(rng.randint(1, 600)) for _ in range(30)]
    with open('bigint_bytes.txt', 'w') as f:
        f.write('# value big-endian-bytes little-endian-bytes (minimal, one 00 byte for zero)\n')
        for x in values:
            n = max(1, (x.bit_length() + 7) // 8)
            f.write(f'{h(x)} {x.to_bytes(n, "big").hex().upper()} {x.to_bytes(n, "little").hex().upper()}\n')


def xor():
    vals = [0, 1, -1, B - 1, -B, 5, -6] + [rand_int(rng.randint(1, 5)) for _ in range(20)]
    with open('bigint_xor.txt', 'w') as f:
        f.write('# a b a^b (two\'s complement, unbounded)\n')
        for a in vals:
            for b in vals[:12]:
                f.write(f'{h(a)} {h(b)} {h(a ^ b)}\n')


# Reduction polynomials of the binary curves.
POLYS = [(163, 7, 6, 3, 0), (193, 15, 0), (233, 74, 0), (239, 158, 0), (283, 12, 7, 5, 0),
         (409, 87, 0), (571, 10, 5, 2, 0)]


def pmul(a, b):
    r = 0
    while b:
        if b & 1:
            r ^= a
        a <<= 1
        b >>= 1
    return r


def pmod(a, f):
    df = f.bit_length() - 1
    while a and a.bit_length() - 1 >= df:
        a ^= f << (a.bit_length() - 1 - df)
    return a


def pinv(a, f):
    # a^(2^m - 2) in GF(2^m).
    m = f.bit_length() - 1
    r, base, e = 1, pmod(a, f), (1 << m) - 2
    while e:
        if e & 1:
            r = pmod(pmul(r, base), f)
        base = pmod(pmul(base, base), f)
        e >>= 1
    return r


def gf2():
    with open('bigint_gf2.txt', 'w') as f:
        f.write('# f a b a*b%f a^2%f a^-1%f (polynomials over GF(2) as hex bit patterns)\n')
        for terms in POLYS:
            poly = sum(1 << t for t in terms)
            m = terms[0]
            cases = [(1, 1), (2, 1 << (m - 1)), ((1 << m) - 1, (1 << m) - 1)]
            cases += [(rng.getrandbits(m) | 1, rng.getrandbits(m)) for _ in range(6)]
            cases.append((rng.getrandbits(2 * m), rng.getrandbits(m + 30)))  # unreduced operands
            for a, b in cases:
                f.write(' '.join(h(x) for x in (poly, a, b, pmod(pmul(a, b), poly),
                                                 pmod(pmul(a, a), poly), pinv(a, poly))) + '\n')


arith()
knuth()
modpow()
modinv()
shifts()
radix()
byteconv()
xor()
gf2()
