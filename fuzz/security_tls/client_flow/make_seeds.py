#!/usr/bin/env python3
"""Records seeds for client_flow_fuzzer from local `openssl s_server` runs.

Usage: make_seeds.py RECORDER OUT_DIR [--lenient]

RECORDER is the record_client_flow program of the fuzz build. For every
scenario below a fresh s_server on 127.0.0.1 (with a throw-away server
certificate, asking for a client certificate issued by ca.pem beside this
script, in the scenarios named *empty_authority after the empty Name of a
throw-away certificate with an empty subject; a second one where the
scenario's second connection meets another server) meets the fuzz target's
client; the server's bytes of each connection become one seed in OUT_DIR.
Scenarios that want post-handshake messages type s_server's commands ("c":
certificate request, "K": key update with an answer asked for, a line of
text: application data) once the recorder reports the handshake done.
Each server is ended by its process id.

A scenario records only when every connection completed its handshake and
the server's log shows what the scenario is for: the client certificate
received or withheld, the session resumed or handshaken in full. A scenario
that does not is reported with the server's log, and the script fails.

With --lenient the seeds are client_flow_lenient_fuzzer's: the servers serve
the certificates of make_server_pki.sh (a localhost leaf of each key kind
with its intermediate), the client checks their chain against the anchor,
and the recorder writes the records as the client decoded them, plus one
seed per record boundary that ends in a server alert there, and one per
crafted message that fits the session (client_flow.h, Crafted: KeyUpdates
of a wrong length or value and a short Finished under TLS 1.3, HelloRequests
during the handshake and, from gnutls-serv without secure renegotiation,
after it, a TLS 1.2 ticket the client did not agree to, and TLS 1.3
tickets with an extension out of place, with GREASE of five bytes or with
an empty ticket), with
the recorder's line saying what the seed ended with in the lenient mode.
"""
import os
import queue
import socket
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
CA = os.path.join(HERE, "ca.pem")
# In a scenario's s_server arguments: a client-CA file made at run time, a
# certificate with an empty subject and then ca.pem, so the
# CertificateRequest names the empty Name (DER 30 00) before ca.pem's.
EMPTY_NAME_CAS = "@empty_name_cas"

# Settings bits (client_flow.h, Settings::Decode).
PROTOCOLS = {"1.0": 0, "1.1": 1, "1.2": 2, "1.3": 3, "1.0-1.2": 4, "1.2-1.3": 5, "all": 6}
CERT = {"none": 0, "issuer": 1, "name": 2}
KEY = {"rsa": 0, "pss": 1, "p256": 2, "ed25519": 3}


def settings(protocols, cert="none", key="rsa", tickets=False, pha=False, resume=False, chunk=0,
             long_ticket=False):
    assert 0 <= chunk < 32
    a = PROTOCOLS[protocols] | CERT[cert] << 3 | KEY[key] << 5 | (0x80 if tickets else 0)
    b = (1 if pha else 0) | (2 if resume else 0) | chunk << 2 | (0x80 if long_ticket else 0)
    return "%02x%02x" % (a, b)


# The names of the crafted seeds (client_flow.h, kCraftedNames).
CRAFTED = ["key_update_length", "key_update_value", "finished_length",
           "hello_request_in_handshake", "hello_request_insecure", "ticket_unasked",
           "ticket_misplaced_extension", "ticket_grease_body", "ticket_empty"]

# What the server's log must show. s_server prints the subject of a client
# certificate it received, and "Reused session-id" for a resumed session.
CLIENT_CERTIFICATE = "subject=O = Orvelle Fuzz"
RESUMED = "Reused session-id"
EXPECT = {
    "cert": (CLIENT_CERTIFICATE, True),
    "no cert": (CLIENT_CERTIFICATE, False),
    "resumed": (RESUMED, True),
    "full": (RESUMED, False),
}

