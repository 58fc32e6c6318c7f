// Key derivation of the protocol objects: the TLS 1.0-1.2 PRFs and key
// block, Finished, and the TLS 1.3 key schedule against RFC 8448.

#include <gtest/gtest.h>

#include "security/crypto/hash/sha2.h"
#include "security/crypto/mac/hkdf.h"
#include "security/tls/tls12_protocol.h"
#include "security/tls/tls13_protocol.h"
#include "security/tls/tls_prf.h"
#include "support/handshake_test_util.h"
#include "support/tls_test_util.h"

namespace orvelle {
namespace {

using tls_test::BareHarness;
using tls_test::ExpectAlertError;
using tls_test::Hex;
using A = TScSSLCipherAlgorithm;
using P = TScSSLProtocol;

// Checks that TLS key derivation turns fixed secrets, randoms and transcripts into the expected
// bytes, and that altered Finished values are refused. The PRF tests read the generators directly
// against stored answers. The TLS 1.2 tests drive a protocol object and compare its keys and
// secrets with blocks cut from its own Prf. The TLS 1.3 tests feed it messages, or ready
// transcript hashes, and must follow the schedule's order of early, handshake and application
// secrets, because each stage is extracted from the one before and takes the transcript as it
// stands at that moment.
TBytes Bytes(const TSecureBytes& b) {
  return TBytes(b.begin(), b.end());
}

// --- PRF known answers ------------------------------------------------------
// Made once with OpenSSL 3.0 and checked in:
//   openssl kdf -keylen N -kdfopt digest:D -kdfopt hexsecret:S -kdfopt hexseed:L TLS1-PRF
// with L = "test label" followed by the seed bytes a0..bf, and D = MD5-SHA1
// (TLS 1.0/1.1), SHA256 or SHA384 (TLS 1.2).
constexpr const char* kSeed = "a0a1a2a3a4a5a6a7a8a9aaabacadaeafb0b1b2b3b4b5b6b7b8b9babbbcbdbebf";
// Bytes 01 to 2f, an odd count. The TLS 1.0 PRF rounds half the length up, so each half has 24
// bytes: 01 to 18 for MD5 and 18 to 2f for SHA-1.
constexpr const char* kSecret47 =
    "0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f202122232425262728292a2b2c2d2e"
    "2f";
// Bytes 10 to 3f, the 48-byte length of a TLS master secret; Tls12Fixture installs it as one.
constexpr const char* kSecret48 =
    "101112131415161718191a1b1c1d1e1f202122232425262728292a2b2c2d2e2f303132333435363738393a3b3c3d"
    "3e3f";

TEST(TlsPrf, KnownAnswers) {
  struct Case {
    const char* name;
    // A plain function pointer: the lambdas below convert to it because they capture nothing.
    std::unique_ptr<TPseudoRandomDeriveBytes> (*make)();
    // The hash the suite names, which need not be the one the PRF runs on: the SHA-1 and SHA-256
    // rows under TLS 1.2 expect the same bytes.
    TScHashAlgorithm suiteHash;
    const char* secret;
    const char* expected;
  };
  auto tls10 = []() -> std::unique_ptr<TPseudoRandomDeriveBytes> {
    return std::make_unique<TPseudoRandomDeriveBytes1>();
  };
  auto tls12 = []() -> std::unique_ptr<TPseudoRandomDeriveBytes> {
    return std::make_unique<TPseudoRandomDeriveBytes12>();
  };
  const Case cases[] = {
      // A 47-byte secret: the two halves share byte 23.
      {"TLS 1.0, MD5-SHA1", tls10, TScHashAlgorithm::haSHA1, kSecret47,
       "3ed201e2241afe442873cd917e40ea1cbf1aacd43f80d4bcfdecf9879a3f0efdbd7a9fda27d1d2d1795dbfe82c7"
       "c"
       "518edbb0e4dd931db1b6c44712a7b73d8d4c47aaca67cd3ba4ee7e47bcf908607247"},
      // A SHA-1 suite under TLS 1.2 still uses SHA-256.
      {"TLS 1.2, SHA-256 for a SHA-1 suite", tls12, TScHashAlgorithm::haSHA1, kSecret48,
       "b76e0ac6afa3a43201ccbebf3c29470925b3522909c25bf1687b4b77c58b3eea51dfedca5e70fba53713071a7a1"
       "d"
       "fcd9c2e84413f889ae8c1041444637f992c880d25263e35f31c79794e27e8a6a073188f4ca3c26a79c5a018b71d"
       "4"
       "8aa0de21a9c0fc34"},
      {"TLS 1.2, SHA-256", tls12, TScHashAlgorithm::haSHA2_256, kSecret48,
       "b76e0ac6afa3a43201ccbebf3c29470925b3522909c25bf1687b4b77c58b3eea51dfedca5e70fba53713071a7a1"
       "d"
       "fcd9c2e84413f889ae8c1041444637f992c880d25263e35f31c79794e27e8a6a073188f4ca3c26a79c5a018b71d"
       "4"
       "8aa0de21a9c0fc34"},
      {"TLS 1.2, SHA-384", tls12, TScHashAlgorithm::haSHA2_384, kSecret48,
       "cd4e2c198309c0690360c61837f1eb16c372ebd1838ca0b0659c181a96775d0abf63434dabe6cd54c7f48fbf926"
       "9"
       "03e7ff69302f9fc860d3aa947e8d4b5f57f011582a811d3991694139fca4d8bbbc1ed0bf86ef3fffa39c6abcec6"
       "a"
       "26b3f41fe3d7dfbf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TBytes expected = Hex(c.expected);
    auto prf = c.make();
    // Label and seed go in separately here, while the openssl command took them joined, label
    // first.
    prf->Init(Hex(c.secret), c.suiteHash, Hex(kSeed), "test label");
    // Read in uneven pieces: the stream continues across calls.
    TBytes out = Bytes(prf->GetBytes(7));
    // Seven bytes end inside the first HMAC block, whichever hash is used (the shortest, MD5,
    // gives 16), so this call has to begin with what is left of that block.
    const TBytes rest = Bytes(prf->GetBytes(static_cast<int>(expected.size()) - 7));
    out.insert(out.end(), rest.begin(), rest.end());
    EXPECT_EQ(out, expected);
  }
}

TEST(TlsPrf, Md5Sha1DigestIsBothDigests) {
  TMD5SHA1CryptoServiceProvider both;
  const TBytes data = Hex("616263");
  const TBytes digest = both.ComputeHash(data);
  // 16 bytes of MD5, then 20 of SHA-1. Being fatal, this check also keeps the slices below within
  // bounds.
  ASSERT_EQ(digest.size(), 36u);
  EXPECT_EQ(TBytes(digest.begin(), digest.begin() + 16), Hex("900150983cd24fb0d6963f7d28e17f72"));
  EXPECT_EQ(TBytes(digest.begin() + 16, digest.end()),
            Hex("a9993e364706816aba3e25717850c26c9cd0d89d"));
}

// --- TLS 1.0-1.2 protocol objects -------------------------------------------

struct Tls12Fixture {
  // Sets what the derivations read: suite, randoms and master secret. Randoms holds the client's
  // 32 bytes (0 to 31) before the server's (32 to 63), and since no value repeats, a swap of the
  // halves changes the results.
  explicit Tls12Fixture(P version, A suite) : harness({version}) {
    harness.hs().SessionInfo.CipherAlgorithm = suite;
    for (int i = 0; i < 64; ++i) harness.hs().Randoms[static_cast<size_t>(i)] = uint8_t(i);
    protocol().SetMasterSecret(Hex(kSecret48));
  }
  // The cast to a reference throws if the harness made another kind of protocol object for the
  // version.
  TTlsCustomHandshakeProtocol& protocol() {
    return dynamic_cast<TTlsCustomHandshakeProtocol&>(harness.hs().Protocol());
  }
  BareHarness harness;
};

TEST(Tls12Protocol, KeyBlockSizesAndOrder) {
  struct Case {
    A suite;
    int total;
    bool mac;
  };
  // 104 is twice 20 (SHA-1 MAC key) + 16 (key) + 16 (IV). 40 is twice 16 + 4: GCM has no MAC key
  // and takes a 4-byte fixed nonce part from the block.
  for (const Case& c : {Case{A::caRSA_AES_128_CBC_SHA, 104, true},
                        Case{A::caECDHE_RSA_AES_128_GCM_SHA256, 40, false}}) {
    SCOPED_TRACE(CipherSuiteInfo(c.suite).Name);
    Tls12Fixture f(P::spTls12, c.suite);
    const TCipherSuiteInfo& row = CipherSuiteInfo(c.suite);
    auto keys = f.protocol().CreateKeyMaterial(row, TKeyDirection::kdBoth);
    // The block as the PRF makes it: client MAC, server MAC, client key,
    // server key, client IV, server IV.
    TBytes seed(f.harness.hs().Randoms.begin() + 32, f.harness.hs().Randoms.end());
    // The client random goes last: key expansion is seeded with server then client random, the
    // reverse of the order the master secret uses.
    seed.insert(seed.end(), f.harness.hs().Randoms.begin(), f.harness.hs().Randoms.begin() + 32);
    // Ten bytes more than the keys need do no harm: a longer PRF output begins with the same bytes
    // as a shorter one.
    const TBytes block =
        Bytes(f.protocol().Prf(Hex(kSecret48), "key expansion", seed, c.total + 10));
    const int mac = c.mac ? 20 : 0;
    const int iv = row.IVSize;
    EXPECT_EQ(2 * (mac + row.KeySize + iv), c.total);
    const auto at = [&](int offset, int n) {
      return TBytes(block.begin() + offset, block.begin() + offset + n);
    };
    // The harness is the client, so Write means the client's part. For the CBC suite the write IV
    // is bytes 72 to 87 and the read IV 88 to 103; for GCM they are 32 to 35 and 36 to 39.
    EXPECT_EQ(keys->WriteIV, at(2 * mac + 2 * row.KeySize, iv));
    EXPECT_EQ(keys->ReadIV, at(2 * mac + 2 * row.KeySize + iv, iv));
    EXPECT_EQ(keys->WriteMAC != nullptr, c.mac);
    if (c.mac) {
      EXPECT_EQ(TBytes(keys->WriteMAC->Key().begin(), keys->WriteMAC->Key().end()), at(0, 20));
      EXPECT_EQ(TBytes(keys->ReadMAC->Key().begin(), keys->ReadMAC->Key().end()), at(20, 20));
    }
  }
}

TEST(Tls12Protocol, FinishedLengthAndBitFlip) {
  // The two versions differ in PRF and transcript hash, so both are run.
  for (P version : {P::spTls1, P::spTls12}) {
    Tls12Fixture f(version, A::caECDHE_RSA_AES_128_GCM_SHA256);
    // A handshake header of type 1 and length 4, then four zero bytes: something for the
    // transcript to hash, not a usable ClientHello.
    f.protocol().AppendTranscript(Hex("0100000400000000"));
    const TBytes digest = f.protocol().GetTranscriptDigest();
    // The client verifies its peer, hence the server's label. Up to TLS 1.2 the value is 12 bytes
    // long.
    const TBytes good = Bytes(f.protocol().Prf(Hex(kSecret48), "server finished", digest, 12));
    f.protocol().VerifyFinished(good);

    TBytes longer = good;
    longer.push_back(0);
    // The first 12 bytes are still right, so it is the length that must be refused, as a decoding
    // error; wrong bytes of the right length give a decrypt error below.
    ExpectAlertError(TScAlertDescription::adDecodeError, TScErrorCode::seInvalidMessage,
                     *f.harness.layer, [&] { f.protocol().VerifyFinished(longer); });
    TBytes flipped = good;
    flipped[5] ^= 0x10;
    ExpectAlertError(TScAlertDescription::adDecryptError,
                     TScErrorCode::seHashVerificationNotCorrespond, *f.harness.layer,
                     [&] { f.protocol().VerifyFinished(flipped); });
  }
}

TEST(Tls12Protocol, MasterSecretLabelsAndSessionCopy) {
  Tls12Fixture f(P::spTls12, A::caECDHE_RSA_AES_128_GCM_SHA256);
  const TBytes premaster(48, 3);
  f.protocol().AppendTranscript(Hex("0100000400000000"));
  f.protocol().ComputeMasterSecret(premaster);
  const TBytes randoms(f.harness.hs().Randoms.begin(), f.harness.hs().Randoms.end());
  EXPECT_EQ(Bytes(f.protocol().MasterSecret()),
            Bytes(f.protocol().Prf(premaster, "master secret", randoms, 48)));
  // No session id is set yet, and the secret stays out of SessionInfo. The second run sets one and
  // expects the copy.
  EXPECT_TRUE(f.harness.hs().SessionInfo.MasterSecret.empty());

  // With the extension agreed, the same premaster must go through the other label and be seeded
  // with the transcript digest instead of the randoms.
  f.harness.hs().ExtendedMasterSecretAgreed = true;
  f.harness.hs().SessionInfo.SessionId = Hex("01");
  f.protocol().ComputeMasterSecret(premaster);
  const TBytes digest = f.protocol().GetTranscriptDigest();
  const TBytes ems = Bytes(f.protocol().Prf(premaster, "extended master secret", digest, 48));
  EXPECT_EQ(Bytes(f.protocol().MasterSecret()), ems);
  EXPECT_EQ(Bytes(f.harness.hs().SessionInfo.MasterSecret), ems);
}

// --- TLS 1.3: RFC 8448 section 3 (Simple 1-RTT Handshake) --------------------

constexpr const char* kClientHello =
    "010000c00303cb34ecb1e78163ba1c38c6dacb196a6dffa21a8d9912ec18a2ef6283024dece7000006130113031302"
    "010000910000000b0009000006736572766572ff01000100000a00140012001d001700180019010001010102010301"
    "04"
    "00230000003300260024001d002099381de560e4bd43d23d8e435a7dbafeb3c06e51c13cae4d5413691e529aaf2c00"
    "2b"
    "0003020304000d0020001e040305030603020308040805080604010501060102010402050206020202002d00020101"
    "00"
    "1c00024001";
// Begins at the handshake header (type 2, length 0x56, so 86 bytes of body) with no record header,
// because the transcript covers handshake messages, not records.
constexpr const char* kServerHello =
    "020000560303a6af06a4121860dc5e6e60249cd34c95930c8ac5cb1434dac155772ed3e2692800130100002e003300"
    "2400"
    "1d0020c9828876112095fe66762bdbf7c672e156d6cc253b833df1dd69b1b04e751f0f002b00020304";
// The result of the key exchange, handed in directly; no test here computes it from the shares.
constexpr const char* kSharedSecret =
    "8bd4054fb55b9d63fdfbacf9f04b9f0d35e6d63f537563efd46272900f89492d";

// A digest that ignores its input: stands for the RFC's transcript hashes
// of messages that are not reproduced here.
class FixedDigest final : public THashAlgorithm {
 public:
  // Keeps a pointer, not a copy: the digest is read when the hash is finished, and the pointed-to
  // value must outlive this object.
  explicit FixedDigest(const TBytes* value) : value_(value) {}
  int GetHashSize() const override { return 32; }
  void Initialize() override {}

 protected:
  void HashCore(const uint8_t*, size_t) override {}
  TBytes HashFinal() override { return *value_; }

 private:
  const TBytes* value_;
};

// Replaces just the transcript hash, so the schedule being tested is still the base class's.
class InjectedTls13 final : public TTls13HandshakeProtocol {
 public:
  using TTls13HandshakeProtocol::TTls13HandshakeProtocol;
  std::unique_ptr<THashAlgorithm> CreateTranscriptHash() override {
    return std::make_unique<FixedDigest>(&digest_);
  }
  // The transcript hash from now on; the transcript grows by a byte so that
  // the digest is taken again.
  void Inject(const char* hex) {
    digest_ = Hex(hex);
    AppendTranscript(TBytes{0});
  }

 private:
  TBytes digest_;
};

struct Tls13Fixture {
  explicit Tls13Fixture(bool inject = false) : harness({P::spTls13}) {
    harness.hs().SessionInfo.CipherAlgorithm = A::caAES_128_GCM_SHA256;
    if (inject) harness.hs().SetProtocol(std::make_unique<InjectedTls13>(harness.hs(), false));
  }
  TTls13HandshakeProtocol& protocol() {
    return dynamic_cast<TTls13HandshakeProtocol&>(harness.hs().Protocol());
  }
  // Valid only for a fixture built with inject set; otherwise the cast throws. protocol() works
  // for both kinds.
  InjectedTls13& injected() { return dynamic_cast<InjectedTls13&>(harness.hs().Protocol()); }
  BareHarness harness;
};

TEST(Tls13KeySchedule, Rfc8448HandshakeSecretsFromTheMessages) {
  Tls13Fixture f;
  f.protocol().AppendTranscript(Hex(kClientHello));
  // An empty argument means no pre-shared key, as in a full handshake.
  f.protocol().DeriveEarlySecret({});
  f.protocol().AppendTranscript(Hex(kServerHello));
  // The hash over both hellos. The next test injects this value in place of the messages.
  EXPECT_EQ(f.protocol().GetTranscriptDigest(),
            Hex("860c06edc07858ee8e78f0e7428c58edd6b43f2ca3e6e95f02ed063cf0e1cad8"));
  f.protocol().DeriveHandshakeSecrets(Hex(kSharedSecret));
  EXPECT_EQ(Bytes(f.protocol().ClientHandshakeSecret()),
            Hex("b3eddb126e067f35a780b3abf45e2d8f3b1a950738f52e9600746a0e27a55a21"));
  EXPECT_EQ(Bytes(f.protocol().ServerHandshakeSecret()),
            Hex("b67b7d690cc16c4e75e54213cb2d37b4e9c912bcded9105d42befd59d391ad38"));
  auto keys = f.protocol().CreateKeyMaterial(CipherSuiteInfo(A::caAES_128_GCM_SHA256),
                                             TKeyDirection::kdBoth);
  // The client writes under its own handshake secret and reads under the server's. Each IV is the
  // full 12 bytes, unlike the 4 that GCM takes from a TLS 1.2 key block.
  EXPECT_EQ(keys->WriteIV, Hex("5bd3c71b836e0b76bb73265f"));
  EXPECT_EQ(keys->ReadIV, Hex("5d313eb2671276ee13000b30"));
  EXPECT_EQ(keys->WriteMAC, nullptr);
}

// The rest of the schedule with the RFC's transcript hashes.
TEST(Tls13KeySchedule, Rfc8448FinishedAndLaterStages) {
  Tls13Fixture f(true);
  InjectedTls13& p = f.injected();
  p.DeriveEarlySecret({});
  p.Inject("860c06edc07858ee8e78f0e7428c58edd6b43f2ca3e6e95f02ed063cf0e1cad8");
  p.DeriveHandshakeSecrets(Hex(kSharedSecret));

  // The server's Finished over ClientHello..CertificateVerify.
  p.Inject("edb7725fa7a3473b031ec8ef65a2485493900138a2b91291407d7951a06110ed");
  const TBytes serverFinished =
      Hex("9b9b141d906337fbd2cbdce71df4deda4ab42c309572cb7fffee5454b78f0718");
  TBytes flipped = serverFinished;
  // Changes the last of the 32 bytes, so a comparison that stopped early would miss it.
  flipped[31] ^= 1;
  ExpectAlertError(TScAlertDescription::adDecryptError,
                   TScErrorCode::seHashVerificationNotCorrespond, *f.harness.layer,
                   [&] { p.VerifyFinished(flipped); });
  // One byte short. The check before this one used up the handshake secret, yet a decode error is
  // still expected, so the length has to be judged before the secret is needed.
  ExpectAlertError(
      TScAlertDescription::adDecodeError, TScErrorCode::seInvalidMessage, *f.harness.layer,
      [&] { p.VerifyFinished(TBytes(serverFinished.begin(), serverFinished.end() - 1)); });
  // A failed check consumed the handshake secret: start the stage again.
  p.Inject("860c06edc07858ee8e78f0e7428c58edd6b43f2ca3e6e95f02ed063cf0e1cad8");
  // The handshake stage is extracted from the early secret, so the restart begins here. Injecting
  // the hash first does not matter, as the early secret does not depend on the transcript.
  p.DeriveEarlySecret({});
  p.DeriveHandshakeSecrets(Hex(kSharedSecret));
  p.Inject("edb7725fa7a3473b031ec8ef65a2485493900138a2b91291407d7951a06110ed");
  p.VerifyFinished(serverFinished);
  // A successful check uses up the secret as well.
  EXPECT_TRUE(p.ServerHandshakeSecret().empty());

  // The application stage starts from the RFC's master secret; the
  // transcript hash here is an arbitrary one, so the expected secrets are
  // expanded from that master secret with the (already checked) labels.
  const char* appDigest = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";
  p.Inject(appDigest);
  p.DeriveApplicationSecrets();
  const TBytes master = Hex("18df06843d13a08bf2a449844c5f8a478001bc4d4c627984d5a41da8d0402919");
  EXPECT_EQ(p.ClientApplicationSecret(), p.ExpandLabel(master, "c ap traffic", Hex(appDigest), 32));
  EXPECT_EQ(p.ServerApplicationSecret(), p.ExpandLabel(master, "s ap traffic", Hex(appDigest), 32));
  // The current client secret has already moved to the application stage although the client's
  // Finished is still to come, so WriteFinished cannot rely on the current one.
  EXPECT_EQ(p.CurrentClientSecret(), p.ClientApplicationSecret());
  THandshakeMessage finished;
  finished.StartMessage(THandshakeType::htFinished);
  p.WriteFinished(finished);  // still under the client handshake secret
  const TSecureBytes finishedKey = p.ExpandLabel(
      Hex("b3eddb126e067f35a780b3abf45e2d8f3b1a950738f52e9600746a0e27a55a21"), "finished", {}, 32);
  // In TLS 1.3 the Finished value is an HMAC over the transcript hash, not over the messages,
  // under a key expanded from the sender's handshake secret.
  THMAC finishedMac(THash_SHA2_256::Class(), TBytes(finishedKey.begin(), finishedKey.end()));
  EXPECT_EQ(TBytes(finished.Body().begin(), finished.Body().end()),
            finishedMac.ComputeHash(Hex(appDigest)));
  EXPECT_TRUE(p.ClientHandshakeSecret().empty());

  // The resumption secret covers the transcript up to the client's Finished, so it gets a hash
  // different from the one the application secrets used.
  p.Inject("ffeeddccbbaa99887766554433221100ffeeddccbbaa99887766554433221100");
  p.DeriveResumptionSecret();
  EXPECT_EQ(
      p.ResumptionMasterSecret(),
      p.ExpandLabel(master, "res master",
                    Hex("ffeeddccbbaa99887766554433221100ffeeddccbbaa99887766554433221100"), 32));

  // A key update: the next secret is ExpandLabel(previous, "traffic upd").
  const TSecureBytes next = p.ExpandLabel(p.ServerApplicationSecret(), "traffic upd", {}, 32);
  p.UpdateServerTrafficSecret();
  EXPECT_EQ(p.ServerApplicationSecret(), next);
  EXPECT_EQ(p.CurrentServerSecret(), next);
}

// RFC 8448 section 4: the binder of a resumption ClientHello.
TEST(Tls13KeySchedule, Rfc8448PskBinder) {
  Tls13Fixture f;
  TTls13HandshakeProtocol& p = f.protocol();
  // A ClientHello ending in the binders: 16-bit length, length byte, 32
  // zero bytes to be filled.
  THandshakeMessage hello;
  hello.StartMessage(THandshakeType::htClientHello);
  hello.WriteBytes(Hex("0303aabbccdd"));
  // 33 is the length byte plus the 32-byte binder that follows it.
  hello.WriteWord(33);
  hello.WriteByte(32);
  hello.WriteBytes(TBytes(32, 0));
  // Must come before the binder is made: the hash includes the header, whose length already counts
  // the binders.
  hello.WriteHeader();
  // The resumption master secret and the ticket nonce, from which the pre-shared key is expanded.
  p.WritePskBinder(hello, Hex("7df235f2031d2a051287d02b0241b0bfdaf86cc856231f2d5aba46c434ec196c"),
                   Hex("0000"));
  EXPECT_EQ(Bytes(p.BinderKey()),
            Hex("69fe131a3bbad5d63c64eebcc30e395b9d8107726a13d074e389dbc8a4e47256"));
  // The binder: HMAC under the binder's finished key over the hash of the
  // message without the binders.
  const auto message = hello.Message();
  // Cuts off 2 + 1 + 32 = 35 bytes: list length, binder length and binder.
  const TBytes truncated(message.begin(), message.end() - 35);
  const TBytes digest = THash_SHA2_256().ComputeHash(truncated);
  THMAC mac(THash_SHA2_256::Class(),
            Hex("5588673e72cb59c87d220caffe94f2dea9a3b1609f7d50e90a48227db9ed7eaa"));
  EXPECT_EQ(TBytes(message.end() - 32, message.end()), mac.ComputeHash(digest));
}

TEST(Tls13KeySchedule, LongContextAndMessageHash) {
  Tls13Fixture f;
  TTls13HandshakeProtocol& p = f.protocol();
  // The context length is encoded in one byte, so 255 is the longest that fits and 256 must be
  // refused.
  ExpectAlertError(TScAlertDescription::adDecodeError, TScErrorCode::seInvalidInputArgs,
                   *f.harness.layer,
                   [&] { p.ExpandLabel(TBytes(32, 1), "x", TBytes(256, 0), 32); });
  p.AppendTranscript(Hex(kClientHello));
  // Has to run while the transcript still holds the ClientHello, because the replacement below
  // puts its hash in the message's place.
  p.SaveClientHelloHash();
  const TBytes hash = p.GetTranscriptDigest();
  p.ReplaceTranscriptWithMessageHash();
  // Type 254 is message_hash, followed by a three-byte length of 32. TLS 1.3 puts this in place of
  // the first ClientHello after a HelloRetryRequest.
  TBytes expected = {254, 0, 0, 32};
  expected.insert(expected.end(), hash.begin(), hash.end());
  EXPECT_EQ(TBytes(p.Transcript().begin(), p.Transcript().end()), expected);
  // The running digest must restart from the replacement too, not just the stored bytes.
  EXPECT_EQ(p.GetTranscriptDigest(), THash_SHA2_256().ComputeHash(expected));
}

}  // namespace
}  // namespace orvelle
