#include "peer_process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>

#include "tests/support/owned_process.h"

namespace orvelle::tls_test {

namespace {

using Clock = std::chrono::steady_clock;

int MillisecondsLeft(Clock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

}  // namespace

bool MakeTestCertificate(const TempDir& dir, std::string& certPath, std::string& keyPath) {
  certPath = dir.File("cert.pem");
  keyPath = dir.File("key.pem");
  return RunProgram({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                     "ec_paramgen_curve:P-256", "-nodes", "-days", "2", "-subj", "/CN=localhost",
                     "-keyout", keyPath, "-out", certPath},
                    dir.File("req.log")) == 0;
}

namespace {

// Whether a listener could bind Port on Address now (SO_REUSEADDR, as the
// peers set it, so a connection of the last test in TIME_WAIT does not count).
bool PortBindable(in_addr_t address, int port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(address);
  a.sin_port = htons(static_cast<uint16_t>(port));
  const bool ok = bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  close(fd);
  return ok;
}

}  // namespace

int FreeLoopbackPort() {
  // A peer binds the port only after it has started. A port the kernel hands
  // out for bind(0) lies in the ephemeral range, where every outgoing
  // connection of the machine (the tests of other processes among them)
  // takes its local port, and one of them can take it in that moment: the
  // peer then fails with "Address already in use". Ports below that range
  // are taken only by listeners that ask for them, such as other tests'
  // peers, which choose at random among thousands.
  constexpr int kFirst = 20000;
  constexpr int kCount = 12000;  // up to 31999, below Linux's ephemeral range
  static std::mt19937 random(static_cast<uint32_t>(getpid()) * 2654435761u ^
                             static_cast<uint32_t>(Clock::now().time_since_epoch().count()));
  static std::mutex lock;
  const std::lock_guard<std::mutex> hold(lock);
  for (int attempt = 0; attempt < 200; ++attempt) {
    const int port = kFirst + static_cast<int>(random() % kCount);
    // gnutls-serv listens on every interface, the others on 127.0.0.1.
    if (PortBindable(INADDR_LOOPBACK, port) && PortBindable(INADDR_ANY, port)) return port;
  }
  int port = -1;
  const int fd = ListenLoopback(port, 1);
  if (fd >= 0) close(fd);
  return port;
}

int ListenLoopback(int& port, int backlog) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      listen(fd, backlog) != 0 || getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    if (fd >= 0) close(fd);
    port = 0;
    return -1;
  }
  port = ntohs(a.sin_port);
  return fd;
}

SilentListener::~SilentListener() {
  if (fd_ >= 0) close(fd_);
}

bool SilentListener::WaitForConnect(int timeoutMs) const {
  pollfd p{fd_, POLLIN, 0};
  return fd_ >= 0 && poll(&p, 1, timeoutMs) == 1;
}

PeerProcess::PeerProcess(const std::vector<std::string>& argv, const std::string& logPath)
    : logPath_(logPath) {
  // The program empties its log only once it runs: until then a wait that
  // reads the log would find the lines of the last peer that wrote there.
  if (!logPath.empty()) std::ofstream(logPath, std::ios::trunc);
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return;
  pid_ = security_test::SpawnProgram(argv, fds[0], logPath);
  close(fds[0]);
  stdin_ = fds[1];
}

PeerProcess::~PeerProcess() {
  Stop();
}

bool PeerProcess::Running() {
  if (pid_ < 0) return false;
  int status = 0;
  if (orvelle_test::AwaitOwnedProcess(pid_, std::chrono::milliseconds(0), status)) {
    pid_ = -1;
    return false;
  }
  return true;
}

namespace {

// The inodes of the sockets listening on Port that a connect to 127.0.0.1
// reaches. An IPv4 listener on the address (or on every address) takes such
// a connect before any IPv6 one: gnutls-serv, whose IPv4 bind failed, still
// listens on IPv6, and that socket is not the one the test talks to.
std::vector<std::string> ListeningInodes(int port) {
  std::vector<std::string> inodes;
  for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    const bool ipv6 = table == std::string_view("/proc/net/tcp6");
    if (ipv6 && !inodes.empty()) break;
    std::ifstream in(table);
    std::string line;
    std::getline(in, line);  // the header
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
      fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >>
          timeout >> inode;
      const size_t colon = local.rfind(':');
      if (state != "0A" || colon == std::string::npos) continue;  // 0A: LISTEN
      const std::string address = local.substr(0, colon);
      if (!ipv6 && address != "0100007F" && address != "00000000") continue;
      if (std::strtol(local.c_str() + colon + 1, nullptr, 16) == port) inodes.push_back(inode);
    }
  }
  return inodes;
}

// The process group of the process of ProcessFolder (in /proc), or -1 when
// it cannot be read: the process may have ended since the folder was listed,
// and a read of its stat then fails (ESRCH).
long ProcessGroupOf(const std::filesystem::path& processFolder) {
  // Field 5 of stat is the process group; the name (field 2) may hold
  // spaces, so the fields are counted after its closing parenthesis.
  std::ifstream stat(processFolder / "stat");
  std::string text;
  if (!std::getline(stat, text)) return -1;
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream rest(text.substr(close + 1));
  std::string state;
  long parent = 0, processGroup = -1;
  if (!(rest >> state >> parent >> processGroup)) return -1;
  return processGroup;
}

