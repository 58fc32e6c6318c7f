// The first letter of a chain-error reason, held to Qt's own case mapping:
// the reasons start sentences in every language without turning a
// certificate's name into something else.

#include <gtest/gtest.h>

#include <QChar>
#include <QString>
#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "core/check/chain_reason.h"
#include "core/i18n/language.h"
#include "core/i18n/letter_case.h"

namespace orvelle {
namespace {

std::string CodePointText(char32_t c) {
  return QString::fromUcs4(&c, 1).toStdString();
}

// What changes is what Qt capitalises alike; in the alphabets the
// translations use, every lower-case letter with a single capital changes.
TEST(ReasonLetterCase, AgreesWithQt) {
  auto covered = [](char32_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0x17F) || (c >= 0x3AC && c <= 0x3CE) ||
           (c >= 0x430 && c <= 0x4FF);
  };
  for (char32_t c = 1; c < 0x3000; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    const std::string text = CodePointText(c);
    const std::string capital = CapitalizeFirstLetter(text, "English");
    const char32_t qtCapital = QChar::toUpper(c);
    if (capital != text) {
      EXPECT_TRUE(QChar::isLower(c)) << std::hex << static_cast<uint32_t>(c);
      EXPECT_EQ(capital, CodePointText(qtCapital)) << std::hex << static_cast<uint32_t>(c);
    } else if (covered(c) && QChar::isLower(c)) {
      EXPECT_EQ(qtCapital, c) << std::hex << static_cast<uint32_t>(c);
    }
  }
}

// Every fault in every language: the reason starts with a capital unless it
// starts with a name (a certificate's, a host's), which stays as written.
TEST(ReasonLetterCase, EveryReasonInEveryLanguageStartsASentence) {
  using enum TScChainFault;
  using enum TScChainRole;
  struct Fault {
    TScChainFault fault;
    TScChainRole role;
  };
  const Fault faults[] = {
      {cfExpired, crServer},
      {cfExpired, crIntermediate},
      {cfExpired, crRoot},
      {cfNotYetValid, crServer},
      {cfNotYetValid, crIntermediate},
      {cfNotYetValid, crRoot},
      {cfUntrustedRoot, crServer},
      {cfInvalidSignature, crServer},
      {cfNotCA, crIntermediate},
      {cfNoCertSign, crIntermediate},
      {cfPathLength, crIntermediate},
      {cfNameNotPermitted, crServer},
      {cfNameExcluded, crServer},
      {cfNameUnsupported, crServer},
      {cfUnknownCriticalExtension, crServer},
      {cfDuplicateExtension, crServer},
      {cfUndecodableExtension, crServer},
      {cfServerAuth, crServer},
      {cfServerAuth, crIntermediate},
      {cfChainTooLong, crIntermediate},
      {cfUnreadableCertificate, crServer},
      {cfUnreadableCertificate, crIntermediate},
      {cfUntakenOctets, crServer},
      {cfUntakenOctets, crIntermediate},
  };
  const std::string previous = GetLanguage().CurrentLanguage();
  const std::string names[] = {"inter.example", "authority.example", "host.example"};
  for (const std::string& language : GetLanguage().ListLanguages()) {
    SCOPED_TRACE(language);
    GetLanguage().SetLanguage(language);
    for (const Fault& f : faults) {
      TScChainProblem problem;
      problem.Fault = f.fault;
      problem.Role = f.role;
      problem.Subject = names[0];
      problem.Authority = names[1];
      problem.Detail = names[2];
      problem.Date = 46000.5;
      problem.Limit = 12;
      problem.Position = f.role == crServer ? 1 : 2;
      const std::string reason = ChainProblemText(problem);
      SCOPED_TRACE(reason);
      ASSERT_FALSE(reason.empty());
      const bool startsWithAName =
          std::any_of(std::begin(names), std::end(names),
                      [&](const std::string& n) { return reason.compare(0, n.size(), n) == 0; });
      if (startsWithAName) continue;
      const QList<uint> points = QString::fromStdString(reason).toUcs4();
      EXPECT_FALSE(QChar::isLower(points.front()));
    }
  }
  GetLanguage().SetLanguage(previous);
}

}  // namespace
}  // namespace orvelle
