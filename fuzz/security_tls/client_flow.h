#pragma once

// A real client handshake driven by recorded or made-up server bytes: the
// secure controller over the client handshake layer, with the settings a
// client component hands it, and a transport that is a pair of functions.
// Shared by client_flow_fuzzer, its seed recorder
// (client_flow/record_client_flow.cpp) and the regression tests of what the
// fuzzer found (header only).
//
// Everything random comes from a fixed generator and the clock stands
// still, so a client with the same settings sends the same bytes every run:
// server records recorded once against a real server replay through the
// whole handshake (the session id, the key shares and the Finished all
// match), and a mutated copy reaches every message reader behind them.
//
// An input is two setting bytes, then for each connection its server bytes
// as a 16-bit big-endian length and that many bytes. Each connection's hello
// is set up by a client component (TScSSLClient), and the second connection
// (when the settings ask for one) offers the session the first one made
// through the component's SetSessionInfo: beside the configured versions
// and suites, so a server that no longer resumes it (one that answers with
// TLS 1.2 to a TLS 1.3 session, say) still gets a full handshake.
//
// The lenient target (client_flow_lenient_fuzzer) runs the same client in
// the fuzzing build's lenient mode (security/tls/fuzzing_mode.h) and with
// the server's chain checked against a trust anchor of its own
// (client_flow/server_root.pem); its inputs hold the records as the client
// has them once their protection is off.

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/security_tls/passive_handshake_layer.h"
#include "security/crypto/hash/sha2.h"
#include "security/crypto/random/random.h"
#include "security/runtime/base64.h"
#include "security/runtime/date_time.h"
#include "security/runtime/exceptions.h"
#include "security/tls/client_certificates.h"
#include "security/tls/client_handshake_layer.h"
#include "security/tls/handshake_layer.h"
#include "security/tls/hello_extensions.h"
#include "security/tls/secure_connection.h"
#include "security/tls/session_info.h"
#include "security/tls/ssl_client.h"
#include "security/tls/tls13_protocol.h"
#include "security/x509/certificate.h"
#include "security/x509/certificate_list.h"
#include "security/x509/key.h"
#include "security/x509/stores/pem_text.h"
#include "security/x509/stores/storage.h"

namespace orvelle::client_flow {

#include "fuzz/security_tls/client_flow/client_flow_pki.inc"
#include "fuzz/security_tls/client_flow/client_flow_server_pki.inc"

// SHA-256 over a counter: the same endless stream in every run.
class FlowRandom final : public IScRandom {
 public:
  void Seed(const TBytes&) override {}
  using IScRandom::Random;
  void Random(void* buffer, size_t count) override {
    auto* out = static_cast<uint8_t*>(buffer);
    while (count > 0) {
      if (used_ == block_.size()) {
        uint8_t c[8];
        for (int i = 0; i < 8; ++i) c[i] = static_cast<uint8_t>(counter_ >> (8 * i));
        ++counter_;
        block_ = THash_SHA2_256().ComputeHash(c, sizeof c);
        used_ = 0;
      }
      const size_t n = std::min(count, block_.size() - used_);
      std::memcpy(out, block_.data() + used_, n);
      used_ += n;
      out += n;
      count -= n;
    }
  }

 private:
  uint64_t counter_ = 0;
  TBytes block_;
  size_t used_ = 0;
};

enum class KeyKind : uint8_t { RSA, PSS, P256, Ed25519 };

// Fits a ticket's own 16-bit length, but not a ClientHello's extensions
// once the ticket is in them (TLS 1.2 and 1.3 alike).
inline constexpr size_t kLongTicket = 65500;
// No storage; a storage whose certificate is chosen by the server's
// authorities; a storage with CertName set.
enum class ClientCertificate : uint8_t { None, ByIssuer, ByName };

struct Settings {
  TScSSLProtocols Protocols;
  ClientCertificate Certificate = ClientCertificate::None;
  KeyKind Key = KeyKind::RSA;
  // The session-ticket extension (TLS 1.0-1.2 resumption by ticket).
  bool Tickets = false;
  // post_handshake_auth offered (TLS 1.3).
  bool PostHandshakeAuth = false;
  // A second connection offers the first one's session.
  bool Resume = false;
  // Raw bytes handed to the client per receive.
  int Chunk = 1 << 16;
  // The second connection's stored ticket is stretched to kLongTicket
  // bytes, more than a ClientHello's 16-bit lengths hold: the client must
  // leave it out and ask for a full handshake.
  bool LongTicket = false;
  // The server's chain is checked against the anchor of
  // client_flow/server_root.pem (with the host name "localhost") instead of
  // trusted as it comes. Not in the setting bytes: the lenient target sets
  // it for all its inputs.
  bool CheckChain = false;