// Whether a process of group Group holds one of the sockets Inodes. Every
// step takes an error code: processes come and go while /proc is read.
bool GroupHoldsSocket(pid_t group, const std::vector<std::string>& inodes) {
  namespace fs = std::filesystem;
  std::error_code ec;
  for (fs::directory_iterator process("/proc", ec), end; !ec && process != end;
       process.increment(ec)) {
    const std::string name = process->path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    if (ProcessGroupOf(process->path()) != group) continue;
    std::error_code fdError;
    for (fs::directory_iterator fd(process->path() / "fd", fdError); !fdError && fd != end;
         fd.increment(fdError)) {
      std::error_code linkError;
      const std::string target = fs::read_symlink(fd->path(), linkError).string();
      for (const std::string& inode : inodes) {
        if (!linkError && target == "socket:[" + inode + "]") return true;
      }
    }
  }
  return false;
}

}  // namespace

bool PeerProcess::WaitForPort(int port, int timeoutMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (Running()) {
    // The port is ours once this peer (or a child of it, such as the server
    // that `timeout` runs) listens on it: another test's peer may have
    // taken the port since it was found free, and this one then fails to
    // bind it while that one answers.
    const int fd = ConnectLoopback(port, 200);
    if (fd >= 0) close(fd);
    if (fd >= 0 && GroupHoldsSocket(pid_, ListeningInodes(port))) return true;
    // A peer may go on without the port: gnutls-serv listens on the IPv6
    // address alone when its IPv4 bind failed.
    if (LostThePort(logPath_)) return false;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

bool PeerProcess::LostThePort(const std::string& logPath) {
  // openssl writes "BIO_bind:Address already in use", gnutls-serv
  // "bind() failed: Address already in use".
  return ReadTextFile(logPath).find("Address already in use") != std::string::npos;
}

std::vector<std::string> OpensslServerArgv(int port, const std::string& cert,
                                           const std::string& key,
                                           const std::vector<std::string>& more) {
  std::vector<std::string> argv = {
      "openssl", "s_server", "-accept", "127.0.0.1:" + std::to_string(port),
      "-cert",   cert,       "-key",    key};
  argv.insert(argv.end(), more.begin(), more.end());
  return argv;
}

std::vector<std::string> GnutlsServerArgv(int port, const std::string& cert, const std::string& key,
                                          const std::vector<std::string>& more) {
  std::vector<std::string> argv = {
      "timeout",        "60", "gnutls-serv",   "--port", std::to_string(port),
      "--x509certfile", cert, "--x509keyfile", key};
  argv.insert(argv.end(), more.begin(), more.end());
  return argv;
}

int StartPeerOnFreePort(std::unique_ptr<PeerProcess>& peer,
                        const std::function<std::vector<std::string>(int port)>& argvFor,
                        const std::string& logPath) {
  // Another test's peer may take the port between its choice and this
  // peer's bind; a few choices at random among thousands make a repeat of
  // that out of the question.
  constexpr int kTries = 5;
  for (int attempt = 0; attempt < kTries; ++attempt) {
    const int port = FreeLoopbackPort();
    if (port <= 0) return -1;
    // The last peer ends before the next starts (it may hold the log).
    peer.reset();
    peer = std::make_unique<PeerProcess>(argvFor(port), logPath);
    if (peer->WaitForPort(port)) return port;
    if (!PeerProcess::LostThePort(logPath)) return -1;
  }
  return -1;
}

void PeerProcess::Stop() {
  if (stdin_ >= 0) {
    close(stdin_);
    stdin_ = -1;
  }
  if (pid_ < 0) return;
  kill(pid_, SIGTERM);
  bool ended = false;
  security_test::WaitForProgram(pid_, 2000, ended);
  if (!ended) orvelle_test::EndOwnedProcess(pid_);
  pid_ = -1;
}

int ConnectLoopback(int port, int timeoutMs) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  int rc = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  if (rc != 0 && errno == EINPROGRESS) {
    pollfd p{fd, POLLOUT, 0};
    if (poll(&p, 1, timeoutMs) == 1) {
      int err = 0;
      socklen_t len = sizeof err;
      getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
      rc = err == 0 ? 0 : -1;
    }
  }
  if (rc != 0) {
    close(fd);
    return -1;
  }
  const int flags = fcntl(fd, F_GETFL);
  fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

void SendAll(int fd, std::span<const uint8_t> bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

TBytes ReadBytes(int fd, size_t count, int timeoutMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  TBytes out;
  uint8_t buffer[4096];
  while (out.size() < count) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, MillisecondsLeft(deadline)) != 1) break;
    const ssize_t n = recv(fd, buffer, std::min(sizeof buffer, count - out.size()), 0);
    if (n <= 0) break;
    out.insert(out.end(), buffer, buffer + n);
  }
  return out;
}

TBytes ReadRecord(int fd, int timeoutMs) {
  TBytes header = ReadBytes(fd, 5, timeoutMs);
  if (header.size() != 5) return {};
  const size_t length = size_t(header[3]) << 8 | header[4];
  TBytes body = ReadBytes(fd, length, timeoutMs);
  if (body.size() != length) return {};
  header.insert(header.end(), body.begin(), body.end());
  return header;
}

void PeerProcess::Input(const std::string& text) {
  if (stdin_ < 0) return;
  ssize_t ignored = write(stdin_, text.data(), text.size());
  (void)ignored;
}

}  // namespace orvelle::tls_test
