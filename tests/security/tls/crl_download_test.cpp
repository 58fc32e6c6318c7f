// The CRL download against a small HTTP server run by the test on
// loopback, and the TLS client's revocation check against an openssl
// s_server whose certificate a CRL lists.

#include "security/tls/crl_download.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "security/crypto/random/random.h"
#include "security/runtime/exceptions.h"
#include "security/tls/ssl_client.h"
#include "security/tls/support/peer_process.h"
#include "security/tls/support/test_pki.h"
#include "security/tls/system_cert_storages.h"
#include "security/x509/certificate.h"
#include "security/x509/certificate_list.h"
#include "security/x509/crl.h"
#include "security/x509/stores/storage.h"
#include "security/x509/x509_unit.h"

namespace orvelle {
namespace {

using Clock = std::chrono::steady_clock;
using tls_test::PeerProcess;
using tls_test::RunProgram;
using tls_test::TempDir;

// The time limit of a download, and of the server's waits, where the time
// is not what a test checks: the largest bodies take seconds in a sanitizer
// build on a busy machine.
constexpr int kAmpleSeconds = 120;

// The body the server hands out: not a CRL, just recognisable bytes.
std::string Body() {
  // The letters repeat every 26 bytes, so lost, doubled or shifted bytes show up in a comparison.
  // The last one, at index 4999, is 4999 % 26 = 7, an 'h'.
  std::string body;
  for (int i = 0; i < 5000; ++i) body.push_back(static_cast<char>('a' + i % 26));
  return body;
}

// One connection at a time; the answer depends on the path asked for.
class TTestHttpServer {
 public:
  // The port in the zeroed address is 0, so bind takes a free one and getsockname writes it back
  // for ntohs. If a call in that chain fails, port_ stays 0 and no thread starts, which is why the
  // tests check Port() before they ask for anything.
  TTestHttpServer() {
    listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    if (::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(listen_, 8) != 0 ||
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &length) != 0) {
      return;
    }
    port_ = ntohs(a.sin_port);
    // The eventfd must exist before the thread starts, since Run polls it from its first wait on.
    wake_ = ::eventfd(0, EFD_CLOEXEC);
    thread_ = std::thread([this] { Run(); });
  }
  ~TTestHttpServer() {
    if (thread_.joinable()) {
      // Nothing reads the eventfd, so after this one write it stays readable and each later Wait
      // returns false. That gets the thread out of an answer in progress as well as out of the
      // accept loop.
      const uint64_t one = 1;
      (void)!::write(wake_, &one, sizeof one);
      // The join comes before the closes because the thread still polls both descriptors until it
      // ends.
      thread_.join();
    }
    if (wake_ >= 0) ::close(wake_);
    if (listen_ >= 0) ::close(listen_);
  }
  int Port() const { return port_; }
  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