  // Byte A: protocols (bits 0-2), certificate (3-4), key (5-6), tickets
  // (7). Byte B: post-handshake auth (0), resume (1), chunk (2-6), long
  // ticket (7).
  static Settings Decode(uint8_t a, uint8_t b) {
    using enum TScSSLProtocol;
    static const TScSSLProtocols kProtocols[] = {
        {spTls1},
        {spTls11},
        {spTls12},
        {spTls13},
        {spTls1, spTls11, spTls12},
        {spTls12, spTls13},
        {spTls1, spTls11, spTls12, spTls13},
        {spTls13},
    };
    Settings s;
    s.Protocols = kProtocols[a & 7];
    s.Certificate = static_cast<ClientCertificate>(((a >> 3) & 3) % 3);
    s.Key = static_cast<KeyKind>((a >> 5) & 3);
    s.Tickets = (a & 0x80) != 0;
    s.PostHandshakeAuth = (b & 1) != 0;
    s.Resume = (b & 2) != 0;
    const int c = (b >> 2) & 0x1F;
    s.Chunk = c == 0 ? 1 << 16 : c * c;
    s.LongTicket = (b & 0x80) != 0;
    return s;
  }
};

// The client certificate of a key kind, with its private key, in a memory
// storage under the name "client".
inline void FillStorage(TScStorage& storage, KeyKind kind) {
  static const char* const kPem[][2] = {
      {k_client_rsa_cert, k_client_rsa_key},
      {k_client_pss_cert, k_client_pss_key},
      {k_client_p256_cert, k_client_p256_key},
      {k_client_ed25519_cert, k_client_ed25519_key},
  };
  const auto& pem = kPem[static_cast<int>(kind)];
  auto certificate = std::make_shared<TScCertificate>();
  certificate->SetRawData(TBase64::Decode(ExtractPEMBlock(pem[0], "CERTIFICATE").Body));
  certificate->SetName("client");
  storage.GetCertificates()->Add(certificate);
  std::shared_ptr<TScKey> key = certificate->GetKey();
  key->LoadFromBytes(TBase64::Decode(ExtractPEMBlock(pem[1], "PRIVATE KEY").Body),
                     TScKeyImportFormat::kfPKCS8, TScAsymmetricAlgorithm::aaRSA, false);
  key->SaveToStorage();
}

// The trust anchor of the chain check (Settings::CheckChain) in a memory
// storage.
inline void FillAnchors(TScStorage& storage) {
  auto root = std::make_shared<TScCertificate>();
  root->SetRawData(TBase64::Decode(ExtractPEMBlock(k_server_root_cert, "CERTIFICATE").Body));
  root->SetName("anchor");
  storage.GetCertificates()->Add(root);
}

// The server's side of the wire: Receive fills up to Count bytes and
// returns how many (0: the server is gone); Send takes the client's bytes;
// End, when set, runs when the connection is over.
struct Wire {
  std::function<int(uint8_t* buffer, int count)> Receive;
  std::function<void(const uint8_t* buffer, int count)> Send;
  std::function<void()> End;
};

// One connection of a client with Settings: the handshake, then reading
// until the server's bytes end (post-handshake tickets, certificate
// requests, key updates and data). Failures end it as they end a real
// connection: with an exception, which Run keeps in Error.
class Connection {
 public:
  // Anchors: the trusted storage of the chain check (Settings::CheckChain).
  Connection(const Settings& settings, TScStorage* storage, const TScSSLSessionInfo* resume,
             TScStorage* anchors = nullptr)
      : settings_(settings) {
    // The hello's versions, suites and extensions are a client component's,
    // and a resumed session is offered through the component's own
    // SetSessionInfo, so the fuzzer sees the hello the checker sends.
    component_.SetProtocols(settings.Protocols);
    TTLSHelloExtensions& extensions = component_.ClientExtensions();
    extensions.FindOrAdd<TTLSServerNameExtension>()->HostNames = {"localhost"};
    if (settings.Tickets) component_.SecurityOptions().SetUseSecureSessionResumption(true);
    if (settings.PostHandshakeAuth) {
      extensions.Add(std::make_unique<TTLSPostHandshakeAuthExtension>());
    }
    if (resume != nullptr) {
      session_.Assign(*resume);
      if (settings.LongTicket && session_.NewSessionTickets.Count() > 0) {
        session_.NewSessionTickets.Items(0)->Ticket.resize(kLongTicket, 0x5A);
      }
      component_.SetSessionInfo(&session_);
      // The component hands its handshakes a copy of the session, enabled.
      session_.SetEnabled(true);
      options_.ResumeSession = &session_;
    }
    options_.Protocols = component_.Protocols();
    options_.CipherSuites = component_.CipherSuites().GetCipherSuites();
    options_.Compression = component_.Compression();
    options_.DisableInsertEmptyFragment = component_.DisableInsertEmptyFragment();
    options_.ClientExtensions = &extensions;
    options_.ServerExtensions = &component_.ServerExtensions();
    options_.TrustServerCertificate = !settings.CheckChain;
    options_.TrustedStorage = settings.CheckChain ? anchors : nullptr;
    options_.ExpectedHostName = "localhost";
    if (storage != nullptr && settings.Certificate != ClientCertificate::None) {
      const std::string name = settings.Certificate == ClientCertificate::ByName ? "client" : "";
      options_.OnSelectClientCertificate =
          [storage, name](const TScDistinguishedNameList& authorities,
                          std::vector<std::shared_ptr<TScCertificate>>& chosen) {
            SelectClientCertificate(*storage, name, authorities, chosen);
          };
    }
  }

