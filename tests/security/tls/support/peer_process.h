#pragma once

// Real TLS peers on loopback for the tests: a child process owned by a
// fixture object that ends it by its own process id, plus the socket helpers
// such tests need. Folders and programs are the security tests' shared ones.

#include <sys/types.h>

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "security/runtime/types.h"
#include "security/support/test_folders.h"
#include "security/support/test_programs.h"

namespace orvelle::tls_test {

using security_test::HaveProgram;
using security_test::ReadTextFile;
using security_test::RunProgram;
using security_test::TempDir;

// A self-signed P-256 certificate for CN=localhost and its key, made with
// openssl in Dir. False when openssl failed.
bool MakeTestCertificate(const TempDir& dir, std::string& certPath, std::string& keyPath);

// A port of 127.0.0.1 that was free a moment ago, chosen at random below the
// ephemeral range so that no outgoing connection takes it before the peer
// binds it.
int FreeLoopbackPort();
// A socket listening on a free port of 127.0.0.1 (stored in Port); -1 when
// none could be made. The caller closes it.
int ListenLoopback(int& port, int backlog = 4);

// A loopback port whose connects complete (through the backlog) but that
// never accepts or answers: a server or proxy that leaves the client
// waiting. The socket closes with the object.
class SilentListener {
 public:
  SilentListener() : fd_(ListenLoopback(port_)) {}
  ~SilentListener();
  SilentListener(const SilentListener&) = delete;
  SilentListener& operator=(const SilentListener&) = delete;
  int Port() const { return port_; }
  // Waits up to TimeoutMs until a connect has reached the backlog; false
  // when none came.
  bool WaitForConnect(int timeoutMs) const;

 private:
  int port_ = 0;
  int fd_ = -1;
};

// A process started by a test. Its standard input is a pipe the fixture
// keeps open (servers that read commands from it stay up); its output goes
// to LogPath. The destructor ends it by its process id: SIGTERM, then
// SIGKILL when it does not go within two seconds. When the test process
// ends without it (an abort, a kill), it dies all the same
// (tests/support/owned_process.h).
class PeerProcess {
 public:
  PeerProcess(const std::vector<std::string>& argv, const std::string& logPath);
  ~PeerProcess();
  PeerProcess(const PeerProcess&) = delete;
  PeerProcess& operator=(const PeerProcess&) = delete;

  pid_t Pid() const { return pid_; }
  bool Running();
  // Waits until this process (or a process of its group) listens on Port
  // and 127.0.0.1:Port accepts connections; false when the process ended
  // (a peer that could not bind the port ends), its log says it lost the
  // port (see LostThePort), or the time ran out. The
  // limit bounds a peer that never listens: on a busy machine a peer may
  // take seconds to start.
  bool WaitForPort(int port, int timeoutMs = 60000);
  // Whether the process ended because its port was taken (its log says
  // "Address already in use"): a caller may start it again on another.
  static bool LostThePort(const std::string& logPath);
  void Stop();
  // Writes text to the process's standard input (commands of s_server).
  void Input(const std::string& text);

 private:
  std::string logPath_;
  pid_t pid_ = -1;
  int stdin_ = -1;
};

// openssl s_server on 127.0.0.1:Port with the certificate and key files,
// and More after them.
std::vector<std::string> OpensslServerArgv(int port, const std::string& cert,
                                           const std::string& key,
                                           const std::vector<std::string>& more = {});

// gnutls-serv on Port (every address of both families) with the certificate
// and key files, and More after them. gnutls-serv never ends by itself:
// `timeout` bounds its life should its test process not end it.
std::vector<std::string> GnutlsServerArgv(int port, const std::string& cert, const std::string& key,
                                          const std::vector<std::string>& more = {});

// Starts the peer ArgvFor(port) gives on a free loopback port, its output
// going to LogPath, and waits until it listens there (Peer holds it; a peer
// Peer held before ends first). When another process took the port first,
// starts it again on another. The port, or -1 when the peer never listened
// (its log says why).
int StartPeerOnFreePort(std::unique_ptr<PeerProcess>& peer,
                        const std::function<std::vector<std::string>(int port)>& argvFor,
                        const std::string& logPath);

// Socket helpers; every wait is bounded.
int ConnectLoopback(int port, int timeoutMs = 5000);
void SendAll(int fd, std::span<const uint8_t> bytes);
// Exactly Count bytes, or fewer when the peer closes or the time runs out.
TBytes ReadBytes(int fd, size_t count, int timeoutMs = 5000);
// One record: 5 header bytes and the fragment; empty when none came.
TBytes ReadRecord(int fd, int timeoutMs = 5000);

}  // namespace orvelle::tls_test
