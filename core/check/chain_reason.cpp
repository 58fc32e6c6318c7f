#include "core/check/chain_reason.h"

#include "core/display.h"
#include "core/i18n/language.h"
#include "core/i18n/letter_case.h"
#include "security/runtime/exceptions.h"
#include "security/x509/oid.h"

namespace orvelle {

namespace {

// The reason is shown as a sentence of its own (the detail panel, the
// history) and as one after the status in reports, and it is stored so: the
// wording starts with a capital. Only the wording is capitalised, before the
// names go in, so that a reason starting with a certificate's name
// ("localhost is not ...") keeps the name as the certificate writes it.
std::string Wording(const char* english) {
  const TLanguage& language = GetLanguage();
  return CapitalizeFirstLetter(language.Translate(english), language.CurrentLanguage());
}

// An extension as a user may know it: "Subject Alternative Name
// (2.5.29.17)", or the bare identifier of one without a name.
std::string ExtensionText(const std::string& identifier) {
  const TScOId oid(identifier);
  const std::string& name = oid.FriendlyName();
  return name.empty() ? identifier : name + " (" + identifier + ")";
}

// The sentence on a certificate's dates, by its place in the path.
std::string DatesText(const TScChainProblem& problem) {
  const bool early = problem.Fault == TScChainFault::cfNotYetValid;
  const std::string date = FormatDateTimeMinutes(problem.Date);
  switch (problem.Role) {
    case TScChainRole::crServer:
      return FormatMessage(Wording(early ? "the server certificate is valid only from %s"
                                         : "the server certificate expired on %s"),
                           {date});
    case TScChainRole::crIntermediate:
      return FormatMessage(Wording(early ? "the intermediate %s is valid only from %s"
                                         : "the intermediate %s expired on %s"),
                           {problem.Subject, date});
    case TScChainRole::crRoot:
      break;
  }
  return FormatMessage(
      Wording(early ? "the root %s is valid only from %s" : "the root %s expired on %s"),
      {problem.Subject, date});
}

// The sentence on a certificate the server sent that cannot be read: which
// one, and why.
std::string UnreadableText(const TScChainProblem& problem) {
  const TLanguage& language = GetLanguage();
  std::string why;
  if (problem.Fault == TScChainFault::cfUnreadableCertificate) {
    why = language.Translate("its octets do not form a certificate");
  } else if (problem.Detail.empty()) {
    why = language.Translate("it holds octets that no field takes");
  } else {
    why = FormatMessage(language.Translate("its %s holds octets that no field takes"),
                        {problem.Detail});
  }
  if (problem.Position <= 1) {
    return FormatMessage(Wording("the server certificate cannot be read: %s"), {why});
  }
  return FormatMessage(Wording("certificate %d of the chain the server sent cannot be read: %s"),
                       {static_cast<long long>(problem.Position), why});
}

}  // namespace

std::string ChainProblemText(const TScChainProblem& problem) {
  using enum TScChainFault;
  auto text = [](const char* format, std::initializer_list<TFormatArg> args) {
    return FormatMessage(Wording(format), args);
  };
  switch (problem.Fault) {
    case cfNone:
      break;
    case cfUntrustedRoot:
      return text("the chain does not lead to a trusted root: %s was issued by %s",
                  {problem.Subject, problem.Authority});
    case cfExpired:
    case cfNotYetValid:
      return DatesText(problem);
    case cfInvalidSignature:
      return text("the signature of %s does not verify with the key of %s",
                  {problem.Subject, problem.Authority});
    case cfWeakSignature:
      return text("the signature of %s uses %s, which clients refuse",
                  {problem.Subject, problem.Detail});
    case cfWeakKey:
      return text("the key of %s has only %d bits, which clients refuse",
                  {problem.Subject, static_cast<long long>(problem.KeyBits)});
    case cfChainTooLong:
      return text("the chain is too long: it has more than %d certificates below the root",
                  {static_cast<long long>(problem.Limit)});
    case cfNotCA:
      return text("%s is not a certification authority", {problem.Subject});
    case cfNoCertSign:
      return text("%s may not sign certificates (key usage)", {problem.Subject});
    case cfPathLength:
      return text("the intermediate %s exceeds the path length constraint of %s",
                  {problem.Subject, problem.Authority});
    case cfNameNotPermitted:
      return text("name constraints of %s do not permit %s", {problem.Authority, problem.Detail});
    case cfNameExcluded:
      return text("name constraints of %s exclude %s", {problem.Authority, problem.Detail});
    case cfNameUnsupported:
      // No one name: the certificate's names against the constraints would
      // cost more work than a check may take.
      if (problem.Detail.empty()) {
        return text("name constraints of %s are too costly to check for %s",
                    {problem.Authority, problem.Subject});
      }
      return text("name constraints of %s cannot be checked for %s",
                  {problem.Authority, problem.Detail});
    case cfUnknownCriticalExtension:
      return text("%s has an unknown critical extension %s",
                  {problem.Subject, ExtensionText(problem.Detail)});
    case cfDuplicateExtension:
      return text("%s has the extension %s twice",
                  {problem.Subject, ExtensionText(problem.Detail)});
    case cfUndecodableExtension:
      return text("%s has an unreadable extension %s",
                  {problem.Subject, ExtensionText(problem.Detail)});
    case cfServerAuth:
      if (problem.Role != TScChainRole::crServer) {
        return text(
            "the certification authority %s is not meant for server authentication (extended key "
            "usage)",
            {problem.Subject});
      }
      return Wording(
          "the server certificate is not meant for server authentication (extended key usage)");
    case cfUnreadableCertificate:
    case cfUntakenOctets:
      return UnreadableText(problem);
  }
  return {};
}

}  // namespace orvelle