  // Runs the connection over Wire. True when the handshake completed.
  bool Run(Wire& wire) {
    controller_ = std::make_unique<TSecureController>(options_, TClientHandshakeLayer::Factory());
    controller_->OnSend = wire.Send;
    controller_->OnReceive = wire.Receive;
    try {
      controller_->Connect();
      handshakeDone_ = true;
      if (OnHandshakeDone) OnHandshakeDone();
      uint8_t buffer[4096];
      while (controller_->Read(buffer, sizeof buffer) > 0) {
      }
    } catch (const Exception& e) {
      error_ = e.Message();
      alertSent_ = dynamic_cast<const EScAlertError*>(&e) != nullptr;
    }
    // A close_notify, as a client that disconnects sends it: a server keeps
    // the session of a connection ended cleanly for resumption by its id.
    if (handshakeDone_) {
      try {
        controller_->Shutdown();
      } catch (const Exception&) {
      }
    }
    if (wire.End) wire.End();
    return handshakeDone_;
  }

  // The session the handshake made; null before.
  const TScSSLSessionInfo* Session() const {
    return handshakeDone_ && controller_ ? controller_->GetSessionInfo() : nullptr;
  }
  const std::string& Error() const { return error_; }
  // The failure was the client's own, and it told the server with an alert.
  bool AlertSent() const { return alertSent_; }
  // The client's controller while Run runs (the crafted inputs look at its
  // state); null before.
  TSecureController* Controller() const { return controller_.get(); }

  // Called once the handshake has completed, before the reads.
  std::function<void()> OnHandshakeDone;

 private:
  Settings settings_;
  // Never connects: it only sets up what the controller is handed.
  TScSSLClient component_;
  TScSecurityOptions options_;
  TScSSLSessionInfo session_;
  std::unique_ptr<TSecureController> controller_;
  bool handshakeDone_ = false;
  std::string error_;
  bool alertSent_ = false;
};

// The fixed world of a run: the generator and the clock. Installed for the
// lifetime of the object.
class FixedWorld {
 public:
  FixedWorld()
      : random_(std::make_shared<FlowRandom>()),
        clock_(std::make_shared<ManualClock>(EncodeDateTime(2026, 1, 1, 12, 0, 0))),
        scopedRandom_(random_),
        scopedClock_(clock_) {}

 private:
  std::shared_ptr<FlowRandom> random_;
  std::shared_ptr<ManualClock> clock_;
  TScopedGlobalRandom scopedRandom_;
  ScopedClock scopedClock_;
};

// The server bytes of one connection, handed out Chunk bytes at a time.
class Replay {
 public:
  Replay(std::span<const uint8_t> data, int chunk) : data_(data), chunk_(chunk) {}
  Wire MakeWire() {
    return Wire{[this](uint8_t* buffer, int count) {
                  const size_t n = std::min({static_cast<size_t>(count),
                                             static_cast<size_t>(chunk_), data_.size() - at_});
                  if (n == 0) return 0;
                  std::memcpy(buffer, data_.data() + at_, n);
                  at_ += n;
                  return static_cast<int>(n);
                },
                [](const uint8_t*, int) {}, nullptr};
  }