# (seed name, client settings, s_server arguments, commands typed after each
# handshake, what the server's log shows[, the arguments of another s_server
# that the second connection meets]).
SCENARIOS = [
    ("tls10", settings("1.0"), ["-tls1", "-cipher", "ALL:@SECLEVEL=0"], [], []),
    ("tls11_rsa_kx", settings("1.1"), ["-tls1_1", "-cipher", "AES128-SHA:@SECLEVEL=0"], [], []),
    ("tls10_cert_rsa", settings("1.0", "name", "rsa"), ["-tls1", "-cipher", "ALL:@SECLEVEL=0"], [],
     ["cert"]),
    ("tls10_cert_p256", settings("1.0-1.2", "issuer", "p256"),
     ["-tls1", "-cipher", "ALL:@SECLEVEL=0"], [], ["cert"]),
    # Keys that cannot sign under TLS 1.0/1.1: an empty Certificate.
    ("tls10_cert_pss_withheld", settings("1.0", "name", "pss"),
     ["-tls1", "-cipher", "ALL:@SECLEVEL=0"], [], ["no cert"]),
    ("tls11_cert_ed25519_withheld", settings("1.1", "name", "ed25519"),
     ["-tls1_1", "-cipher", "ALL:@SECLEVEL=0"], [], ["no cert"]),
    ("tls12", settings("1.2", chunk=7), ["-tls1_2"], [], []),
    ("tls12_dhe", settings("1.2"), ["-tls1_2", "-cipher", "DHE-RSA-AES128-GCM-SHA256"], [], []),
    ("tls12_cert_rsa", settings("1.2", "name", "rsa"), ["-tls1_2"], [], ["cert"]),
    ("tls12_cert_pss", settings("1.2", "name", "pss"), ["-tls1_2"], [], ["cert"]),
    ("tls12_cert_p256_issuer", settings("1.2", "issuer", "p256"), ["-tls1_2"], [], ["cert"]),
    # The empty Name among the authorities, before the issuer's: passed over.
    ("tls12_cert_issuer_empty_authority", settings("1.2", "issuer", "rsa"),
     ["-tls1_2", "-CAfile", EMPTY_NAME_CAS], [], ["cert"]),
    ("tls12_cert_ed25519", settings("1.2", "name", "ed25519"), ["-tls1_2"], [], ["cert"]),
    # The server's signature list excludes the key: an empty Certificate.
    ("tls12_cert_rsa_excluded", settings("1.2", "name", "rsa"),
     ["-tls1_2", "-client_sigalgs", "ECDSA+SHA256"], [], ["no cert"]),
    ("tls12_resume_id", settings("1.2", resume=True), ["-tls1_2", "-no_ticket"], [],
     ["resumed"]),
    ("tls12_resume_ticket", settings("1.2", tickets=True, resume=True), ["-tls1_2"], [],
     ["resumed"]),
    ("tls12_ticket_cert", settings("1.0-1.2", "issuer", "rsa", tickets=True, resume=True),
     ["-tls1_2"], [], ["cert", "resumed"]),
    # A stored ticket too long for the hello: left out, a full handshake.
    ("tls12_long_ticket", settings("1.2", tickets=True, resume=True, long_ticket=True),
     ["-tls1_2"], [], ["full"]),
    ("tls12_data", settings("1.2-1.3"), ["-tls1_2"], ["hello over TLS 1.2"], []),
    ("tls13", settings("1.3", chunk=13), ["-tls1_3"], [], []),
    ("tls13_all", settings("all"), [], ["data"], []),
    ("tls13_cert_rsa", settings("1.3", "name", "rsa"), ["-tls1_3"], [], ["cert"]),
    ("tls13_cert_pss", settings("1.3", "name", "pss"), ["-tls1_3"], [], ["cert"]),
    ("tls13_cert_p256_issuer", settings("1.3", "issuer", "p256"), ["-tls1_3"], [], ["cert"]),
    # The empty Name among the authorities, before the issuer's: passed over.
    ("tls13_cert_issuer_empty_authority", settings("1.3", "issuer", "rsa"),
     ["-tls1_3", "-CAfile", EMPTY_NAME_CAS], [], ["cert"]),
    ("tls13_cert_ed25519", settings("1.3", "issuer", "ed25519"), ["-tls1_3"], [], ["cert"]),
    ("tls13_cert_rsa_excluded", settings("1.3", "name", "rsa"),
     ["-tls1_3", "-client_sigalgs", "ECDSA+SHA256"], [], ["no cert"]),
    ("tls13_resume", settings("1.3", resume=True), ["-tls1_3"], [], ["resumed"]),
    ("tls13_resume_cert", settings("1.3", "name", "p256", resume=True), ["-tls1_3"], [],
     ["cert", "resumed"]),
    ("tls13_long_ticket", settings("1.3", resume=True, long_ticket=True), ["-tls1_3"], [],
     ["full"]),
    # A TLS 1.3 session offered to a server that answers with TLS 1.2: the
    # hello carries the configured versions and suites beside the session's,
    # and the second connection makes a full TLS 1.2 handshake.
    ("tls13_resume_tls12_server", settings("1.2-1.3", resume=True), ["-tls1_3"], [], ["full"],
     ["-tls1_2"]),
    ("tls13_hrr", settings("1.3"), ["-tls1_3", "-groups", "P-384"], [], []),
    # The PSK offered again in the hello after the HelloRetryRequest.
    ("tls13_hrr_resume", settings("1.3", resume=True), ["-tls1_3", "-groups", "P-384"], [],
     ["resumed"]),
    ("tls13_pha_name", settings("1.3", "name", "rsa", pha=True), ["-tls1_3"], ["c", "after"],
     ["cert"]),
    ("tls13_pha_issuer", settings("1.3", "issuer", "p256", pha=True, resume=True),
     ["-tls1_3"], ["c", "after"], ["cert", "resumed"]),
    ("tls13_pha_ed25519", settings("1.3", "issuer", "ed25519", pha=True), ["-tls1_3"], ["c"],
     ["cert"]),
    ("tls13_pha_none", settings("1.3", "none", pha=True), ["-tls1_3"], ["c"], ["no cert"]),
    ("tls13_key_update", settings("1.3"), ["-tls1_3"], ["K", "after the update"], []),
]


