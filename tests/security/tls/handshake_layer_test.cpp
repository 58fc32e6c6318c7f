// The version-independent handshake layer: alerts, close states,
// change_cipher_spec rules and reassembly.

#include "security/tls/handshake_layer.h"

#include <gtest/gtest.h>

#include <functional>

#include "security/tls/secure_connection.h"
#include "security/tls/transport/socket_exception.h"
#include "support/handshake_test_util.h"
#include "support/record_test_util.h"
#include "support/tls_test_util.h"

namespace orvelle {
namespace {

using tls_test::BareHarness;
using tls_test::DrainPipe;
using tls_test::ExpectAlertError;
using tls_test::Hex;
using AD = TScAlertDescription;
using P = TScSSLProtocol;
using HT = THandshakeType;

// Feeds one plaintext record of Type to the layer.
TRecordResult Feed(BareHarness& h, uint8_t type, const TBytes& fragment) {
  TRecordMessage incoming;
  TBytes record = {type, 3, 3, uint8_t(fragment.size() >> 8), uint8_t(fragment.size())};
  record.insert(record.end(), fragment.begin(), fragment.end());
  incoming.Append(record);
  int needed = 0;
  return h.layer->ProcessData(incoming, nullptr, needed);
}

TEST(HandshakeLayer, AlertTableLevelsAndCodes) {
  const uint8_t codes[kAlertCount] = {0,  10,  20,  21,  22,  30,  40,  42,  43, 44, 45,
                                      46, 47,  48,  49,  50,  51,  60,  70,  71, 80, 86,
                                      90, 100, 109, 110, 112, 113, 115, 116, 120};
  for (int i = 0; i < kAlertCount; ++i) {
    const auto alert = static_cast<AD>(i);
    SCOPED_TRACE(i);
    EXPECT_EQ(AlertToWire(alert), codes[i]);
    // Every alert sent before a close is fatal, those on certificates too.
    const bool warning = codes[i] == 90 || codes[i] == 100;
    EXPECT_EQ(TScAlert(alert).Level(), warning ? TScAlertLevel::alWarning : TScAlertLevel::alFatal);
    EXPECT_EQ(TScAlert(alert).IsFatal(), !warning);
  }
  BareHarness h({P::spTls12});
  DrainPipe(*h.layer);
  EXPECT_THROW(h.hs().SendAlertAndRaise(AD::adBadCertificate, TScErrorCode::seCertNotTrusted),
               EScAlertError);
  EXPECT_EQ(DrainPipe(*h.layer), Hex("1503030002022a"));
}

// A failure handed to another thread keeps its class only when that class
// is listed by exact name: the layer's own alert error arrives as a plain
// Exception with the message, an EScError or SocketException as itself.
TEST(HandshakeLayer, AlertErrorsReachOtherThreadsAsPlainExceptions) {
  BareHarness h({P::spTls12});
  const struct {
    const char* name;
    std::function<void()> raise;
    const char* cloneClass;
    const char* message;
    int errorCode;  // EScError code or socket error code; -1: neither
  } cases[] = {
      {"the layer's alert",
       [&] { h.hs().SendAlertAndRaise(AD::adBadCertificate, TScErrorCode::seCertNotTrusted); },
       "Exception", "The certificate is not trusted by the trust provider", -1},
      {"a failure alert of the peer", [] { RaiseScError(TScErrorCode::seFailureAlert, {40LL}); },
       "EScError", "The other side has sent a failure alert: [40]",
       static_cast<int>(TScErrorCode::seFailureAlert)},
      {"a socket failure", [] { throw SocketException("Connection reset by peer", 104); },
       "SocketException", "Connection reset by peer", 104},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      c.raise();
      ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
      const auto copy = CloneException(&e);
      ASSERT_NE(copy, nullptr);
      EXPECT_STREQ(copy->ClassName(), c.cloneClass);
      EXPECT_EQ(copy->Message(), c.message);
      EXPECT_EQ(typeid(*copy) == typeid(Exception), c.errorCode < 0);
      if (const auto* sc = dynamic_cast<const EScError*>(copy.get())) {
        EXPECT_EQ(static_cast<int>(sc->ErrorCode()), c.errorCode);
      } else if (const auto* so = dynamic_cast<const SocketException*>(copy.get())) {
        EXPECT_EQ(so->ErrorCode(), c.errorCode);
      }
    }
  }

  // The alert's own Clone is EScError's: the code stays, the class does not.
  const EScAlertError alert(TScErrorCode::seCorruptMessage);
  const auto own = alert.Clone();
  EXPECT_STREQ(own->ClassName(), "EScError");
  EXPECT_EQ(dynamic_cast<const EScError&>(*own).ErrorCode(), TScErrorCode::seCorruptMessage);

