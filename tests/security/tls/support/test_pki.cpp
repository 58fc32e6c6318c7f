/*
 * Pins the clock to the test certificates and starts openssl and gnutls servers that present them.
 * Both server constructors give StartPeerOnFreePort a callback that builds the command line for a
 * given port, and keep the port it returns.
 */
#include "test_pki.h"

#include <chrono>
#include <thread>

namespace orvelle::tls_test {

PkiClock::PkiClock(double extraDays)
    : previous_(
          SetClock(std::make_shared<ManualClock>(TestPki::MadeAtUtc() + 1.0 / 24 + extraDays))) {}

PkiClock::~PkiClock() {
  // Puts back the clock that was in force before, so nested pins have to end in reverse order.
  SetClock(previous_);
}

PkiServer::PkiServer(std::string_view name, std::string_view chainFile,
                     std::vector<std::string> extraArgs) {
  const auto argvFor = [&](int port) {
    std::vector<std::string> argv = OpensslServerArgv(port, TestPki::Pem(name), TestPki::Key(name));
    if (!chainFile.empty()) {
      argv.push_back("-cert_chain");
      argv.push_back(TestPki::Dir() + "/" + std::string(chainFile));
    }
    argv.insert(argv.end(), extraArgs.begin(), extraArgs.end());
    return argv;
  };
  port_ = StartPeerOnFreePort(process_, argvFor, dir_.File("server.log"));
}

bool PkiServer::LogShows(std::string_view text, int timeoutMs) const {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  // The log is read and searched before the deadline is checked, so a timeout of 0 still looks
  // once.
  while (Log().find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

bool PkiGnutlsServer::Available() {
  return HaveProgram("gnutls-serv") && HaveProgram("timeout");
}

PkiGnutlsServer::PkiGnutlsServer(std::string_view name, std::vector<std::string> extraArgs) {
  const auto argvFor = [&](int port) {
    return GnutlsServerArgv(port, TestPki::Pem(name), TestPki::Key(name), extraArgs);
  };
  port_ = StartPeerOnFreePort(process_, argvFor, dir_.File("gnutls.log"));
}

}  // namespace orvelle::tls_test
