// The client-flow fuzz target's client (fuzz/security_tls/client_flow.h):
// a handshake recorded from a live `openssl s_server` replays through the
// whole handshake and its post-handshake messages, as the fuzzer's seeds
// must; and the inputs that made the fuzzer find faults end with a clear
// error.

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <initializer_list>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "fuzz/security_tls/client_flow.h"
#include "support/peer_process.h"
#include "support/tls_test_util.h"

namespace orvelle {
namespace {

using namespace tls_test;

// What a server sends on a connection once its handshake is complete:
// TLS 1.3 NewSessionTickets (OpenSSL's s_server sends two after a full
// handshake, one after a resumption), and the CertificateRequest a test has
// it send (typed "c"), which the client answers.
struct AfterHandshake {
  int tickets = 0;
  bool request = false;
};

// The longest wait for a server's next bytes that a connection still needs:
// a bound for a server that never sends them, not a guess at how long a
// busy machine takes.
constexpr auto kServerWaitLimit = std::chrono::seconds(60);

// The server side of a live connection on socket Fd (owned), with
// everything the server sent kept: it replays through client_flow::Replay.
// The recording ends when the connection has what the server sends on it:
// the handshake, then After (told by the client's state: its tickets, and
// its answer to the request). Until then each receive waits for the
// server's next bytes; a server that sends none within kServerWaitLimit,
// or closes first, ends the recording with Failure() saying what was
// missing.
class FlightRecording {
 public:
  FlightRecording(int fd, client_flow::Connection& connection, AfterHandshake after)
      : fd_(fd), connection_(connection), after_(after) {}
  ~FlightRecording() { Close(); }
  FlightRecording(const FlightRecording&) = delete;
  FlightRecording& operator=(const FlightRecording&) = delete;

  client_flow::Wire MakeWire() {
    return client_flow::Wire{[this](uint8_t* buffer, int count) { return Receive(buffer, count); },
                             [this](const uint8_t* buffer, int count) { Send(buffer, count); },
                             [this] { Close(); }};
  }
  // The client has completed its handshake: what comes from here on is
  // After.
  void HandshakeDone() {
    handshakeDone_ = true;
    ticketsAtHandshake_ = Tickets();
    sentAtHandshake_ = sent_;
  }
  const TBytes& Received() const { return received_; }
  const std::string& Failure() const { return failure_; }

 private:
  int Tickets() const {
    client_flow::Connection& c = connection_;
    const TScSSLSessionInfo* info =
        c.Controller() != nullptr ? c.Controller()->GetSessionInfo() : nullptr;
    return info != nullptr ? info->NewSessionTickets.Count() : 0;
  }
  // What the client still waits for; empty when the connection is complete.
  std::string Missing() const {
    if (!handshakeDone_) return "the rest of the handshake";
    const int tickets = Tickets() - ticketsAtHandshake_;
    if (tickets < after_.tickets) {
      return std::to_string(after_.tickets - tickets) + " more NewSessionTicket(s)";
    }
    if (after_.request && sent_ == sentAtHandshake_) return "the post-handshake CertificateRequest";
    return "";
  }
  // Called when the client has used every byte it has: what it has is its
  // whole state.
  int Receive(uint8_t* buffer, int count) {
    const std::string missing = Missing();
    if (missing.empty() || fd_ < 0) return 0;
    pollfd p{fd_, POLLIN, 0};
    const int waitMs = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(kServerWaitLimit).count());
    int ready;
    do {
      ready = poll(&p, 1, waitMs);
    } while (ready < 0 && errno == EINTR);
    if (ready <= 0) {
      failure_ = "the server sent nothing for " + std::to_string(waitMs / 1000) +
                 " s while the client waited for " + missing;
      return 0;
    }
    const ssize_t n = recv(fd_, buffer, static_cast<size_t>(count), 0);
    if (n <= 0) {
      failure_ = "the server closed the connection before " + missing;
      return 0;
    }
    received_.insert(received_.end(), buffer, buffer + n);
    return static_cast<int>(n);
  }
  void Send(const uint8_t* buffer, int count) {
    while (count > 0 && fd_ >= 0) {
      const ssize_t n = send(fd_, buffer, static_cast<size_t>(count), MSG_NOSIGNAL);
      if (n <= 0) throw Exception("send failed");
      buffer += n;
      count -= static_cast<int>(n);
      sent_ += static_cast<size_t>(n);
    }
  }
  // A server that serves one connection at a time needs the last one gone
  // before it answers the next.
  void Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