  // A connection closed by the alert raises the plain copy to its reader.
  TSecureController controller(h.options, [](TRecordLayer& l, TScSecurityOptions& o) {
    return std::make_unique<tls_test::BareHandshakeLayer>(l, o);
  });
  controller.CloseWithError(&alert);
  EXPECT_STREQ(controller.Error()->ClassName(), "Exception");
  try {
    controller.CheckError();
    ADD_FAILURE() << "no exception";
  } catch (const EScError&) {
    ADD_FAILURE() << "the copy is still an EScError";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Protocol error: message is corrupt");
  }
}

TEST(HandshakeLayer, ReceivedAlerts) {
  {
    BareHarness h({P::spTls12});
    EXPECT_EQ(Feed(h, 21, Hex("0128")),
              TRecordResult::rrProcessed);  // a warning is ignored below TLS 1.3
    try {
      Feed(h, 21, Hex("0228"));
      ADD_FAILURE() << "no exception";
    } catch (const EScError& e) {
      EXPECT_EQ(e.ErrorCode(), TScErrorCode::seFailureAlert);
      EXPECT_STREQ(e.what(), "The other side has sent a failure alert: [40]");
      EXPECT_EQ(dynamic_cast<const EScAlertError*>(&e), nullptr);
    }
  }
  {
    // Under TLS 1.3 a warning-level handshake_failure still ends the
    // connection; user_canceled does not.
    BareHarness h({P::spTls13});
    EXPECT_EQ(Feed(h, 21, Hex("015a")), TRecordResult::rrProcessed);
    EXPECT_THROW(Feed(h, 21, Hex("0128")), EScError);
  }
  {
    BareHarness h({P::spTls12});
    ExpectAlertError(AD::adDecodeError, TScErrorCode::seInvalidMessage, *h.layer,
                     [&] { Feed(h, 21, Hex("010000")); });
  }
}

TEST(HandshakeLayer, CloseNotifyStates) {
  {
    // Received first: answered once, then both closed.
    BareHarness h({P::spTls12});
    DrainPipe(*h.layer);
    EXPECT_EQ(Feed(h, 21, Hex("0100")), TRecordResult::rrCloseNotify);
    EXPECT_EQ(h.hs().LastMessage, HT::htClosed);
    EXPECT_EQ(DrainPipe(*h.layer), Hex("1503030002 0100"));
    h.hs().SendCloseNotify();
    EXPECT_TRUE(DrainPipe(*h.layer).empty());
  }
  {
    // Sent first: the peer's answer sends nothing more.
    BareHarness h({P::spTls12});
    DrainPipe(*h.layer);
    h.hs().SendCloseNotify();
    EXPECT_EQ(h.hs().LastMessage, HT::htCloseNotifySent);
    DrainPipe(*h.layer);
    EXPECT_EQ(Feed(h, 21, Hex("0100")), TRecordResult::rrCloseNotify);
    EXPECT_EQ(h.hs().LastMessage, HT::htClosed);
    EXPECT_TRUE(DrainPipe(*h.layer).empty());
  }
}

TEST(HandshakeLayer, ChangeCipherSpecRules) {
  {
    BareHarness h({P::spTls12});
    ExpectAlertError(AD::adDecodeError, TScErrorCode::seInvalidMessage, *h.layer,
                     [&] { Feed(h, 20, Hex("02")); });
  }
  {
    BareHarness h({P::spTls12});
    h.hs().LastMessage = HT::htClientHello;
    ExpectAlertError(AD::adUnexpectedMessage, TScErrorCode::seUnexpectedPacketType, *h.layer,
                     [&] { Feed(h, 20, Hex("01")); });
  }
  {
    // TLS 1.3: ignored right after the hellos, refused later.
    BareHarness h({P::spTls13});
    h.hs().LastMessage = HT::htServerHello;
    EXPECT_EQ(Feed(h, 20, Hex("01")), TRecordResult::rrNothingToDeliver);
    h.hs().LastMessage = HT::htEncryptedExtensions;
    ExpectAlertError(AD::adUnexpectedMessage, TScErrorCode::seUnexpectedPacketType, *h.layer,
                     [&] { Feed(h, 20, Hex("01")); });
  }
}

TEST(HandshakeLayer, ReassemblyAndRecordBoundaries) {
  {
    // Two messages in one record, and one split over three records.
    BareHarness h({P::spTls12});
    Feed(h, 22, Hex("0b000001aa 0c000002bbcc 0d00"));
    ASSERT_EQ(h.hs().Messages.size(), 2u);
    Feed(h, 22, Hex("0003dd"));
    EXPECT_EQ(h.hs().Messages.size(), 2u);
    Feed(h, 22, Hex("eeff"));
    ASSERT_EQ(h.hs().Messages.size(), 3u);
    EXPECT_EQ(h.hs().Messages[2], Hex("0d000003ddeeff"));
    // Transcript: every message but hello_request and key_update.
    EXPECT_EQ(h.hs().Protocol().Transcript().size(), 5u + 6u + 7u);
  }
  {
    // TLS 1.3: a Finished followed by more bytes in its record.
    BareHarness h({P::spTls13});
    ExpectAlertError(AD::adUnexpectedMessage, TScErrorCode::seUnexpectedPacketType, *h.layer,
                     [&] { Feed(h, 22, Hex("1400000100 04000000")); });
  }
  {
    // A message at the cap is buffered; one byte over is refused.
    BareHarness h({P::spTls12});
    Feed(h, 22, Hex("0b040000"));
    EXPECT_TRUE(h.hs().Messages.empty());
    BareHarness over({P::spTls12});
    ExpectAlertError(AD::adDecodeError, TScErrorCode::seInvalidMessageLength, *over.layer,
                     [&] { Feed(over, 22, Hex("0b040001")); });
  }
}

}  // namespace
}  // namespace orvelle