 private:
  std::span<const uint8_t> data_;
  int chunk_;
  size_t at_ = 0;
};

// The server side of a live connection on socket Fd (owned: closed when
// the connection is over), with everything the server sent kept: a
// connection recorded this way replays through Replay. A receive gives up
// after Quiet milliseconds of silence.
class Recording {
 public:
  Recording(int fd, int quietMs) : fd_(fd), quietMs_(quietMs) {}
  ~Recording() { Close(); }
  Recording(const Recording&) = delete;
  Recording& operator=(const Recording&) = delete;

  // A server that serves one connection at a time needs the last one gone
  // before it answers the next.
  void Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }
  Wire MakeWire() {
    return Wire{[this](uint8_t* buffer, int count) {
                  pollfd p{fd_, POLLIN, 0};
                  if (poll(&p, 1, quietMs_) <= 0) return 0;
                  const ssize_t n = recv(fd_, buffer, static_cast<size_t>(count), 0);
                  if (n <= 0) return 0;
                  received_.insert(received_.end(), buffer, buffer + n);
                  return static_cast<int>(n);
                },
                [this](const uint8_t* buffer, int count) {
                  while (count > 0) {
                    const ssize_t n = send(fd_, buffer, static_cast<size_t>(count), MSG_NOSIGNAL);
                    if (n <= 0) throw Exception("send failed");
                    buffer += n;
                    count -= static_cast<int>(n);
                  }
                },
                [this] { Close(); }};
  }
  const TBytes& Received() const { return received_; }

 private:
  int fd_;
  int quietMs_;
  TBytes received_;
};

// Appends one connection's server bytes to an input (at most 65535).
inline void AppendSegment(TBytes& input, const TBytes& segment) {
  const size_t n = std::min<size_t>(segment.size(), 0xFFFF);
  input.push_back(static_cast<uint8_t>(n >> 8));
  input.push_back(static_cast<uint8_t>(n));
  input.insert(input.end(), segment.begin(), segment.begin() + static_cast<std::ptrdiff_t>(n));
}

// What a run did, for the tests.
struct Outcome {
  int Handshakes = 0;
  // Each connection's error ('' for none).
  std::vector<std::string> Errors;
  // Each connection's: the client sent an alert with its error.
  std::vector<bool> AlertsSent;
};

// Runs the connections of Settings in a fixed world: the first, then, when
// the settings ask for it and the first one made a session, a second one
// offering that session. WireFor(n) gives connection n (1 or 2) its wire;
// HandshakeDone(n), when set, runs once connection n has shaken hands.
// The same, with each wire made for its connection (the crafted inputs).
inline Outcome RunFlowWith(const Settings& settings,
                           const std::function<Wire(int, Connection&)>& wireFor,
                           const std::function<void(int)>& handshakeDone = nullptr) {
  Outcome outcome;
  FixedWorld world;
  TScMemoryStorage storage;
  TScMemoryStorage anchors;
  try {
    if (settings.Certificate != ClientCertificate::None) FillStorage(storage, settings.Key);
    if (settings.CheckChain) FillAnchors(anchors);
  } catch (const Exception& e) {
    outcome.Errors.push_back(e.Message());
    return outcome;
  }
  auto run = [&](Connection& connection, int number) {
    if (handshakeDone)
      connection.OnHandshakeDone = [&handshakeDone, number] { handshakeDone(number); };
    Wire wire = wireFor(number, connection);
    outcome.Handshakes += connection.Run(wire) ? 1 : 0;
    outcome.Errors.push_back(connection.Error());
    outcome.AlertsSent.push_back(connection.AlertSent());
  };
  Connection first(settings, &storage, nullptr, &anchors);
  run(first, 1);
  if (!settings.Resume || first.Session() == nullptr) return outcome;
  Connection second(settings, &storage, first.Session(), &anchors);
  run(second, 2);
  return outcome;
}

inline Outcome RunFlow(const Settings& settings, const std::function<Wire(int)>& wireFor,
                       const std::function<void(int)>& handshakeDone = nullptr) {
  return RunFlowWith(
      settings, [&wireFor](int number, Connection&) { return wireFor(number); }, handshakeDone);
}

