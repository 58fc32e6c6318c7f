#!/usr/bin/env python3
"""Seeds of chain_check_fuzzer and name_constraints_fuzzer.

    make_seeds.py CHAIN_CORPUS NAMES_CORPUS

Makes the chains of tests/security/tls/data/make_chain_variants.sh in a
temporary folder and writes every case as one input of chain_check_fuzzer
(flags, clock, the server's certificate, what it sends, its trust anchors),
and every CA with name constraints beside every leaf of the cases as one
input of name_constraints_fuzzer (the nameConstraints value, then the leaf).
Three long inputs send a hundred namesakes of the issuer (with and without
key identifiers) or a loop a hundred times.
"""

import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "..", "..", "..", "tests", "security", "tls", "data",
                      "make_chain_variants.sh")
# The host names of chain_check_fuzzer, in its order.
HOSTS = ["localhost", "www.example.com", "127.0.0.1", "2001:db8::1",
         "bad.example.com", "www.other.com", "example.com", "a.b.example.com"]
NAME_CONSTRAINTS = bytes.fromhex("0603551d1e")  # OID 2.5.29.30


def pem_certificates(path):
    out = subprocess.run(["openssl", "crl2pkcs7", "-nocrl", "-certfile", path],
                         check=True, capture_output=True).stdout
    text = subprocess.run(["openssl", "pkcs7", "-print_certs"], input=out, check=True,
                          capture_output=True).stdout.decode()
    ders = []
    for block in text.split("-----END CERTIFICATE-----")[:-1]:
        pem = block[block.index("-----BEGIN CERTIFICATE-----"):] + "-----END CERTIFICATE-----\n"
        ders.append(subprocess.run(["openssl", "x509", "-outform", "DER"], input=pem.encode(),
                                   check=True, capture_output=True).stdout)
    return ders


def element(data, at):
    """(tag, content start, end) of the DER element at AT."""
    tag = data[at]
    length = data[at + 1]
    start = at + 2
    if length & 0x80:
        count = length & 0x7F
        length = int.from_bytes(data[start:start + count], "big")
        start += count
    return tag, start, start + length


def name_constraints_value(der):
    """The nameConstraints extension value of a certificate, or None."""
    at = der.find(NAME_CONSTRAINTS)
    if at < 0:
        return None
    at += len(NAME_CONSTRAINTS)
    if der[at] == 0x01:  # critical
        at = element(der, at)[2]
    _, start, end = element(der, at)
    return der[start:end]


def serial_variants(der, count):
    """Copies of DER, each with a two-octet serial number of its own."""
    assert der[8:15] == bytes.fromhex("a0030201020202")
    return [der[:15] + bytes([0x40 | (i >> 8), i & 0xFF]) + der[17:] for i in range(count)]


def write_input(path, flags, clock, certs):
    data = bytes([flags]) + clock.to_bytes(4, "big")
    for der in certs:
        data += len(der).to_bytes(2, "big") + der
    open(path, "wb").write(data)


def main():
    chain_dir, names_dir = sys.argv[1], sys.argv[2]
    os.makedirs(chain_dir, exist_ok=True)
    os.makedirs(names_dir, exist_ok=True)
    with tempfile.TemporaryDirectory() as work:
        subprocess.run(["sh", SCRIPT, work], check=True)
        made_at = int(open(os.path.join(work, "made_at")).read())
        leaves = []
        for line in open(os.path.join(work, "cases.txt")):
            name, leaf, sent, trust, host = line.strip().split("|")[:5]
            certs = pem_certificates(os.path.join(work, leaf))[:1]
            leaves += certs
            if sent != "-":
                certs += pem_certificates(os.path.join(work, sent))
            anchors = pem_certificates(os.path.join(work, trust))[:3]
            flags = len(anchors) | (HOSTS.index(host) if host in HOSTS else 0) << 2
            write_input(os.path.join(chain_dir, name), flags, made_at + 3600, certs + anchors)
        def one(name):
            return pem_certificates(os.path.join(work, name + ".pem"))[0]
        long_lists = {
            "long_namesakes": [one("good")] + serial_variants(one("fake_inter"), 100) + [one("inter")],
            "long_namesakes_without_key_ids": [one("plain_leaf")] +
            serial_variants(one("plain_fake"), 100) + [one("plain")],
            "long_loop": [one("loop_leaf")] + serial_variants(one("loop_a_by_b"), 50) +
            serial_variants(one("loop_b"), 50),
        }
        for name, certs in long_lists.items():
            write_input(os.path.join(chain_dir, name), 1, made_at + 3600, certs + [one("root")])
        for file in sorted(os.listdir(work)):
            if not file.endswith(".pem") or "." in file[:-4]:
                continue
            value = name_constraints_value(pem_certificates(os.path.join(work, file))[0])
            if value is None:
                continue
            for i, leaf in enumerate(leaves):
                out = os.path.join(names_dir, "%s-%d" % (file[:-4], i))
                open(out, "wb").write(len(value).to_bytes(2, "big") + value + leaf)


if __name__ == "__main__":
    main()
