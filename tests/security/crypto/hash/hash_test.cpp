/*
 * Checks eight message digests (MD2, MD4, MD5, SHA-1 and four SHA-2 sizes) against known answers,
 * and then the streaming interface around them. Six classes share the table kVectors, and each
 * digest is looked up by the class's position in kClasses; MD2 and MD4 have a smaller table of
 * their own. The vector tests run twice through ForBothPaths, once with normal CPU dispatch and
 * once with the portable code. The later tests pin down the life of one hash object: when State is
 * 0 or 1, when Initialize is needed, and which ranges are refused. They pick rows and columns of
 * kVectors by number, so the order of both tables matters.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "security/crypto/cpu_features.h"
#include "security/crypto/hash/hash_algorithm.h"
#include "security/crypto/hash/md2.h"
#include "security/crypto/hash/md4.h"
#include "security/crypto/hash/md5.h"
#include "security/crypto/hash/sha1.h"
#include "security/crypto/hash/sha2.h"
#include "security/crypto/support/cipher_test_util.h"
#include "security/runtime/exceptions.h"

namespace orvelle {
namespace {

using cipher_test::ToHex;

// Copies the characters without a terminating zero, so Text("abc") is exactly three bytes. A
// literal passed here is cut at its first zero byte by the conversion to std::string.
TBytes Text(const std::string& s) {
  return TBytes(s.begin(), s.end());
}
// The parentheses select the count-and-value constructor. Braces would build a two-element array
// from n and c instead.
TBytes Repeat(char c, size_t n) {
  return TBytes(n, static_cast<uint8_t>(c));
}
// The stored digests depend on this exact pattern. The period of 251 shares no factor with 64 or
// 128, so neighbouring blocks differ: byte 250 is 250, byte 251 is 0 again and byte 256 is 5. A
// block that is skipped, repeated or swapped therefore changes the input being hashed, which a
// plain run of one character would not show.
TBytes Counting(size_t n) {
  TBytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i % 251);
  return b;
}

// The six hashes with published suites, in the column order of kVectors.
const THashAlgorithmClass kClasses[] = {THash_MD5::Class(),      THash_SHA1::Class(),
                                        THash_SHA2_224::Class(), THash_SHA2_256::Class(),
                                        THash_SHA2_384::Class(), THash_SHA2_512::Class()};

// One message with its expected digest for every class in kClasses. Tests refer to rows by index:
// 0 is the empty message, 1 is "abc" and 4 is the million-byte one. A new row belongs at the end,
// or those indices have to move with it.
struct Vector {
  const char* name;
  // The lengths follow from the padding, which adds one marker byte and a length field. With
  // 64-byte blocks and an 8-byte length, 55 + 1 + 8 = 64 still fits one block and 56 spills into a
  // second. With 128-byte blocks and a 16-byte length the same edge lies at 111 + 1 + 16 = 128, so
  // 112 spills. The rows for 119 and 239 repeat these edges one block later (64 + 55 and 128 +
  // 111).
  TBytes message;
  // Column a belongs to kClasses[a], in lower-case hex, so column 0 is MD5 and column 3 is
  // SHA-256. Reordering either table alone would compare digests of different algorithms.
  const char* digest[6];
};

// FIPS 180-4 examples, RFC 1321's longest message, and lengths around the
// one-block/two-block padding edges of both block sizes.
const Vector kVectors[] = {
    {"empty",
     Text(""),
     {"d41d8cd98f00b204e9800998ecf8427e", "da39a3ee5e6b4b0d3255bfef95601890afd80709",
      "d14a028c2a3a2bc9476102bb288234c415a2b01f828ea62ac5b3e42f",
      "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855",
      "38b060a751ac96384cd9327eb1b1e36a21fdb71114be07434c0cc7bf63f6e1da274edebfe76f65fbd51ad2f14898"
      "b95b",
      "cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce47d0d13c5d85f2b0ff8318d2877e"
      "ec2f63b931bd47417a81a538327af927da3e"}},
    {"abc",
     Text("abc"),
     {"900150983cd24fb0d6963f7d28e17f72", "a9993e364706816aba3e25717850c26c9cd0d89d",
      "23097d223405d8228642a477bda255b32aadbce4bda0b3f7e36c9da7",
      "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad",
      "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baeca134c8"
      "25a7",
      "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3fe"
      "ebbd454d4423643ce80e2a9ac94fa54ca49f"}},
    {"448-bit FIPS message",
     Text("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
     {"8215ef0796a20bcaaae116d3876c664a", "84983e441c3bd26ebaae4aa1f95129e5e54670f1",
      "75388b16512776cc5dba5da1fd890150b0c6455cb4f58b1952522525",
      "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1",
      "3391fdddfc8dc7393707a65b1b4709397cf8b1d162af05abfe8f450de5f36bc6b0455a8520bc4e6f5fe95b1fe3c8"
      "452b",
      "204a8fc6dda82f0a0ced7beb8e08a41657c16ef468b228a8279be331a703c33596fd15c13b1b07f9aa1d3bea5778"
      "9ca031ad85c7a71dd70354ec631238ca3445"}},
    {"896-bit FIPS message",
     Text("abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqr"
          "lmnopqrsmnopqrstnopqrstu"),
     {"03dd8807a93175fb062dfb55dc7d359c", "a49b2446a02c645bf419f995b67091253a04a259",
      "c97ca9a559850ce97a04a96def6d99a9e0e0e2ab14e6b8df265fc0b3",
      "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1",
      "09330c33f71147e83d192fc782cd1b4753111b173b3b05d22fa08086e3b0f712fcc7c71a557e2db966c3e9fa9174"
      "6039",
      "8e959b75dae313da8cf4f72814fc143f8f7779c6eb9f7fa17299aeadb6889018501d289e4900f7e4331b99dec4b5"
      "433ac7d329eeb6dd26545e96e55b874be909"}},
    {"one million a",
     Repeat('a', 1000000),
     {"7707d6ae4e027c70eea2a935c2296f21", "34aa973cd4c4daa4f61eeb2bdbad27316534016f",
      "20794655980c91d8bbb4c1ea97618a4bf03f42581948b2ee4ee7ad67",
      "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0",
      "9d0e1809716474cb086e834e310a4a1ced149e9c00f248527972cec5704c2a5b07b8b3dc38ecc4ebae97ddd87f3d"
      "8985",
      "e718483d0ce769644e2e42c7bc15b4638e1f98b13b2044285632a803afa973ebde0ff244877ea60a4cb0432ce577"
      "c31beb009c5c2c49aa2e4eadb217ad8cc09b"}},
    {"quick brown fox",
     Text("The quick brown fox jumps over the lazy dog"),
     {"9e107d9d372bb6826bd81d3542a419d6", "2fd4e1c67a2d28fced849ee1bb76e7391b93eb12",
      "730e109bd7a8a32b1cb9d9a09aa2325d2430587ddbc0c38bad911525",
      "d7a8fbb307d7809469ca9abcb0082e4f8d5651e46d3cdb762d02d0bf37c9e592",
      "ca737f1014a48f4c0b6dd43cb177b0afd9e5169367544c494011e3317dbf9a509cb1e5dc1e85a941bbee3d7f2afb"
      "c9b1",
      "07e547d9586f6a73f73fbac0435ed76951218fb7d0c8d788a309d785436bbb642e93a252a954f23912547d1e8a3b"
      "5ed6e1bfd7097821233fa0538f3db854fee6"}},
    {"counting 1",
     Counting(1),
     {"93b885adfe0da089cdf634904fd59f71", "5ba93c9db0cff93f52b521d7420e43f6eda2784f",
      "fff9292b4201617bdc4d3053fce02734166a683d7d858a7f5f59b073",
      "6e340b9cffb37a989ca544e6bb780a2c78901d3fb33738768511a30617afa01d",
      "bec021b4f368e3069134e012c2b4307083d3a9bdd206e24e5f0d86e13d6636655933ec2b413465966817a9c208a1"
      "1717",
      "b8244d028981d693af7b456af8efa4cad63d282e19ff14942c246e50d9351d22704a802a71c3580b6370de4ceb29"
      "3c324a8423342557d4e5c38438f0e36910ee"}},
    {"counting 55",
     Counting(55),
     {"6912ee65fff2d9f9ce2508cddf8bcda0", "8ae2d46729cfe68ff927af5eec9c7d1b66d65ac2",
      "8991dfba74284e04dc7581c7c3e4068ff6cb7a63733361429834bb56",
      "463eb28e72f82e0a96c0a4cc53690c571281131f672aa229e0d45ae59b598b59",
      "dcedb6b590edb4efa849c801e6b6490657a5c1e64f69269f5f63c9267f6223de24cea7aaa6b267d9bcecc15147b6"
      "c875",
      "6856647f269c2ee3d8128f0b25427659d880641ef343300dd3cd4679168f58d6527fda70b4ebc854e2065e172b7d"
      "58c1536992c0810599259ba84a2b40c65414"}},
    {"counting 56",
     Counting(56),
     {"51fdd1acda72405dfdfa03fcb85896d7", "636e2ec698dac903498e648bd2f3af641d3c88cb",
      "2b2cd637c16ad7290bb067ad7d8fd04e204fa43a84366afc7130f4ef",
      "da2ae4d6b36748f2a318f23e7ab1dfdf45acdc9d049bd80e59de82a60895f562",
      "7b9132d597b8873ad55bbc30f18ed3f2c9f340e7de69fb5774056c71a06d9bc2b14137e9e1c68b6b645fed28b188"
      "249d",
      "8b12b2f6fe400a51d29656e2b8c42a1bbfe6fcf3e425da430db05d1a2dda14790dee20fa8b22d8762afffe4988a5"
      "c98a4430d22a17e41e23d90fa61ab75671a9"}},
    {"counting 63",
     Counting(63),
     {"48a6295221902e8e0938f773a7185e72", "6d942da0c4392b123528f2905c713a3ce28364bd",
      "049e8dd7eab3378ce9f823bfb569e5b270235d4b7f9623606971998f",
      "29af2686fd53374a36b0846694cc342177e428d1647515f078784d69cdb9e488",
      "dd66b519f51a925814407a449c60b34c553d7652d41783ee903a810a4c9f833b8181c91c7f12283eacd6a5f8a263"
      "9ddf",
      "9dc9c5598e55dc42955695320839788e353f1d7f6ba74df74c80a8a52f463c0697f57f68835d1418f4ce9b6530cd"
      "79bd0f4c6f7e13c93feb1218c0b65c2c0561"}},
    {"counting 64",
     Counting(64),
     {"b2d3f56bc197fd985d5965079b5e7148", "c6138d514ffa2135bfce0ed0b8fac65669917ec7",
      "c37b88a3522dbf7ac30d1c68ea397ac11d4773571aed01ddab73531e",
      "fdeab9acf3710362bd2658cdc9a29e8f9c757fcf9811603a8c447cd1d9151108",
      "9f2c9eb7116b3d7a4ba84a74a4d4eff8a5efcf54b6d7b662693c38577914c73a214766f0a175339bb0895a863824"
      "fc0a",
      "ee4320ebaf3fdb4f2c832b137200c08e235e0fa7bbd0eb1740c7063ba8a0d151da77e003398e1714a955d475b05e"
      "3e950b639503b452ec185de4229bc4873949"}},
    {"counting 65",
     Counting(65),
     {"8bd7053801c768420faf816fadba971c", "69bd728ad6e13cd76ff19751fde427b00e395746",
      "114b5fd665736a96585c5d5837d35250aed73c725252cbf7f8b121f6",
      "4bfd2c8b6f1eec7a2afeb48b934ee4b2694182027e6d0fc075074f2fabb31781",
      "14b0a9ffce149426bf5045ffc24c057451d2473186deb4f150117b855911a7641651fb1e15df406eb373d71151c4"
      "6f25",
      "02856cef735f9acec6b9e33f0fbc8f9804d2aa54187f382b8ae842e5d3696c07459aad2a5aed25ea5e117eb1c7ba"
      "35da6a7a8adce9e6afe3ad79e9fa42d5bba8"}},
    {"counting 111",
     Counting(111),
     {"4fad3ab7d8546851ec1bb63ea7e6f5a8", "bc544e24573d592290fdaff8ecf3f7f2b00cd483",
      "1aeef583c448a9ae00fbc931b50bc0da5bb8323e616b11076cee8b44",
      "60780e9451bdc43cf4530ffc95cbb0c4eb24dae2c39f55f334d679e076c08065",
      "f5f9fe110d809d34029de262a01b208356caec6e054c7f926b2591f6c9780579d4b59f5578c6f531a84f158a3366"
      "0cef",
      "a1a111449b198d9b1f538bad7f3fc1022b3a5b1a5e90a0bc860de8512746cbc31599e6c834de3a3235327af0b51f"
      "f57bf7acf1974a73014d9c3953812edc7c8d"}},
    {"counting 112",
     Counting(112),
     {"d1fec2ac3715e791ca5f489f300381b3", "e4ce142d09a84a8645338dd6535cbfaaf800d320",
      "01e5abf50619b5c2078e754eddedcf4de8d31185a2219313cb91a8c9",
      "09373f127d34e61dbbaa8bc4499c87074f2ddb10e1b465f506d7d70a15011979",
      "33ba080ec0ccb378e4e95fed3b26c23aa1a280476e007519ee47f60cd9c5c8a65d627259a9aa2fd33ca06d3c14ee"
      "5548",
      "c5fbd731d19d2ae1180f001be72c2c1aaba1d7b094b3748880e24593b8e117a750e11c1bd867cc2f96dace8c8b74"
      "abd2d5c4f236be444e77d30d1916174070b9"}},
    {"counting 119",
     Counting(119),
     {"1c772251899a7ff007400b888d6b2042", "41c89d06001bab4ab78736b44efe7ce18ce6ae08",
      "762f18c0df65c3d0ea64126c8a6e51db4425e76d4d969ed0f83899be",
      "da18797ed7c3a777f0847f429724a2d8cd5138e6ed2895c3fa1a6d39d18f7ec6",
      "0c8d3031d85cefa23a09e13ce03623f0e648a030e43700c82aa1c8aa7e3ea9cecef3029a23815ad940cc39adb774"
      "7d2f",
      "43e497279c2ce805903a33b54b746ea92d607f7c4807986c849823b81097a9099b5896ac7cc66df3a93edc8a91b6"
      "f3971d6c7f5688daf635737760bd080e27b3"}},
    {"counting 127",
     Counting(127),
     {"8402b21e7bc7906493bae0dac017f1f9", "89d7312a903f65cd2b3e34a975e55dbea9033353",
      "554c9c3f7e92b80f4121e00cc147535d377eaeb4fb1fa8e25c7f81c1",
      "92ca0fa6651ee2f97b884b7246a562fa71250fedefe5ebf270d31c546bfea976",
      "d5fcfe2fcf6b3ef375ede37c8123d9b78065fecc1d55197e2f7721e6e9a93d0ba4d7fd15f9b96dea2744df24141b"
      "a2ef",
      "eab89674feaa34e27aebeeff3c0a4d70070bb872d5e9f186cf1dbbdee517b6e35724d629ff025a5b07185e911ada"
      "7e3c8acf830aa0e4f71777bd2d44f504f7f0"}},
    {"counting 128",
     Counting(128),
     {"37eff01866ba3f538421b30b7cbefcac", "e6434bc401f98603d7eda504790c98c67385d535",
      "67d88da33fd632d8742424791dface672ff59d597fe38b3f2a998386",
      "471fb943aa23c511f6f72f8d1652d9c880cfa392ad80503120547703e56a2be5",
      "ca2385773319124534111a36d0581fc3f00815e907034b90cff9c3a861e126a741d5dfcff65a417b6d7296863ac0"
      "ec17",
      "1dffd5e3adb71d45d2245939665521ae001a317a03720a45732ba1900ca3b8351fc5c9b4ca513eba6f80bc7b1d1f"
      "dad4abd13491cb824d61b08d8c0e1561b3f7"}},
    {"counting 239",
     Counting(239),
     {"4006f7d5ec5e2e49cb20bc0d8296439c", "2e4766b0ebf480a027ae6f9e59e7a2ef9e2aef2a",
      "5622dd1865bf403ac0daee2f14eb71b956e549dfc1f4bef90673bdd9",
      "5e1c10284710f5c2db48f88de3d051579643a1ed042afa846a7844895351a77b",
      "2556cf077a788c49bb6d600f4a3cee635c4443832d169f761537afee2980742b9f34afbc87f598dd0aedc4a826ed"
      "6a73",
      "cb4c7fd522756d5781ad3a4f590a1d862906b960e7720136cb3fb36b563caa1ea5689134291fa79c80ccc2b4092b"
      "41df32ebdcb36dbe79db483440228c1622a8"}},
    {"counting 1000",
     Counting(1000),
     {"a24f1e3ef66950e1327f210e3997ba2c", "c9c960a0b925474fab83942cc27d504fc24ac37b",
      "c182669a7f6629dc7fd8a9198f15af15adbbaeffa1842e854f681357",
      "4e4c294b331f7a2099a379bec34b9f9fc03dc46ab465d998f4d683da53487e6d",
      "7a2f8c7f12344964a13cb9260492b845e56615d6152b9eb9e54b580fc88405e64f31813bfda10de2a642fdf1676c"
      "61b4",
      "5096498d96f50f9a137c4db5b8b0cd38383ad55350fb5a98805fedc31fa1262f1f0cf4d6f12d7ecd8dedd933a4c9"
      "126344fe22e937a8ad35fdeae1e876ae698b"}},
};

// Runs Body once on the accelerated path (where the CPU has one) and once on
// the forced portable path.
template <class Body>
void ForBothPaths(Body body) {
  {
    // The enclosing braces end this trace before the second run, so a failure message names only
    // the path it happened on.
    SCOPED_TRACE("native dispatch");
    body();
  }
  {
    SCOPED_TRACE("portable");
    // Must be a named object: it lives to the closing brace and so spans the call to body. An
    // unnamed temporary would be destroyed before body started, and the native path would be
    // tested twice.
    TScopedPortableCrypto portable;
    body();
  }
}

// The traces nest as path, message and class, so one failed comparison can be placed without a
// debugger. Each message and class pair gets a new object, which keeps one row from influencing
// the next.
TEST(Hash, PublishedVectorsOneShot) {
  ForBothPaths([] {
    for (const auto& v : kVectors) {
      SCOPED_TRACE(v.name);
      for (size_t a = 0; a < 6; ++a) {
        SCOPED_TRACE(kClasses[a]->ClassName);
        auto hash = kClasses[a]->Create();
        EXPECT_EQ(ToHex(hash->ComputeHash(v.message)), v.digest[a]);
        // ComputeHash re-initialises, so a second call gives the same digest.
        EXPECT_EQ(ToHex(hash->ComputeHash(v.message)), v.digest[a]);
      }
    }
  });
}

// Feeds each message in equal pieces with a shorter last one and expects the one-shot digest. This
// exercises the buffering of partial blocks between calls.
TEST(Hash, PiecesEqualOneShot) {
  ForBothPaths([] {
    for (const auto& v : kVectors) {
      SCOPED_TRACE(v.name);
      for (size_t a = 0; a < 6; ++a) {
        SCOPED_TRACE(kClasses[a]->ClassName);
        // Sizes one below, at and one above both block sizes, plus single bytes. Pieces of 63
        // leave a buffer that the next call must top up and overflow, while pieces of 64 or 128
        // can go through with nothing left over.
        for (size_t piece : {1, 63, 64, 65, 127, 128, 129}) {
          if (v.message.size() > 100000 && piece == 1) continue;  // slow and adds nothing
          SCOPED_TRACE(piece);
          auto hash = kClasses[a]->Create();
          for (size_t off = 0; off < v.message.size(); off += piece) {
            // The minimum shortens the last piece: 65 bytes in pieces of 64 give calls of 64 and
            // 1. Without it the final range would run past the array.
            hash->TransformBlock(v.message, off, std::min(piece, v.message.size() - off));
            // State is 1 while a message is open, even when the piece was smaller than a block and
            // has only been buffered.
            EXPECT_EQ(hash->State(), 1);
          }
          // Finishing with no bytes adds only the padding. For the empty message the loop above
          // never runs, so this is the sole call and has to work on an object that has absorbed
          // nothing.
          hash->TransformFinalBlock(TBytes(), 0, 0);
          EXPECT_EQ(hash->State(), 0);
          EXPECT_EQ(ToHex(hash->Hash()), v.digest[a]);
        }
      }
    }
  });
}

// The accelerated and portable compressions keep the same state layout, so a
// message may switch paths between blocks.
TEST(Hash, SwitchingPathsMidMessage) {
  // The row is chosen by position. Its length is a multiple of 1000, which the fixed piece size in
  // the loop below relies on, since no minimum is taken there.
  const Vector& v = kVectors[4];  // one million 'a'
  for (size_t a : {1, 3}) {       // SHA-1 and SHA-256 have accelerated code
    SCOPED_TRACE(kClasses[a]->ClassName);
    auto hash = kClasses[a]->Create();
    for (size_t off = 0; off < v.message.size(); off += 1000) {
      // Even pieces use normal dispatch and odd ones the portable code. As 1000 is 15 * 64 + 40, a
      // partial block is usually pending at the switch, so bytes buffered under one path are
      // compressed under the other.
      SetPortableCryptoOnly((off / 1000) % 2 == 1);
      hash->TransformBlock(v.message, off, 1000);
    }
    // The setting outlives the hash object, and the last piece, number 999, is odd and leaves it
    // on. Clearing it here keeps the next class and the tests that follow on normal dispatch.
    SetPortableCryptoOnly(false);
    hash->TransformFinalBlock(TBytes(), 0, 0);
    EXPECT_EQ(ToHex(hash->Hash()), v.digest[a]);
  }
}

// One message with its digests for the two oldest algorithms, which are not in kClasses and so
// have no column in kVectors.
struct RfcCase {
  const char* message;
  const char* md2;
  const char* md4;
};

// The test suites of RFC 1319 and RFC 1320.
const RfcCase kRfcSuites[] = {
    {"", "8350e5a3e24c153df2275c9f80692773", "31d6cfe0d16ae931b73c59d7e0c089c0"},
    {"a", "32ec01ec4a6dac72c0ab96fb34c0b5d1", "bde52cb31de33e46245e05fbdbd6fb24"},
    {"abc", "da853b0d3f88d99b30283a69e6ded6bb", "a448017aaf21d8525fc10ae87aa6729d"},
    {"message digest", "ab4f496bfb2a530b219ff33031fe06b0", "d9130a8164549fe818874806e1c7014b"},
    {"abcdefghijklmnopqrstuvwxyz", "4e8ddff3650292ab5a4108c3aa47940b",
     "d79e1c308aa5bbcdeea8ed63df412da9"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
     "da33def2a42df13975352846c30338cd", "043f8582f241db351ce627e153e7f0e4"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "d5976f79d83d3a0dc9806c3c66f3efd8", "e33b4ddc9c38f2199c3e7b164fcc0536"},
};

// Both objects are created anew for each message, so a wrong digest cannot come from state left by
// the previous row.
TEST(Hash, Md2AndMd4RfcSuites) {
  for (const auto& c : kRfcSuites) {
    SCOPED_TRACE(c.message);
    const TBytes message = Text(c.message);
    THash_MD2 md2;
    THash_MD4 md4;
    EXPECT_EQ(ToHex(md2.ComputeHash(message)), c.md2);
    EXPECT_EQ(ToHex(md4.ComputeHash(message)), c.md4);
    // MD2 buffers 16-byte blocks: feed it one byte at a time too.
    for (uint8_t b : message) md2.TransformBlock(&b, 1);
    // No Initialize stands between the one-shot call above and the streamed bytes, so this also
    // requires ComputeHash to leave the object ready for a new message. The 80-byte row ends
    // exactly on a 16-byte block, and the empty row arrives here without any TransformBlock call.
    EXPECT_EQ(ToHex(md2.TransformFinalBuffer(nullptr, 0)), c.md2);
  }
}

// Checks what a class reference tells without an object (name and digest size) and that the
// objects it creates agree with it.
TEST(Hash, SizesAndClassReferences) {
  struct SizeCase {
    THashAlgorithmClass cls;
    const char* name;
    int size;
  };
  const SizeCase cases[] = {
      {THash_MD2::Class(), "THash_MD2", 16},
      {THash_MD4::Class(), "THash_MD4", 16},
      {THash_MD5::Class(), "THash_MD5", 16},
      {THash_SHA1::Class(), "THash_SHA1", 20},
      {THash_SHA2_256::Class(), "THash_SHA2_256", 32},
      {THash_SHA2_224::Class(), "THash_SHA2_224", 28},
      {THash_SHA2_512::Class(), "THash_SHA2_512", 64},
      {THash_SHA2_384::Class(), "THash_SHA2_384", 48},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Compares the text; a plain equality check on C strings would compare their addresses.
    EXPECT_STREQ(c.cls->ClassName, c.name);
    EXPECT_EQ(c.cls->ClassHashSize, c.size);
    auto hash = c.cls->Create();
    EXPECT_EQ(hash->GetHashSize(), c.size);
    // Before the first message there is no digest, so Hash is empty rather than a block of zeros,
    // and State is already 0.
    EXPECT_TRUE(hash->Hash().empty());
    EXPECT_EQ(hash->State(), 0);
    // The length actually produced is measured as well, so a wrong declared size cannot pass by
    // agreeing with itself. The cast avoids comparing signed with unsigned.
    EXPECT_EQ(hash->ComputeHash(TBytes()).size(), static_cast<size_t>(c.size));
  }
  // One class reference per class, wherever it is asked for.
  EXPECT_EQ(THash_SHA2_256::Class(), HashClassOf<THash_SHA2_256>());
  // SHA-224 and SHA-256 share their compression function and differ in start values and output
  // length, so they are the pair where one reference could most easily stand in for the other.
  EXPECT_NE(THash_SHA2_256::Class(), THash_SHA2_224::Class());
}

// TransformFinalBlock closes a message but does not reset the chaining state; that is left to
// Initialize. Callers that stream several messages through one object have to call it between
// them.
TEST(Hash, FinishWithoutInitializeContinuesFromFinishedState) {
  for (size_t a = 0; a < 6; ++a) {
    SCOPED_TRACE(kClasses[a]->ClassName);
    auto hash = kClasses[a]->Create();
    const TBytes first = Text("first"), second = Text("abc");
    hash->TransformFinalBlock(first, 0, first.size());
    hash->TransformFinalBlock(second, 0, second.size());
    // The digest must differ from that of "abc" alone, because the second message was absorbed on
    // top of what "first" left behind.
    EXPECT_NE(ToHex(hash->Hash()), kVectors[1].digest[a]);
    hash->Initialize();
    hash->TransformFinalBlock(second, 0, second.size());
    // The same bytes on the same object give the published digest once Initialize has run, so
    // nothing else needs resetting.
    EXPECT_EQ(ToHex(hash->Hash()), kVectors[1].digest[a]);
  }
}

// A one-shot digest starts fresh whatever streaming left behind: a finished
// message (no Initialize since) or an open one.
TEST(Hash, ComputeHashAfterStreamingStartsFresh) {
  for (size_t a = 0; a < 6; ++a) {
    SCOPED_TRACE(kClasses[a]->ClassName);
    auto hash = kClasses[a]->Create();
    const TBytes first = Text("first"), abc = Text("abc");
    // First case: a finished message. State is back to 0, yet the chaining values are still those
    // of "first", so ComputeHash cannot take State 0 as a sign that the object is fresh.
    hash->TransformFinalBuffer(first.data(), first.size());
    EXPECT_EQ(hash->State(), 0);
    EXPECT_EQ(ToHex(hash->ComputeHash(abc)), kVectors[1].digest[a]);
    // Second case: an open message with five bytes waiting in the buffer. ComputeHash has to drop
    // them, or it would return the digest of "firstabc".
    hash->TransformBlock(first, 0, first.size());
    EXPECT_EQ(ToHex(hash->ComputeHash(abc)), kVectors[1].digest[a]);
    EXPECT_EQ(hash->State(), 0);
  }
}

// Ranges are given as offset and count. The framed text has stray bytes on both sides of "abc", so
// an offset or count that is off by one changes the digest.
TEST(Hash, RangesAndCopies) {
  THash_SHA2_256 hash;
  const TBytes framed = Text("xxabcyy");
  TBytes digest;
  hash.ComputeHashRange(framed, 2, 3, digest);
  EXPECT_EQ(ToHex(digest), kVectors[1].digest[3]);

  TBytes out(7, 0);
  // Absorbs the range and also copies it to the output, returning the number of bytes copied.
  // Offset 4 plus 3 bytes fills the 7-byte output to its last element, the tightest fit that is
  // still allowed.
  EXPECT_EQ(hash.TransformBlockTo(framed, 2, 3, out, 4), 3u);
  // The four leading zeros show that nothing before the output offset was written.
  EXPECT_EQ(out, (TBytes{0, 0, 0, 0, 'a', 'b', 'c'}));
  // Same array and offset: nothing to copy.
  TBytes in_place = Text("abc");
  // The copy above also opened a message holding "abc". Without this reset the digest checked
  // below would be that of "abcabc".
  hash.Initialize();
  EXPECT_EQ(hash.TransformBlockTo(in_place, 0, 3, in_place, 0), 3u);
  EXPECT_EQ(ToHex(hash.TransformFinalBlock(TBytes(), 0, 0)), kVectors[1].digest[3]);

  // A range outside the array is refused instead of read.
  EXPECT_THROW(hash.TransformBlock(framed, 5, 3), EScError);
  // The offset is checked even when the count is zero: 8 lies beyond the end of the 7-byte array.
  // In the call before it, 5 + 3 = 8 exceeds the end by one.
  EXPECT_THROW(hash.TransformFinalBlock(framed, 8, 0), EScError);
  EXPECT_THROW(hash.ComputeHashRange(framed, 0, 8, digest), EScError);
  TBytes small(2);
  // Here the input range is valid and the output is what falls short, with room for two bytes
  // where three are needed.
  EXPECT_THROW(hash.TransformBlockTo(framed, 0, 3, small, 0), EScError);
  // Zero bytes and null buffers absorb nothing.
  hash.Initialize();
  // A null pointer is treated as no data even with a nonzero count, here 10 and then 5. The digest
  // below must therefore be that of the empty message.
  hash.TransformBlock(nullptr, 10);
  EXPECT_EQ(ToHex(hash.TransformFinalBuffer(nullptr, 5)), kVectors[0].digest[3]);
}

// The length in the padding is 64 bits wide, so a message above 4 GiB does
// not hash like the few bytes left after a 32-bit wrap. Hashing 4 GiB takes
// too long for a unit test; the probe skips the count ahead over whole
// blocks and reads the length field of the last block.
template <class Base>
class LengthProbe : public Base {
 public:
  // Advances only the byte counter, so the digest afterwards belongs to no real message and just
  // the length field is meaningful. Pass a multiple of 64, or the count no longer stands for whole
  // blocks. The this-> is required because count_ is a member of a base class that depends on the
  // template parameter.
  void SkipWholeBlocks(uint64_t bytes) { this->count_ += bytes; }
  TBytes last_block;

 protected:
  // Sees every block on its way to the real compression. The size of 64 is fixed here, so the
  // probe suits MD5, SHA-1 and the two smaller SHA-2 hashes but not SHA-384 or SHA-512.
  void Compress(const uint8_t* blocks, size_t count) override {
    // Keeps the last block of this call: with count 2 it copies bytes 64 to 127. Later calls
    // overwrite it, so after the finish it holds the padded block that ends in the length. The
    // count must be at least 1.
    last_block.assign(blocks + 64 * (count - 1), blocks + 64 * count);
    Base::Compress(blocks, count);
  }
};

TEST(Hash, LengthFieldAbove4GiB) {
  const TBytes one = Text("a");
  LengthProbe<THash_SHA2_256> sha;
  // The shift is done on a 64-bit value because shifting a 32-bit int by 32 is undefined.
  sha.SkipWholeBlocks(uint64_t{1} << 32);
  // One byte plus padding fits a single block, so the length field is bytes 56 to 63 of the block
  // recorded by the probe.
  sha.TransformFinalBlock(one, 0, 1);
  // (2^32 + 1) * 8 bits, big-endian.
  EXPECT_EQ(ToHex(TBytes(sha.last_block.begin() + 56, sha.last_block.end())), "0000000800000008");

  LengthProbe<THash_MD5> md5;
  // Five times 2^32 puts 5 * 8 = 40, or 0x28, in the upper half of the length and 8 in the lower
  // half. The two halves differ, so a swapped word order would show, and a 32-bit count would
  // leave the upper half zero.
  md5.SkipWholeBlocks(uint64_t{5} << 32);
  md5.TransformFinalBlock(one, 0, 1);
  // (5 * 2^32 + 1) * 8 bits, little-endian.
  EXPECT_EQ(ToHex(TBytes(md5.last_block.begin() + 56, md5.last_block.end())), "0800000028000000");
}

}  // namespace
}  // namespace orvelle