# The lenient target's scenarios: (seed name, client settings, server key
# kind (make_server_pki.sh), s_server arguments, commands, what the log
# shows).
AES128 = ["-ciphersuites", "TLS_AES_128_GCM_SHA256"]
CHACHA = ["-ciphersuites", "TLS_CHACHA20_POLY1305_SHA256"]
LENIENT_SCENARIOS = [
    ("tls13_p256_aes128", settings("1.3"), "p256", ["-tls1_3"] + AES128, ["data"], []),
    ("tls13_p256_chacha", settings("1.3", chunk=11), "p256", ["-tls1_3"] + CHACHA, ["data"], []),
    ("tls13_ed25519_aes128", settings("1.3"), "ed25519", ["-tls1_3"] + AES128, ["data"], []),
    ("tls13_ed25519_chacha", settings("all"), "ed25519", ["-tls1_3"] + CHACHA, ["data"], []),
    ("tls13_rsa_all", settings("all"), "rsa", [], [], []),
    ("tls13_cert_p256", settings("1.3", "name", "p256"), "p256", ["-tls1_3"] + CHACHA, [],
     ["cert"]),
    ("tls13_cert_rsa_issuer", settings("1.3", "issuer", "rsa"), "ed25519", ["-tls1_3"] + AES128,
     [], ["cert"]),
    ("tls13_cert_ed25519", settings("1.3", "name", "ed25519"), "p256", ["-tls1_3"], [], ["cert"]),
    ("tls13_cert_empty_authority", settings("1.3", "issuer", "p256"), "p256",
     ["-tls1_3", "-CAfile", EMPTY_NAME_CAS], [], ["cert"]),
    ("tls13_cert_rsa_excluded", settings("1.3", "name", "rsa"), "p256",
     ["-tls1_3", "-client_sigalgs", "ECDSA+SHA256"], [], ["no cert"]),
    ("tls13_resume", settings("1.3", resume=True), "p256", ["-tls1_3"] + AES128, [], ["resumed"]),
    ("tls13_resume_chacha_cert", settings("1.3", "issuer", "p256", resume=True), "ed25519",
     ["-tls1_3"] + CHACHA, [], ["cert", "resumed"]),
    ("tls13_long_ticket", settings("1.3", resume=True, long_ticket=True), "p256", ["-tls1_3"], [],
     ["full"]),
    ("tls13_hrr", settings("1.3"), "p256", ["-tls1_3", "-groups", "P-384"], [], []),
    ("tls13_hrr_resume", settings("1.3", resume=True), "ed25519",
     ["-tls1_3", "-groups", "P-384"] + CHACHA, [], ["resumed"]),
    ("tls13_pha", settings("1.3", "name", "rsa", pha=True), "p256", ["-tls1_3"], ["c", "after"],
     ["cert"]),
    ("tls13_pha_ed25519", settings("1.3", "issuer", "ed25519", pha=True, resume=True), "ed25519",
     ["-tls1_3"] + CHACHA, ["c", "after"], ["cert", "resumed"]),
    ("tls13_pha_none", settings("1.3", "none", pha=True), "p256", ["-tls1_3"], ["c"],
     ["no cert"]),
    ("tls13_key_update", settings("1.3"), "ed25519", ["-tls1_3"] + AES128,
     ["K", "after the update", "k"], []),
    ("tls12_ecdsa_gcm", settings("1.2"), "p256",
     ["-tls1_2", "-cipher", "ECDHE-ECDSA-AES128-GCM-SHA256"], ["data"], []),
    ("tls12_ecdsa_chacha", settings("1.2-1.3"), "p256",
     ["-tls1_2", "-cipher", "ECDHE-ECDSA-CHACHA20-POLY1305"], ["data"], []),
    ("tls12_ed25519", settings("1.2"), "ed25519",
     ["-tls1_2", "-cipher", "ECDHE-ECDSA-AES256-GCM-SHA384"], [], []),
    ("tls12_rsa_cbc", settings("1.2", chunk=9), "rsa",
     ["-tls1_2", "-cipher", "ECDHE-RSA-AES128-SHA"], ["data"], []),
    ("tls12_rsa_cbc_sha384", settings("1.2"), "rsa",
     ["-tls1_2", "-cipher", "ECDHE-RSA-AES256-SHA384"], [], []),
    ("tls12_dhe", settings("1.2"), "rsa", ["-tls1_2", "-cipher", "DHE-RSA-AES128-GCM-SHA256"], [],
     []),
    ("tls12_rsa_kx", settings("1.2"), "rsa", ["-tls1_2", "-cipher", "AES128-GCM-SHA256"], [], []),
    ("tls12_cert_p256", settings("1.2", "issuer", "p256"), "rsa", ["-tls1_2"], [], ["cert"]),
    ("tls12_cert_empty_authority", settings("1.2", "issuer", "rsa"), "p256",
     ["-tls1_2", "-CAfile", EMPTY_NAME_CAS], [], ["cert"]),
    ("tls12_resume_ticket", settings("1.2", tickets=True, resume=True), "p256", ["-tls1_2"], [],
     ["resumed"]),
    ("tls12_resume_id", settings("1.2", resume=True), "rsa", ["-tls1_2", "-no_ticket"], [],
     ["resumed"]),
    ("tls12_renegotiate", settings("1.2"), "p256", ["-tls1_2"], ["R", "after the renegotiation"],
     []),
    ("tls12_renegotiate_cbc_ticket", settings("1.2", tickets=True), "rsa",
     ["-tls1_2", "-cipher", "ECDHE-RSA-AES128-SHA"], ["R", "after the renegotiation"], []),
    ("tls12_renegotiate_cert", settings("1.2", "name", "rsa"), "rsa", ["-tls1_2"],
     ["R", "after the renegotiation"], ["cert"]),
    ("tls11_cbc", settings("1.1"), "rsa", ["-tls1_1", "-cipher", "ALL:@SECLEVEL=0"], ["data"], []),
    ("tls10_cbc_cert", settings("1.0", "name", "p256"), "rsa",
     ["-tls1", "-cipher", "ALL:@SECLEVEL=0"], [], ["cert"]),
    # A server without secure renegotiation: the crafted HelloRequest after
    # the handshake is refused.
    ("tls12_insecure_renegotiation", settings("1.2"), "p256",
     ["gnutls", "NORMAL:-VERS-ALL:+VERS-TLS1.2:%DISABLE_SAFE_RENEGOTIATION"], [], []),
]


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def make_empty_name_cas(folder):
    """EMPTY_NAME_CAS's file in Folder."""
    key = os.path.join(folder, "empty_name.key")
    cert = os.path.join(folder, "empty_name.pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                    "ec_paramgen_curve:P-256", "-nodes", "-keyout", key, "-out", cert, "-days",
                    "2", "-subj", "/"], check=True, capture_output=True)
    cas = os.path.join(folder, "empty_name_cas.pem")
    with open(cas, "w") as out:
        for part in (cert, CA):
            with open(part) as f:
                out.write(f.read())
    return cas


