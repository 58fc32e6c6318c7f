#include "security/tls/session_info.h"

#include <gtest/gtest.h>

#include "security/runtime/exceptions.h"
#include "security/x509/certificate.h"

namespace orvelle {

namespace {

std::unique_ptr<TScNewSessionTicket> Ticket(uint32_t n) {
  auto t = std::make_unique<TScNewSessionTicket>();
  t->ReceivedTime = 1000 + n;
  t->Lifetime = 7200 + n;
  t->AgeAdd = 0xA0A0A0A0 + n;
  t->Nonce = {static_cast<uint8_t>(n)};
  t->Ticket = TBytes(32 + n, static_cast<uint8_t>(n));
  t->Secret = TSecureBytes(48, static_cast<uint8_t>(0x50 + n));
  return t;
}

TEST(SessionInfo, CreatedEmpty) {
  TScSSLSessionInfo s;
  EXPECT_FALSE(s.Enabled());
  EXPECT_EQ(s.CipherAlgorithm, TScSSLCipherAlgorithm::caNone);
  EXPECT_EQ(s.Compression, TScCompression::csNone);
  EXPECT_EQ(s.Protocol, TScSSLProtocol::spSsl3);
  EXPECT_EQ(s.RemoteCertificate, nullptr);
  EXPECT_TRUE(s.MasterSecret.empty());
  EXPECT_EQ(s.NewSessionTickets.Count(), 0);
}

TEST(SessionInfo, DisablingWipesTheSecrets) {
  TScSSLSessionInfo s;
  s.SetEnabled(true);
  s.MasterSecret = TSecureBytes(48, 0x77);
  s.ExtendedMasterSecret = true;
  s.SessionId = TBytes(32, 1);
  s.NewSessionTickets.Add(Ticket(1));
  s.SetEnabled(true);  // enabling keeps them
  EXPECT_EQ(s.MasterSecret.size(), 48u);

  s.SetEnabled(false);
  EXPECT_FALSE(s.Enabled());
  EXPECT_TRUE(s.MasterSecret.empty());
  EXPECT_FALSE(s.ExtendedMasterSecret);
  EXPECT_EQ(s.NewSessionTickets.Count(), 0);
  EXPECT_EQ(s.SessionId.size(), 32u);  // not a secret
}

TEST(SessionInfo, AssignCopiesDeeplyButSharesTheCertificate) {
  // Only the address matters: the session refers to the certificate and
  // never looks into it.
  int stand_in = 0;
  auto* certificate = reinterpret_cast<TScCertificate*>(&stand_in);
  TScSSLSessionInfo source;
  source.SetEnabled(true);
  source.CipherAlgorithm = TScSSLCipherAlgorithm::caAES_128_GCM_SHA256;
  source.Compression = TScCompression::csRequired;
  source.Protocol = TScSSLProtocol::spTls13;
  source.RemoteCertificate = certificate;
  source.DisableInsertEmptyFragment = true;
  source.SessionId = {1, 2, 3};
  source.MasterSecret = TSecureBytes(48, 9);
  source.ExtendedMasterSecret = true;
  source.TicketData = {4, 5};
  source.TicketValue = 77;
  source.NewSessionTickets.Add(Ticket(1));
  source.NewSessionTickets.Add(Ticket(2));

  TScSSLSessionInfo dest;
  for (uint32_t n = 10; n < 13; ++n) dest.NewSessionTickets.Add(Ticket(n));
  dest.Assign(source);

  EXPECT_TRUE(dest.Enabled());
  EXPECT_EQ(dest.CipherAlgorithm, source.CipherAlgorithm);
  EXPECT_EQ(dest.Compression, TScCompression::csRequired);
  EXPECT_EQ(dest.Protocol, TScSSLProtocol::spTls13);
  EXPECT_EQ(dest.RemoteCertificate, certificate);
  EXPECT_TRUE(dest.DisableInsertEmptyFragment);
  EXPECT_EQ(dest.SessionId, source.SessionId);
  EXPECT_EQ(dest.MasterSecret, source.MasterSecret);
  EXPECT_TRUE(dest.ExtendedMasterSecret);
  EXPECT_EQ(dest.TicketData, source.TicketData);
  EXPECT_EQ(dest.TicketValue, 77u);
  ASSERT_EQ(dest.NewSessionTickets.Count(), 2);
  for (int i = 0; i < 2; ++i) {
    const TScNewSessionTicket* a = source.NewSessionTickets.Items(i);
    const TScNewSessionTicket* b = dest.NewSessionTickets.Items(i);
    EXPECT_NE(a, b);
    EXPECT_EQ(a->ReceivedTime, b->ReceivedTime);
    EXPECT_EQ(a->Lifetime, b->Lifetime);
    EXPECT_EQ(a->AgeAdd, b->AgeAdd);
    EXPECT_EQ(a->Nonce, b->Nonce);
    EXPECT_EQ(a->Ticket, b->Ticket);
    EXPECT_EQ(a->Secret, b->Secret);
  }
  // Independent afterwards: wiping the source leaves the copy whole.
  source.SetEnabled(false);
  EXPECT_EQ(dest.NewSessionTickets.Count(), 2);
  EXPECT_EQ(dest.MasterSecret.size(), 48u);
  dest.Assign(dest);
  EXPECT_EQ(dest.NewSessionTickets.Count(), 2);
}

// A copy offered for resumption outlives the handshake that received the
// certificate; the certificate it names lives as long as the copy.
TEST(SessionInfo, ACopyKeepsItsRemoteCertificateAlive) {
  auto certificate = std::make_shared<TScCertificate>();
  const std::weak_ptr<TScCertificate> watch = certificate;
  TScSSLSessionInfo copy;
  {
    TScSSLSessionInfo received;
    received.SetRemoteCertificate(std::move(certificate));
    copy.Assign(received);
  }
  ASSERT_FALSE(watch.expired());
  EXPECT_EQ(copy.RemoteCertificate, watch.lock().get());
  copy.SetRemoteCertificate(nullptr);
  EXPECT_EQ(copy.RemoteCertificate, nullptr);
  EXPECT_TRUE(watch.expired());
}

TEST(SessionInfo, TicketAssignRefusesAnotherClass) {
  class TOtherTicket : public TScNewSessionTicket {
   public:
    const char* ClassName() const override { return "TOtherTicket"; }
  };
  TOtherTicket other;
  TScNewSessionTicket plain;
  try {
    plain.Assign(other);
    ADD_FAILURE();
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "Cannot assign a TOtherTicket to a TScNewSessionTicket");
  }
}

}  // namespace
}  // namespace orvelle
