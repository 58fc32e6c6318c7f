/*
 * Fixes how error codes, their texts and the exception classes fit together. A code picks its text
 * from a table that can be changed at run time, and an EScError carries both, with placeholders
 * filled in when arguments are given. Cloning lets an exception be kept and raised later, but
 * keeps the class just for certain types; others become a plain Exception with the same message.
 */
#include "security/runtime/exceptions.h"

#include <gtest/gtest.h>

namespace orvelle {
namespace {

// Stands for a TLS-layer descendant of EScError.
class EScAlertErrorForTest : public EScError {
 public:
  using EScError::EScError;
  // The constructors are inherited, so this name is all the class adds to its base.
  const char* ClassName() const override { return "EScAlertError"; }
};

TEST(ScError, TableTextsAndCodes) {
  struct Case {
    TScErrorCode code;
    int ordinal;
    const char* text;
  };
  // The numbers are written out so that adding or moving an enumerator in the middle is noticed
  // here. A null text means that any non-empty text will do. The "[%d]" and '%s' rows show that
  // building from a code alone leaves placeholders unfilled.
  const Case cases[] = {
      {TScErrorCode::seSuccess, 0, ""},
      {TScErrorCode::seInternalError, 1, "Internal Error"},
      {TScErrorCode::seWrongHostname, 96, "Wrong host name"},
      {TScErrorCode::seBrokenKey, 144, "Key is broken"},
      {TScErrorCode::seHashVerificationNotCorrespond, 98,
       "The computed hash verification does not correspond to the recieved"},
      {TScErrorCode::seFailureAlert, 114, "The other side has sent a failure alert: [%d]"},
      {TScErrorCode::seLexemNotFound, 241, "Lexem '%s' not found"},
      // Typos are the system's own texts and stay as they are.
      {TScErrorCode::seErrorPublicKeyLength, 112,
       "The pulic key length should be at least 1024 bits"},
      {TScErrorCode::seSesionTicketTimeExpired, 139, "Sesion ticket time expired"},
      {TScErrorCode::seCertStorageCannotBeChanged, 209, "Ceritificate's storage cannot be changed"},
      {TScErrorCode::sewNAFError, 220, "Error on Non-Adjacent Form comptuting"},
      {TScErrorCode::seInvalidSubjectName, 187,
       "The certificate subject name is not complies the server DNS name"},
      {TScErrorCode::seInvalidEncData, 7, "Encrypted data is corrupt"},
      {TScErrorCode::sePropertyNotDefined, 301, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ordinal);
    EScError e(c.code);
    EXPECT_EQ(static_cast<int>(e.ErrorCode()), c.ordinal);
    if (c.text) {
      EXPECT_EQ(e.Message(), c.text);
    } else {
      EXPECT_FALSE(e.Message().empty());
    }
  }
}

TEST(ScError, EveryUnraisedCodeHasText) {
  // Starts at 1 because code 0, success, has an empty text on purpose.
  for (int i = 1; i < kScErrorCodeCount; ++i) {
    EXPECT_FALSE(ScErrorText(static_cast<TScErrorCode>(i)).empty()) << i;
  }
}

TEST(ScError, FormatFillsPlaceholders) {
  EScError e(ScErrorText(TScErrorCode::seUnsupportedExtension), {std::string("ALPN")},
             TScErrorCode::seUnsupportedExtension);
  EXPECT_EQ(e.Message(), "Unsupported extension: ALPN");
  EXPECT_EQ(static_cast<int>(e.ErrorCode()), 126);
  EXPECT_EQ(FormatMessage("alert [%d] 100%%", {40LL}), "alert [40] 100%");
  // With too few arguments the leftover placeholder stays in the text and nothing is thrown; in
  // the line above, "%%" gives a single percent sign.
  EXPECT_EQ(FormatMessage("%s and %s", {std::string("one")}), "one and %s");
}

TEST(ScError, CreateMsgAndClone) {
  const EScError m = EScError::CreateMsg("from a worker");
  // No code was passed, so the error counts as an internal one.
  EXPECT_EQ(m.ErrorCode(), TScErrorCode::seInternalError);
  EXPECT_EQ(m.Message(), "from a worker");
  EScError fmt(ScErrorText(TScErrorCode::seObjectNotFound), {}, TScErrorCode::seObjectNotFound);
  EXPECT_EQ(fmt.Message(), "Object not found");
  // The template need not be the code's own text: the same code gave "Object not found" just
  // above.
  EScError storage(sc_messages::kObjNameNotFound, {std::string("Key"), std::string("k1")},
                   TScErrorCode::seObjectNotFound);
  EXPECT_EQ(storage.Message(), "Key \"k1\" not found");
  auto copy = storage.Clone();
  EXPECT_THROW(copy->Raise(), EScError);
}

TEST(ScError, TranslationReplacesText) {
  const auto code = TScErrorCode::seWrongPort;
  // The old text is copied into a string so that it outlives the change. The table is shared with
  // the other tests, which expect the original texts, so it has to be put back.
  const std::string before = ScErrorText(code);
  SetScErrorText(code, "Falscher Port");
  EXPECT_EQ(EScError(code).Message(), "Falscher Port");
  SetScErrorText(code, before);
  EXPECT_EQ(EScError(code).Message(), "Wrong port number");
}

TEST(CloneException, KeepsListedClassesOnly) {
  EXPECT_EQ(CloneException(nullptr), nullptr);

  EScError broken(TScErrorCode::seBrokenKey);
  auto c1 = CloneException(&broken);
  auto* sc = dynamic_cast<EScError*>(c1.get());
  ASSERT_NE(sc, nullptr);
  EXPECT_EQ(sc->Message(), "Key is broken");
  EXPECT_EQ(static_cast<int>(sc->ErrorCode()), 144);

  OperationCanceledException canceled;
  auto c2 = CloneException(&canceled);
  EXPECT_STREQ(c2->ClassName(), "OperationCanceledException");
  EXPECT_EQ(c2->Message(), "Operation canceled");
  // Raise throws the clone's real class although it is called through a base pointer, so a handler
  // for that class still catches it.
  EXPECT_THROW(c2->Raise(), OperationCanceledException);

  // Descending from EScError is not enough: the copy is a plain Exception that keeps the text and
  // loses the error code. A cloning routine that tested with dynamic_cast alone would wrongly
  // treat this object as an EScError.
  EScAlertErrorForTest alert(TScErrorCode::seCorruptMessage);
  auto c3 = CloneException(&alert);
  EXPECT_STREQ(c3->ClassName(), "Exception");
  EXPECT_EQ(c3->Message(), "Protocol error: message is corrupt");
  EXPECT_EQ(dynamic_cast<EScError*>(c3.get()), nullptr);

  // An empty message is kept as it is, and no default text is put in its place.
  ArgumentException arg;  // CreateDefault: empty message
  auto c4 = CloneException(&arg);
  EXPECT_STREQ(c4->ClassName(), "ArgumentException");
  EXPECT_EQ(c4->Message(), "");
  EXPECT_THROW(c4->Raise(), ArgumentException);

  EConvertError other("x");  // not in the list: a plain Exception
  EXPECT_STREQ(CloneException(&other)->ClassName(), "Exception");
}

}  // namespace
}  // namespace orvelle
