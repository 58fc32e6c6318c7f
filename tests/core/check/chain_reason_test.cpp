/*
 * Checks the sentences ChainProblemText produces for certificate chain problems. Two helpers build
 * the problems, and a table pairs each one with its exact English sentence. The loop renders every
 * entry twice, first under English for an exact match and then under German, where the text only
 * has to differ from the English and not be empty. The language belongs to the whole process, so
 * each switch is held by a scope object that puts the earlier one back.
 */
#include "core/check/chain_reason.h"

#include <gtest/gtest.h>

#include <string>

#include "core/display.h"
#include "core/i18n/language.h"

namespace orvelle {
namespace {

using F = TScChainFault;
using R = TScChainRole;

// Restores the language the process had.
class LanguageScope {
 public:
  // The initializer list runs before the body, so the old language is saved before SetLanguage
  // replaces it.
  explicit LanguageScope(const char* name) : previous_(GetLanguage().CurrentLanguage()) {
    GetLanguage().SetLanguage(name);
  }
  // Also runs when a test leaves its scope early, so a later test does not inherit the language.
  ~LanguageScope() { GetLanguage().SetLanguage(previous_); }

 private:
  // Held as a string of its own, so it stays valid while the language is switched.
  std::string previous_;
};

// The defaults let a case name only what its sentence needs, but arguments are positional, so
// earlier ones must be filled in to reach a later one: a 768-bit key is written "", "", 0, 768,
// and a limit of 12 needs a further 0 for keyBits before it. Position is not set here.
TScChainProblem Problem(F fault, R role, const char* subject, const char* authority = "",
                        const char* detail = "", TDateTime date = 0, int32_t keyBits = 0,
                        int32_t limit = 0) {
  TScChainProblem p;
  p.Fault = fault;
  p.Role = role;
  p.Subject = subject;
  p.Authority = authority;
  p.Detail = detail;
  p.Date = date;
  p.KeyBits = keyBits;
  p.Limit = limit;
  return p;
}

// A certificate the server sent, at Position, that cannot be read.
TScChainProblem Unreadable(F fault, int32_t position, const char* field = "") {
  // Position 1 is the server's own certificate and any other counts as an intermediate. The
  // subject stays empty, and the expected sentences identify the certificate by role or number
  // instead, as in "Certificate 2 of the chain".
  TScChainProblem p = Problem(fault, position == 1 ? R::crServer : R::crIntermediate, "");
  // With a field the sentence reads "its TBSCertificate.Validity holds octets"; with the empty
  // default it reads "it holds octets".
  p.Detail = field;
  p.Position = position;
  return p;
}

TEST(ChainProblemText, EveryFaultInEnglishAndTranslated) {
  const TDateTime date = 46000.5;  // 8 Dec 2025 12:00
  // Uses the shared formatter, so the cases check the words around the date and not the date
  // format.
  const std::string when = FormatDateTimeMinutes(date);
  struct Case {
    TScChainProblem problem;
    // Serves as the exact expectation, the failure trace and the text the translation must differ
    // from.
    std::string english;
  };
  const Case cases[] = {
      {Problem(F::cfExpired, R::crIntermediate, "Inter", "", "", date),
       "The intermediate Inter expired on " + when},
      {Problem(F::cfNotYetValid, R::crIntermediate, "Inter", "", "", date),
       "The intermediate Inter is valid only from " + when},
      {Problem(F::cfExpired, R::crRoot, "Root", "", "", date), "The root Root expired on " + when},
      {Problem(F::cfNotYetValid, R::crRoot, "Root", "", "", date),
       "The root Root is valid only from " + when},
      {Problem(F::cfExpired, R::crServer, "host", "", "", date),
       "The server certificate expired on " + when},
      {Problem(F::cfNotYetValid, R::crServer, "host", "", "", date),
       "The server certificate is valid only from " + when},
      {Problem(F::cfUntrustedRoot, R::crServer, "host", "Inter"),
       "The chain does not lead to a trusted root: host was issued by Inter"},
      {Problem(F::cfInvalidSignature, R::crServer, "host", "Inter"),
       "The signature of host does not verify with the key of Inter"},
      {Problem(F::cfWeakSignature, R::crIntermediate, "Inter", "Root", "SHA-1"),
       "The signature of Inter uses SHA-1, which clients refuse"},
      {Problem(F::cfWeakSignature, R::crServer, "host", "Inter", "MD5"),
       "The signature of host uses MD5, which clients refuse"},
      {Problem(F::cfWeakKey, R::crIntermediate, "Inter", "", "", 0, 768),
       "The key of Inter has only 768 bits, which clients refuse"},
      {Problem(F::cfWeakKey, R::crServer, "host", "", "", 0, 512),
       "The key of host has only 512 bits, which clients refuse"},
      {Problem(F::cfChainTooLong, R::crIntermediate, "Inter 12", "Inter 13", "", 0, 0, 12),
       "The chain is too long: it has more than 12 certificates below the root"},
      {Problem(F::cfNotCA, R::crIntermediate, "Inter"), "Inter is not a certification authority"},
      {Problem(F::cfNoCertSign, R::crIntermediate, "Inter"),
       "Inter may not sign certificates (key usage)"},
      {Problem(F::cfPathLength, R::crIntermediate, "Sub", "Inter"),
       "The intermediate Sub exceeds the path length constraint of Inter"},
      {Problem(F::cfNameNotPermitted, R::crServer, "host", "Inter", "host.lan"),
       "Name constraints of Inter do not permit host.lan"},
      {Problem(F::cfNameExcluded, R::crServer, "host", "Inter", "host.lan"),
       "Name constraints of Inter exclude host.lan"},
      {Problem(F::cfNameUnsupported, R::crServer, "host", "Inter", "https://host.lan/"),
       "Name constraints of Inter cannot be checked for https://host.lan/"},
      {Problem(F::cfUnknownCriticalExtension, R::crServer, "host", "", "1.2.3.4.5"),
       "host has an unknown critical extension 1.2.3.4.5"},
      {Problem(F::cfUnknownCriticalExtension, R::crServer, "host", "", "2.5.29.14"),
       "host has an unknown critical extension Subject Key Identifier (2.5.29.14)"},
      {Problem(F::cfDuplicateExtension, R::crServer, "host", "", "2.5.29.17"),
       "host has the extension Subject Alternative Name (2.5.29.17) twice"},
      {Problem(F::cfDuplicateExtension, R::crServer, "host", "", "#0604551d8013"),
       "host has the extension #0604551d8013 twice"},
      {Problem(F::cfUndecodableExtension, R::crIntermediate, "Inter", "", "2.5.29.30"),
       "Inter has an unreadable extension Name Constraints (2.5.29.30)"},
      {Problem(F::cfUndecodableExtension, R::crServer, "host", "", "1.3.6.1.4.1.99999.1"),
       "host has an unreadable extension 1.3.6.1.4.1.99999.1"},
      // No one name: the work the names and the constraints would take.
      {Problem(F::cfNameUnsupported, R::crServer, "host", "Inter"),
       "Name constraints of Inter are too costly to check for host"},
      {Problem(F::cfServerAuth, R::crServer, "host"),
       "The server certificate is not meant for server authentication (extended key usage)"},
      {Problem(F::cfServerAuth, R::crIntermediate, "Inter"),
       "The certification authority Inter is not meant for server authentication (extended key "
       "usage)"},
      {Problem(F::cfServerAuth, R::crRoot, "Root"),
       "The certification authority Root is not meant for server authentication (extended key "
       "usage)"},
      {Unreadable(F::cfUntakenOctets, 1, "TBSCertificate.Validity"),
       "The server certificate cannot be read: its TBSCertificate.Validity holds octets that no "
       "field takes"},
      {Unreadable(F::cfUntakenOctets, 2),
       "Certificate 2 of the chain the server sent cannot be read: it holds octets that no field "
       "takes"},
      {Unreadable(F::cfUnreadableCertificate, 3),
       "Certificate 3 of the chain the server sent cannot be read: its octets do not form a "
       "certificate"},
  };
  for (const Case& c : cases) {
    // EXPECT failures do not stop the loop, so the trace tells which entry failed.
    SCOPED_TRACE(c.english);
    {
      // The inner block ends this scope before the German one begins, so both save and restore the
      // same starting language.
      const LanguageScope english("English");
      EXPECT_EQ(ChainProblemText(c.problem), c.english);
    }
    const LanguageScope german("German");
    const std::string translated = ChainProblemText(c.problem);
    // Catches a sentence left in English; the German wording itself is not checked.
    EXPECT_NE(translated, c.english);
    // An empty text would pass the inequality above, so it is ruled out separately.
    EXPECT_FALSE(translated.empty());
  }
  // A default-constructed problem must give no text at all.
  EXPECT_EQ(ChainProblemText(TScChainProblem{}), "");
}

}  // namespace
}  // namespace orvelle