// The next connection's server octets of an input: a 16-bit big-endian
// length and that many octets (fewer where the input ends first). Input
// moves past them; an input too short for a length ends.
inline std::span<const uint8_t> TakeSegment(std::span<const uint8_t>& input) {
  if (input.size() < 2) {
    input = {};
    return {};
  }
  const size_t n = std::min<size_t>((size_t(input[0]) << 8) | input[1], input.size() - 2);
  const std::span<const uint8_t> segment = input.subspan(2, n);
  input = input.subspan(2 + n);
  return segment;
}

// Replays an input (see the top of this file); CheckChain as in Settings.
inline Outcome RunInput(std::span<const uint8_t> input, bool checkChain = false) {
  if (input.size() < 2) return {};
  Settings settings = Settings::Decode(input[0], input[1]);
  settings.CheckChain = checkChain;
  input = input.subspan(2);
  std::vector<std::unique_ptr<Replay>> replays;
  return RunFlow(settings, [&](int) {
    const std::span<const uint8_t> segment = TakeSegment(input);
    replays.push_back(std::make_unique<Replay>(segment, settings.Chunk));
    return replays.back()->MakeWire();
  });
}

// --- Crafted inputs -----------------------------------------------------------
//
// A recorded connection with a message put in that live servers do not
// send. The message goes in as a record protected the way the client reads
// at that moment, under the keys of the client's own key schedule, so it
// reaches the reader behind the record protection in every build; the
// lenient target's recorder keeps the records as the client decoded them,
// the crafted one among them, as a seed.

enum class Crafted : uint8_t {
  KeyUpdateLength,           // TLS 1.3: a KeyUpdate of two bytes after the handshake
  KeyUpdateValue,            // TLS 1.3: a KeyUpdate with the request value 2
  FinishedLength,            // TLS 1.3: the server's Finished one byte short
  HelloRequestInHandshake,   // TLS 1.0-1.2: a HelloRequest before the server's Finished
  HelloRequestInsecure,      // TLS 1.0-1.2: a HelloRequest after the handshake (the
                             // recording's server has no secure renegotiation)
  TicketUnasked,             // TLS 1.0-1.2: a NewSessionTicket without the ticket extension
  TicketMisplacedExtension,  // TLS 1.3: a NewSessionTicket with server_name after an
                             // unknown extension and GREASE
  TicketGreaseBody,          // TLS 1.3: a NewSessionTicket with GREASE of five bytes
  TicketEmpty,               // TLS 1.3: a NewSessionTicket whose ticket is empty
};

struct CraftedName {
  Crafted Craft;
  const char* Name;
};
inline constexpr CraftedName kCraftedNames[] = {
    {Crafted::KeyUpdateLength, "key_update_length"},
    {Crafted::KeyUpdateValue, "key_update_value"},
    {Crafted::FinishedLength, "finished_length"},
    {Crafted::HelloRequestInHandshake, "hello_request_in_handshake"},
    {Crafted::HelloRequestInsecure, "hello_request_insecure"},
    {Crafted::TicketUnasked, "ticket_unasked"},
    {Crafted::TicketMisplacedExtension, "ticket_misplaced_extension"},
    {Crafted::TicketGreaseBody, "ticket_grease_body"},
    {Crafted::TicketEmpty, "ticket_empty"},
};

// Records as the server sends them to the client of a Connection.
class ServerRecords {
 public:
  static TBytes Plain(TScSSLProtocol protocol, uint8_t type, const TBytes& fragment) {
    const auto wire = TScSSLVersionHelper::ProtocolToWire(protocol);
    TBytes r = {type, wire[0], wire[1], static_cast<uint8_t>(fragment.size() >> 8),
                static_cast<uint8_t>(fragment.size())};
    r.insert(r.end(), fragment.begin(), fragment.end());
    return r;
  }

  // Keeps the client's read keys: a TLS 1.0-1.2 schedule has them only
  // until its handshake ends.
  void KeepKeys(THandshakeLayer& layer) {
    kept_ = layer.Protocol().CreateKeyMaterial(CipherSuiteInfo(layer.SessionInfo.CipherAlgorithm),
                                               TKeyDirection::kdRead);
  }

  // Plaintext of Type protected as the client's next record must be: its
  // read keys (TLS 1.3: the current ones; else those kept) and its read
  // sequence.
  TBytes Protected(TRecordLayer& client, TScContentType type, const TBytes& plaintext) {
    auto& layer = dynamic_cast<THandshakeLayer&>(client.HandshakeLayer());
    std::unique_ptr<TCipherSuite> keys =
        layer.GetProtocol() == TScSSLProtocol::spTls13
            ? layer.Protocol().CreateKeyMaterial(CipherSuiteInfo(layer.SessionInfo.CipherAlgorithm),
                                                 TKeyDirection::kdRead)
            : std::move(kept_);
    if (!keys) throw Exception("no server keys kept");
    return Protect(layer.GetProtocol(), std::move(keys->ReadCipher), keys->ReadIV,
                   std::move(keys->ReadMAC), client.ReadSequence(), type, plaintext);
  }

