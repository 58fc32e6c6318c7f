/*
 * Supplies the loopback sockets, scripted peer threads, time-bounded reads and resource counts
 * that the transport tests build on. A ScriptedPeer accepts one connection on its own listener in
 * a thread, hands the descriptor to its script and closes it afterwards, while the test connects
 * to the peer's port. The read helpers turn their millisecond budget into one steady-clock
 * deadline, so many small receives share a single limit. LeakCheckedTest takes descriptor and
 * thread counts in SetUp and compares them in TearDown, so peers and transports must be gone when
 * a test body ends.
 */
#include "security/tls/transport/support/loopback.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <thread>

namespace orvelle::testing {

namespace {

int CountEntries(const char* path) {
  DIR* dir = opendir(path);
  if (dir == nullptr) return -1;
  int count = 0;
  while (dirent* e = readdir(dir)) {
    // Skipping names that begin with a dot drops the "." and ".." entries.
    if (e->d_name[0] != '.') ++count;
  }
  closedir(dir);
  // The directory stream held one descriptor of its own while counting.
  return count;
}

using Clock = std::chrono::steady_clock;

// Clamped at 0 because poll takes a negative timeout as "wait forever"; a deadline already past
// must give one immediate check instead.
int MillisecondsLeft(Clock::time_point deadline) {
  auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

bool WaitReadable(int fd, Clock::time_point deadline) {
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    int rc = ::poll(&p, 1, MillisecondsLeft(deadline));
    // The retry computes the remaining time afresh, so signals cannot stretch the wait.
    if (rc < 0 && errno == EINTR) continue;
    // A closed or broken connection also makes poll return above 0; the receive that follows then
    // reports the end.
    return rc > 0;
  }
}

}  // namespace

int CountOpenFds() {
  // Takes off the descriptor that opendir itself holds: with 0, 1 and 2 open the listing has 4
  // entries and the result is 3.
  return CountEntries("/proc/self/fd") - 1;
}

int WaitForThreadCount(int expected, int milliseconds) {
  auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
  int count = CountThreads();
  while (count > expected && Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    count = CountThreads();
  }
  return count;
}

LoopbackListener::LoopbackListener(int backlog) {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) throw std::runtime_error("socket failed");
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = 0;
  // Both failures close the socket by hand, because the destructor does not run when a constructor
  // throws.
  if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd_, backlog) != 0) {
    ::close(fd_);
    throw std::runtime_error("bind/listen failed");
  }
  // Port 0 let the kernel choose during bind, so the real number has to be read back.
  socklen_t len = sizeof a;
  ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
  port_ = ntohs(a.sin_port);
}

LoopbackListener::~LoopbackListener() {
  if (fd_ >= 0) ::close(fd_);
}

int LoopbackListener::Accept(int milliseconds) {
  if (!WaitReadable(fd_, Clock::now() + std::chrono::milliseconds(milliseconds))) return -1;
  return ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
}

// Holding the bound socket keeps the port from being given to someone else, and without listen a
// connect to it is refused.
RefusingPort::RefusingPort() {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) throw std::runtime_error("socket failed");
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd_);
    throw std::runtime_error("bind failed");
  }
  socklen_t len = sizeof a;
  ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
  port_ = ntohs(a.sin_port);
}

RefusingPort::~RefusingPort() {
  if (fd_ >= 0) ::close(fd_);
}

ScriptedPeer::ScriptedPeer(Script script) {
  // The thread uses listener_ through this, which works because listener_ is declared before
  // thread_ and so is constructed first.
  thread_ = std::thread([this, script = std::move(script)] {
    int fd = listener_.Accept();
    if (fd < 0) return;
    int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    // An exception leaving a thread function would end the process, so a throwing script just
    // stops and its connection is still closed.
    try {
      script(fd);
    } catch (...) {
    }
    ::close(fd);
  });
}

ScriptedPeer::~ScriptedPeer() {
  Join();
}