def make_server_certificate(folder):
    key = os.path.join(folder, "server.key")
    cert = os.path.join(folder, "server.pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key,
                    "-out", cert, "-days", "2", "-subj", "/CN=localhost"],
                   check=True, capture_output=True)
    return cert, key


class Server:
    """s_server (or, with args starting "gnutls", gnutls-serv with the rest as
    its priority string and cert holding the chain) on a free port; ended by
    its process id."""

    def __init__(self, cert, key, args):
        self.port = free_port()
        if args and args[0] == "gnutls":
            command = ["gnutls-serv", "--port", str(self.port), "--x509certfile", cert,
                       "--x509keyfile", key, "--priority", args[1]]
            ready = "listening"
        else:
            cas = [] if "-CAfile" in args else ["-CAfile", CA]
            command = ["openssl", "s_server", "-accept", "127.0.0.1:%d" % self.port, "-cert",
                       cert, "-key", key, "-verify", "1"] + cas + args
            ready = "ACCEPT"
        self.process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.STDOUT, text=True)
        self.lines = queue.Queue()
        self.drained = threading.Event()
        threading.Thread(target=self._drain, daemon=True).start()
        deadline = time.time() + 10
        while time.time() < deadline:
            try:
                if ready in self.lines.get(timeout=0.5):
                    return
            except queue.Empty:
                if self.process.poll() is not None:
                    break
        self.stop()
        raise SystemExit("s_server did not start: %s" % " ".join(command))

    def _drain(self):
        for line in self.process.stdout:
            self.lines.put(line)
        self.drained.set()

    def type(self, line):
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()

    def stop(self):
        if self.process.poll() is None:
            os.kill(self.process.pid, 15)
            self.process.wait(timeout=10)

    def log(self):
        """What the server printed (after stop, all of it)."""
        self.drained.wait(timeout=10)
        lines = []
        while not self.lines.empty():
            lines.append(self.lines.get())
        return "".join(lines)