  // The alert the client of a TLS 1.3 connection sent with its failure
  // (level and description, level 0 for none): one of its last records in
  // Sent, before the close_notify of a connection that ends after its
  // handshake, compared with each alert protected under its write keys.
  static std::pair<uint8_t, uint8_t> SentAlert(TRecordLayer& client, const TBytes& sent) {
    auto& layer = dynamic_cast<THandshakeLayer&>(client.HandshakeLayer());
    if (layer.GetProtocol() != TScSSLProtocol::spTls13) return {};
    std::vector<TBytes> records;
    for (size_t at = 0; at + 5 <= sent.size();) {
      const size_t end = at + 5 + (size_t(sent[at + 3]) << 8 | sent[at + 4]);
      if (end > sent.size()) break;
      records.emplace_back(sent.begin() + static_cast<std::ptrdiff_t>(at),
                           sent.begin() + static_cast<std::ptrdiff_t>(end));
      at = end;
    }
    const uint64_t written = client.WriteSequence();
    for (uint64_t back = 1; back <= 2 && back <= written && back <= records.size(); ++back) {
      const TBytes& record = records[records.size() - back];
      for (uint8_t level : {uint8_t{2}, uint8_t{1}}) {
        for (int description = 0; description < 256; ++description) {
          std::unique_ptr<TCipherSuite> keys = layer.Protocol().CreateKeyMaterial(
              CipherSuiteInfo(layer.SessionInfo.CipherAlgorithm), TKeyDirection::kdWrite);
          const TBytes alert = {level, static_cast<uint8_t>(description)};
          if (Protect(TScSSLProtocol::spTls13, std::move(keys->WriteCipher), keys->WriteIV,
                      std::move(keys->WriteMAC), written - back, TScContentType::ctAlert,
                      alert) != record) {
            continue;
          }
          if (level == 1 && description == 0) break;  // the close_notify: look before it
          return {level, static_cast<uint8_t>(description)};
        }
      }
    }
    return {};
  }

 private:
  static TBytes Drain(TRecordLayer& layer) {
    TBytes out;
    TScPipeReader& reader = layer.PipeReader();
    TScReadResult r;
    if (!reader.TryRead(r)) return out;
    if (!r.Buffer) return out;
    TScSequencePosition p = r.Buffer->Start();
    TScMemoryRef piece;
    while (r.Buffer->TryGet(p, piece))
      out.insert(out.end(), piece.Begin(), piece.Begin() + piece.Length);
    reader.AdvanceTo(r.Buffer->End());
    return out;
  }

  // Plaintext protected under Cipher as record number Sequence.
  static TBytes Protect(TScSSLProtocol protocol, std::unique_ptr<TSymmetricAlgorithm> cipher,
                        const TBytes& iv, std::unique_ptr<THMAC> mac, uint64_t sequence,
                        TScContentType type, const TBytes& plaintext) {
    TScSecurityOptions options;
    options.Protocols = TScSSLProtocols{protocol};
    TRecordLayer writer(options, [protocol](TRecordLayer&, TScSecurityOptions&) {
      return std::make_unique<TPassiveHandshakeLayer>(protocol);
    });
    writer.SetWriteCipher(std::move(cipher), iv, std::move(mac));
    for (uint64_t i = 0; i < sequence; ++i) {
      writer.SendRecord(nullptr, 0, TScContentType::ctApplicationData);
      Drain(writer);
    }
    writer.SendRecord(plaintext.data(), static_cast<int>(plaintext.size()), type);
    return Drain(writer);
  }

  std::unique_ptr<TCipherSuite> kept_;
};

// A recorded connection's server bytes handed over a record at a time,
// with the Crafted message put in where the client's state calls for it.
class CraftedReplay {
 public:
  CraftedReplay(std::span<const uint8_t> data, Crafted craft) : craft_(craft) {
    while (!data.empty()) {
      const size_t n = data.size() < 5
                           ? data.size()
                           : std::min(data.size(), 5 + (size_t(data[3]) << 8 | size_t(data[4])));
      records_.emplace_back(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(n));
      data = data.subspan(n);
    }
  }
  // The message went in.
  bool Applied() const { return applied_; }
  // The alert the client sent last under TLS 1.3 ({level, description};
  // level 0: none, or another version).
  std::pair<uint8_t, uint8_t> SentAlert() const { return sentAlert_; }

