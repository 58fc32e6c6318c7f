// Schema compiling, DER decoding against the catalogue's schemas, and DER
// encoding of filled schemas.

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "security/runtime/date_time.h"
#include "security/runtime/exceptions.h"
#include "security/x509/asn1/asn1_compiler.h"
#include "support/asn1_test_support.h"

namespace orvelle {
namespace {

using asn1_test::Cat;
using asn1_test::ErrorOf;
using asn1_test::Hex;
using asn1_test::Tlv;
using asn1_test::ToHex;
using D = TScASN1Description;
using DT = TScASN1DataType;

// Copies the characters without a terminating zero: the result serves as element content, where
// one more octet would change the encoded length.
TBytes Str(std::string_view s) {
  return TBytes(s.begin(), s.end());
}

// ---- schema language ---------------------------------------------------------

struct SchemaCase {
  const char* text;
  // False means more than "some failure": Syntax then expects an EScError that carries
  // seWrongDataFormat. A text that fails with another exception type does not belong in this
  // table.
  bool compiles;
};

// Rows pair near misses with the text that does compile, so a limit is pinned from both sides: tag
// number 30 is accepted and 31 is not, because 31 in the low five bits of an identifier octet
// announces further tag octets.
const SchemaCase kSchemaCases[] = {
    {"", false},
    {"   ", false},
    {"SEQ", false},                        // SEQ needs a body
    {"SET []", false},                     // so does SET OF
    {"SEQ {INT", false},                   // closing brace missing
    {"INT}", true},                        // a closing brace also ends the top-level list
    {"FOO", false},                        // unknown keyword
    {"int", false},                        // keywords are upper case
    {"$Name", false},                      // fragment that was not expanded
    {"\"A INT", false},                    // name not closed
    {"IMPLICIT INT", false},               // IMPLICIT needs a tag
    {"[0] IMPLICIT ANY", false},           // an ANY cannot be implicitly tagged
    {"[0] IMPLICIT CHOICE {INT}", false},  // nor a CHOICE
    {"[31] INT", false},                   // one identifier octet only
    {"[-1] INT", false},
    {"INT[x]", false},
    {"OID(1.2.3", false},
    {"[30] INT", true},
    {"\"A\" INT, \"B\" OPTIONAL [2] IMPLICIT OCTSTR, \"C\" SEQ {INT,}", true},
    {"SEQ {\"X\" INT}BIT {\"Y\" INT}", true},  // no comma needed between elements
    {",, INT ,", true},
};

TEST(Asn1Schema, Syntax) {
  for (const auto& c : kSchemaCases) {
    SCOPED_TRACE(c.text);
    TScRootLexemInfo root;
    if (c.compiles) {
      EXPECT_NO_THROW(CompileASN1Schema(c.text, root));
    } else {
      // The exception is caught by hand because its error code is checked too, which EXPECT_THROW
      // cannot do. Any other exception type passes this handler and fails the test.
      try {
        CompileASN1Schema(c.text, root);
        ADD_FAILURE() << "compiled";
      } catch (const EScError& e) {
        EXPECT_EQ(e.ErrorCode(), TScErrorCode::seWrongDataFormat);
      }
    }
  }
  // A tag that is no number at all raises EConvertError instead of EScError, so this text is
  // checked apart from the table.
  TScRootLexemInfo root;
  EXPECT_THROW(CompileASN1Schema("[x] INT", root), EConvertError);
}

// Checks what the compiler makes of tags. An implicit tag replaces the element's own but keeps its
// constructed bit: [2] over OCTSTR gives 0x80 + 2 = 0x82, while [1] over SEQ gives 0xA0 + 1 =
// 0xA1. An explicit tag is a wrapper and so constructed whatever it holds, which is why [1] INT is
// also 0xA1.
TEST(Asn1Schema, TagsFlagsAndTypes) {
  TScRootLexemInfo root;
  CompileASN1Schema(
      "\"A\" INT, \"B\" OPTIONAL [2] IMPLICIT OCTSTR, \"C\" [1] INT, \"D\" [1] IMPLICIT SEQ {INT},"
      "\"E\" ANY, \"F\" [3] ANY, \"G\" CHOICE {UTCTIME, GENTIME}, \"H\" CHOICE {INT, SEQ {INT}},"
      "\"I\" OID(1.2.3), \"J\" NULL, \"K\" SET[] {INT}",
      root);
  struct Expect {
    const char* name;
    uint8_t tag;
    DT type;
    // Empty tells whether the element still lacks a value. OID(1.2.3) and NULL are not empty
    // straight after compiling, since the schema alone settles what they hold.
    bool optional, implicit, empty;
  };
  // An untagged ANY or CHOICE has no tag of its own and is expected to carry 0xFF or 0x3F in that
  // place. With an explicit tag the wrapper's tag is there instead, as in F, where [3] gives 0xA3.
  const Expect expected[] = {
      {"A", 0x02, DT::dtInteger, false, false, true},
      {"B", 0x82, DT::dtOctetString, true, true, true},
      {"C", 0xA1, DT::dtInteger, false, false, true},
      {"D", 0xA1, DT::dtSequence, false, true, true},
      {"E", 0xFF, DT::dtAny, false, false, true},
      {"F", 0xA3, DT::dtAny, false, false, true},
      {"G", 0x3F, DT::dtSimpleChoice, false, false, true},
      {"H", 0x3F, DT::dtChoice, false, false, true},
      {"I", 0x06, DT::dtObjectIdentifier, false, false, false},
      {"J", 0x05, DT::dtNull, false, false, false},
      {"K", 0x31, DT::dtSet, false, false, true},
  };
  // The size check is an ASSERT because the loop indexes Children by position in the table, and a
  // shorter list would be read past its end.
  ASSERT_EQ(root.Children.size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    const auto& x = expected[i];
    const TScLexemInfo& e = *root.Children[i];
    SCOPED_TRACE(x.name);
    EXPECT_EQ(e.Name, x.name);
    EXPECT_EQ(e.Tag, x.tag);
    EXPECT_EQ(e.GetDataType(), x.type);
    EXPECT_EQ(e.Flags.contains(TScLexemFlag::lfOptional), x.optional);
    EXPECT_EQ(e.Flags.contains(TScLexemFlag::lfImplicit), x.implicit);
    EXPECT_EQ(e.GetIsEmpty(), x.empty);
  }
  // A CHOICE between plain types is folded into one element with a set of allowed types. H has a
  // SEQ among its alternatives and cannot be folded, so it keeps both as children.
  const TScLexemInfo& g = *root.Children[6];
  EXPECT_TRUE(g.AllowedTypes.contains(DT::dtUTCTime));
  EXPECT_TRUE(g.AllowedTypes.contains(DT::dtGeneralizedTime));
  EXPECT_FALSE(g.AllowedTypes.contains(DT::dtInteger));
  EXPECT_EQ(g.AsComplex(), nullptr);  // the alternatives are gone
  EXPECT_EQ(root.Children[7]->AsComplex()->Children.size(), 2u);
  EXPECT_EQ(root.Children[8]->AsOid()->FixedValue, "1.2.3");
  EXPECT_NE(root.Children[10]->AsArray(), nullptr);
}

// ---- decoding ----------------------------------------------------------------------

TEST(Asn1Decode, EmptyInputFailsForEveryLoadableSchema) {
  int loaded = 0;
  for (size_t i = 0; i < kASN1DescriptionCount; ++i) {
    auto d = static_cast<D>(i);
    // An empty text does not compile, as the first row of kSchemaCases shows, so descriptions
    // without a text are passed over and not counted.
    if (GetASN1DescriptionText(d).empty()) continue;
    SCOPED_TRACE(GetASN1DescriptionText(d));
    TScASN1Compiler c;
    EXPECT_FALSE(c.Decode(d, TBytes{}));
    ++loaded;
  }
  // Pins how many descriptions have a schema text, so that the loop cannot pass by skipping them.
  // The number has to follow when a text is added or removed.
  EXPECT_EQ(loaded, 68);
}

// One input and its outcome, which is one of three: it fits, it does not fit, or decoding raises.
// When error is set, fits is not looked at.
struct DecodeCase {
  const char* name;
  D description;
  TBytes der;
  bool fits;
  std::optional<TScErrorCode> error;
};

TEST(Asn1Decode, FramingAndFit) {
  // 84 says that four length octets follow, and 00 00 01 00 is 256, so the six header octets are
  // filled up with 256 octets of content.
  TBytes point256 = Hex("04 84 00 00 01 00");
  point256.resize(point256.size() + 256, 0xAB);
  // The rows separate lengths that cannot be read, which raise, from lengths that can be read but
  // do not fit. In 02 84 the four promised length octets are not there, so it raises; in 02 05 02
  // the length 5 is clear but only one octet is left, so Decode returns false. Nine length octets
  // raise, while eight are read even when the number would be negative in a signed 64-bit integer.
  // In the last row the inner length 4 stays within the SEQUENCE but leaves the wrapper's three
  // octets.
  const DecodeCase cases[] = {
      {"R and S", D::asn1_EC_SIGN_DESC, Hex("30 06 02 01 01 02 01 02"), true, {}},
      {"trailing octets are ignored",
       D::asn1_EC_SIGN_DESC,
       Hex("30 06 02 01 01 02 01 02 FF FF"),
       true,
       {}},
      {"wrong tag", D::asn1_EC_SIGN_DESC, Hex("30 06 02 01 01 04 01 02"), false, {}},
      {"S missing", D::asn1_EC_SIGN_DESC, Hex("30 03 02 01 01"), false, {}},
      {"element longer than its parent",
       D::asn1_EC_SIGN_DESC,
       Hex("30 06 02 01 01 02 05 02"),
       false,
       {}},
      {"outer length beyond the input",
       D::asn1_EC_SIGN_DESC,
       Hex("30 09 02 01 01 02 01 02"),
       false,
       {}},
      {"length octets beyond the parent", D::asn1_EC_SIGN_DESC, Hex("30 05 02 01 01 02 84"), false,
       TScErrorCode::seWrongDataFormat},
      {"four length octets", D::asn1_EC_POINT_DESC, point256, true, {}},
      {"nine length octets", D::asn1_EC_POINT_DESC, Hex("04 89 00 00 00 00 00 00 00 00 01 00"),
       false, TScErrorCode::seWrongDataFormat},
      {"all-ones length",
       D::asn1_EC_POINT_DESC,
       Hex("04 88 FF FF FF FF FF FF FF FF 00"),
       false,
       {}},
      {"length with the top bit set",
       D::asn1_EC_POINT_DESC,
       Hex("04 88 80 00 00 00 00 00 00 01 00"),
       false,
       {}},
      {"non-minimal length", D::asn1_EC_POINT_DESC, Hex("04 82 00 01 AB"), true, {}},
      {"indefinite SEQUENCE", D::asn1_EC_SIGN_DESC, Hex("30 80 02 01 01 02 01 02 00 00"), true, {}},
      {"indefinite SEQUENCE without its end", D::asn1_EC_SIGN_DESC, Hex("30 80 02 01 01 02 01 02"),
       false, TScErrorCode::seWrongDataFormat},
      {"indefinite SEQUENCE with a bad end",
       D::asn1_EC_SIGN_DESC,
       Hex("30 80 02 01 01 02 01 02 00 01"),
       false,
       {}},
      {"indefinite SEQUENCE OF",
       D::asn1_EXTENDED_KEY_USAGE_EXTENSION_DESC,
       Hex("30 80 06 03 55 1D 25 06 02 2A 03 00 00"),
       true,
       {}},
      {"BOOLEAN of two octets",
       D::asn1_BASIC_CONSTRAINTS2_EXTENSION_DESC,
       Hex("30 04 01 02 FF FF"),
       false,
       {}},
      {"optional elements absent",
       D::asn1_BASIC_CONSTRAINTS2_EXTENSION_DESC,
       Hex("30 00"),
       true,
       {}},
      {"empty BIT STRING around a structure", D::asn1_RSA_PUBLIC_KEY_OPENSSL_DESC2,
       Hex("30 11 30 0D 06 09 2A 86 48 86 F7 0D 01 01 01 05 00 03 00"), false,
       TScErrorCode::seWrongDataFormat},
      {"explicit tag around a longer element",
       D::asn1_EC_PRIVATE_KEY_DESC,
       Hex("30 0D 02 01 01 04 00 A1 03 03 04 00 00 00 00"),
       false,
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TScASN1Compiler compiler;
    bool result = false;
    // If Decode raises, result keeps its false, so the outcome is judged by the error first and by
    // result only when no error is expected.
    auto error = ErrorOf([&] { result = compiler.Decode(c.description, c.der); });
    EXPECT_EQ(error, c.error);
    if (!c.error) {
      EXPECT_EQ(result, c.fits);
    }
  }
}

TEST(Asn1Decode, LengthOfFourOctets) {
  TBytes der = Hex("04 84 00 00 01 00");
  der.resize(der.size() + 256, 0xAB);
  TScASN1Compiler c;
  ASSERT_TRUE(c.Decode(D::asn1_EC_POINT_DESC, der));
  TScLexemInfo* point = c.GetFirstLexem();
  EXPECT_EQ(point->Name, "");
  EXPECT_EQ(point->GetAsBytes().size(), 256u);
  // Six octets of header are the tag, the octet 84 and the four length octets. The size above
  // counts content alone.
  EXPECT_EQ(point->Data.HeaderSize, 6);
}

TEST(Asn1Decode, Certificate) {
  // GetAsDateTime is compared with plain clock values below, so the time zone is fixed to UTC for
  // this test. CertificateVariants needs no such scope because it asks for GetAsUtcDateTime.
  ScopedTimeZone utc("UTC");
  TScASN1Compiler c;
  const TBytes der = asn1_test::SampleCertificate();
  ASSERT_TRUE(c.Decode(D::asn1_CERTIFICATE_DESC, der));
  // X.509 counts versions from zero, so the value 2 marks a version 3 certificate, the kind that
  // may carry extensions.
  EXPECT_EQ(c.GetLexem("Version")->GetAsInteger(), 2);
  EXPECT_EQ(c.GetLexem("SerialNumber")->GetAsString(), "10203040");
  EXPECT_EQ(c.GetLexem("Signature")->GetLexemByName("Algorithm")->GetAsOIdText(),
            "1.2.840.113549.1.1.11");
  EXPECT_EQ(c.GetLexem("Signature")->GetLexemByName("Parameters")->GetDataType(), DT::dtNull);

  TScLexemInfo* issuer = c.GetLexem("Issuer");
  ASSERT_EQ(issuer->GetCount(), 2);
  EXPECT_EQ(issuer->GetItem(0)->FindLexem("AttrType")->GetAsOIdText(), "2.5.4.6");
  EXPECT_EQ(issuer->GetItem(1)->FindLexem("AttrValue")->GetAsString(), "Orvelle Test CA");
  // The string type is the one met in the data: the tag of the value decides it, and it is kept
  // beside the text.
  EXPECT_EQ(issuer->GetItem(1)->FindLexem("AttrValue")->GetDataType(), DT::dtUTF8String);
  EXPECT_EQ(c.GetLexem("Subject")->GetItem(1)->FindLexem("AttrValue")->GetAsString(),
            "host.example");

  TScLexemInfo* notBefore = c.GetLexem("NotBefore");
  EXPECT_EQ(notBefore->GetDataType(), DT::dtUTCTime);
  EXPECT_EQ(notBefore->GetAsDateTime(), EncodeDateTime(2024, 3, 1, 12, 0, 0));
  // 2049 is the last year that X.509 lets a two-digit UTCTime express, since 50 to 99 are read as
  // 1950 to 1999.
  EXPECT_EQ(c.GetLexem("NotAfter")->GetAsDateTime(), EncodeDateTime(2049, 12, 31, 23, 59, 59));

  TScLexemInfo* spki = c.GetLexem("SubjectPublicKeyInfo");
  EXPECT_EQ(spki->FindLexem("Algorithm")->GetLexemByName("Algorithm")->GetAsOIdText(),
            "1.2.840.113549.1.1.1");
  // The bytes of a BIT STRING come without its leading octet for unused bits, so the key begins
  // directly with the SEQUENCE inside. Five characters of hex text are two octets and the space
  // between them.
  EXPECT_EQ(ToHex(spki->FindLexem("SubjectPublicKey")->GetAsBytes()).substr(0, 5), "30 0D");
  EXPECT_TRUE(c.GetLexem("IssuerUniqueID")->GetIsEmpty());

  TScLexemInfo* exts = c.GetLexem("Extensions");
  ASSERT_EQ(exts->GetCount(), 2);
  EXPECT_EQ(exts->GetItem(0)->FindLexem("ExtnID")->GetAsOIdText(), "2.5.29.19");
  EXPECT_TRUE(exts->GetItem(0)->FindLexem("Critical")->GetAsBoolean());
  EXPECT_EQ(ToHex(exts->GetItem(0)->FindLexem("ExtnValue")->GetAsBytes()), "30 03 01 01 FF");
  // An absent optional BOOLEAN reads as empty and not as false, so a caller has to apply the
  // default itself.
  EXPECT_TRUE(exts->GetItem(1)->FindLexem("Critical")->GetIsEmpty());

  // The signed part comes out exactly as it came in.
  TScLexemInfo* tbs = c.GetLexem("TBSCertificate");
  TBytes tbsBytes = tbs->GetEncodedData();
  // Finds where the outer SEQUENCE's content starts. A first length octet of 0x82 means two more
  // follow, giving 2 + 2 = 4; a short length gives 2. The signed part is the first element there,
  // so its offset points at its tag, counted from the start of the input.
  const int64_t tbsAt = (der[1] & 0x80) ? 2 + (der[1] & 0x7F) : 2;
  EXPECT_EQ(tbs->Data.Offset, tbsAt);
  // The signature is computed over these exact octets, header included, so they have to be the
  // received ones and not a re-encoding that merely means the same.
  EXPECT_TRUE(std::equal(tbsBytes.begin(), tbsBytes.end(), der.begin() + tbsAt));
  EXPECT_EQ(ToHex(c.GetLexem("SignatureValue")->GetAsBytes()), "AB CD EF");
}

// One compiler decodes two certificates in turn, so the second tree must show nothing of the
// first. Lexems are fetched again after the second Decode because the earlier ones belong to the
// tree it replaced.
TEST(Asn1Decode, CertificateVariants) {
  TScASN1Compiler c;
  // Here the version field is left out, which X.509 reads as version 1. The serial number must
  // still be found, though it is now the first element.
  ASSERT_TRUE(c.Decode(D::asn1_CERTIFICATE_DESC, asn1_test::SampleCertificate(false, false)));
  EXPECT_TRUE(c.GetLexem("Version")->GetIsEmpty());
  EXPECT_EQ(c.GetLexem("SerialNumber")->GetAsString(), "10203040");

  ASSERT_TRUE(c.Decode(D::asn1_CERTIFICATE_DESC, asn1_test::SampleCertificate(true, true)));
  EXPECT_EQ(c.GetLexem("NotBefore")->GetDataType(), DT::dtGeneralizedTime);
  EXPECT_EQ(c.GetLexem("NotAfter")->GetDataType(), DT::dtUTCTime);
  EXPECT_EQ(c.GetLexem("NotBefore")->GetAsUtcDateTime(), EncodeDateTime(2024, 3, 1, 12, 0, 0));
}

// Builds an AlgorithmIdentifier: the OID in a SEQUENCE, followed by 05 00, a NULL for the
// parameters.
TBytes AlgId(std::string_view oidHex) {
  return Tlv(0x30, Cat({Tlv(0x06, Hex(oidHex)), Hex("05 00")}));
}

// After the one time value the list of revoked certificates follows at once. The reader must find
// that tag 0x30 is no time, leave NextUpdate empty and offer the same octets to
// RevokedCertificates; consuming them would lose the list.
TEST(Asn1Decode, CrlWithoutNextUpdate) {
  const TBytes name =
      Tlv(0x30, Tlv(0x31, Tlv(0x30, Cat({Tlv(0x06, Hex("55 04 03")), Tlv(0x13, Str("CA"))}))));
  const TBytes revoked =
      Tlv(0x30, Cat({Tlv(0x30, Cat({Tlv(0x02, Hex("0A 0B")), Tlv(0x17, Str("240101000000Z"))})),
                     Tlv(0x30, Cat({Tlv(0x02, Hex("0C")), Tlv(0x17, Str("240102000000Z"))}))}));
  const TBytes tbs = Tlv(0x30, Cat({AlgId("2A 86 48 86 F7 0D 01 01 0B"), name,
                                    Tlv(0x17, Str("240301000000Z")), revoked}));
  const TBytes crl = Tlv(0x30, Cat({tbs, AlgId("2A 86 48 86 F7 0D 01 01 0B"), Hex("03 02 00 AA")}));
  // Both schemas have to agree on which optional parts of the same input are present. The list's
  // items are checked afterwards with the first schema alone.
  for (D d : {D::asn1_CERTIFICATE_LIST_DESC, D::asn1_PARTIAL_CERTIFICATE_LIST_DESC}) {
    TScASN1Compiler c;
    ASSERT_TRUE(c.Decode(d, crl));
    EXPECT_TRUE(c.GetLexem("NextUpdate")->GetIsEmpty());
    EXPECT_FALSE(c.GetLexem("ThisUpdate")->GetIsEmpty());
    EXPECT_FALSE(c.GetLexem("RevokedCertificates")->GetIsEmpty());
    EXPECT_TRUE(c.GetLexem("CrlExtensions")->GetIsEmpty());
  }
  TScASN1Compiler c;
  ASSERT_TRUE(c.Decode(D::asn1_CERTIFICATE_LIST_DESC, crl));
  TScLexemInfo* list = c.GetLexem("RevokedCertificates");
  ASSERT_EQ(list->GetCount(), 2);
  EXPECT_EQ(list->GetItem(1)->FindLexem("UserCertificate")->GetAsString(), "0C");
}

// An indefinite-length value inside an ANY is walked element by element up to
// its end-of-contents, and the elements after it are still found.
TEST(Asn1Decode, IndefiniteValueInsideAny) {
  // The empty OCTET STRING 04 00 is a trap: its zero length and the end marker after it form a run
  // of zeros, so a scan for the first 00 00 would stop one octet early. Only stepping over whole
  // elements finds the right end.
  const TBytes der =
      Hex("30 80"                                         // SubjectPublicKeyInfo, indefinite
          "   30 80"                                      // Algorithm, indefinite
          "      06 03 2A 03 04"                          // OID
          "      30 80 02 01 05 30 80 04 00 00 00 00 00"  // Parameters: nested indefinite
          "   00 00"
          "   03 02 00 FF"  // SubjectPublicKey
          "00 00");
  TScASN1Compiler c;
  ASSERT_TRUE(c.Decode(D::asn1_EC_PUBLIC_KEY_DESC, der));
  TScLexemInfo* params = c.GetLexem("Parameters");
  EXPECT_EQ(params->GetDataType(), DT::dtSequence);
  // The encoded data of an indefinite element includes its own end-of-contents. The last four
  // zeros close the inner and then the outer SEQUENCE.
  EXPECT_EQ(ToHex(params->GetEncodedData()), "30 80 02 01 05 30 80 04 00 00 00 00 00");
  auto* open = params->AsComplex();
  ASSERT_NE(open, nullptr);
  // The two children are the INTEGER and the nested SEQUENCE. The end-of-contents pair closes the
  // list and does not become a child.
  ASSERT_EQ(open->Children.size(), 2u);
  EXPECT_EQ(open->Children[0]->GetAsInteger(), 5);
  EXPECT_EQ(ToHex(c.GetLexem("SubjectPublicKey")->GetAsBytes()), "FF");
  // For an indefinite element the size covers the content and its closing 00 00, so only the two
  // header octets 30 80 are missing from the total.
  EXPECT_EQ(c.GetFirstLexem()->Data.Size, static_cast<int64_t>(der.size()) - 2);
}

// Every field a decode or an encode can touch, for the whole tree.
std::string DumpTree(const TScLexemInfo& e) {
  std::string out = e.Name + "|" + std::to_string(e.Data.Offset) + "," +
                    std::to_string(e.Data.Size) + "," + std::to_string(e.Data.HeaderSize) + "," +
                    std::to_string(static_cast<int>(e.Data.DataType)) + "," +
                    std::to_string(e.Data.Indefinite) + "," + ToHex(e.Data.Value) + "|" +
                    std::to_string(e.Tag) + "|";
  for (auto f : {TScLexemFlag::lfEncoded, TScLexemFlag::lfEmpty, TScLexemFlag::lfImplicit,
                 TScLexemFlag::lfOptional}) {
    out += e.Flags.contains(f) ? "1" : "0";
  }
  if (const auto* c = e.AsComplex()) {
    out += "|" + std::to_string(c->ChoiceIndex) + "," + std::to_string(c->IsOpen) + "{";
    for (const auto& child : c->Children) out += DumpTree(*child) + ";";
    out += "}";
    // The cast only serves to reach AsArray from a const tree; the items are read and not changed.
    if (auto* a = const_cast<TScComplexLexemInfo*>(c)->AsArray()) {
      out += "[";
      for (const auto& item : a->Items) out += DumpTree(*item) + ";";
      out += "]";
    }
  }
  return out;
}

// A thread keeps the trees its decoders are done with and puts them back into
// the template's state for the next load: after decodes of longer and shorter
// lists, open content, a failed decode and a filled encoding tree, each tree
// is exactly the one a thread with nothing kept makes.
TEST(Asn1Decode, ReusedTreesMatchFreshOnes) {
  // A key in which the key itself, its algorithm and the parameters are all of indefinite length,
  // so that the parameters gain children from the data. The later steps check that these do not
  // linger when a plain NULL stands in their place.
  const TBytes indefinite = Hex(
      "30 80 30 80 06 03 2A 03 04 30 80 02 01 05 30 80 04 00 00 00 00 00 00 00 03 02 00 FF 00 00");
  const TBytes cert = asn1_test::SampleCertificate();
  // One octet in the middle is inverted. Whether the result fits, does not fit or raises does not
  // matter here, only that a reused tree ends the same way as a fresh one.
  TBytes damaged = cert;
  damaged[damaged.size() / 2] ^= 0xFF;
  struct Step {
    D description;
    TBytes der;
  };
  // The order carries the test: what one step leaves behind is what the next may pick up. A full
  // certificate is followed by a smaller one, then by one cut off after 40 octets and a damaged
  // one, and then by the full one again.
  const std::vector<Step> steps = {
      {D::asn1_CERTIFICATE_DESC, cert},
      {D::asn1_CERTIFICATE_DESC, asn1_test::SampleCertificate(false, false)},
      {D::asn1_CERTIFICATE_DESC, TBytes(cert.begin(), cert.begin() + 40)},
      {D::asn1_CERTIFICATE_DESC, damaged},
      {D::asn1_CERTIFICATE_DESC, cert},
      {D::asn1_EC_PUBLIC_KEY_DESC, indefinite},
      {D::asn1_EC_PUBLIC_KEY_DESC, Hex("30 0C 30 07 06 03 2A 03 04 05 00 03 01 00")},
      {D::asn1_EC_PUBLIC_KEY_DESC, indefinite},
  };
  // The tree is dumped after a failure too, so the state in which a partial decode stops is
  // compared as well. The compiler ends with the call, which hands its tree back before the next
  // load.
  auto decode = [](const Step& step) {
    TScASN1Compiler c;
    std::string result;
    try {
      result = c.Decode(step.description, step.der) ? "fits " : "no fit ";
    } catch (const EScError& e) {
      result = "raises ";
    }
    return result + DumpTree(*c.Root());
  };
  for (size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE(i);
    std::string fresh;
    // A new thread has no trees kept, so its result is the reference, while the calling thread
    // carries its kept trees from step to step. The join comes first because fresh is written by
    // that thread.
    std::thread([&] { fresh = decode(steps[i]); }).join();
    EXPECT_EQ(decode(steps[i]), fresh);
    // A tree filled for encoding goes back as well.
    TScASN1Compiler filler;
    // This compiler ends with the loop body, so its tree with three extensions and serial number 7
    // is left over when the next step decodes. A value that survived would show up in that step's
    // dump.
    filler.InitStructure(steps[i].description);
    // SearchLexem may return null, since the steps use two schemas and these names need not occur
    // in both.
    if (TScLexemInfo* ext = filler.Root()->SearchLexem("Extensions")) ext->SetCount(3);
    if (TScLexemInfo* serial = filler.Root()->SearchLexem("SerialNumber")) {
      serial->SetAsInteger(7);
    }
  }
}

TEST(Asn1Decode, GeneralNames) {
  // A directory name is itself a CHOICE and cannot be tagged implicitly, so [4] is a constructed
  // wrapper, 0xA4, around the complete name. The other alternatives here replace the tag of a
  // primitive type and use 0x80 plus their number.
  const TBytes dirName = Tlv(
      0xA4,
      Tlv(0x30, Tlv(0x31, Tlv(0x30, Cat({Tlv(0x06, Hex("55 04 03")), Tlv(0x0C, Str("Dir"))})))));
  const TBytes names =
      Tlv(0x30, Cat({Tlv(0x82, Str("host.example")), Tlv(0x87, Hex("7F 00 00 01")), dirName,
                     Tlv(0x86, Str("http://x/")), Tlv(0x88, Hex("2A 03"))}));
  TScASN1Compiler c;
  ASSERT_TRUE(c.Decode(D::asn1_ALTERNATIVE_NAME_EXTENSION_DESC, names));
  TScLexemInfo* list = c.GetLexem("GeneralNames");
  ASSERT_EQ(list->GetCount(), 5);
  struct Expect {
    const char* alternative;
    // Null marks the alternative that has no single text; the directory name is checked separately
    // after the loop.
    const char* text;
  };
  const Expect expected[] = {{"DNSName", "host.example"},
                             {"IPAddress", "7f 00 00 01"},
                             {"DirectoryName", nullptr},
                             {"URL", "http://x/"},
                             {"RegisteredID", "1.2.3"}};
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    // A decided CHOICE is handed out as its alternative.
    TScLexemInfo* name = list->GetItem(i)->GetLexemByName("Name");
    EXPECT_EQ(name->Name, expected[i].alternative);
    if (expected[i].text) {
      EXPECT_EQ(name->GetAsString(), expected[i].text);
    }
  }
  // These checks come before the failing decode below, because list and dir point into the tree
  // that the next Decode replaces.
  TScLexemInfo* dir = list->GetItem(2)->GetLexemByName("Name");
  ASSERT_EQ(dir->GetCount(), 1);
  EXPECT_EQ(dir->GetItem(0)->FindLexem("AttrValue")->GetAsString(), "Dir");

  // An unknown alternative does not fit.
  EXPECT_FALSE(c.Decode(D::asn1_ALTERNATIVE_NAME_EXTENSION_DESC, Tlv(0x30, Tlv(0x8A, Str("x")))));
}

TEST(Asn1Decode, TaggedChoiceInDistributionPoints) {
  // From the inside out: 0x86 is the URL, the inner 0xA0 is the full name, whose implicit tag
  // stands in for its SEQUENCE, and the outer 0xA0 is the explicit wrapper that the distribution
  // point needs for being a CHOICE. The two 0x30 are the point and the list of points.
  const TBytes point =
      Tlv(0x30, Tlv(0x30, Tlv(0xA0, Tlv(0xA0, Tlv(0x86, Str("http://crl.example/ca.crl"))))));
  TScASN1Compiler c;
  ASSERT_TRUE(c.Decode(D::asn1_CRL_DISTRIBUTION_POINTS_EXTENSION_DESC, point));
  TScLexemInfo* dp =
      c.GetLexem("CRLDistributionPoints")->GetItem(0)->GetLexemByName("DistributionPoint");
  // The lexem was asked for as DistributionPoint but answers with the name of the chosen
  // alternative, and its count is that of the names inside.
  EXPECT_EQ(dp->Name, "FullName");
  ASSERT_EQ(dp->GetCount(), 1);
  TScLexemInfo* url = dp->GetItem(0)->GetLexemByName("Name");
  EXPECT_EQ(url->Name, "URL");
  EXPECT_EQ(url->GetAsString(), "http://crl.example/ca.crl");
  EXPECT_TRUE(c.GetLexem("Reasons")->GetIsEmpty());
}

TEST(Asn1Decode, FixedObjectIdentifier) {
  // Builds the same private key around a given algorithm OID. As nothing else differs between the
  // two calls, the second refusal can only come from the OID that the schema fixes.
  auto key = [](std::string_view oidHex) {
    const TBytes rsa =
        Tlv(0x30, Cat({Tlv(0x02, Hex("00")), Tlv(0x02, Hex("00 C5")), Tlv(0x02, Hex("03")),
                       Tlv(0x02, Hex("07")), Tlv(0x02, Hex("0B")), Tlv(0x02, Hex("0D")),
                       Tlv(0x02, Hex("01")), Tlv(0x02, Hex("01")), Tlv(0x02, Hex("01"))}));
    return Tlv(0x30, Cat({Tlv(0x02, Hex("00")), AlgId(oidHex), Tlv(0x04, rsa)}));
  };
  TScASN1Compiler c;
  EXPECT_TRUE(c.Decode(D::asn1_RSA_PKCS8_KEY_DESC, key("2A 86 48 86 F7 0D 01 01 01")));
  // The modulus is encoded as 00 C5 because C5 alone would be a negative INTEGER. The unsigned
  // reading drops that zero again.
  EXPECT_EQ(ToHex(c.GetLexem("PubMod")->GetAsUnsignedInteger()), "C5");
  EXPECT_FALSE(c.Decode(D::asn1_RSA_PKCS8_KEY_DESC, key("2A 86 48 CE 3D 02 01")));
}

// An explicit wrapper holds one element. Whatever follows that element
// inside the wrapper is stepped over with it, never read as the next field.
TEST(Asn1Decode, RestOfExplicitWrapperIsNotTheNextElement) {
  struct Case {
    const char* name;
    D description;
    TBytes der;
    // The field inside the wrapper that must be found; hidden names the field whose tag follows it
    // in the same wrapper and must stay empty.
    const char* present;
    const char* hidden;
  };
  // In the first row the 0xA2 wrapper holds 02 01 20 and then A3 03 02 01 01. A reader that moved
  // on from the end of the INTEGER instead of the end of the wrapper would meet 0xA3 next and take
  // it for TrailerField.
  const Case cases[] = {
      {"tagged INTEGER", D::asn1_RSASSA_PSS_PARAMS_DESC,
       Tlv(0x30, Tlv(0xA2, Cat({Tlv(0x02, Hex("20")), Tlv(0xA3, Tlv(0x02, Hex("01")))}))),
       "SaltLength", "TrailerField"},
      {"tagged CHOICE", D::asn1_EC_PRIVATE_KEY_DESC,
       Tlv(0x30, Cat({Tlv(0x02, Hex("01")), Tlv(0x04, {}),
                      Tlv(0xA0, Cat({Tlv(0x06, Hex("2A 86 48 CE 3D 03 01 07")),
                                     Tlv(0xA1, Tlv(0x03, Hex("00 04")))}))})),
       "Named", "PublicKey"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TScASN1Compiler compiler;
    ASSERT_TRUE(compiler.Decode(c.description, c.der));
    EXPECT_FALSE(compiler.GetLexem(c.present)->GetIsEmpty());
    EXPECT_TRUE(compiler.GetLexem(c.hidden)->GetIsEmpty());
  }
  // The same elements side by side are both read.
  TScASN1Compiler compiler;
  // The control case: with the same two elements as neighbours, both fields are filled. This shows
  // that the emptiness above comes from the nesting and not from the elements themselves.
  ASSERT_TRUE(compiler.Decode(
      D::asn1_RSASSA_PSS_PARAMS_DESC,
      Tlv(0x30, Cat({Tlv(0xA2, Tlv(0x02, Hex("20"))), Tlv(0xA3, Tlv(0x02, Hex("01")))}))));
  EXPECT_EQ(compiler.GetLexem("SaltLength")->GetAsInteger(), 0x20);
  EXPECT_EQ(compiler.GetLexem("TrailerField")->GetAsInteger(), 1);
}

// Well-framed data the schema does not take all of: read leniently, what is
// left over is passed over (a field it hides reads as absent); read
// exactly, the data does not fit. What DER allows fits either way.
TEST(Asn1Decode, ExactReading) {
  struct Case {
    const char* name;
    D description;
    TBytes der;
    bool lenient;
    bool exact;
  };
  const TBytes dnsA = Tlv(0x82, Str("a"));
  // In 01 01 FF 05 00 02 01 00 the optional path length meets the tag 05, counts as absent, and
  // five octets stay over: lenient reading accepts that, exact reading does not. Two rows fail
  // either way, because there the next octets must be something definite: the end marker of an
  // indefinite SEQUENCE, or another item of the list.
  const Case cases[] = {
      {"name constraints holding an INTEGER", D::asn1_NAME_CONSTRAINTS_EXTENSION_DESC,
       Hex("30 03 02 01 05"), true, false},
      {"an element before the path length", D::asn1_BASIC_CONSTRAINTS2_EXTENSION_DESC,
       Hex("30 08 01 01 FF 05 00 02 01 00"), true, false},
      {"an element after the path length", D::asn1_BASIC_CONSTRAINTS2_EXTENSION_DESC,
       Hex("30 08 01 01 FF 02 01 00 05 00"), true, false},
      {"one octet after the path length", D::asn1_BASIC_CONSTRAINTS2_EXTENSION_DESC,
       Hex("30 07 01 01 FF 02 01 00 00"), true, false},
      {"octets after the top-level element", D::asn1_EC_SIGN_DESC,
       Hex("30 06 02 01 01 02 01 02 FF FF"), true, false},
      {"a tag no field of the key identifier takes", D::asn1_AUTHORITY_KEY_ID_EXTENSION_DESC,
       Hex("30 06 80 01 0F 83 01 00"), true, false},
      {"a minimum under an explicit tag", D::asn1_NAME_CONSTRAINTS_EXTENSION_DESC,
       Tlv(0x30, Tlv(0xA0, Tlv(0x30, Cat({dnsA, Tlv(0xA0, Hex("02 01 01"))})))), true, false},
      {"a distribution point with an extra element", D::asn1_CRL_DISTRIBUTION_POINTS_EXTENSION_DESC,
       Tlv(0x30, Tlv(0x30, Cat({Tlv(0xA0, Tlv(0xA0, Tlv(0x86, Str("http://c/")))), Hex("05 00")}))),
       true, false},
      {"a tag no field of the issuing distribution point takes",
       D::asn1_CRL_ISSUING_DISTRIBUTION_POINT_EXTENSION_DESC, Hex("30 03 86 01 FF"), true, false},
      {"a user notice holding an INTEGER", D::asn1_POLICY_QUALIFIER_DESC, Hex("30 03 02 01 05"),
       true, false},
      {"an element after a CPS pointer", D::asn1_CERTIFICATE_POLICIES_EXTENSION_DESC,
       Tlv(0x30, Tlv(0x30, Cat({Tlv(0x06, Hex("2A 03")),
                                Tlv(0x30, Tlv(0x30, Cat({Tlv(0x06, Hex("2B 06 01 05 05 07 02 01")),
                                                         Tlv(0x16, Str("x")), Hex("05 00")})))}))),
       true, false},
      {"an explicit wrapper holding more than its element", D::asn1_RSASSA_PSS_PARAMS_DESC,
       Tlv(0x30, Tlv(0xA2, Cat({Tlv(0x02, Hex("20")), Hex("05 00")}))), true, false},
      {"an indefinite SEQUENCE with more before its end", D::asn1_EC_SIGN_DESC,
       Hex("30 80 02 01 01 02 01 02 05 00 00 00"), false, false},
      {"a list item that is no item", D::asn1_EXTENDED_KEY_USAGE_EXTENSION_DESC,
       Hex("30 06 06 01 2A 02 01 05"), false, false},
      // What DER allows.
      {"every optional field absent", D::asn1_BASIC_CONSTRAINTS2_EXTENSION_DESC, Hex("30 00"), true,
       true},
      {"every field", D::asn1_BASIC_CONSTRAINTS2_EXTENSION_DESC, Hex("30 06 01 01 FF 02 01 00"),
       true, true},
      {"a minimum and a maximum", D::asn1_NAME_CONSTRAINTS_EXTENSION_DESC,
       Tlv(0x30, Tlv(0xA1, Tlv(0x30, Cat({dnsA, Hex("80 01 00 81 01 02")})))), true, true},
      {"a list of items", D::asn1_EXTENDED_KEY_USAGE_EXTENSION_DESC, Hex("30 06 06 01 2A 06 01 2B"),
       true, true},
      {"an indefinite SEQUENCE", D::asn1_EC_SIGN_DESC, Hex("30 80 02 01 01 02 01 02 00 00"), true,
       true},
      {"a certificate", D::asn1_CERTIFICATE_DESC, asn1_test::SampleCertificate(), true, true},
      {"a certificate of version 1", D::asn1_CERTIFICATE_DESC,
       asn1_test::SampleCertificate(false, true), true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TScASN1Compiler compiler;
    // Lenient is what a new compiler starts with, so callers that want exact reading have to ask
    // for it.
    EXPECT_EQ(compiler.Reading(), TScDERReading::drLenient);
    EXPECT_EQ(compiler.Decode(c.description, c.der), c.lenient);
    // The setting counts from the next Decode on, and the same compiler may be switched between
    // two decodes.
    compiler.SetReading(TScDERReading::drExact);
    EXPECT_EQ(compiler.Decode(c.description, c.der), c.exact);
  }
  // Read leniently, the path length behind the stray element is lost.
  TScASN1Compiler compiler;
  ASSERT_TRUE(compiler.Decode(D::asn1_BASIC_CONSTRAINTS2_EXTENSION_DESC,
                              Hex("30 08 01 01 FF 05 00 02 01 00")));
  EXPECT_TRUE(compiler.GetLexem("Len")->GetIsEmpty());
  // Octets left after a certificate.
  const TBytes certificate = asn1_test::SampleCertificate();
  compiler.SetReading(TScDERReading::drExact);
  EXPECT_FALSE(compiler.Decode(D::asn1_CERTIFICATE_DESC, Cat({certificate, Hex("00")})));
}

// Read exactly, octets no field takes are located: the names down to the
// element whose content holds them, so that a user can be told where.
TEST(Asn1Decode, UntakenOctetsAreLocated) {
  struct Case {
    const char* name;
    D description;
    TBytes der;
    // Three answers are kept apart: a name is the element whose content holds the leftover, an
    // empty string means octets outside any named element, and nullopt means that nothing was
    // located. A plain misfit also gives nullopt, since there no octets were left over by a
    // fitting structure.
    std::optional<std::string> untakenIn;
  };
  const TBytes certificate = asn1_test::SampleCertificate();
  const Case cases[] = {
      {"an element before the path length", D::asn1_BASIC_CONSTRAINTS2_EXTENSION_DESC,
       Hex("30 08 01 01 FF 05 00 02 01 00"), "Info"},
      {"octets after the value", D::asn1_EC_SIGN_DESC, Hex("30 06 02 01 01 02 01 02 FF FF"), ""},
      {"an explicit wrapper holding more than its element", D::asn1_RSASSA_PSS_PARAMS_DESC,
       Tlv(0x30, Tlv(0xA2, Cat({Tlv(0x02, Hex("20")), Hex("05 00")}))), "SaltLength"},
      {"a certificate with octets after it", D::asn1_CERTIFICATE_DESC,
       Cat({certificate, Hex("00")}), ""},
      // Not where they stand: what does not fit otherwise, or fits.
      {"a list item that is no item", D::asn1_EXTENDED_KEY_USAGE_EXTENSION_DESC,
       Hex("30 06 06 01 2A 02 01 05"), std::nullopt},
      {"a certificate", D::asn1_CERTIFICATE_DESC, certificate, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TScASN1Compiler compiler;
    compiler.SetReading(TScDERReading::drExact);
    // The result of Decode is not asserted here, as this test is only about the location;
    // ExactReading covers what fits.
    compiler.Decode(c.description, c.der);
    EXPECT_EQ(compiler.UntakenOctetsIn(), c.untakenIn);
    // Read leniently they are passed over, and nothing is located.
    compiler.SetReading(TScDERReading::drLenient);
    // Decoding again with the same compiler also shows that a location found by the previous
    // decode is cleared and not reported for this one.
    compiler.Decode(c.description, c.der);
    EXPECT_EQ(compiler.UntakenOctetsIn(), std::nullopt);
  }
}

// Every array item is a copy of its template, so a long list of tiny items
// could cost far more memory than its octets; a decode has a budget.
TEST(Asn1Decode, ElementBudget) {
  TBytes items;
  // Three octets per item give 3000 octets of input, the smallest kind of item this list can hold
  // with a one-octet OID.
  for (int i = 0; i < 1000; ++i) items = Cat({items, Hex("06 01 2A")});
  const TBytes der = Tlv(0x30, items);
  TScASN1Compiler c;
  ASSERT_TRUE(c.Decode(D::asn1_EXTENDED_KEY_USAGE_EXTENSION_DESC, der));
  EXPECT_EQ(c.GetLexem("Usage")->GetCount(), 1000);
  // 1000 items at two elements come to 2000, so a limit of 1500 runs out partway and Decode
  // returns false without raising. A limit of exactly 2000 passes below, so the limit itself may
  // still be reached.
  c.SetMaxElements(1500);  // two elements per item
  EXPECT_FALSE(c.Decode(D::asn1_EXTENDED_KEY_USAGE_EXTENSION_DESC, der));
  c.SetMaxElements(2000);
  EXPECT_TRUE(c.Decode(D::asn1_EXTENDED_KEY_USAGE_EXTENSION_DESC, der));
}

// ---- encoding ----------------------------------------------------------------

TEST(Asn1Encode, EcdsaSignature) {
  TScASN1Compiler c;
  ASSERT_TRUE(c.InitStructure(D::asn1_EC_SIGN_DESC));
  c.GetLexem("R")->SetAsUnsignedInteger(Hex("01"));
  // The octet 80 has its top bit set and would read as negative, so the encoder puts 00 before it.
  // S becomes 02 02 00 80, four octets, and with three for R the SEQUENCE length is 7.
  c.GetLexem("S")->SetAsUnsignedInteger(Hex("80"));
  TBytes der = c.Encode();
  EXPECT_EQ(ToHex(der), "30 07 02 01 01 02 02 00 80");
  ASSERT_TRUE(c.Decode(D::asn1_EC_SIGN_DESC, der));
  EXPECT_EQ(ToHex(c.GetLexem("S")->GetAsUnsignedInteger()), "80");
}

// Visits the elements that hold a value, parent before child and children before array items. An
// empty element is not visited itself but is still descended into. The order is fixed by the tree,
// so lists gathered by two walks can be compared position by position.
void ForEachPresent(TScLexemInfo& e, const std::function<void(TScLexemInfo&)>& visit) {
  if (!e.GetIsEmpty()) visit(e);
  if (auto* complex = e.AsComplex()) {
    for (auto& child : complex->Children) ForEachPresent(*child, visit);
    if (auto* array = complex->AsArray()) {
      for (auto& item : array->Items) ForEachPresent(*item, visit);
    }
  }
}

// A decoded tree encodes back to the octets it came from, and encoding
// leaves it readable as before; a value changed after decoding is written
// in place of the received one.
TEST(Asn1Encode, DecodedTreeEncodesBackUnchanged) {
  struct Case {
    const char* name;
    D description;
    const char* der;
  };
  // The second row has length 0x18 = 24: 3 octets of version, 4 of key, 2 + 10 for the wrapped
  // curve OID and 2 + 3 for the wrapped BIT STRING, which holds only its octet for unused bits.
  const Case cases[] = {
      {"ECDSA signature", D::asn1_EC_SIGN_DESC, "30 07 02 01 01 02 02 00 80"},
      {"EC private key with explicit tags", D::asn1_EC_PRIVATE_KEY_DESC,
       "30 18 02 01 01 04 02 11 22 A0 0A 06 08 2A 86 48 CE 3D 03 01 07 A1 03 03 01 00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TScASN1Compiler compiler;
    ASSERT_TRUE(compiler.Decode(c.description, Hex(c.der)));
    // Offset and size locate each element in the received data. If encoding moved them to match
    // its own output, later reads from the tree would look in the wrong place.
    std::vector<std::pair<int64_t, int64_t>> before;
    ForEachPresent(*compiler.Root(),
                   [&](TScLexemInfo& e) { before.emplace_back(e.Data.Offset, e.Data.Size); });
    EXPECT_EQ(ToHex(compiler.Encode()), c.der);
    // A second encoding sees the same tree.
    EXPECT_EQ(ToHex(compiler.Encode()), c.der);
    std::vector<std::pair<int64_t, int64_t>> after;
    ForEachPresent(*compiler.Root(), [&](TScLexemInfo& e) {
      after.emplace_back(e.Data.Offset, e.Data.Size);
      // A decoded element refers to the received octets by offset and size, so encoding must not
      // leave a copy of its content behind in the tree.
      EXPECT_TRUE(e.Data.Value.empty());
    });
    EXPECT_EQ(after, before);
  }
  TScASN1Compiler compiler;
  ASSERT_TRUE(compiler.Decode(D::asn1_EC_SIGN_DESC, Hex("30 07 02 01 01 02 02 00 80")));
  EXPECT_EQ(ToHex(compiler.GetLexem("S")->GetAsUnsignedInteger()), "80");
  // R grows from one octet to two, which raises the outer length from 7 to 8 and shifts S in the
  // output. S must still be read from its old place in the received data, as the last check shows.
  compiler.GetLexem("R")->SetAsUnsignedInteger(Hex("05 06"));
  EXPECT_EQ(ToHex(compiler.Encode()), "30 08 02 02 05 06 02 02 00 80");
  EXPECT_EQ(ToHex(compiler.GetLexem("S")->GetAsUnsignedInteger()), "80");
}

TEST(Asn1Encode, ExplicitTagLengths) {
  TScASN1Compiler c;
  ASSERT_TRUE(c.InitStructure(D::asn1_EC_PRIVATE_KEY_DESC));
  c.GetLexem("Version")->SetAsInteger(1);
  c.GetLexem("PrivateKey")->SetAsBytes(Hex("11 22"));
  // Chosen to cross the limit between short and long lengths at the wrapper. The BIT STRING
  // content is 126 = 0x7E and still short, but with its two header octets it makes 128, so the
  // wrapper needs 81 80. That is 131 octets, and with 3 for the version and 4 for the key the
  // outer length is 138 = 0x8A. An encoder that sized the wrapper before its content would get
  // this wrong.
  c.GetLexem("PublicKey")->SetAsBytes(TBytes(125, 0x5A));  // 126 content octets with 00
  TBytes der = c.Encode();
  const std::string hex = ToHex(der);
  // ToHex writes two digits and a space per octet with no space at the end, so n octets take 3n -
  // 1 characters. The next check starts at character 39, right after the first 13 octets.
  EXPECT_EQ(hex.substr(0, 3 * 13 - 1), "30 81 8A 02 01 01 04 02 11 22 A1 81 80");
  EXPECT_EQ(hex.substr(3 * 13, 3 * 3 - 1), "03 7E 00");
  EXPECT_EQ(der.size(), 3u + 0x8A);
  ASSERT_TRUE(c.Decode(D::asn1_EC_PRIVATE_KEY_DESC, der));
  EXPECT_EQ(c.GetLexem("PublicKey")->GetAsBytes(), TBytes(125, 0x5A));
  // Params was left unset, so as an optional element it is not written and reads as absent again.
  EXPECT_TRUE(c.GetLexem("Params")->GetIsEmpty());
}

TEST(Asn1Encode, TaggedChoice) {
  TScASN1Compiler c;
  ASSERT_TRUE(c.InitStructure(D::asn1_EC_PRIVATE_KEY_DESC));
  c.GetLexem("Version")->SetAsInteger(1);
  c.GetLexem("PrivateKey")->SetAsBytes(Hex("01"));
  TScLexemInfo* params = c.GetLexem("Params");
  // The alternative has to be selected first; GetChoiceValue then returns it, and the value is set
  // there and not on the CHOICE. Encoding adds the wrapper: A0 0A around the ten octets of the OID
  // element.
  params->SelectChoice("Named");
  params->GetChoiceValue()->SetAsOIdText("1.2.840.10045.3.1.7");
  const TBytes der = c.Encode();
  EXPECT_EQ(ToHex(der), "30 12 02 01 01 04 01 01 A0 0A 06 08 2A 86 48 CE 3D 03 01 07");
  ASSERT_TRUE(c.Decode(D::asn1_EC_PRIVATE_KEY_DESC, der));
  // After decoding, the same name leads to the chosen alternative, whereas before the selection
  // above it led to the CHOICE itself.
  TScLexemInfo* named = c.GetLexem("Params");
  EXPECT_EQ(named->Name, "Named");
  EXPECT_EQ(named->GetAsOIdText(), "1.2.840.10045.3.1.7");
}

TEST(Asn1Encode, ChoiceWithoutSelection) {
  TScASN1Compiler c;
  ASSERT_TRUE(c.InitStructure(D::asn1_EC_DOMAIN_PARAMS_DESC));
  // Found through the undecided CHOICE, set, but never selected.
  c.GetLexem("Named")->SetAsOIdText("1.2.840.10045.3.1.7");
  EXPECT_EQ(ErrorOf([&] { c.Encode(); }), TScErrorCode::seChoiceLexemNotDefined);
  // Selecting afterwards is enough: the value set earlier is kept and now encodes. Setting a value
  // on an alternative does not by itself select it.
  c.GetFirstLexem()->SelectChoice("Named");
  EXPECT_EQ(ToHex(c.Encode()), "06 08 2A 86 48 CE 3D 03 01 07");

  // Encoding before a structure has been loaded is a different error from an incomplete structure.
  TScASN1Compiler empty;
  EXPECT_EQ(ErrorOf([&] { empty.Encode(); }), TScErrorCode::seInternalError);
}

// This schema has two elements at the top level, so Encode writes them one after the other with no
// SEQUENCE around them.
TEST(Asn1Encode, AttributeWithoutEnclosingSequence) {
  TScASN1Compiler c;
  ASSERT_TRUE(c.InitStructure(D::asn1_ATTR_AND_VALUE_DESC));
  c.GetLexem("AttrType")->SetAsOIdText("2.5.4.3");
  TScLexemInfo* value = c.GetLexem("AttrValue");
  // The type set here determines the tag written, 0C for a UTF8String; the bytes are then the bare
  // content.
  value->SetDataType(DT::dtUTF8String);
  value->SetAsBytes(Str("abc"));
  EXPECT_EQ(ToHex(c.Encode()), "06 03 55 04 03 0C 03 61 62 63");
}

TEST(Asn1Encode, NameFromEncodedParts) {
  const TBytes rdn1 = Tlv(0x31, Tlv(0x30, Cat({Tlv(0x06, Hex("55 04 06")), Tlv(0x13, Str("DE"))})));
  const TBytes rdn2 = Tlv(0x31, Tlv(0x30, Cat({Tlv(0x06, Hex("55 04 03")), Tlv(0x0C, Str("x"))})));
  TScASN1Compiler c;
  ASSERT_TRUE(c.InitStructure(D::asn1_DISTINGUISHED_NAME_FORMAT));
  TScLexemInfo* name = c.GetFirstLexem();
  name->SetCount(2);
  // Encoded data is a complete element with its own tag and length, so Encode has to insert it as
  // it stands. The result equals one SEQUENCE header before the two parts, with no second SET
  // around either.
  name->GetItem(0)->FindLexem("Attrs")->SetEncodedData(rdn1);
  name->GetItem(1)->FindLexem("Attrs")->SetEncodedData(rdn2);
  TBytes der = c.Encode();
  EXPECT_EQ(der, Tlv(0x30, Cat({rdn1, rdn2})));
  ASSERT_TRUE(c.Decode(D::asn1_DISTINGUISHED_NAME_FORMAT, der));
  EXPECT_EQ(c.GetFirstLexem()->GetItem(1)->FindLexem("AttrValue")->GetAsString(), "x");
}

TEST(Asn1Encode, StructureInsideBitString) {
  TScASN1Compiler c;
  // Only the modulus and the exponent are set below, yet the algorithm's OID and NULL appear in
  // the output, because they come from the schema.
  ASSERT_TRUE(c.InitStructure(D::asn1_RSA_PUBLIC_KEY_OPENSSL_DESC2));
  c.GetLexem("PubMod")->SetAsUnsignedInteger(Hex("C5 01"));
  c.GetLexem("PubExp")->SetAsUnsignedInteger(Hex("01 00 01"));
  TBytes der = c.Encode();
  // Lengths from the inside: two INTEGERs of 5 octets make 0A, the SEQUENCE header and the octet
  // for unused bits bring the BIT STRING to 13 = 0D, and 15 octets of algorithm plus 15 of BIT
  // STRING give 30 = 1E.
  EXPECT_EQ(ToHex(der),
            "30 1E 30 0D 06 09 2A 86 48 86 F7 0D 01 01 01 05 00 03 0D 00 30 0A 02 03 00 C5 01 02 "
            "03 01 00 01");
  ASSERT_TRUE(c.Decode(D::asn1_RSA_PUBLIC_KEY_OPENSSL_DESC2, der));
  EXPECT_EQ(ToHex(c.GetLexem("PubMod")->GetAsUnsignedInteger()), "C5 01");
}

// ---- the schema cache ----------------------------------------------------------

TEST(Asn1Cache, CompiledOncePerProcess) {
  constexpr D kDesc = D::asn1_POLICY_MAPPINGS_EXTENSION_DESC;
  // Holds both threads back until they have been started, so that they load the schema at nearly
  // the same moment and compete for a slot that may still be empty.
  std::atomic<bool> go{false};
  auto load = [&] {
    while (!go.load()) std::this_thread::yield();
    TScASN1Compiler c;
    EXPECT_TRUE(c.InitStructure(kDesc));
  };
  std::thread a(load), b(load);
  go = true;
  a.join();
  b.join();
  // Read only after both joins, when no load is running. The count is for the whole process, so it
  // is 1 even if another test loaded this schema earlier.
  EXPECT_EQ(ASN1SchemaCompileCount(kDesc), 1);
  TScASN1Compiler again;
  EXPECT_TRUE(again.InitStructure(kDesc));
  EXPECT_EQ(ASN1SchemaCompileCount(kDesc), 1);
  // A text that does not compile leaves its slot empty: each load tries again.
  const int before = ASN1SchemaCompileCount(D::asn1_ENVELOPED_DATA_DESC);
  TScASN1Compiler broken;
  EXPECT_EQ(ErrorOf([&] { broken.InitStructure(D::asn1_ENVELOPED_DATA_DESC); }),
            TScErrorCode::seWrongDataFormat);
  EXPECT_EQ(ErrorOf([&] { broken.InitStructure(D::asn1_ENVELOPED_DATA_DESC); }),
            TScErrorCode::seWrongDataFormat);
  // Compared with the count taken before, because failed attempts add up over the process and
  // another test may already have tried this description.
  EXPECT_EQ(ASN1SchemaCompileCount(D::asn1_ENVELOPED_DATA_DESC), before + 2);
  // After a failed load there is no tree, and both lookups answer null instead of raising.
  EXPECT_EQ(broken.GetLexem("x"), nullptr);
  EXPECT_EQ(broken.GetFirstLexem(), nullptr);
}

}  // namespace
}  // namespace orvelle
