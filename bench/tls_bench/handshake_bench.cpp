// Full client handshakes (the certificate checker's sequence: connect,
// handshake, close_notify) against a loopback `openssl s_server` that the
// benchmark starts and ends by its process id.
//
// BM_HandshakeVsOpenSslSTime runs `openssl s_time -new` against the same
// kind of server in the same run and reports both rates and their ratio
// (handshake_vs_openssl; the bar is 0.7).

#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/openssl_speed.h"
#include "security/crypto/random/random.h"
#include "security/tls/ssl_client.h"
#include "tests/support/owned_process.h"

namespace {

using orvelle::TScCertificate;
using orvelle::TScCertificateStatusSet;
using orvelle::TScSSLClient;
using orvelle::TScSSLProtocol;

int FreePort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  close(fd);
  return ntohs(a.sin_port);
}

bool PortOpen(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  close(fd);
  return ok;
}

// A temporary folder with a certificate and key of one kind.
struct Credentials {
  explicit Credentials(const std::string& keyArgs) {
    char pattern[] = "/tmp/orvelle_tls_bench_XXXXXX";
    dir = mkdtemp(pattern);
    const std::string command = "openssl req -x509 " + keyArgs +
                                " -nodes -days 2 -subj /CN=localhost -keyout " + dir +
                                "/key.pem -out " + dir + "/cert.pem > /dev/null 2>&1";
    ok = std::system(command.c_str()) == 0;
  }
  ~Credentials() { std::filesystem::remove_all(dir); }
  std::string dir;
  bool ok = false;
};

// s_server on a free port, ended by its process id.
class Server {
 public:
  Server(const Credentials& credentials, std::vector<std::string> args) {
    port_ = FreePort();
    std::vector<std::string> argv = {"openssl",
                                     "s_server",
                                     "-quiet",
                                     "-accept",
                                     "127.0.0.1:" + std::to_string(port_),
                                     "-cert",
                                     credentials.dir + "/cert.pem",
                                     "-key",
                                     credentials.dir + "/key.pem"};
    argv.insert(argv.end(), args.begin(), args.end());
    // The server dies with the benchmark however that ends.
    pid_ = orvelle_test::StartOwnedProcess(argv, orvelle_test::OwnedProcessIo{});
    // Up to a minute for the server to listen: a bound for one that never
    // does, far above what a busy machine takes.
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (pid_ > 0 && !PortOpen(port_) && std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  ~Server() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status = 0;
      if (!orvelle_test::AwaitOwnedProcess(pid_, std::chrono::seconds(10), status)) {
        orvelle_test::EndOwnedProcess(pid_);
      }
    }
  }
  int Port() const { return port_; }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};

// The checker's sequence; false on any failure.
bool Handshake(int port) {
  try {
    TScSSLClient client;
    client.SetHostName("127.0.0.1");
    client.SetPort(port);
    client.SetTimeout(5);
    client.SetProtocols({TScSSLProtocol::spTls1, TScSSLProtocol::spTls11, TScSSLProtocol::spTls12,
                         TScSSLProtocol::spTls13});
    auto& security = client.SecurityOptions();
    security.IgnoreServerCertificateValidity = true;
    security.IgnoreServerCertificateConstraints = true;
    security.IgnoreServerCertificateInsecurity = true;
    security.TrustSelfSignedCertificate = true;
    security.DisableCRLValidation = true;
    security.ServerName = "localhost";
    // As the checker does: the chain check runs, its verdict is kept and
    // the handshake goes on.
    client.OnServerCertificateValidation = [](TScSSLClient&, TScCertificate*,
                                              const std::vector<TScCertificate*>&,
                                              TScCertificateStatusSet& errors) { errors = {}; };
    client.Connect();
    client.SetIsSecure(true);
    client.Disconnect();
    return client.GetSessionInfo() != nullptr;
  } catch (const std::exception&) {
    return false;
  }
}

void RunHandshakes(benchmark::State& state, const char* keyArgs, std::vector<std::string> args) {
  orvelle::InitializeGlobalRandom();
  Credentials credentials(keyArgs);
  if (!credentials.ok) {
    state.SkipWithError("openssl could not make a certificate");
    return;
  }
  Server server(credentials, std::move(args));
  for (auto _ : state) {
    if (!Handshake(server.Port())) {
      state.SkipWithError("handshake failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_HandshakeTls13X25519EcdsaP256(benchmark::State& state) {
  RunHandshakes(state, "-newkey ec -pkeyopt ec_paramgen_curve:P-256", {"-tls1_3"});
}
BENCHMARK(BM_HandshakeTls13X25519EcdsaP256)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HandshakeTls12EcdheRsa2048(benchmark::State& state) {
  RunHandshakes(state, "-newkey rsa:2048", {"-tls1_2", "-cipher", "ECDHE-RSA-AES128-GCM-SHA256"});
}
BENCHMARK(BM_HandshakeTls12EcdheRsa2048)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HandshakeTls13HrrFfdhe2048(benchmark::State& state) {
  RunHandshakes(state, "-newkey ec -pkeyopt ec_paramgen_curve:P-256",
                {"-tls1_3", "-groups", "ffdhe2048"});
}
BENCHMARK(BM_HandshakeTls13HrrFfdhe2048)->Unit(benchmark::kMillisecond)->UseRealTime();

// Our rate and `openssl s_time -new` against the same kind of server.
void BM_HandshakeVsOpenSslSTime(benchmark::State& state) {
  orvelle::InitializeGlobalRandom();
  Credentials credentials("-newkey ec -pkeyopt ec_paramgen_curve:P-256");
  if (!credentials.ok) {
    state.SkipWithError("openssl could not make a certificate");
    return;
  }
  Server server(credentials, {"-tls1_3"});
  double ours = 0;
  double theirs = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    int n = 0;
    while (std::chrono::steady_clock::now() - start < std::chrono::seconds(3)) {
      if (!Handshake(server.Port())) {
        state.SkipWithError("handshake failed");
        return;
      }
      ++n;
    }
    ours = n / std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    const std::string command =
        "openssl s_time -connect 127.0.0.1:" + std::to_string(server.Port()) +
        " -new -time 3 2>/dev/null";
    const std::string output = orvelle::bench_support::CommandOutput(command);
    // "N connections in T real seconds"
    std::smatch m;
    const std::regex real(R"((\d+) connections in (\d+) real seconds)");
    if (std::regex_search(output, m, real) && std::stod(m[2].str()) > 0) {
      theirs = std::stod(m[1].str()) / std::stod(m[2].str());
    }
  }
  state.counters["ours_per_s"] = ours;
  state.counters["openssl_per_s"] = theirs;
  state.counters["handshake_vs_openssl"] = theirs > 0 ? ours / theirs : 0;
}
BENCHMARK(BM_HandshakeVsOpenSslSTime)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
