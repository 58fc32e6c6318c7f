// NIST CAVP examples, a few per curve: FIPS 186-3 ECDSA SigVer (prime and
// binary curves, hashes shorter and longer than the order) and the SP 800-56A
// ECC CDH validity test ("ZZ only"). Values are as published; each SigVer
// digest is the named SHA of the file's Msg, computed once.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "security/crypto/ec/elliptic_curve.h"
#include "security/crypto/support/ec_test_util.h"
#include "security/runtime/exceptions.h"

namespace orvelle {
namespace {

using ec_test::Big;
using ec_test::Curve;
using ec_test::Hex;

// The point (X, Y) decoded from its SEC 1 form, or null when the curve
// refuses it.
std::unique_ptr<TScCustomECPoint> DecodeOrNull(const TScECCryptographyBI& c, const char* x,
                                               const char* y) {
  // The bytes are built as SEC 1 lays out an uncompressed point: the marker byte 4, then X, then
  // Y, each as wide as the curve's Size. On P-256, with 32-byte coordinates, that makes 1 + 32 +
  // 32 = 65 bytes. Building the encoding here, rather than a point object from X and Y, sends each
  // key through DecodePoint, whose refusal is what the off-curve cases look for.
  TBytes encoded = {4};
  // The braced list fixes the order, X first and Y second. Swapping them would encode a different
  // pair, which in general is not on the curve, so good keys would come back as null.
  for (const char* v : {x, y}) {
    // The hex text is read as a number and written out again at a fixed width, so the number of
    // digits in the tables does not matter. The P-521 CDH coordinates have 136 digits (68 bytes)
    // with leading zeros, while the P-521 SigVer ones have 131, an odd count; both become the 66
    // bytes that a 521-bit field needs.
    const TBytes b = Big(v).GetBytesPadded(c.Size());
    // Appending keeps the marker byte in front and places Y directly after X with no separator. A
    // decoder can find the boundary only because both halves have the same width, which the
    // padding above ensures.
    encoded.insert(encoded.end(), b.begin(), b.end());
  }
  // Only EScError is turned into a null result. An exception of an unrelated type leaves this
  // helper and makes googletest report the running test as failed, so a crash-like error cannot
  // pass for a refused key.
  try {
    // A point that decodes is handed to the caller, who owns it through the unique_ptr. The
    // callers treat null as "refused", so a null result has to keep that one meaning.
    return c.DecodePoint(encoded);
  } catch (const EScError& e) {
    // The refusal must carry this particular error code. The check is non-fatal: with another code
    // the test is marked as failed, yet null is still returned and the caller goes on. A peer key
    // refused for the wrong reason therefore fails here, even though the caller's own test for
    // null is met.
    EXPECT_EQ(e.ErrorCode(), TScErrorCode::seWrongECPointFormat);
    // Whether null is good or bad is left to the caller: the signature test asserts against it,
    // while the CDH test expects it for cases marked PeerKeyRefused.
    return nullptr;
  }
}

// One signature check: a public key, a digest, the pair (r, s) and the expected verdict. The
// struct is filled by position, and six of its members have the same type, so two strings given in
// the wrong order still compile and show up only as a wrong verdict.
struct TSigVerCase {
  TScECName curve;
  // The published result text, P for pass and F for fail with its reason, prefixed by curve and
  // hash. It serves as the trace label only; the verdict that is checked comes from the valid
  // member, so the two have to be kept in step by hand.
  const char* name;
  // The expected result of the verification itself, not of decoding the key. The key must decode
  // in either case.
  bool valid;
  // The whole hash output, not cut to the size of the curve's order. It is read as bytes, so it
  // needs two digits per byte and must keep its leading zeros, unlike the members below, which are
  // read as numbers.
  const char* digest;
  // Affine coordinates of the signer's public key, in hex. They have to describe a real point of
  // the curve even where valid is false.
  const char* qx;
  const char* qy;
  // The signature as two separate integers, not a DER or concatenated form. Leading zeros carry no
  // meaning here: the first case's r starts with 00 and is simply a smaller number.
  const char* r;
  const char* s;
};

// Each curve has at least one signature that must verify and one that must not, so a verifier that
// gives a constant answer fails. ECDSA uses the leftmost bits of a digest longer than the order.
// P-224 with SHA-512 keeps the first 224 of 512 bits, the 56 digits from eaa81b12 to 44cb4188 in
// its passing case. K-163 with SHA-256 keeps 163 of 256 bits, a right shift by 93, which does not
// fall on a byte boundary. P-521 with SHA-1 uses all 160 bits.
const TSigVerCase kSigVerCases[] = {
    {TScECName::secp224r1, "P-224 SHA-224 P (0)", true,
     "1dd27c95dd6fb3f080afebdf5a1ad906502e12ab8f64e5f38f67c386",
     "f1eb36b3e1c96a18d87878d5fa8b79d77afce9d2ce40d26199f33482",
     "ae819af474f3efbd62401a407036505c5a2d60449274593865de3374",
     "003122e976bac378c06ec95fd73290b067e7ff022d23493c40663ec9",
     "b99eb4220146a282c7a34f98a9a4fa38ed3f48ca2c7983cde2d3235f"},
    {TScECName::secp224r1, "P-224 SHA-224 F (2 - R changed)", false,
     "19b39292f4e862ed3ee90c35e709587231191632dc8b35611dd24abe",
     "3bdcc7c6112cde3c0522f1a4863f1d7b6727c5bff67598ba2f1bafc1",
     "47acb6b254e0e8747e0039de471d0dda443cb09a592c678717d83200",
     "a5aab7768f549f8fe3c7e650154c865b71ea5089bd6303bfdfd19316",
     "ee4989c4b96bcc802464fe44b2adeb1b3506755a3f4fb3f9252bf21b"},
    {TScECName::secp224r1, "P-224 SHA-512 P (0)", true,
     "eaa81b1236121db12f2036611eb6d3e5386f5733125fb26844cb4188109aae402525fc63b"
     "cd73494c36c170d1934b108739d79b0c4f184bd85ffce93b1beecde",
     "c6a65011926eb64e02bf472d5ba37841d49cfb7f17a20fb9f59355de",
     "386ccb33d944fd7be6b8531863d2b6200cd602d300d7e7681537e53f",
     "9e7c637a699dd52512faea847079f0ad41b20cd7a5461c36d01e857e",
     "dec6e9ef361de3f6ec7d87de3129eaac5fd0b43b5f7f58ce46c29173"},
    {TScECName::secp224r1, "P-224 SHA-512 F (3 - S changed)", false,
     "330f78db9f217f95d99cbcb5414a32523025b85c87ed5aaa3a5e6b006c53cecbbd446166b"
     "b9b98e944626332c3266e82356e72110bdbf7df2431b8e7faf59e45",
     "ea7efb9a7e7bf693dc0249504ead70dd422ec86806cd649ed57a7ffe",
     "33dfb17b1cb244279990019286ab477a2aff2b55c08959deed0b1a28",
     "deab574de1f971419b7ba9e169866c3a6233fc627c13dc6a8cb88bdc",
     "8d4c542bb0046da1b3912652a2c84542668cd89920808785d04e4352"},
    {TScECName::secp256r1, "P-256 SHA-256 P (0)", true,
     "d1b8ef21eb4182ee270638061063a3f3c16c114e33937f69fb232cc833965a94",
     "e424dc61d4bb3cb7ef4344a7f8957a0c5134e16f7a67c074f82e6e12f49abf3c",
     "970eed7aa2bc48651545949de1dddaf0127e5965ac85d1243d6f60e7dfaee927",
     "bf96b99aa49c705c910be33142017c642ff540c76349b9dab72f981fd9347f4f",
     "17c55095819089c2e03b9cd415abdf12444e323075d98f31920b9e0f57ec871c"},
    {TScECName::secp256r1, "P-256 SHA-256 F (3 - S changed)", false,
     "a82c31412f537135d1c418bd7136fb5fde9426e70c70e7c2fb11f02f30fdeae2",
     "87f8f2b218f49845f6f10eec3877136269f5c1a54736dbdf69f89940cad41555",
     "e15f369036f49842fac7a86c8a2b0557609776814448b8f5e84aa9f4395205e9",
     "d19ff48b324915576416097d2544f7cbdf8768b1454ad20e0baac50e211f23b0",
     "a3e81e59311cdfff2d4784949f7a2cb50ba6c3a91fa54710568e61aca3e847c6"},
    {TScECName::secp384r1, "P-384 SHA-384 P (0)", true,
     "965b83f5d34f7443eb88e78fcc23479156c9cb0080dd68334dac0ad33ba8c774100e44006"
     "3db28b40b51ac37705d4d70",
     "cb908b1fd516a57b8ee1e14383579b33cb154fece20c5035e2b3765195d1951d75bd78fb2"
     "3e00fef37d7d064fd9af144",
     "cd99c46b5857401ddcff2cf7cf822121faf1cbad9a011bed8c551f6f59b2c360f79bfbe32"
     "adbcaa09583bdfdf7c374bb",
     "33f64fb65cd6a8918523f23aea0bbcf56bba1daca7aff817c8791dc92428d605ac629de2e"
     "847d43cee55ba9e4a0e83ba",
     "4428bb478a43ac73ecd6de51ddf7c28ff3c2441625a081714337dd44fea8011bae71959a1"
     "0947b6ea33f77e128d3c6ae"},
    {TScECName::secp384r1, "P-384 SHA-384 F (2 - R changed)", false,
     "8cf5e81c6858b8395421d8c913f1ac887e282b5818eab525fb79feb9bc64bca7eb98f94b9"
     "e48b705e6c28311bb0ca672",
     "1f94eb6f439a3806f8054dd79124847d138d14d4f52bac93b042f2ee3cdb7dc9e09925c2a"
     "5fee70d4ce08c61e3b19160",
     "1c4fd111f6e33303069421deb31e873126be35eeb436fe2034856a3ed1e897f26c846ee32"
     "33cd16240989a7990c19d8c",
     "3c15c3cedf2a6fbff2f906e661f5932f2542f0ce68e2a8182e5ed3858f33bd3c5666f17ac"
     "39e52cb004b80a0d4ba73cd",
     "9de879083cbb0a97973c94f1963d84f581e4c6541b7d000f9850deb25154b23a37dd72267"
     "bdd72665cc7027f88164fab"},
    {TScECName::secp521r1, "P-521 SHA-1 P (0)", true, "ca6b94a2773e9b7392b2a6b2863efb113fea8bba",
     "0f50a08703250c15f043c8c46e99783435245cf98f4f2694b0e2f8d029a514dd6f0b086d4"
     "ed892000cd5590107aae69c4c0a7a95f7cf74e5770a07d5db55bce4ab4",
     "0f2c770bab8b9be4cdb6ecd3dc26c698da0d2599cebf3d904f7f9ca3a55e64731810d73cd"
     "317264e50baba4bc2860857e16d6cbb79501bc9e3a32bd172ea8a71dee",
     "01e7cbb20c9a66abf149c79d11859051d35cfddd04f420dd23bd3206c82b29e782453cabf"
     "efe792e4e3e68c9bf6bf50d5a00ba5dd73b41378fb46e91ca797dbb250",
     "0f1e9252573c003cb77f22c8c6d56f2149f7e8d88d699983da9250c8edfd4b9f864a46c48"
     "819524651886e3fd56492f4b6c75fb50a1d59e8bfc25f9fd42dc4e1d37"},
    {TScECName::secp521r1, "P-521 SHA-1 F (3 - S changed)", false,
     "6f89ccb8daf6d4ee583b04786812da9e2960a6e5",
     "1939b25d13ee8e04203643ba3709526a92912b0e98f06962fb217ed18d1ba52bff192640f"
     "980d3f7f92c116b5d94dfd48c25a26b72acb9425e316b3d2ac130a6943",
     "122d0809c5de123c6e5373c1680a4d566c565408b6750d942c024d56c0d6761807adf9dab"
     "454b84254671dc68f6917f09a442643e6db1bb35e6796816dd3e5c6a7a",
     "144c1a1e075aced5e10f50ab7ab0f795bac07439c953ca0c749dc12d50a7e4dce21850dac"
     "1fd773e46576335a555f20d266842a8bb47fb464fe3fe297e9ee356e48",
     "125f3b6f1cf7eb704bd37391a43034df9260c4d5fdccd583bf65dd5ab4b007c8f837a31a0"
     "b7c5a0be3743a187b2569841fc4c69f816c8234d8ae845b92fb9263242"},
    {TScECName::secp521r1, "P-521 SHA-512 P (0)", true,
     "97ff5a81fc88f7ddd3bc58154ffd2695912fe50ce7c63b62bd798fb673c6aa49f54bc7301"
     "fb7bddc6edc51b7e0d0b4dec9f80851fff02a33671ad9a406bbabe5",
     "153eb2be05438e5c1effb41b413efc2843b927cbf19f0bc9cc14b693eee26394a0d8880dc"
     "946a06656bcd09871544a5f15c7a1fa68e00cdc728c7cfb9c448034867",
     "143ae8eecbce8fcf6b16e6159b2970a9ceb32c17c1d878c09317311b7519ed5ece3374e79"
     "29f338ddd0ec0522d81f2fa4fa47033ef0c0872dc049bb89233eef9bc1",
     "0dd633947446d0d51a96a0173c01125858abb2bece670af922a92dedcec067136c1fa92e5"
     "fa73d7116ac9c1a42b9cb642e4ac19310b049e48c53011ffc6e7461c36",
     "0efbdc6a414bb8d663bb5cdb7c586bccfe7589049076f98cee82cdb5d203fddb2e0ffb779"
     "54959dfa5ed0de850e42a86f5a63c5a6592e9b9b8bd1b40557b9cd0cc0"},
    {TScECName::secp521r1, "P-521 SHA-512 F (2 - R changed)", false,
     "7679eaaf0495725fa99c51a2dd0c35c8882b840e1c2340ba793013b1e2567471cba35c0dd"
     "6247cc2c2ca14f6556912a5687023fb2f0ee02114393bed4c598742",
     "12a593f568ca2571e543e00066ecd3a3272a57e1c94fe311e5df96afc1b792e5862720fc7"
     "30e62052bbf3e118d3a078f0144fc00c9d8baaaa8298ff63981d09d911",
     "17cea5ae75a74100ee03cdf2468393eef55ddabfe8fd5718e88903eb9fd241e8cbf9c68ae"
     "16f4a1db26c6352afcb1894a9812da6d32cb862021c86cd8aa483afc26",
     "1aac7692baf3aa94a97907307010895efc1337cdd686f9ef2fd8404796a74701e55b03cee"
     "f41f3e6f50a0eeea11869c4789a3e8ab5b77324961d081e1a3377ccc91",
     "009c1e7d93d056b5a97759458d58c49134a45071854b8a6b8272f9fe7e78e1f3d8097e8a6"
     "e731f7ab4851eb26d5aa4fdadba6296dc7af835fe3d1b6dba4b031d5f3"},
    {TScECName::sect163k1, "K-163 SHA-256 P (0)", true,
     "1559cafc049d9b07b0eb468ad583a60594f1ba86dbf9f43201791c67f7572ec9",
     "2dfcc77d88454d56f6554964046c9ab3063b5d2b1", "50662c61f46ab6697d5aa1b9811f88a1671715f3a",
     "143a9219f6f5f50f16c0bfe1573cdb3d5e903c491", "222dc0a774dd4a81599ef8ef0d6fae11513031f85"},
    {TScECName::sect163k1, "K-163 SHA-256 F (3 - S changed)", false,
     "7ec840ade814d710d386f068ea65f33a76be0fd67d719e354d8236376a673fc7",
     "76c3013015e54a355f44f119dc69ff79a6220ea24", "43312e3dd36371e6e6028d29654c5050829532643",
     "123cd916b9d0e681d2589b4f69dd158fc763b3cbd", "34eddf7c7b19a5fd1b90f421de1094f1afd5932fc"},
    {TScECName::sect283r1, "B-283 SHA-384 P (0)", true,
     "4aaa9b7b8cf7fedf8d567ab20b29c047891f7d356da7c50ed306a7251927e8ad6d48c3b9c"
     "87121daec0487acd892ef75",
     "58549012fb02ceacef63c75a4f23e6d2de749d83ed936da49a8c455478c5062bdb800f9",
     "3385ca738df7e56ba2e35167aa0bdaddcb7221370a6eaa1196885e11f7b4626b970eb4a",
     "0db0d340b59af49ff78d09088148055f15df0e4aec1b23409b97c3870dd9276894ca9a6",
     "022b746ee1c71ffe777853500041ab5534bd230ebdee9b2a370b55a44efb57c9b916ae2"},
    {TScECName::sect283r1, "B-283 SHA-384 F (1 - Message changed)", false,
     "2ea37ff8b82ce24903ace4e4c5845f60e8c85cae8777c0a9884d2dca84b398c62ca22eede"
     "9ff123f2760b1ae1fbb97b7",
     "01c1035bdab52d8e73c00778e20e4c010d9d6aca680256608bae0ef2fc59cc444a2902b",
     "5f50d87cffe65e11e340c6b3a7a1d36dcd78ec00acc697116413fbb35e3d23d3ebed1f3",
     "3e3c1a2b40487faa8e07a020920e703df486ebd1a5b5efeb4c7b697ff2deeff5fd5628c",
     "055dc20bf694448c1045bfe423da1ad0bbff7dabe3afc7117eccc7028e1799c0204f81c"},
};

// Runs each table row through the same three steps: build the curve, decode the key, verify (r, s)
// over the digest. No hashing happens here, so a failure points at the curve arithmetic, the
// decoding or the handling of the digest's length, not at a SHA implementation.
TEST(NistVectors, ECDSASigVer) {
  for (const auto& v : kSigVerCases) {
    // The label is added to failure messages until the end of this iteration, including those
    // raised inside DecodeOrNull. Without it, a failure in the loop would not tell which row
    // caused it.
    SCOPED_TRACE(v.name);
    // A curve is obtained for each row, so the rows stay independent and can be added or reordered
    // freely. It is declared before the key and so is destroyed after it.
    auto c = Curve(v.curve);
    const auto q = DecodeOrNull(*c, v.qx, v.qy);
    // The negative rows have a changed message, r or s, not a broken key, so a refused key is an
    // error in those rows too. The assertion is fatal because q is dereferenced next; it leaves
    // the whole test, and later rows do not run. A vector with an off-curve key would therefore
    // stop the test here instead of counting as a rejected signature.
    ASSERT_NE(q, nullptr);
    // The full digest is passed, so cutting it to the order's length is left to VerifySignatureRS;
    // the rows with long hashes depend on that. Comparing with v.valid covers both directions: a
    // bad signature accepted fails the row just as a good one refused does. The check is
    // non-fatal, so the remaining rows still run.
    EXPECT_EQ(c->VerifySignatureRS(Hex(v.digest), Big(v.r), Big(v.s), *q), v.valid);
  }
}

// Separates the two ways a key agreement case can be bad, because they show up at different steps:
// one when the peer's key is decoded, the other only after the multiplications. A plain bool would
// let an off-curve peer key that was wrongly accepted pass as an ordinary mismatch.
enum class TCdhOutcome {
  Valid,
  PeerKeyRefused,  // the peer's key is no point of the curve
  Mismatch,        // Q is not d G, or Z is not the shared x
};

// Our static key (d, Q) and the peer's public key; Z is the shared x.
struct TCdhCase {
  // Only prime curves with cofactor 1 appear in the table. The test multiplies by d alone, so a
  // row for a curve with a larger cofactor, such as sect163k1 with cofactor 2, would not fit
  // without changing the computation.
  TScECName curve;
  // In these published labels "CAVS's" key is the peer's and "IUT's" key is our own. This is why a
  // bad CAVS key maps to PeerKeyRefused and a bad IUT key to Mismatch.
  const char* name;
  TCdhOutcome outcome;
  // Read as a number, so the extra leading zeros of the P-521 rows have no effect.
  const char* d;
  // Our claimed public key. It is not decoded, only compared with the computed d G, so a Q that is
  // off the curve ends as Mismatch and not as a refusal.
  const char* qx;
  const char* qy;
  // The one key of the case that goes through DecodeOrNull, and so the one whose place on the
  // curve is checked.
  const char* peerX;
  const char* peerY;
  // Compared as bytes, not as a number, so it must have exactly two digits for each byte of the
  // curve's Size, leading zeros included: 56 digits for P-224, 132 for P-521. It is not looked at
  // when the outcome is PeerKeyRefused.
  const char* z;
};

// Each curve has the same five rows: a valid one whose Z begins with a zero nibble, a bad peer X,
// a bad Y in our own key, a changed d, and a changed Z. The valid rows were picked for the
// padding. In the P-224 row Z starts 00c2, so its shortest form would be 27 bytes, and a result
// that dropped the zero byte would not equal the 28 bytes expected.
const TCdhCase kCdhCases[] = {
    {TScECName::secp224r1, "P-224 P (13 - Z value should have leading 0 nibble)",
     TCdhOutcome::Valid, "de3b5e5cfef531a57caf239b95e3b04a10b1bb9afc75ce7e8d63b842",
     "da108db2acb1b984c3fe5008a6f268384614e0a3c70a6743a417f46c",
     "a25e6e168e2467621bd3453022ebc8dec3f0c376aa95b3f345e17c2d",
     "b9ed29ed99b59c28975e80aebfca8625f24a0e9a2db6a206aa2f9552",
     "38b2815d45720af07e2030e3fe872f400a74cc312818451d3ec09784",
     "00c2b45745928dc1b2faad97e0414e688bb5586d2d7d80fb206cfb78"},
    {TScECName::secp224r1, "P-224 F (1 - CAVS's Static public key X fails PKV 5.6.2.5)",
     TCdhOutcome::PeerKeyRefused, "0eddd234e6998b9b92b681d8e1cd0e3ee39341b61faa18a64f630172",
     "d589754c6c17c74b52b6603cd61b8e079945bfdabdd65335254badce",
     "2f5b16e580ea4f48c96dfe5324890e2d170d335e2b0aa391a6a94b95",
     "43b4513cf35f0aa12c9696a5d9b6a88ab57c439b2ff77ca3c2e433e9",
     "2b3790e3d6f60ff466f08bed04ee0e37d3bc550303384da393de1e46",
     "7090ef880e80789f1425d6bc4fe36a03cb993314031a009595cf63d2"},
    {TScECName::secp224r1, "P-224 F (6 - IUT's Static public key Y fails PKV 5.6.2.5)",
     TCdhOutcome::Mismatch, "dcb56cc3adb066d7bf4160a52afbc1dc9b09ad215c2f6d10b173e62b",
     "820409db95c456a66dbca248ac67340c2be404443624f189cfbba90d",
     "ee2364f0a88d3d663f29742fea7096e8860cb51ec35adbd9b048ef1c",
     "8edf463d50d6b4ba2a7b973517365b496f9f5fb09fc89f303c6c9b17",
     "576ecc1dc915b30044763d65d3c723300149f7c5b591b845e6955ab7",
     "09bf2497b2f88ca9d3696ed69eae3001358199dc7e6f8a376a62a128"},
    {TScECName::secp224r1, "P-224 F (7 - IUT's Static private key d changed-prikey validity)",
     TCdhOutcome::Mismatch, "26e674fba0c4021659788e6ce9dc4ba6e2c58f83c8e2fb7761bdea13",
     "80f634b7e40aff3563a345c12438ba5b5791db187cdffd4dbda3adc3",
     "62a11c8ebbdc7201599378dc7c53bf416dfefceeeac8c1e3ba480a1f",
     "c8fc05f70dfb06c9e847a964382312843539b3927f8a53783fe3d439",
     "650a9ac8d650a35e3a32cbc8b890c21cd6f1acfef6e8fe849644a4c6",
     "b7dcd9607ac2ce3a81691d2fdbceca3b5520d99fb63cba7b0521ab44"},
    {TScECName::secp224r1, "P-224 F (8 - Z changed)", TCdhOutcome::Mismatch,
     "825e56e24ba45a2dc550033a750d05eb6f5f20ba92a36ca118c771aa",
     "fe7db48d1a2af2f56bb8347863646c52792d227e60ed3776e32fa1db",
     "e74f8684c3928a07d8bd7df73597b08f07c2d6ad2e9cbbb1186de412",
     "4f4e481c78cdc81c2c75e24f693f632f38066c7545f9debe80335252",
     "ec229351e020076ab827df96bb9b28b32ef59d217cc3fa50bf09663f",
     "99288faeef77c301ff8d6ae96c832ed0314b74969c814bf0dc9e106c"},
    {TScECName::secp256r1, "P-256 P (13 - Z value should have leading 0 nibble)",
     TCdhOutcome::Valid, "6f402fa10827c276d7d78ba1ac8b4471b1fcba5f140c2d987101bb22a53bca17",
     "7f7e1dff1ec2f65829d71463de4376b096c9bd82ce44b024d858728916ea528e",
     "4224e4bccb632c51bcf5b57254da47e20b82e4616637920106ca0b23adf83fea",
     "f3e723b880a5cddde77d8828c2bd5b3f411d2a925abf4ee0a51b19f3a416e9b9",
     "ee2f742df7ff4b5f8d1cd25880877444420a640b1fbb564e1b7cf0ba39cb3cb5",
     "02beb77c76e921db9bbf070bc4a4f89c51399c5ede6014433695af6b308307a4"},
    {TScECName::secp256r1, "P-256 F (1 - CAVS's Static public key X fails PKV 5.6.2.5)",
     TCdhOutcome::PeerKeyRefused,
     "35004ee1cc1d4f8d3f1f6600db6f0b7889eeae270e8857fd22a4cf16ad44bb2c",
     "992167551049f051d8d2006eca9a1d3bea745020792961da6b01d2ee25859744",
     "51b9c4541b18eade9b2201dfaa70c8a9c51305e13a7c4201cd18d43e50ba1987",
     "0aef1f68ddf95f42ffce841350277728eb2de17796b5b84ffcbcb9fa91e6cd3d",
     "b422cbbb6fa56856c0dc423a936a5a735eb099b3f3232ebe6af6176adadcf130",
     "cb839482231327535d629303f3cfd9f4a9a4bf0e1095e0169f86acc286a5f168"},
    {TScECName::secp256r1, "P-256 F (6 - IUT's Static public key Y fails PKV 5.6.2.5)",
     TCdhOutcome::Mismatch, "4028a18e3a2133f8b8e899a9932d4448e6e41d6b5f1c0312005cfb057ba06736",
     "57ba6354f7897254b3f7f312dec3e9fbaef68ec00834d16697454bf9c736c6a1",
     "4aafb24f721ae7a5d53309eebd39e3a232c2862336d299d2388cddb6df5d63e7",
     "fafcef1c0dcbab21f3abe790fcc7cfe712e1fed38ae20a8e82a93205ad50e4d6",
     "befce6fca2f8979be31a5fe80740913fad2e5d39ad646bf2eefe29c6de60883c",
     "67af978ea572df8f9a6aada9b93e53c41e0733ba072ca17497c4b1105745eb53"},
    {TScECName::secp256r1, "P-256 F (7 - IUT's Static private key d changed-prikey validity)",
     TCdhOutcome::Mismatch, "2f74a126a35fc4e470d9ba9d9a898c6d1e82de8dd8ccedcdff627922bb679852",
     "27cea3228290c74ed6bcb9c45b7da86f6e95f86f21838106f9362332c943dd86",
     "4d75c60ba9328aecf6c62d5a85fa2ad7011e5c13f2190f9809adbd9c9539c2a1",
     "9cd4ec47c29df1c747371db349fac7ebf04c44f4386151f29c3cbcd788d9e4fd",
     "200cf7d9015199716c7594cfd9529d424912373c077b71ce236328192f488a3c",
     "b10f630873a97f173f266938260907fee8a5334a757a6fc7f8061328b914bb26"},
    {TScECName::secp256r1, "P-256 F (8 - Z changed)", TCdhOutcome::Mismatch,
     "3f10ffacd8ca49fbeae53583601920c0248d400301e5947cce18e0f5a303ed7a",
     "2b53e752be55b9c294b02bde675094cba7a61c196d1721fbeb79437c0d1804dc",
     "089ceb6e5e11437bc14be1502730009f6bfaa989ec60ff0d9704d2e8fd75c9bd",
     "1df371bb6be0c477931e510b9a1887af91a672d4d4ea75f40e87e2d754f1896d",
     "d0420fc823bd3a59b79e47f791356c171d3a6ab9732bf95f04f7eacdf697f74e",
     "812687c7ee3d3fc4e680c610e0d056f8a23709d052e7545addb10aff10c16135"},
    {TScECName::secp384r1, "P-384 P (13 - Z value should have leading 0 nibble)",
     TCdhOutcome::Valid,
     "acd25380f5a17bd3206010196398559750137c1acd427fed0235673db3aa36fda72ce9de6"
     "fed683c1e4696b34a4bcf7d",
     "ff5126bbd6c6d6a2e85c22f5e98fcd99ece4edf707a9b18484085260d65c7e92acf0e16ff"
     "784d367cdd6eabcbd6da42a",
     "4db19540a596aa59f83bf1fb64fbf09ec81ee0cab8bed30ac0b21e84c6d27e58a61092d63"
     "08434a01226ce492e9b3646",
     "0aedb7c804a355a9e5edb6236ba8b5d3539d344a53efa8227073ba616f777c9dd90aa243f"
     "7800f4523ec5faa9eb81319",
     "def9686306e3c9bf9c3ef8210b802161c967f5581a8521d79abab766d20809cd55d92a8a8"
     "af1166d9c1e7dcd7256f04f",
     "05e79c11bd63ad4224d19cb3a9f35f968bacf8b69b95ae41681c476a898dede285d03ce97"
     "4f88088921616546573793b"},
    {TScECName::secp384r1, "P-384 F (1 - CAVS's Static public key X fails PKV 5.6.2.5)",
     TCdhOutcome::PeerKeyRefused,
     "023e1649321b7e6c54242685ad14f7662f0b04fea8f76edc23d24105fb10d519cb9d6fa08"
     "0898392c3a063db743b6d4f",
     "30322380abfacf8bd855c9da9b4508a65b4b0264d83d4063a75c4910987410ddda382c256"
     "e210143e0b87bf7d8d70363",
     "735d1da62885dc08a07e4d41cd0b15cfa6efeea84d127f447110bde18f08b6d98407ee4fd"
     "e889ae8ddb2f316828d5a96",
     "6dc0d82f305f5cec488da06ef003e4e9716e22c61d9646ae147269f76240dbad056256e81"
     "20a7c4095a229d3305db046",
     "95cda7e26f7b52e9983f645f8d0a329bf56ef3e95f7124138893a2a87c6cf4dea4833dbdc"
     "5016ba9d772515bc7581f6a",
     "333928100da39804692c2aab41ce6952090a495ce447e168940d2cbd8b30f172fd7e81075"
     "1308fd72f372a8642609338"},
    {TScECName::secp384r1, "P-384 F (6 - IUT's Static public key Y fails PKV 5.6.2.5)",
     TCdhOutcome::Mismatch,
     "5e8d10ffdd548ae9b3ba2517895f66da8c77c21c4f62f2dee9f639e7fd5fcbc301bb278f5"
     "292ea21b0a2b2927becc627",
     "66db76643437125fe83f49e40e849719280deeb0f3c947c35583703b1740d8e3216060a42"
     "c4ce555274fbab7936b17c5",
     "9f3413e3643c0dcc56a6df1608b9b10ecf111c3f8ec7b1116d2da0d1f89ae0f9d9481cd66"
     "09a11ec7f1ed869aa5099e9",
     "9980826e8af05d7512c1cc97683eb4e666278b07071fae75acf03da998c9380df8d3d5a50"
     "b251e5fc60e412bfb060755",
     "7f81a25512cb786c17c37835cec4102c7fb76a1341b2304a8fd039d8fe13b3f65f1a66ac0"
     "6abb28fec3122d1d7775f37",
     "6b016b76ae0c61ecc569d1f05f2e594ef4efbde508b5f9ae50aec3c4062ea8288965a36c4"
     "7478cb94141762c73c539d5"},
    {TScECName::secp384r1, "P-384 F (7 - IUT's Static private key d changed-prikey validity)",
     TCdhOutcome::Mismatch,
     "407c562e87354b8740fbd7dc8944803e668d7c7c1cddb0d195f4b233e6b365dc7245ff263"
     "8c8f3c2b74eff6790beb519",
     "35ba045934a99c84a05aff07c6a1c1eabe0a633b1d097cc52eb741356d50306a522dc39fa"
     "d9db35c1443a7f5cad00d4b",
     "b20151e0afa009c4dc0f6e30d9426ab162bd7e2cb83a5b29f36661f54d6fbc7f5cf30b004"
     "e73b81e0c487a7885a90881",
     "f03598ba2f07d390aac610e9224263f44d1d4a357a9240df49dc4776272cc6defdbddc321"
     "d2fcb22f65bee026a0b9a8b",
     "b431c56e275a4de7f908d2391862ceffcee9c9667690b76bcc5276a41e7600a8ec77cb6f9"
     "6459e60f21ebd2946f4377f",
     "6c2b418d8d34199c748f9756259fc2f508ae1ac8601909c4bcd7b714d0499cf5e543ef7d8"
     "d035f95425f986cc378e6b1"},
    {TScECName::secp384r1, "P-384 F (8 - Z changed)", TCdhOutcome::Mismatch,
     "17585bece07952a87ee73d24b81aca4908bdd9683fe70b645237034022402bb302941a73f"
     "54749114c7ec6935182ed6c",
     "79f1e1f34286ebae5d92d2df38e256c18296c56a04152a1e8b8086a4efb1d4b8de13aaaea"
     "58e8a278cb7222e0ce141c2",
     "1cdecdd4fe07774028bedf90a8c45a569e805e3ab5b4a634863878f66ebe893e684132c61"
     "0dd6a756355bc1b9f8b38a4",
     "e37edc8929a9f9ed991c300d01aace5a831022a754ee9b15f5a7456e4114290b53321207b"
     "76649a20e2971fba8269d5c",
     "82b6aec47ec6c774e254a9e5113a229e7c432cf87e3a456511a9401f75752ee559c07a642"
     "dfa5ab232a3c070a20b87bf",
     "8138a84b4afcc47893d5b9219c4e990519bc3e99c0aa794e48c459d2d3c0b00749eb8b208"
     "2b3c88b0253bfd533ede047"},
    {TScECName::secp521r1, "P-521 P (13 - Z value should have leading 0 nibble)",
     TCdhOutcome::Valid,
     "00000129a5e6a38786fc7903681e2fba8f8969a474ad710c98e6450a1c2c2e94388647f0f"
     "a4d8c7fab102bef1e6c2da9bdec839126cda16029450d6aab351205d180f4eb",
     "00000152539f3845bac2fdd7b52b1efd7d20bb8bb7a31b3713aa57dd5352b9a275370af42"
     "4e6bd86704a09499c9d8f0abd8014777dfbe79e61f73277a2fc08d294581b8b",
     "000001cd1d513e3bba3ade5327bed550714d83eabeba66ac2b64c29f51ad92429e1db2104"
     "1d63d90ca58b15aadc94477a7a4affc5fe152ccb1eced3ebe1de8e42d9ead3a",
     "000001c9498d6edb2cb513adc3a45d24a98d3282500457c1bd8bd9882ff55c7613f918e14"
     "e562de47c1a3e7cb8d0994dfe5586b3375429c4b1691fd3edc3ac6342bf040a",
     "0000013a925738e7bcaee7b18004d89b2dd8fc67b281f84210da3732e34124418841a0308"
     "1aa14e353af5fc66028e5b054fab052c0026f7716ccfa998747871f3b743e7b",
     "00787937bfbd0945a8f4b0eb1551316b6dd7125fbf2dd960b6ec74443b2553cc58d76ae9c"
     "63f8fcd0e230b23c94dd68c7974ac0787c3f72d49640e063da604430ca7"},
    {TScECName::secp521r1, "P-521 F (1 - CAVS's Static public key X fails PKV 5.6.2.5)",
     TCdhOutcome::PeerKeyRefused,
     "0000012e8008afbe21ebe3605a4f5db38b61bb49ec5c9224fe38d795cdd57ddb2395be426"
     "49fe842a3c836733e3d1677ed9ba5fab2ce69597c29b0a6e0e7abbdfd563e2d",
     "00000179b186746a5e34824bcd25e2d7f47ba6c71d23d71a063d57b3eb72580ad521dc770"
     "2d968a75c7a338c8f6e751a7baf57d06e45ed92591c2c0c2256e90f9e19a988",
     "00000194da786194b3fe3e2defd061f636bf72963d4ff2b3ba0266bc34b1380ddeb459bea"
     "b30a638df1abbff72dde22b17e3089051d1d6c494db816dbd22a05d1e223a42",
     "000002e539209d2c67e2c62d7bcfbc3445c29eac23c126a1a981c107be1b9d56b8503cb6a"
     "fbd44161d04079ebc9c83746fc80a3c374065ef72681d32f31caf34933584de",
     "0000004cdfc18d659d5ca9d0713461570f1156d6d70355d691efd4c747cb059c183f7da73"
     "c23ac8e53a2b3258e90a0eb4bb4b30fdc0b5c8febeec41723b2bc55283834d5",
     "00d419b5320a8f3956658cb986ff09ab57174a36b87a9f18b1ad5056f17bcc06b3c4db1a0"
     "b6540297bc5f6fec3c2f9e943eb8e5244ddd5c68001416bc3aab27cd0eb"},
    {TScECName::secp521r1, "P-521 F (6 - IUT's Static public key Y fails PKV 5.6.2.5)",
     TCdhOutcome::Mismatch,
     "00000126db27646ad867877b12d705cbdb70d715fc642e7701b5db84331a6801bd179eea0"
     "d7511319cdc8f90d667961996618e345ed7c06378790073fe19603d683ed64e",
     "000001f0b892ff98fac78e0c88888b546fd78fcc4541351b43157b2de2a92f8855c2637c0"
     "64a1c4dc0e2a55716c0aafdd179ec3f40968c9d586b21cbd33e2659bff13160",
     "0000021796adc9483a99b81df7cfe44e7fbd1b00acf3c504222927f6f77ae3d626bcaa96c"
     "1ea7ef78ab23af4de89f64d0e7272acb6d996660b2ae2c244f9dc585f685763",
     "000001c7eb15e651bfb4b9310660ab666d7a01b6483ff6bb2df5ba67f801d4afc340fb294"
     "bad21e942db60f32dddfd6dd08d60e4a4df1fae6c3e946da844c64261a01dd7",
     "0000007884296b262649ba272e3c1e8820d5c3dbfb7f0f5ce4fe7ee67bb8d3ff96844f654"
     "ed4c2d79fdc76029c98c19f57d285ea7bd0db24d3942bc82444ba53739ecbd8",
     "011b399242f77a45ea99827c41d8140a65b6d058042882c2b8c7f93b07f1feea51d8e364b"
     "3306559f86e5144254f32d43c3998f47eba47603358648cbc62f6aa4386"},
    {TScECName::secp521r1, "P-521 F (7 - IUT's Static private key d changed-prikey validity)",
     TCdhOutcome::Mismatch,
     "000003c0b0fe068d9e59837347195aaf1569c30d2b2280a9eae97f6b0d84c627d3de34729"
     "cfed1bb11cb92a627f4271c89e3ccb7bd27f531d6c19d0698038786ee115cde",
     "00000155d6fcf8d6eebc736a23c150f9e3675b7c71e70ebdb8b1e0c256b388ed3b59d43e6"
     "32a82cd9bba7626ae6f606e7606344034441f744b21465e02d93c3c5f1e036d",
     "000000e022fed3c20059e6e5a9747c954359804063b6be5787328beba921f44643ed698ab"
     "a1f5568a67b8dae394cee509c0571a109d79b6fbe545b83c6141ab214897441",
     "00000016417230b6e03f3e6d824b4675d4dfc0cb9f6537f0ff8830a13ad02576088992186"
     "5b0a63429ced885b00d805eb6970864d8b8b126c3cd8981923f09e0d42a1687",
     "0000015972b3b702abf7bff40911ea95f5bbb4e2c63cda70187b4b0554ded2b1396f540c4"
     "d5b45b5d3a6992c3f854b9f28a373c1e3d2205a4def51cd19bae87ff29628aa",
     "01c0718e2346d0345aadec8715a020518dd27e220ec4d0701c898ad718fe2b088d856da84"
     "98a232e9ef15faab428cbe50d6cffa8f4453410ed3cfe27bc5dc5c96982"},
    {TScECName::secp521r1, "P-521 F (8 - Z changed)", TCdhOutcome::Mismatch,
     "00000092544cbddce0a7064a2bb5c1b38be1fdcd800f59636e3135e07c2deccf155da61eb"
     "e6262ac0d03d600892961beb8bb05132de120015c66571accf05e51ba06e992",
     "000000b9bf81b9eabcf5e4fe577748ea387a7ae35cb77afe7a3c979276bc4c4f016f20b65"
     "a936223f2df20396f69ec17ed449140eac7a166b4212b0b4188180ab349db93",
     "00000105829e70ef7b6a7dc056dd60d86b35017a5a71f8f3443edd09155c0d06f09a7c9d3"
     "255e285e937a698d890b4369c3c9ec34fd9efbbfcc40a029af88d8f180b6db7",
     "000000f451cc6c5b60591a305ff3510388d1db2d7cebd344bfeeccb1a992a188b02d777bc"
     "29bad2bdb0bef3ba368848780fcf6972ac57be89d9a936b0c70b109df79d674",
     "000001b8f60716c9a348ad21deb3f0214dbbf9148f684a19abfdc4ce62caecc5baa87bc21"
     "4a249b0471ab750fb23ae2feaed36bc5629316a18354122c542c5586989b947",
     "03874c3cf29ebdb98367b62633892c9b8483ab3f4797ffc402ec44ab317a2f72b936bced3"
     "617d5bc0c70efc3dd95a6047fc2b80ef60c3ad2a79b6c61471afa86ca3f"},
};

// A peer key that is no point of the curve must be refused when decoded (the
// published Z of such a case is not what the arithmetic gives, so only that
// check tells it apart); every other case is valid exactly when Q = d G and Z
// is x(d peer) in Size bytes.
TEST(NistVectors, ECCCDHValidity) {
  // The order inside the loop matters: the peer's key is settled first, and the multiplications
  // run only on a key that was accepted. Rows share no state.
  for (const auto& v : kCdhCases) {
    SCOPED_TRACE(v.name);
    auto c = Curve(v.curve);
    // Decoded before the outcome is examined, so all rows take the same path up to this point. For
    // a refused key the helper has already checked the error code.
    const auto peer = DecodeOrNull(*c, v.peerX, v.peerY);
    if (v.outcome == TCdhOutcome::PeerKeyRefused) {
      // Non-fatal, so the next rows run even if this curve wrongly accepts the key.
      EXPECT_EQ(peer, nullptr);
      // Leaves before the comparison at the end, which could not tell this case apart: an accepted
      // off-curve key would yield some Z that differs from the published one, and that would look
      // like a correct Mismatch.
      continue;
    }
    // Reached by Valid and Mismatch rows, whose peer keys are genuine; the fault in a Mismatch row
    // lies in Q, d or Z. The assertion is fatal because the point is dereferenced below, and it
    // ends the whole test.
    ASSERT_NE(peer, nullptr);
    // One private key object serves both multiplications, so Q and Z are tested against the same
    // d. That is what exposes the changed-d rows: the given Q no longer belongs to the d in use.
    const TScECPrivateKeyBI d(Big(v.d));
    // Recomputes our public key from d and the base point, in place of trusting the Q in the
    // table.
    const auto ours = c->MultiplyPoint(c->G, d);
    // The plain product d times the peer's point. ECC CDH also multiplies by the cofactor, which
    // is 1 for these prime curves, so leaving it out gives the same point.
    const auto shared = c->MultiplyPoint(*peer, d);
    // The cast gives access to X and Y but is not checked at run time, so it relies on
    // MultiplyPoint returning a TScECPointBI for these curves. The reference points into the
    // object owned by ours, which must outlive it.
    const auto& q = static_cast<const TScECPointBI&>(*ours);
    // Q is compared as numbers, so leading zeros in the table are harmless; Z is compared as
    // padded bytes, so a lost leading zero is caught. Both coordinates of Q are needed: d G and
    // its negative share the same X and differ in Y, so X alone would accept the wrong one. X and
    // Y must be affine values here, as they are compared directly with the published coordinates.
    // If Q differs, the Z comparison is skipped.
    const bool matches =
        q.X.IsEqual(Big(v.qx)) && q.Y.IsEqual(Big(v.qy)) &&
        static_cast<const TScECPointBI&>(*shared).X.GetBytesPadded(c->Size()) == Hex(v.z);
    // PeerKeyRefused rows have already left the loop body, so false on the right means Mismatch.
    // Such a row passes whichever part differs, Q or Z; the Valid rows show that both comparisons
    // can succeed, so the mismatches are not the result of a check that fails on everything.
    EXPECT_EQ(matches, v.outcome == TCdhOutcome::Valid);
  }
}

}  // namespace
}  // namespace orvelle