def record(recorder, cert, key, scenario, out_dir, lenient=False):
    name, bits, args, commands, expected = scenario[:5]
    if EMPTY_NAME_CAS in args:
        with tempfile.TemporaryDirectory() as folder:
            cas = make_empty_name_cas(folder)
            scenario = (name, bits, [cas if a == EMPTY_NAME_CAS else a for a in args],
                        commands, expected) + tuple(scenario[5:])
            return record(recorder, cert, key, scenario, out_dir, lenient)
    server = Server(cert, key, args)
    try:
        second = Server(cert, key, scenario[5]) if len(scenario) > 5 else None
    except SystemExit:
        server.stop()
        raise
    ports = "%d,%d" % (server.port, second.port) if second else str(server.port)
    out = os.path.join(out_dir, "seed_" + name)
    try:
        client = subprocess.Popen([recorder, ports, bits, out] +
                                  (["--lenient"] if lenient else []), stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE, text=True)
        for line in client.stdout:
            if line.startswith("handshake done") and commands:
                time.sleep(0.3)  # the server writes its tickets first
                for command in commands:
                    server.type(command)
                    time.sleep(0.3)
        _, errors = client.communicate(timeout=60)
    finally:
        server.stop()
        if second:
            second.stop()
    log = server.log() + (second.log() if second else "")
    wrong = [e for e in expected if (EXPECT[e][0] in log) != EXPECT[e][1]]
    ok = client.returncode == 0 and not wrong
    if client.returncode != 0:
        status = "FAILED (%d)" % client.returncode
    elif wrong:
        status = "FAILED (the server's log does not show: %s)" % ", ".join(wrong)
    else:
        status = "ok"
    print("%-28s %s %s" % (name, status, errors.strip().replace("\n", "; ")))
    if not ok:
        print("    server: " + log.strip().replace("\n", "\n    server: "))
        for made in [f for f in os.listdir(out_dir) if f.startswith("seed_" + name)]:
            if (made == "seed_" + name or made.startswith("seed_" + name + "_alert_") or
                    made in ["seed_%s_%s" % (name, c) for c in CRAFTED]):
                os.remove(os.path.join(out_dir, made))
    return ok


def record_lenient(recorder, scenario, out_dir):
    name, bits, kind, args, commands, expected = scenario
    cert = os.path.join(HERE, "server_%s.pem" % kind)
    key = os.path.join(HERE, "server_%s.key" % kind)
    inter = os.path.join(HERE, "server_inter.pem")
    if args and args[0] == "gnutls":
        # gnutls-serv takes the chain in the certificate file.
        with tempfile.TemporaryDirectory() as folder:
            chained = os.path.join(folder, "chain.pem")
            with open(chained, "w") as out:
                for part in (cert, inter):
                    with open(part) as f:
                        out.write(f.read())
            return record(recorder, chained, key, (name, bits, args, commands, expected),
                          out_dir, lenient=True)
    chain = ["-cert_chain", inter]
    return record(recorder, cert, key, (name, bits, chain + args, commands, expected), out_dir,
                  lenient=True)


def main():
    lenient = len(sys.argv) == 4 and sys.argv[3] == "--lenient"
    if len(sys.argv) != 3 and not lenient:
        print(__doc__)
        return 2
    recorder, out_dir = sys.argv[1], sys.argv[2]
    os.makedirs(out_dir, exist_ok=True)
    if lenient:
        results = [record_lenient(recorder, s, out_dir) for s in LENIENT_SCENARIOS]
    else:
        with tempfile.TemporaryDirectory() as folder:
            cert, key = make_server_certificate(folder)
            results = [record(recorder, cert, key, s, out_dir) for s in SCENARIOS]
    return 0 if all(results) else 1


if __name__ == "__main__":
    sys.exit(main())