 private:
  // Waits for Fd or the wake; false on the wake or after Ms.
  bool Wait(int fd, short events, int ms) {
    // A negative Ms waits without limit. An error or hang-up on Fd also sets its revents and
    // counts as ready, so the send or recv that follows reports it.
    pollfd fds[2] = {{fd, events, 0}, {wake_, POLLIN, 0}};
    return ::poll(fds, 2, ms) > 0 && fds[1].revents == 0 && fds[0].revents != 0;
  }
  bool SendAll(int fd, const std::string& text) {
    size_t at = 0;
    while (at < text.size()) {
      if (!Wait(fd, POLLOUT, kAmpleSeconds * 1000)) return false;
      // A send may take just part of the text, hence the running offset. MSG_NOSIGNAL turns a
      // write to a closed connection into an error return; without it SIGPIPE would end the test
      // process when the client hangs up early, as it may on an oversized answer.
      const ssize_t n = ::send(fd, text.data() + at, text.size() - at, MSG_NOSIGNAL);
      if (n <= 0) return false;
      at += static_cast<size_t>(n);
    }
    return true;
  }
  void Run() {
    for (;;) {
      if (!Wait(listen_, POLLIN, -1)) return;
      const int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      std::string request;
      char buffer[1024];
      // The request may arrive in pieces, so reading goes on until the blank line that ends its
      // header, or until the client closes or a wait fails.
      while (request.find("\r\n\r\n") == std::string::npos &&
             Wait(fd, POLLIN, kAmpleSeconds * 1000)) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        request.append(buffer, static_cast<size_t>(n));
      }
      // Takes the text between the first two spaces: in "GET /root.crl HTTP/1.1" start is 4 and
      // the next space is at 13, which gives the 9 characters "/root.crl". With no space at all,
      // npos + 1 wraps to 0 and the whole text becomes the path, which ends in the 404 answer.
      const size_t start = request.find(' ') + 1;
      Answer(fd, request.substr(start, request.find(' ', start) - start));
      ::close(fd);
    }
  }
  void Answer(int fd, const std::string& path) {
    const std::string body = Body();
    if (path == "/root.crl") {
      // Content-Length counts the body alone, so a client that reads on to the end of the stream
      // would return the extra text and fail the comparison.
      SendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
                      "\r\nConnection: close\r\n\r\n" + body + "trailing bytes are ignored");
    } else if (path == "/chunked") {
      std::string chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
      // Chunk sizes are hexadecimal: "10" is 16 bytes, here with a chunk extension the client has
      // to skip. The second chunk holds the other 5000 - 16 = 4984 bytes, sent as "1378", and the
      // zero chunk ends the body.
      chunked += "10;name=value\r\n" + body.substr(0, 16) + "\r\n";
      char size[16];
      std::snprintf(size, sizeof size, "%zX", body.size() - 16);
      chunked += std::string(size) + "\r\n" + body.substr(16) + "\r\n0\r\n\r\n";
      SendAll(fd, chunked);
    } else if (path == "/plain") {
      // HTTP/1.0 style: no length, the end of the stream ends the body.
      SendAll(fd, "HTTP/1.0 200 OK\r\n\r\n" + body);
    } else if (path == "/moved") {
      // The location has no scheme or host, so the client has to resolve it against the URL it
      // asked for.
      SendAll(fd, "HTTP/1.1 302 Found\r\nLocation: /root.crl\r\nContent-Length: 0\r\n\r\n");
    } else if (path == "/absolute") {
      SendAll(fd, "HTTP/1.1 301 Moved\r\nLocation: " + Url("/chunked") + "\r\n\r\n");
    } else if (path.rfind("/hop", 0) == 0) {
      // /hopN sends to /hop(N+1): five hops are followed, six are not.
      const int n = std::atoi(path.c_str() + 4);
      // From /hop1 the answers lead through /hop2, /hop3, /hop4 and /hop5 to /root.crl, five
      // redirects. Starting at /hop0 adds a sixth.
      const std::string next = n >= 5 ? "/root.crl" : "/hop" + std::to_string(n + 1);
      SendAll(fd, "HTTP/1.1 307 Again\r\nLocation: " + next + "\r\n\r\n");
    } else if (path == "/huge") {
      // One byte over the limit is announced and no body follows, so the refusal has to come from
      // the header alone.
      SendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(kMaxCRLDownloadSize + 1) +
                      "\r\n\r\n");
    } else if (path == "/stream") {
      // No length, and more than the limit.
      std::string block(1 << 20, 'x');
      if (!SendAll(fd, "HTTP/1.1 200 OK\r\n\r\n")) return;
      // Sends more than a whole block beyond the limit. The client may hang up before that, in
      // which case SendAll fails and the answer just ends.
      for (size_t sent = 0; sent <= kMaxCRLDownloadSize + block.size(); sent += block.size()) {
        if (!SendAll(fd, block)) return;
      }
    } else if (path == "/longheader") {
      // The filler value alone is as long as the limit, so the status line and the field name push
      // the header over it.
      SendAll(fd, "HTTP/1.1 200 OK\r\nX-Filler: " + std::string(kMaxCRLResponseHeaderSize, 'f') +
                      "\r\n\r\n");
    } else if (path == "/bigchunk") {
      // Hexadecimal 2000001 is 33554433, one more than 32 * 1024 * 1024. No chunk data follows, so
      // the size line itself must be refused.
      SendAll(fd, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2000001\r\n");
    } else if (path == "/silent") {
      // The request has been read, so the socket becomes readable when the client gives up and
      // closes. The wait then ends well before its 10 seconds, as it does on the wake from the
      // destructor.
      Wait(fd, POLLIN, 10000);
    } else {
      SendAll(fd, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
    }
  }

  int listen_ = -1;
  int wake_ = -1;
  int port_ = 0;
  std::thread thread_;
};

