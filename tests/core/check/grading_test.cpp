/*
 * Checks the grade given to a checked certificate and the sentence that explains it, mostly by
 * running tables of cases through ComputeGrade and GradeExplanation. A grade starts from the
 * protocol, is capped for self-signing, weak keys and weak signatures, and then drops as the end
 * date comes near; some statuses settle the result by themselves. The two functions are called
 * separately, and the explanation is handed its grade instead of working it out. The texts depend
 * on the shared language object, so a test has to choose a language before it compares them and
 * must leave that object usable for the next one.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/check/grading.h"
#include "core/i18n/language.h"
#include "security/runtime/date_time.h"

namespace orvelle {
namespace {

// The defaults describe a certificate with nothing to cap, so a case spells out only what it
// changes. The protocol has no default because it sets the starting grade. Fields not set here,
// the validity dates among them, keep the defaults of the struct.
TCertificateInfo Info(const char* tls, const char* keyAlgorithm = "RSA", int keySize = 2048,
                      const char* signature = "sha256RSA", bool selfSigned = false) {
  TCertificateInfo info;
  info.TLSVersion = tls;
  info.KeyAlgorithm = keyAlgorithm;
  info.KeySize = keySize;
  info.SignatureAlgorithm = signature;
  info.IsSelfSigned = selfSigned;
  return info;
}

class GradingTest : public ::testing::Test {
 protected:
  // Explanations are compared word for word with English text. The language object outlives a
  // test, so the choice is made anew before each one.
  void SetUp() override { GetLanguage().SetLanguage("English"); }
};

// Status and days are given beside the certificate and are not derived from its dates, so a row
// can pair values that differ in meaning, such as expired with 200 days left, to show that the
// status decides.
struct GradeCase {
  const char* name;
  TCertificateInfo info;
  TCertStatus status;
  // A value of -1 means that there is no end date, and it costs nothing: TLS 1.2 with -1 stays at
  // B.
  int32_t days;
  char grade;
};

TEST_F(GradingTest, GradeTable) {
  using enum TCertStatus;
  // TLS 1.3 starts at A, 1.2 at B, 1.1 at C, 1.0 at D and other text at F. From 30 days on nothing
  // is taken off, 14 to 29 days cost one step, 7 to 13 cost two, and 0 to 6 force F. Caps come
  // before the penalty: self-signed with RSA 1024 and 20 days goes from A to B to C, then one step
  // down to D. Taking the step first would end at C.
  const GradeCase cases[] = {
      {"modern and fresh", Info("TLS 1.3"), csOK, 200, 'A'},
      {"self-signed", Info("TLS 1.3", "RSA", 2048, "sha256RSA", true), csOK, 200, 'B'},
      {"RSA 1024", Info("TLS 1.3", "RSA", 1024), csOK, 200, 'C'},
      {"RSA 2047", Info("TLS 1.3", "RSA", 2047), csOK, 200, 'C'},
      {"SHA-1 signature", Info("TLS 1.3", "RSA", 2048, "sha1RSA"), csOK, 200, 'C'},
      {"MD5 in capitals", Info("TLS 1.3", "RSA", 2048, "MD5withRSA"), csOK, 200, 'C'},
      {"RIPEMD-256 is no MD2", Info("TLS 1.3", "RSA", 2048, "rsaSignatureWithripemd256"), csOK, 200,
       'A'},
      {"MD2 by its registry name", Info("TLS 1.3", "RSA", 2048, "md2WithRSAEncryption"), csOK, 200,
       'C'},
      {"ten days left", Info("TLS 1.3"), csExpiring, 10, 'C'},
      {"thirteen days left", Info("TLS 1.3"), csExpiring, 13, 'C'},
      {"fourteen days left", Info("TLS 1.3"), csExpiring, 14, 'B'},
      {"twenty days left", Info("TLS 1.3"), csExpiring, 20, 'B'},
      {"twenty-nine days left", Info("TLS 1.3"), csExpiring, 29, 'B'},
      {"thirty days left", Info("TLS 1.3"), csOK, 30, 'A'},
      {"seven days left", Info("TLS 1.3"), csExpiring, 7, 'C'},
      {"six days left", Info("TLS 1.3"), csExpiring, 6, 'F'},
      {"zero days left", Info("TLS 1.3"), csExpiring, 0, 'F'},
      {"TLS 1.2", Info("TLS 1.2"), csOK, 200, 'B'},
      {"TLS 1.1", Info("TLS 1.1"), csOK, 200, 'C'},
      {"TLS 1.0", Info("TLS 1.0"), csOK, 200, 'D'},
      {"TLS 1.0 one step past D", Info("TLS 1.0"), csExpiring, 20, 'F'},
      {"SSL 3.0", Info("SSL 3.0"), csOK, 200, 'F'},
      {"no protocol", Info(""), csOK, 200, 'F'},
      {"protocol text is exact", Info("tls 1.3"), csOK, 200, 'F'},
      {"self-signed and weak key", Info("TLS 1.3", "RSA", 1024, "sha256RSA", true), csOK, 200, 'C'},
      {"self-signed, weak key, 20 days", Info("TLS 1.3", "RSA", 1024, "sha256RSA", true),
       csExpiring, 20, 'D'},
      {"no end date", Info("TLS 1.2"), csOK, -1, 'B'},
      {"EC 256 is strong", Info("TLS 1.3", "EC", 256, "sha256ECDSA"), csOK, 200, 'A'},
      {"EC 224 is weak", Info("TLS 1.3", "EC", 224, "sha256ECDSA"), csOK, 200, 'C'},
      {"DSA is always weak", Info("TLS 1.3", "DSA", 2048, "sha256DSA"), csOK, 200, 'C'},
      {"no key is not weak", Info("TLS 1.3", "", 0), csOK, 200, 'A'},
      {"RSA size 0 is not weak", Info("TLS 1.3", "RSA", 0), csOK, 200, 'A'},
      {"expired", Info("TLS 1.3"), csExpired, 200, 'F'},
      {"chain error", Info("TLS 1.3"), csChainError, 200, 'F'},
      {"mismatch", Info("TLS 1.3"), csMismatch, 200, 'F'},
      {"unreachable", Info("TLS 1.3"), csUnreachable, 200, NoGrade},
      {"TLS error", Info("TLS 1.3"), csTLSError, 200, NoGrade},
      {"pending", Info("TLS 1.3"), csPending, 3, NoGrade},
      {"checking", Info("TLS 1.3"), csChecking, 200, NoGrade},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ComputeGrade(c.info, c.status, c.days), c.grade);
  }
}

// A weak key of the path the chain check validated caps the grade as the
// server's own does, where the chain rules judge it: the server's and its
// CAs' below the trust anchor (whose key, like its signature, the store
// vouches for). The weakest such key is the one named, with the CA whose
// key it is.
TEST_F(GradingTest, WeakKeysOfThePath) {
  // The serial number is the same for each item because it only shows in the text when the subject
  // is empty.
  auto item = [](const char* subject, const char* algorithm, int32_t size) {
    TCertChainItem certificate;
    certificate.Subject = subject;
    certificate.SerialNumber = "0a1b";
    certificate.KeyAlgorithm = algorithm;
    certificate.KeySize = size;
    return certificate;
  };
  struct Case {
    const char* name;
    TCertificateInfo info;
    // Runs from the server certificate up to the trust anchor. When it is empty, only the key in
    // info is judged.
    TCertChain path;
    char grade;
    const char* explanation;
  };
  const TCertificateInfo ec256 = Info("TLS 1.3", "EC", 256, "sha256ECDSA");
  // Repeats the key of ec256, since the first item of a path stands for the same certificate as
  // info.
  const TCertChainItem server = item("host", "EC", 256);
  // Strong, so in the rows that use it a cap can only come from a key below it.
  const TCertChainItem root = item("Root", "EC", 384);
  // Several weak keys still cap at C just once, and the text names a single one: of RSA 1536 and
  // RSA 1024 it is the 1024-bit key, wherever it stands. On a tie the server's own key is named,
  // without a subject. Kinds are compared by strength and not by bit count, otherwise EC 224 would
  // count as weaker than DSA 2048.
  const Case cases[] = {
      {"strong keys",
       ec256,
       {server, item("CA", "RSA", 2048), root},
       'A',
       "Grade A: TLS version: TLS 1.3"},
      {"an intermediate on RSA 1024",
       ec256,
       {server, item("CA", "RSA", 1024), root},
       'C',
       "Grade C: TLS version: TLS 1.3; Weak key of CA: RSA 1024-bit (capped at C)"},
      {"a trust anchor on EC 224",
       ec256,
       {server, item("CA", "EC", 384), item("Root", "EC", 224)},
       'A',
       "Grade A: TLS version: TLS 1.3"},
      {"a trust anchor on RSA 1024 above an intermediate on RSA 1536",
       ec256,
       {server, item("CA", "RSA", 1536), item("Root", "RSA", 1024)},
       'C',
       "Grade C: TLS version: TLS 1.3; Weak key of CA: RSA 1536-bit (capped at C)"},
      {"the weaker of two intermediates, the upper one",
       ec256,
       {server, item("Lower CA", "RSA", 1536), item("Upper CA", "RSA", 1024), root},
       'C',
       "Grade C: TLS version: TLS 1.3; Weak key of Upper CA: RSA 1024-bit (capped at C)"},
      {"an intermediate weaker than the server's weak key",
       Info("TLS 1.3", "RSA", 1536),
       {item("host", "RSA", 1536), item("CA", "RSA", 1024), root},
       'C',
       "Grade C: TLS version: TLS 1.3; Weak key of CA: RSA 1024-bit (capped at C)"},
      {"a server key weaker than the intermediate's",
       Info("TLS 1.3", "RSA", 1024),
       {item("host", "RSA", 1024), item("CA", "RSA", 1536), root},
       'C',
       "Grade C: TLS version: TLS 1.3; Weak key: RSA 1024-bit (capped at C)"},
      {"as strong a server key as the intermediate's",
       Info("TLS 1.3", "RSA", 1024),
       {item("host", "RSA", 1024), item("CA", "RSA", 1024), root},
       'C',
       "Grade C: TLS version: TLS 1.3; Weak key: RSA 1024-bit (capped at C)"},
      // A modulus of 2048 bits resists about 110 bits of work, EC 224 bits 112.
      {"DSA 2048 below EC 224 across kinds",
       ec256,
       {server, item("EC CA", "EC", 224), item("DSA CA", "DSA", 2048), root},
       'C',
       "Grade C: TLS version: TLS 1.3; Weak key of DSA CA: DSA 2048-bit (capped at C)"},
      {"EC 160 below RSA 1536",
       ec256,
       {server, item("RSA CA", "RSA", 1536), item("EC CA", "EC", 160), root},
       'C',
       "Grade C: TLS version: TLS 1.3; Weak key of EC CA: EC 160-bit (capped at C)"},
      {"an intermediate without a subject is named by its serial number",
       ec256,
       {server, item("", "RSA", 1024), root},
       'C',
       "Grade C: TLS version: TLS 1.3; Weak key of 0a1b: RSA 1024-bit (capped at C)"},
      {"a key that could not be read",
       ec256,
       {server, item("CA", "", 0), root},
       'A',
       "Grade A: TLS version: TLS 1.3"},
      {"the server certificate alone", ec256, {}, 'A', "Grade A: TLS version: TLS 1.3"},
      {"a self-signed server certificate on RSA 1024",
       Info("TLS 1.3", "RSA", 1024, "sha256RSA", true),
       {item("host", "RSA", 1024)},
       'C',
       "Grade C: TLS version: TLS 1.3; Self-signed certificate (capped at B); Weak key: RSA "
       "1024-bit (capped at C)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // With csOK and 200 days neither status nor expiry lowers the grade, so a result below A comes
    // from the caps.
    EXPECT_EQ(ComputeGrade(c.info, TCertStatus::csOK, 200, c.path), c.grade);
    EXPECT_EQ(GradeExplanation(c.grade, c.info, TCertStatus::csOK, 200, c.path), c.explanation);
  }
}

// There is no E, so a step down from D gives F: B less two is D, and C less two is already F.
// NoGrade counts as F here even with no steps to take. A cap only ever lowers, which is why D
// capped at B stays D.
TEST_F(GradingTest, RuleHelpers) {
  EXPECT_EQ(ApplyGradePenalty('A', 0), 'A');
  EXPECT_EQ(ApplyGradePenalty('B', 2), 'D');
  EXPECT_EQ(ApplyGradePenalty('C', 2), 'F');
  EXPECT_EQ(ApplyGradePenalty('F', 0), 'F');
  EXPECT_EQ(ApplyGradePenalty(NoGrade, 0), 'F');
  EXPECT_EQ(CapGrade('A', 'B'), 'B');
  EXPECT_EQ(CapGrade('D', 'B'), 'D');
}

struct ExplanationCase {
  const char* name;
  // Passed in as the letter to print; the explanation's reasons come from the other fields.
  char grade;
  TCertificateInfo info;
  TCertStatus status;
  int32_t days;
  const char* text;
};

TEST_F(GradingTest, Explanations) {
  using enum TCertStatus;
  // Reasons keep a fixed order: protocol, self-signing, key, signature, expiry. A status that
  // decides alone replaces the whole list with its own reason, and pending or checking gives none.
  // The expiry wording follows the days: 5 is forced F, 10 is two steps, 20 is one, while 200 and
  // -1 are not mentioned.
  const ExplanationCase cases[] = {
      {"modern and fresh", 'A', Info("TLS 1.3"), csOK, 200, "Grade A: TLS version: TLS 1.3"},
      {"every weakness", 'F', Info("TLS 1.2", "RSA", 1024, "sha1RSA", true), csExpiring, 5,
       "Grade F: TLS version: TLS 1.2; Self-signed certificate (capped at B); "
       "Weak key: RSA 1024-bit (capped at C); Weak signature: sha1RSA (capped at C); "
       "Expires in 5 days (forced F)"},
      {"two-step penalty", 'C', Info("TLS 1.3"), csExpiring, 10,
       "Grade C: TLS version: TLS 1.3; Expires in 10 days (-2 grade penalty)"},
      {"one-step penalty", 'B', Info("TLS 1.3"), csExpiring, 20,
       "Grade B: TLS version: TLS 1.3; Expires in 20 days (-1 grade penalty)"},
      {"no end date names no expiry", 'B', Info("TLS 1.2"), csOK, -1,
       "Grade B: TLS version: TLS 1.2"},
      {"unreachable", NoGrade, Info("TLS 1.3"), csUnreachable, 200, "Grade -: Host is unreachable"},
      {"TLS error", NoGrade, Info(""), csTLSError, -1, "Grade -: TLS handshake failed"},
      {"pending", NoGrade, Info("TLS 1.3"), csPending, 200, "Grade -"},
      {"checking", NoGrade, Info("TLS 1.3"), csChecking, 3, "Grade -"},
      {"expired", 'F', Info("TLS 1.3"), csExpired, -3, "Grade F: Certificate has expired"},
      {"chain error", 'F', Info("TLS 1.3"), csChainError, 200,
       "Grade F: Certificate chain validation failed"},
      {"mismatch", 'F', Info("TLS 1.3"), csMismatch, 200,
       "Grade F: Hostname does not match certificate"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(GradeExplanation(c.grade, c.info, c.status, c.days), c.text);
  }
}

// The checker judges a certificate expired also while its validity has not
// begun; the explanation names the start date then, and keeps "expired" for
// an end date that has passed (also within its first day, when the days
// left are still 0).
class GradingNotYetValidTest : public ::testing::Test {
 protected:
  // The test switches languages, so the current one is remembered here and put back in TearDown,
  // which also runs after a failed expectation.
  void SetUp() override { before_ = GetLanguage().CurrentLanguage(); }
  void TearDown() override { GetLanguage().SetLanguage(before_); }

  // Must be declared before clock_, whose initializer reads it: members are initialized in the
  // order of their declaration.
  const TDateTime now_ = EncodeDateTime(2026, 2, 21, 12, 0, 0);
  ScopedTimeZone zone_{"UTC"};
  // GradeExplanation takes no current time as an argument, so the clock is held still to keep "not
  // yet valid" from depending on the day of the run.
  ScopedClock clock_{std::make_shared<ManualClock>(now_)};
  std::string before_;
};

TEST_F(GradingNotYetValidTest, ExplanationSaysNotYetValid) {
  struct Case {
    const char* name;
    TDateTime notBefore;
    TDateTime notAfter;
    int32_t days;
    const char* english;
    const char* german;
  };
  const TDateTime now = now_;
  // February 2026 has 28 days: seven days lead to the 28th and five more to 5 March, the date the
  // texts name.
  const TDateTime inTwelveDays = EncodeDateTime(2026, 3, 5, 12, 0, 0);
  // Dates count in days, so now + 400 is 400 days ahead and 10.0 / 24 is ten hours. A date of 0
  // means none: without a start date the text stays at "expired", and a start ahead is named even
  // when the end date is missing.
  const Case cases[] = {
      {"starts in twelve days", inTwelveDays, now + 400, 400,
       "Grade F: Certificate is not yet valid (from 5 Mar 2026)",
       "Bewertung F: Zertifikat ist noch nicht gültig (ab 5 Mar 2026)"},
      {"starts ahead without an end date", inTwelveDays, 0, -1,
       "Grade F: Certificate is not yet valid (from 5 Mar 2026)",
       "Bewertung F: Zertifikat ist noch nicht gültig (ab 5 Mar 2026)"},
      {"ended three days ago", now - 400, now - 3, -3, "Grade F: Certificate has expired",
       "Bewertung F: Zertifikat ist abgelaufen"},
      {"ended ten hours ago", now - 400, now - 10.0 / 24, 0, "Grade F: Certificate has expired",
       "Bewertung F: Zertifikat ist abgelaufen"},
      {"no dates", 0, 0, -1, "Grade F: Certificate has expired",
       "Bewertung F: Zertifikat ist abgelaufen"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TCertificateInfo info = Info("TLS 1.3");
    info.NotBefore = c.notBefore;
    info.NotAfter = c.notAfter;
    // The status stays as the checker decided it, and so does the grade.
    EXPECT_EQ(ComputeGrade(info, TCertStatus::csExpired, c.days), 'F');
    // The same certificate is explained in both languages, as the text follows the language set at
    // the time of the call.
    GetLanguage().SetLanguage("English");
    EXPECT_EQ(GradeExplanation('F', info, TCertStatus::csExpired, c.days), c.english);
    GetLanguage().SetLanguage("German");
    EXPECT_EQ(GradeExplanation('F', info, TCertStatus::csExpired, c.days), c.german);
  }
}

TEST_F(GradingTest, ExplanationIsTranslatedBeforeFilling) {
  TLanguage& language = GetLanguage();
  // The keys still hold their placeholders, so a lookup succeeds only with the unfilled pattern.
  // "Weak key: %s %d-bit (capped at C)" is found and then filled with RSA and 1024; a text already
  // filled in would match no key and stay English.
  language.ParseLanguageLines(
      "[English]\n"
      "[German]\n"
      "Grade %s=Note %s\n"
      "TLS version: %s=TLS-Version: %s\n"
      "Weak key: %s %d-bit (capped at C)=Schwacher Schlüssel: %s mit %d Bit (höchstens C)\n");
  language.SetLanguage("German");
  const std::string text =
      GradeExplanation('C', Info("TLS 1.2", "RSA", 1024), TCertStatus::csOK, 100);
  // Brings the regular texts back for later tests. It has to come after the explanation was built,
  // which needs the small table parsed above.
  language.LoadLanguages();
  language.SetLanguage("English");
  EXPECT_EQ(text,
            "Note C: TLS-Version: TLS 1.2; Schwacher Schlüssel: RSA mit 1024 Bit (höchstens C)");
}

}  // namespace
}  // namespace orvelle