  int fd_;
  client_flow::Connection& connection_;
  AfterHandshake after_;
  bool handshakeDone_ = false;
  int ticketsAtHandshake_ = 0;
  size_t sentAtHandshake_ = 0;
  size_t sent_ = 0;
  TBytes received_;
  std::string failure_;
};

struct FlowCase {
  const char* name;
  uint8_t settings[2];  // see client_flow::Settings::Decode
  std::vector<std::string> serverArgs;
  std::vector<std::string> afterHandshake;  // typed into s_server after each
  int handshakes;
  // What each connection's server sends after its handshake.
  AfterHandshake after[2];
  // The server serves the lenient target's P-256 leaf and the client checks
  // its chain against that target's anchor (client_flow::Settings::CheckChain).
  bool checkChain = false;
  // When set, the second connection meets another server, started with
  // these arguments, which cannot resume the first one's session.
  std::vector<std::string> secondServerArgs = {};
  // The server stops for a while once it has been asked for its request on
  // the first connection, as a server on a loaded machine may: the
  // recording waits for what the connection still needs, however long the
  // silence (within kServerWaitLimit).
  bool serverPauses = false;
};

// How long a pausing server (FlowCase::serverPauses) stays stopped: longer
// than a busy machine's pauses that a recording ended by silence would
// mistake for the end.
constexpr auto kServerPause = std::chrono::seconds(3);

const FlowCase kFlowCases[] = {
    // TLS 1.3, the P-256 certificate by name, a post-handshake request on
    // the first connection and on the second, which resumed the first one's
    // session (its answer must carry a Certificate too).
    {"TLS 1.3 post-handshake requests and resumption",
     {0x53, 0x03},
     {"-tls1_3"},
     {"c\n"},
     2,
     {{2, true}, {1, true}},
     false,
     {},
     true},
    // TLS 1.2, the RSA certificate by name, session ticket, resumption (the
    // tickets come within the handshakes).
    {"TLS 1.2 ticket and resumption", {0x92, 0x02}, {"-tls1_2"}, {}, 2, {{0, false}, {0, false}}},
    // TLS 1.3 and resumption, the chain checked as the lenient target does.
    {"TLS 1.3 with the chain checked",
     {0x03, 0x02},
     {"-tls1_3"},
     {},
     2,
     {{2, false}, {1, false}},
     true},
    // TLS 1.2 and 1.3: the TLS 1.3 session goes to a server that answers
    // with TLS 1.2, which must still find the configured versions and suites
    // beside the session's and make a full handshake.
    {"TLS 1.3 session offered to a TLS 1.2 server",
     {0x05, 0x02},
     {"-tls1_3"},
     {},
     2,
     {{2, false}, {0, false}},
     false,
     {"-tls1_2"}},
};

// Whether the log at Path shows Text at least Times times within a
// minute (a server writes its log as it gets to it).
bool LogShowsTimes(const std::string& path, const std::string& text, int times) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (std::chrono::steady_clock::now() < end) {
    const std::string log = ReadTextFile(path);
    int found = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++found;
    if (found >= times) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

TEST(ClientFlowReplay, RecordedHandshakesReplay) {
  if (!HaveProgram("openssl")) GTEST_SKIP() << "openssl is not installed";
  for (const FlowCase& c : kFlowCases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string pki = std::string(ORVELLE_SOURCE_DIR) + "/fuzz/security_tls/client_flow/";
    std::string cert = pki + "server_p256.pem";
    std::string key = pki + "server_p256.key";
    if (!c.checkChain) {
      ASSERT_TRUE(MakeTestCertificate(dir, cert, key));
    }
    auto serverArgs = [&](int port, const std::vector<std::string>& more) {
      std::vector<std::string> args = OpensslServerArgv(
          port, cert, key,
          {"-verify", "1", "-CAfile",
           std::string(ORVELLE_SOURCE_DIR) + "/fuzz/security_tls/client_flow/ca.pem"});
      if (c.checkChain) {
        args.insert(args.end(), {"-cert_chain", pki + "server_inter.pem"});
      }
      args.insert(args.end(), more.begin(), more.end());
      return args;
    };
    std::unique_ptr<PeerProcess> server;
    const int port = StartPeerOnFreePort(
        server, [&](int chosen) { return serverArgs(chosen, c.serverArgs); },
        dir.File("server.log"));
    ASSERT_GT(port, 0) << ReadTextFile(dir.File("server.log"));
    int secondPort = port;
    std::unique_ptr<PeerProcess> second;
    if (!c.secondServerArgs.empty()) {
      secondPort = StartPeerOnFreePort(
          second, [&](int chosen) { return serverArgs(chosen, c.secondServerArgs); },
          dir.File("second.log"));
      ASSERT_GT(secondPort, 0) << ReadTextFile(dir.File("second.log"));
    }

    client_flow::Settings settings = client_flow::Settings::Decode(c.settings[0], c.settings[1]);
    settings.CheckChain = c.checkChain;
    // Joined before the servers end (declared after them).
    std::vector<std::jthread> resumers;
    std::vector<std::unique_ptr<FlightRecording>> recordings;
    const client_flow::Outcome live = client_flow::RunFlowWith(
        settings,
        [&](int number, client_flow::Connection& connection) {
          recordings.push_back(std::make_unique<FlightRecording>(
              ConnectLoopback(number == 1 ? port : secondPort), connection, c.after[number - 1]));
          return recordings.back()->MakeWire();
        },
        [&](int number) {
          recordings.back()->HandshakeDone();
          // The server takes commands once it has the client's Finished:
          // then it has logged the connection's suite.
          if (c.afterHandshake.empty()) return;
          EXPECT_TRUE(LogShowsTimes(dir.File("server.log"), "CIPHER is", number));
          for (const std::string& line : c.afterHandshake) server->Input(line);
          if (c.serverPauses && number == 1) {
            ASSERT_EQ(kill(server->Pid(), SIGSTOP), 0);
            resumers.emplace_back([pid = server->Pid()] {
              std::this_thread::sleep_for(kServerPause);
              kill(pid, SIGCONT);
            });
          }
        });
    std::string errors;
    for (const std::string& e : live.Errors) errors += "[" + e + "] ";
    for (const auto& r : recordings) {
      if (!r->Failure().empty()) errors += "(" + r->Failure() + ") ";
    }
    ASSERT_EQ(live.Handshakes, c.handshakes)
        << errors << ReadTextFile(dir.File("server.log"))
        << (second ? ReadTextFile(dir.File("second.log")) : std::string());
    for (const auto& r : recordings) EXPECT_EQ(r->Failure(), "");
    // Each connection ends once the server has sent all it sends, never by
    // an alert.
    for (const std::string& e : live.Errors) EXPECT_EQ(e, "Connection is closed");

    TBytes input(c.settings, c.settings + 2);
    for (const auto& r : recordings) client_flow::AppendSegment(input, r->Received());
    const client_flow::Outcome replayed = client_flow::RunInput(input, c.checkChain);
    EXPECT_EQ(replayed.Handshakes, c.handshakes);
    EXPECT_EQ(replayed.Errors, live.Errors);
  }
}

// Records a live connection of a client with Settings to the server that
// Args start (Port in them as "{port}"), which sends After once the
// handshake is complete; the input of the recording.
TBytes RecordFromServer(const uint8_t settingsBytes[2], std::vector<std::string> args,
                        AfterHandshake after, const TempDir& dir, std::string& log) {
  std::unique_ptr<PeerProcess> server;
  const int port = StartPeerOnFreePort(
      server,
      [&](int chosen) {
        std::vector<std::string> withPort = args;
        for (std::string& a : withPort) {
          const size_t at = a.find("{port}");
          if (at != std::string::npos) a.replace(at, 6, std::to_string(chosen));
        }
        return withPort;
      },
      dir.File("server.log"));
  if (port < 0) {
    log = ReadTextFile(dir.File("server.log"));
    return {};
  }
  const client_flow::Settings settings =
      client_flow::Settings::Decode(settingsBytes[0], settingsBytes[1]);
  std::vector<std::unique_ptr<FlightRecording>> recordings;
  const client_flow::Outcome live = client_flow::RunFlowWith(
      settings,
      [&](int, client_flow::Connection& connection) {
        recordings.push_back(
            std::make_unique<FlightRecording>(ConnectLoopback(port), connection, after));
        return recordings.back()->MakeWire();
      },
      [&](int) { recordings.back()->HandshakeDone(); });
  log = ReadTextFile(dir.File("server.log"));
  for (const auto& r : recordings) {
    if (!r->Failure().empty()) log = r->Failure() + "\n" + log;
  }
  if (live.Handshakes != 1 || !recordings.back()->Failure().empty()) return {};
  TBytes input(settingsBytes, settingsBytes + 2);
  for (const auto& r : recordings) client_flow::AppendSegment(input, r->Received());
  return input;
}

// Messages that live servers do not send, put into recorded handshakes
// under the keys the client reads with (the lenient target's crafted seeds
// hold the same messages): each gets the answer the protocol asks for.
TEST(ClientFlowReplay, CraftedMessagesGetTheirAnswers) {
  if (!HaveProgram("openssl")) GTEST_SKIP() << "openssl is not installed";
  using C = client_flow::Crafted;
  TempDir dir;
  std::string cert;
  std::string key;
  ASSERT_TRUE(MakeTestCertificate(dir, cert, key));
  const std::vector<std::string> sServer = {"openssl", "s_server", "-accept", "127.0.0.1:{port}",
                                            "-cert",   cert,       "-key",    key};
  auto with = [](std::vector<std::string> args, std::initializer_list<const char*> more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
  };
  // A server without secure renegotiation.
  const std::vector<std::string> gnutls = {
      "timeout",
      "60",
      "gnutls-serv",
      "--port",
      "{port}",
      "--x509certfile",
      cert,
      "--x509keyfile",
      key,
      "--priority",
      "NORMAL:-VERS-ALL:+VERS-TLS1.2:%DISABLE_SAFE_RENEGOTIATION"};
  const char* invalid = "Protocol error: message is invalid";
  struct Case {
    const char* name;
    C craft;
    uint8_t settings[2];  // see client_flow::Settings::Decode
    std::vector<std::string> server;
    AfterHandshake after;  // what the recorded server sends after its handshake
    int handshakes;
    const char* error;
    uint8_t alert;  // the alert the client sends, 0 for none
  };
  const Case cases[] = {
      {"TLS 1.3 KeyUpdate of two bytes: decode_error",
       C::KeyUpdateLength,
       {0x03, 0x00},
       with(sServer, {"-tls1_3"}),
       {2, false},
       1,
       invalid,
       50},
      {"TLS 1.3 KeyUpdate asking with 2: illegal_parameter",
       C::KeyUpdateValue,
       {0x03, 0x00},
       with(sServer, {"-tls1_3"}),
       {2, false},
       1,
       invalid,
       47},
      {"TLS 1.3 Finished one byte short: decode_error",
       C::FinishedLength,
       {0x03, 0x00},
       with(sServer, {"-tls1_3"}),
       {2, false},
       0,
       invalid,
       50},
      // RFC 8446 4.6.1, 4.2: a ticket's reader passes over the extensions
      // it does not know; one it knows that has no place there gets
      // illegal_parameter.
      {"TLS 1.3 NewSessionTicket with server_name",
       C::TicketMisplacedExtension,
       {0x03, 0x00},
       with(sServer, {"-tls1_3"}),
       {2, false},
       1,
       "Illegal parameter: the TTLSServerNameExtension extension was received in the "
       "NewSessionTicket message",
       47},
      // RFC 8701 4: a ticket's GREASE has any length and content; the
      // ticket is taken and the connection runs to its end.
      {"TLS 1.3 NewSessionTicket with GREASE of five bytes",
       C::TicketGreaseBody,
       {0x03, 0x00},
       with(sServer, {"-tls1_3"}),
       {2, false},
       1,
       "Connection is closed",
       0},
      // RFC 8446 4.6.1: ticket<1..2^16-1>; an empty one does not parse.
      {"TLS 1.3 NewSessionTicket with an empty ticket: decode_error",
       C::TicketEmpty,
       {0x03, 0x00},
       with(sServer, {"-tls1_3"}),
       {2, false},
       1,
       invalid,
       50},
      // RFC 5246 7.4.1.1: ignored; the handshake goes on to its end.
      {"TLS 1.2 HelloRequest during the handshake",
       C::HelloRequestInHandshake,
       {0x02, 0x00},
       with(sServer, {"-tls1_2"}),
       {0, false},
       1,
       "Connection is closed",
       0},
      // RFC 5077 3.3 and RFC 5246 7.2.2: unexpected_message.
      {"TLS 1.2 NewSessionTicket without the extension",
       C::TicketUnasked,
       {0x02, 0x00},
       with(sServer, {"-tls1_2", "-no_ticket"}),
       {0, false},
       0,
       "Session Ticket extension is denied",
       10},
      // RFC 5746 4.2: no_renegotiation.
      {"TLS 1.2 HelloRequest without secure renegotiation",
       C::HelloRequestInsecure,
       {0x02, 0x00},
       gnutls,
       {0, false},
       1,
       "Renegotiation is denied",
       100},
  };

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.server[2] == "gnutls-serv" && !HaveProgram("gnutls-serv")) continue;
    std::string log;
    const TBytes input = RecordFromServer(c.settings, c.server, c.after, dir, log);
    ASSERT_FALSE(input.empty()) << log;
    client_flow::CraftedRun run;
    const client_flow::Outcome outcome = client_flow::RunCrafted(input, c.craft, false, run);
    EXPECT_TRUE(run.Applied);
    EXPECT_EQ(outcome.Handshakes, c.handshakes);
    ASSERT_EQ(outcome.Errors.size(), 1u);
    EXPECT_EQ(outcome.Errors[0], c.error);
    EXPECT_EQ(outcome.AlertsSent[0], c.alert != 0);
    // Under TLS 1.3 the test reads which alert went out.
    if (c.settings[0] == 0x03 && c.alert != 0) {
      EXPECT_EQ(run.SentAlert, std::make_pair(uint8_t{2}, c.alert));
    }
  }
}

TEST(ClientFlowReplay, TruncatedInputsEndWithoutAHandshake) {
  // Inputs the fuzzer made: settings cut short, a length with no bytes
  // behind it, an empty connection.
  const std::vector<TBytes> inputs = {{}, {0x12}, {0x12, 0x00, 0x05}, {0x12, 0x00, 0x00, 0x00}};
  for (const TBytes& input : inputs) {
    const client_flow::Outcome outcome = client_flow::RunInput(input);
    EXPECT_EQ(outcome.Handshakes, 0);
  }
}

}  // namespace
}  // namespace orvelle