  Wire MakeWire(Connection& connection) {
    return Wire{[this, &connection](uint8_t* buffer, int count) {
                  if (pending_.empty()) Next(connection);
                  const size_t n = std::min(static_cast<size_t>(count), pending_.size());
                  std::memcpy(buffer, pending_.data(), n);
                  pending_.erase(pending_.begin(),
                                 pending_.begin() + static_cast<std::ptrdiff_t>(n));
                  return static_cast<int>(n);
                },
                [this](const uint8_t* buffer, int count) {
                  sent_.insert(sent_.end(), buffer, buffer + count);
                },
                [this, &connection] {
                  if (TSecureController* controller = connection.Controller()) {
                    sentAlert_ = ServerRecords::SentAlert(controller->RecordLayer(), sent_);
                  }
                }};
  }

 private:
  // Fills pending_ with the next bytes to hand over.
  void Next(Connection& connection) {
    TSecureController* controller = connection.Controller();
    const bool more = next_ < records_.size();
    if (!applied_ && controller != nullptr) {
      TRecordLayer& client = controller->RecordLayer();
      auto& layer = dynamic_cast<THandshakeLayer&>(client.HandshakeLayer());
      bool drop = false;
      TBytes crafted = Craft(client, layer, drop);
      if (!crafted.empty()) {
        applied_ = true;
        if (drop && more) ++next_;
        pending_ = std::move(crafted);
        return;
      }
    }
    if (!more) return;
    const TBytes& record = records_[next_++];
    pending_ = record;
    // TLS 1.0-1.2: the record after the server's ChangeCipherSpec is the
    // first under its keys, which the schedule still has now.
    if (controller != nullptr && lastType_ == 20) {
      auto& layer = dynamic_cast<THandshakeLayer&>(controller->RecordLayer().HandshakeLayer());
      if (layer.GetProtocol() != TScSSLProtocol::spTls13) server_.KeepKeys(layer);
    }
    lastType_ = record.empty() ? 0 : record[0];
  }