std::string Text(const TBytes& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// Returns the error text of a download that throws Exception, and an empty string for one that
// succeeds. Other exception types pass through and fail the test.
std::string FailureOf(const std::string& url, int timeoutSeconds = kAmpleSeconds) {
  try {
    DownloadCRLData(url, nullptr, timeoutSeconds);
  } catch (const Exception& e) {
    return e.what();
  }
  return "";
}

TEST(CrlDownload, BodiesRedirectsAndFailures) {
  TTestHttpServer server;
  ASSERT_GT(server.Port(), 0);
  EXPECT_EQ(Text(DownloadCRLData(server.Url("/root.crl"), nullptr, kAmpleSeconds)), Body());
  EXPECT_EQ(Text(DownloadCRLData(server.Url("/chunked"), nullptr, kAmpleSeconds)), Body());
  EXPECT_EQ(Text(DownloadCRLData(server.Url("/plain"), nullptr, kAmpleSeconds)), Body());
  EXPECT_EQ(Text(DownloadCRLData(server.Url("/moved"), nullptr, kAmpleSeconds)), Body());
  EXPECT_EQ(Text(DownloadCRLData(server.Url("/absolute"), nullptr, kAmpleSeconds)), Body());
  EXPECT_EQ(Text(DownloadCRLData(server.Url("/hop1"), nullptr, kAmpleSeconds)), Body());

  struct Case {
    const char* name;
    std::string url;
    const char* expected;
  };
  const Case kCases[] = {
      {"six redirects", server.Url("/hop0"), "too many redirects"},
      {"not found", server.Url("/missing"), "HTTP status 404"},
      {"a length over the limit", server.Url("/huge"), "larger than 32 MB"},
      {"a stream over the limit", server.Url("/stream"), "larger than 32 MB"},
      {"a chunk over the limit", server.Url("/bigchunk"), "larger than 32 MB"},
      {"a header over the limit", server.Url("/longheader"), "header is too long"},
      {"ldap", "ldap://crl.test/cn=root", "unsupported location"},
      {"no host", "http:///root.crl", "bad location"},
      {"a bad port", "http://127.0.0.1:99999/x", "bad port"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string failure = FailureOf(c.url);
    // A download that wrongly succeeds gives an empty text, in which no expected part is found, so
    // it fails here too.
    EXPECT_NE(failure.find(c.expected), std::string::npos) << failure;
  }
}

TEST(CrlDownload, ASilentServerTimesOut) {
  TTestHttpServer server;
  ASSERT_GT(server.Port(), 0);
  const auto start = Clock::now();
  const std::string failure = FailureOf(server.Url("/silent"), 1);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  EXPECT_NE(failure.find("time-out"), std::string::npos) << failure;
  // The lower bound shows that the client waited out its one second instead of failing at once.
  // The upper one lies well under the server's 10-second wait, so the failure cannot come from the
  // server closing the connection.
  EXPECT_GE(seconds, 0.9);
  EXPECT_LT(seconds, 4.0);
  // A refused port fails at once.
  const int port = tls_test::FreeLoopbackPort();
  EXPECT_FALSE(FailureOf("http://127.0.0.1:" + std::to_string(port) + "/x").empty());
}

TEST(CrlDownload, HttpsThroughTheProgramsOwnClient) {
  if (!tls_test::TestPki::Available()) GTEST_SKIP() << "openssl could not make the test PKI";
  InitializeGlobalRandom();
  InitializeX509Unit();
  const char* saved = std::getenv("SSL_CERT_FILE");
  // The value is copied because setenv may invalidate the pointer getenv returned. Further down,
  // the pointer is just compared with null, to tell a variable that was unset from one that was
  // empty.
  const std::string savedValue = saved != nullptr ? saved : "";
  setenv("SSL_CERT_FILE", tls_test::TestPki::Bundle().c_str(), 1);
  CreateSystemCertStorages();
  {
    // The clock, folder and server live in this inner block so that they are gone before the
    // services are freed. The server is declared after the folder and is therefore destroyed
    // first, while its working folder still exists.
    tls_test::PkiClock clock;
    TempDir www;
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the server starts.
    std::ofstream(www.File("root.crl"), std::ios::binary) << Body();
    std::unique_ptr<PeerProcess> server;
    // s_server -WWW serves the files of its working folder.
    const int port = tls_test::StartPeerOnFreePort(
        server,
        [&](int chosen) {
          return std::vector<std::string>{
              "sh", "-c",
              "cd '" + www.Path() + "' && exec openssl s_server -accept 127.0.0.1:" +
                  std::to_string(chosen) + " -cert '" + tls_test::TestPki::Pem("good") +
                  "' -key '" + tls_test::TestPki::Key("good") + "' -cert_chain '" +
                  tls_test::TestPki::Pem("inter") + "' -WWW"};
        },
        www.File("server.log"));
    // No early return: the services are ended below whatever happens.
    EXPECT_GT(port, 0) << ReadTextFile(www.File("server.log"));
    const std::string url = "https://127.0.0.1:" + std::to_string(port) + "/root.crl";
    try {
      EXPECT_EQ(Text(DownloadCRLData(url, nullptr, kAmpleSeconds)), Body());
    } catch (const Exception& e) {
      // The exception is recorded here instead of leaving the test, so that the cleanup and the
      // restored environment variable below are still reached.
      ADD_FAILURE() << e.what();
    }
  }
  FreeSystemCertStorages();
  FinalizeX509Unit();
  if (saved != nullptr) {
    setenv("SSL_CERT_FILE", savedValue.c_str(), 1);
  } else {
    unsetenv("SSL_CERT_FILE");
  }
}

// ---- The client's revocation check in a real handshake ----

class ClientCrlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!tls_test::HaveProgram("openssl")) GTEST_SKIP() << "no openssl";
    const std::string script =
        std::string(ORVELLE_SOURCE_DIR) + "/tests/security/x509/data/make_test_crls.sh";
    if (RunProgram({"sh", script, dir_.Path()}, "", 60000) != 0) {
      GTEST_SKIP() << "openssl could not make the test CRLs";
    }
    InitializeGlobalRandom();
    InitializeX509Unit();
    // No download may leave a file in the user's cache.
    SetGlobalCRLStorage(std::make_unique<TScMemoryStorage>());
    auto root = Load<TScCertificate>("root.pem");
    root->SetName("root");
    trust_.GetCertificates()->Add(root);
  }
  void TearDown() override {
    // The server is stopped before the X.509 unit is finalized, and while the folder with its key
    // and log still exists.
    server_.reset();
    FinalizeX509Unit();
  }

  template <class T>
  std::shared_ptr<T> Load(const std::string& file) {
    auto item = std::make_shared<T>();
    std::ifstream in(dir_.File(file), std::ios::binary);
    item->ImportFrom(in);
    return item;
  }
  // s_server with the revoked leaf; the port.
  int Serve() {
    return tls_test::StartPeerOnFreePort(
        server_,
        [this](int port) {
          return tls_test::OpensslServerArgv(port, dir_.File("revoked.pem"), dir_.File("leaf.key"));
        },
        dir_.File("server.log"));
  }
  // A handshake with CRLs from the handler only; the error text, '' when
  // it went through.
  std::string Handshake(int port, bool disableCRLValidation, int* asked) {
    // Both Connect and SetIsSecure are inside the try, so a failed connection also comes back as
    // text; a caller that expects a refusal has to look at the wording.
    TScSSLClient client;
    client.SetHostName("127.0.0.1");
    client.SetPort(port);
    client.SetTimeout(5);
    client.SetStorage(&trust_);
    client.SecurityOptions().TrustStorageCertificates = true;
    client.SecurityOptions().ServerName = "crl.leaf";
    client.SecurityOptions().AllowLoadCRLByHttp = false;
    client.SecurityOptions().DisableCRLValidation = disableCRLValidation;
    auto crl = Load<TScCRL>("root.crl");
    client.OnObtainCRL = [&](void*, const TScGeneralNames&, bool, std::shared_ptr<TScCRL>& out) {
      // Adds to the caller's counter without resetting it, so a test that makes several handshakes
      // has to zero it in between.
      ++*asked;
      out = crl;
    };
    try {
      client.Connect();
      client.SetIsSecure(true);
    } catch (const Exception& e) {
      return e.what();
    }
    return "";
  }

  TempDir dir_;
  TScMemoryStorage trust_;
  std::unique_ptr<PeerProcess> server_;
};

TEST_F(ClientCrlTest, ARevokedServerIsRefusedUnlessCRLsAreOff) {
  const int port = Serve();
  ASSERT_GT(port, 0);
  int asked = 0;
  // Both handshakes use the same server and certificate and differ just in DisableCRLValidation,
  // so the success of the second shows that the CRL caused the first refusal.
  const std::string failure = Handshake(port, false, &asked);
  EXPECT_NE(failure.find("revoked"), std::string::npos) << failure;
  // The handler may be asked more than once in a handshake, so the check is for at least one call.
  EXPECT_GE(asked, 1);

  asked = 0;
  EXPECT_EQ(Handshake(port, true, &asked), "");
  // Zero calls show that the check was skipped altogether, not run with its result ignored.
  EXPECT_EQ(asked, 0);
}

}  // namespace
}  // namespace orvelle