void ScriptedPeer::Join() {
  // The check makes a second call harmless, as when a test joins and the destructor joins again.
  if (thread_.joinable()) thread_.join();
}

TBytes ReadBytes(int fd, size_t count, int milliseconds) {
  auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
  TBytes out;
  uint8_t buffer[65536];
  while (out.size() < count && WaitReadable(fd, deadline)) {
    // Asking for no more than is missing leaves later bytes in the socket for the next read.
    size_t want = std::min(sizeof buffer, count - out.size());
    ssize_t n = ::recv(fd, buffer, want, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out.insert(out.end(), buffer, buffer + n);
  }
  return out;
}

std::string ReadHttpHead(int fd, int milliseconds) {
  auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
  std::string head;
  char c;
  // Reading one byte at a time stops exactly behind the blank line; the size limit ends a head
  // that has none.
  while (head.size() < 65536 && WaitReadable(fd, deadline)) {
    ssize_t n = ::recv(fd, &c, 1, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    head += c;
    if (head.size() >= 4 && head.compare(head.size() - 4, 4, "\r\n\r\n") == 0) break;
  }
  return head;
}

TBytes ReadUntilClosed(int fd, int milliseconds) {
  return ReadBytes(fd, static_cast<size_t>(-1), milliseconds);
}

void SendBytes(int fd, const TBytes& data) {
  size_t sent = 0;
  while (sent < data.size()) {
    // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of a SIGPIPE that
    // would kill the test process.
    ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    sent += static_cast<size_t>(n);
  }
}

void SendText(int fd, const std::string& text) {
  SendBytes(fd, ToBytes(text));
}

// Eight bytes with a pieceSize of 3 go out as 3, 3 and 2. pieceSize must be above 0, or the loop
// would not advance.
void SendInPieces(int fd, const TBytes& data, size_t pieceSize) {
  for (size_t i = 0; i < data.size(); i += pieceSize) {
    size_t end = std::min(data.size(), i + pieceSize);
    SendBytes(fd,
              TBytes(data.begin() + static_cast<long>(i), data.begin() + static_cast<long>(end)));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
}

void DripUntilClosed(int fd, const TBytes& data, int intervalMs) {
  for (uint8_t byte : data) {
    pollfd p{fd, POLLIN, 0};
    // The poll is both the pause and the watch on the peer: 0 means the interval passed quietly,
    // anything else ends the drip.
    if (::poll(&p, 1, intervalMs) != 0) return;
    if (::send(fd, &byte, 1, MSG_NOSIGNAL) != 1) return;
  }
}

TBytes ToBytes(const std::string& text) {
  return TBytes(text.begin(), text.end());
}

std::string ToText(const TBytes& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

std::shared_ptr<StaticNameResolver> LoopbackOnlyResolver() {
  auto resolver = std::make_shared<StaticNameResolver>();
  resolver->Add("localhost", "127.0.0.1");
  resolver->Add("proxy.test", "127.0.0.1");
  return resolver;
}

}  // namespace orvelle::testing

namespace orvelle::testing {

void LeakCheckedTest::SetUp() {
  resolver_ = LoopbackOnlyResolver();
  scopedResolver_ = std::make_unique<ScopedNameResolver>(resolver_);
  fdsBefore_ = CountOpenFds();
  // A runtime that starts a thread of its own with the process's first one
  // (ThreadSanitizer's background thread) has it counted here, not as a
  // thread the test left behind.
  std::thread([] {}).join();
  threadsBefore_ = CountThreads();
}

void LeakCheckedTest::TearDown() {
  // Fewer threads than before is no leak: a thread another test ended may
  // still have been on its way out when this one started.
  EXPECT_LE(WaitForThreadCount(threadsBefore_), threadsBefore_) << "a thread was left running";
  // Checked after the wait for threads, so one that was still ending has had time to close its
  // descriptors.
  EXPECT_EQ(CountOpenFds(), fdsBefore_) << "a descriptor was left open";
  scopedResolver_.reset();
}

}  // namespace orvelle::testing