  // The crafted record when the client is where it goes; Drop: it takes
  // the place of the next recorded one.
  TBytes Craft(TRecordLayer& client, THandshakeLayer& layer, bool& drop) {
    using enum THandshakeType;
    const bool tls13 = layer.GetProtocol() == TScSSLProtocol::spTls13;
    const bool handshakeDone = layer.OwnFinishedSent && !layer.HandshakeActive();
    const auto handshake = TScContentType::ctHandshake;
    switch (craft_) {
      case Crafted::KeyUpdateLength:
        if (!tls13 || !handshakeDone) return {};
        return server_.Protected(client, handshake, {24, 0, 0, 2, 1, 0});
      case Crafted::KeyUpdateValue:
        if (!tls13 || !handshakeDone) return {};
        return server_.Protected(client, handshake, {24, 0, 0, 1, 2});
      case Crafted::FinishedLength: {
        if (!tls13 || !layer.HandshakeActive() ||
            layer.LastMessage !=
                (layer.Abbreviated ? htEncryptedExtensions : htCertificateVerify)) {
          return {};
        }
        const int length = dynamic_cast<TTls13HandshakeProtocol&>(layer.Protocol()).HashLen() - 1;
        TBytes finished = {20, 0, 0, static_cast<uint8_t>(length)};
        finished.resize(finished.size() + static_cast<size_t>(length), 0x5A);
        drop = true;
        return server_.Protected(client, handshake, finished);
      }
      case Crafted::HelloRequestInHandshake:
        if (tls13 || !layer.HandshakeActive() || layer.LastMessage != htServerHelloDone) return {};
        return ServerRecords::Plain(layer.GetProtocol(), 22, {0, 0, 0, 0});
      case Crafted::HelloRequestInsecure: {
        // Only after a handshake without secure renegotiation, and under an
        // AEAD suite: a CBC record of TLS 1.0 chains its IV to the record
        // before, which a writer of its own cannot.
        const auto* reneg = layer.ClientExtensions()->Find<TTLSRenegotiationIndicationExtension>();
        if (tls13 || !handshakeDone || (reneg != nullptr && reneg->SecureRenegotiation) ||
            CipherSuiteInfo(layer.SessionInfo.CipherAlgorithm).Mode != TCipherMode::cmGCM) {
          return {};
        }
        return server_.Protected(client, handshake, {0, 0, 0, 0});
      }
      case Crafted::TicketUnasked:
        if (tls13 || !layer.HandshakeActive() || layer.LastMessage != htServerHelloDone ||
            layer.ServerExtensions()->Find<TTLSSessionTicketExtension>() != nullptr) {
          return {};
        }
        // Lifetime 7200 seconds, a ticket of 16 bytes.
        return ServerRecords::Plain(layer.GetProtocol(), 22,
                                    {4, 0, 0, 22, 0, 0, 0x1C, 0x20, 0,  16, 1,  2,  3,
                                     4, 5, 6, 7,  8, 9, 10,   11,   12, 13, 14, 15, 16});
      case Crafted::TicketMisplacedExtension:
        if (!tls13 || !handshakeDone) return {};
        // Lifetime 7200 seconds, age_add 1, no nonce, a ticket of 4 bytes;
        // then the extensions: 0x1234 and GREASE, which a ticket's reader
        // passes over, and server_name, which has no place in a ticket.
        return server_.Protected(
            client, handshake,
            {4, 0, 0, 29, 0,    0,    0x1C, 0x20, 0,    0,    0, 1, 0, 0, 4, 1, 2,
             3, 4, 0, 12, 0x12, 0x34, 0,    0,    0x0A, 0x0A, 0, 0, 0, 0, 0, 0});
      case Crafted::TicketGreaseBody:
        if (!tls13 || !handshakeDone) return {};
        // Lifetime 7200 seconds, age_add 1, no nonce, a ticket of 4 bytes;
        // then one extension, GREASE with five bytes of its own. It takes
        // the place of the server's next record (its own ticket), so that the
        // records after it keep their sequence numbers.
        drop = true;
        return server_.Protected(client, handshake,
                                 {4, 0, 0, 26, 0, 0, 0x1C, 0x20, 0, 0, 0, 1, 0, 0, 4,
                                  1, 2, 3, 4,  0, 9, 0x1A, 0x1A, 0, 5, 1, 2, 3, 4, 5});
      case Crafted::TicketEmpty:
        if (!tls13 || !handshakeDone) return {};
        // Lifetime 7200 seconds, age_add 1, no nonce, a ticket of no bytes
        // (a TLS 1.3 ticket has at least one), no extensions.
        return server_.Protected(client, handshake,
                                 {4, 0, 0, 13, 0, 0, 0x1C, 0x20, 0, 0, 0, 1, 0, 0, 0, 0, 0});
    }
    return {};
  }

  Crafted craft_;
  std::vector<TBytes> records_;
  size_t next_ = 0;
  uint8_t lastType_ = 0;
  TBytes pending_;
  ServerRecords server_;
  bool applied_ = false;
  TBytes sent_;
  std::pair<uint8_t, uint8_t> sentAlert_{};
};

// What became of a crafted message.
struct CraftedRun {
  // The client came where the message goes.
  bool Applied = false;
  // The alert the client sent last under TLS 1.3 ({level, description};
  // level 0: none, or another version).
  std::pair<uint8_t, uint8_t> SentAlert{};
};

// Replays an input (see the top of this file) with Craft put into its
// first connection. OnConnection(n), when set, runs as connection n
// starts.
inline Outcome RunCrafted(std::span<const uint8_t> input, Crafted craft, bool checkChain,
                          CraftedRun& run, const std::function<void(int)>& onConnection = nullptr) {
  run = {};
  if (input.size() < 2) return {};
  Settings settings = Settings::Decode(input[0], input[1]);
  settings.CheckChain = checkChain;
  input = input.subspan(2);
  std::vector<std::unique_ptr<Replay>> replays;
  std::unique_ptr<CraftedReplay> crafted;
  const Outcome outcome = RunFlowWith(settings, [&](int number, Connection& connection) {
    if (onConnection) onConnection(number);
    const std::span<const uint8_t> segment = TakeSegment(input);
    if (number == 1) {
      crafted = std::make_unique<CraftedReplay>(segment, craft);
      return crafted->MakeWire(connection);
    }
    replays.push_back(std::make_unique<Replay>(segment, settings.Chunk));
    return replays.back()->MakeWire();
  });
  if (crafted) run = {crafted->Applied(), crafted->SentAlert()};
  return outcome;
}

}  // namespace orvelle::client_flow
