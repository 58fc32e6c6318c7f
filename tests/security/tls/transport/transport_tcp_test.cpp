// The TCP transport against loopback peers started by the tests.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "security/tls/transport/socket_exception.h"
#include "security/tls/transport/support/loopback.h"
#include "security/tls/transport/vio_tcp.h"

namespace orvelle {
namespace {

using namespace orvelle::testing;
using Clock = std::chrono::steady_clock;

class TransportTcp : public LeakCheckedTest {};

// Without a time-out the connect runs on the calling thread, with one on the
// connector thread; failures must read the same either way.
struct ConnectPath {
  const char* name;
  int timeout;
};
const ConnectPath kConnectPaths[] = {{"on the calling thread", 0}, {"on the connector thread", 5}};

std::unique_ptr<TCRVioTcp> MakeVio(const std::string& host, int port, int timeout = 5) {
  auto vio = std::make_unique<TCRVioTcp>(nullptr, "", host, port, TIPVersion::ivIPv4);
  vio->SetTimeout(timeout);
  return vio;
}

// The message of the SocketException that Connect raises.
std::string ConnectFailure(TCRVioTcp& vio, int* code = nullptr) {
  try {
    vio.Connect();
  } catch (const SocketException& e) {
    if (code != nullptr) *code = e.ErrorCode();
    return e.Message();
  }
  return "(connected)";
}

TEST_F(TransportTcp, EchoesOneMegabyteThroughWriteAndRead) {
  ScriptedPeer peer([](int fd) {
    // Echo until the client ends its direction.
    auto deadline = Clock::now() + std::chrono::seconds(20);
    uint8_t buffer[16384];
    while (Clock::now() < deadline) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 1000) <= 0) continue;
      ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      SendBytes(fd, TBytes(buffer, buffer + n));
    }
  });
  auto vio = MakeVio("127.0.0.1", peer.Port());
  vio->Connect();
  ASSERT_TRUE(vio->GetConnected());

  constexpr int kSize = 1 << 20;
  TBytes data(kSize);
  for (int i = 0; i < kSize; ++i) data[i] = static_cast<uint8_t>(i * 7 + (i >> 11));
  // Written from a second thread: the echo would stall a writer that never reads.
  auto writer = std::async(std::launch::async, [&] {
    int n = vio->Write(data, 0, kSize);
    vio->ShutdownSocket(SHUT_WR);
    return n;
  });

  TBytes received(kSize);
  int got = 0;
  // Alternate small reads (through the read buffer) and large ones (direct).
  const int kSizes[] = {1000, 7000, 1, 2047, 2048, 65536};
  for (int i = 0; got < kSize; ++i) {
    int want = std::min(kSizes[i % 6], kSize - got);
    int n = vio->Read(received, got, want);
    ASSERT_EQ(n, want) << vio->ErrorMessage();
    got += n;
  }
  EXPECT_EQ(writer.get(), kSize);
  EXPECT_EQ(received, data);
  // The peer has closed its side after the echo: the stream ends cleanly.
  TBytes more(10);
  EXPECT_EQ(vio->Read(more, 0, 10), 0);
  EXPECT_EQ(vio->ErrorCode(), 0);
  vio->Close();
}

TEST_F(TransportTcp, RefusedPortGivesTheConnectText) {
  RefusingPort refusing;
  const int port = refusing.Port();

  for (const auto& c : kConnectPaths) {
    SCOPED_TRACE(c.name);
    auto vio = MakeVio("127.0.0.1", port, c.timeout);
    int code = 0;
    EXPECT_EQ(ConnectFailure(*vio, &code),
              "Cannot connect to server on host '127.0.0.1':\r\nConnection refused.\r\n"
              "Socket Error Code: 111($6F)");
    EXPECT_EQ(code, 111);
    EXPECT_EQ(vio->ErrorCode(), 111);
    EXPECT_FALSE(vio->GetConnected());
  }
}

TEST_F(TransportTcp, UnknownHostGivesTheResolverCode) {
  for (const auto& c : kConnectPaths) {
    SCOPED_TRACE(c.name);
    auto vio = MakeVio("no-such-host.test", 443, c.timeout);
    int code = 0;
    EXPECT_EQ(ConnectFailure(*vio, &code),
              "Unknown host 'no-such-host.test'.\r\nSocket Error Code: -2($FFFFFFFE)");
    EXPECT_EQ(code, -2);
    EXPECT_FALSE(vio->GetConnected());
  }
}

TEST_F(TransportTcp, EmptyHostConnectsToLocalhost) {
  ScriptedPeer peer([](int fd) { SendText(fd, "hi"); });
  auto vio = MakeVio("", peer.Port());
  vio->Connect();
  EXPECT_EQ(vio->HostName(), "localhost");
  TBytes out(2);
  EXPECT_EQ(vio->Read(out, 0, 2), 2);
  EXPECT_EQ(ToText(out), "hi");
  auto remote = vio->RemoteAddress();
  ASSERT_TRUE(remote.has_value());
  EXPECT_EQ(remote->Family(), AF_INET);
  EXPECT_EQ(ntohs(reinterpret_cast<const sockaddr_in*>(&remote->Address)->sin_port), peer.Port());
}

TEST_F(TransportTcp, ResolvedAddressesAreTriedInTurn) {
  ScriptedPeer peer([](int) {});
  // 127.0.0.2 also reaches this machine but nobody listens there on the port:
  // the refused first address gives way to the second, with and without a
  // time-out.
  resolver_->Add("two.test", "127.0.0.2");
  resolver_->Add("two.test", "127.0.0.1");
  for (int timeout : {0, 5}) {
    SCOPED_TRACE(timeout);
    auto vio = MakeVio("two.test", peer.Port(), timeout);
    vio->Connect();
    ASSERT_TRUE(vio->RemoteAddress().has_value());
    EXPECT_EQ(vio->RemoteAddress()->Family(), AF_INET);
    vio->Close();
  }
  // When every address fails, the last failure is reported.
  resolver_->Add("none.test", "127.0.0.2");
  resolver_->Add("none.test", "127.0.0.3");
  auto vio = MakeVio("none.test", peer.Port(), 5);
  EXPECT_EQ(ConnectFailure(*vio).rfind("Cannot connect to server on host 'none.test':\r\n", 0), 0u);
}

// Fills the accept queue of a listener with backlog 0 until a connect no
// longer completes; a further connect then hangs (its SYN is dropped).
std::vector<int> FillBacklog(const LoopbackListener& listener) {
  std::vector<int> fds;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(listener.Port()));
  for (int i = 0; i < 8; ++i) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    fds.push_back(fd);
    pollfd p{fd, POLLOUT, 0};
    if (::poll(&p, 1, 300) == 0) break;
  }
  return fds;
}

TEST_F(TransportTcp, ConnectTimesOutAgainstAFullBacklog) {
  LoopbackListener listener(0);
  std::vector<int> filler = FillBacklog(listener);

  const int fds = CountOpenFds();
  const int threads = CountThreads();
  auto vio = MakeVio("127.0.0.1", listener.Port(), 1);
  auto start = Clock::now();
  int code = -1;
  EXPECT_EQ(ConnectFailure(*vio, &code),
            "Cannot connect to server on host '127.0.0.1': Connection timed out");
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  EXPECT_GE(seconds, 0.9);
  EXPECT_LT(seconds, 3.0);
  EXPECT_EQ(code, 0);
  EXPECT_FALSE(vio->GetConnected());
  // The connector was woken and waited for: nothing of it is left.
  EXPECT_EQ(CountThreads(), threads);
  EXPECT_EQ(CountOpenFds(), fds);
  vio.reset();
  for (int fd : filler) ::close(fd);
}

TEST_F(TransportTcp, AnAddressThatDoesNotAnswerGetsItsShareOfTheTimeout) {
  // 127.0.0.1 never accepts on the port (its backlog is full); 127.0.0.2
  // listens on the same port. After half of the time-out the second address
  // is tried and answers.
  LoopbackListener silent(0);
  std::vector<int> filler = FillBacklog(silent);
  const int other = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(0x7f000002);
  a.sin_port = htons(static_cast<uint16_t>(silent.Port()));
  ASSERT_EQ(::bind(other, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(::listen(other, 4), 0);
  resolver_->Add("slow.test", "127.0.0.1");
  resolver_->Add("slow.test", "127.0.0.2");
  auto vio = MakeVio("slow.test", silent.Port(), 2);
  const auto start = Clock::now();
  vio->Connect();
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  EXPECT_GE(seconds, 0.9);
  EXPECT_LT(seconds, 1.9);
  ASSERT_TRUE(vio->RemoteAddress().has_value());
  vio->Close();
  ::close(other);
  for (int fd : filler) ::close(fd);
}

// A resolver that does not answer until released (or 10 s have passed),
// like a DNS server that never replies.
class StuckResolver final : public INameResolver {
 public:
  TResolveResult Resolve(const std::string&, int family) override {
    entered.set_value();
    released.wait_for(std::chrono::seconds(10));
    TResolveResult r;
    TResolvedAddress a;
    ParseNumericAddress("127.0.0.1", family, a);
    r.Addresses.push_back(a);
    return r;
  }
  std::promise<void> entered;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
};

TEST_F(TransportTcp, ConnectTimesOutWhileNameResolutionHangs) {
  RefusingPort refusing;
  auto stuck = std::make_shared<StuckResolver>();
  const int threads = CountThreads();
  {
    ScopedNameResolver scoped(stuck);
    auto vio = MakeVio("slow.test", refusing.Port(), 1);
    int code = -1;
    EXPECT_EQ(ConnectFailure(*vio, &code),
              "Cannot connect to server on host 'slow.test': Connection timed out");
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(vio->GetConnected());
  }
  // Resolution cannot be interrupted: the connector was left to finish on
  // its own, and does so, without connecting, once the lookup returns.
  stuck->release.set_value();
  EXPECT_EQ(WaitForThreadCount(threads, 5000), threads);
}

// Raises for one name and answers the others like the loopback resolver.
class RaisingResolver final : public INameResolver {
 public:
  explicit RaisingResolver(std::shared_ptr<INameResolver> others) : others_(std::move(others)) {}
  TResolveResult Resolve(const std::string& host, int family) override {
    if (host == "boom.test") throw Exception("resolver failed");
    return others_->Resolve(host, family);
  }

 private:
  std::shared_ptr<INameResolver> others_;
};

TEST_F(TransportTcp, AResolverThatRaisesLeavesNoDescriptor) {
  ScopedNameResolver scoped(std::make_shared<RaisingResolver>(resolver_));
  for (const auto& c : kConnectPaths) {
    SCOPED_TRACE(c.name);
    auto vio = MakeVio("boom.test", 443, c.timeout);
    // The socket made by Bind is handed to the open that then fails.
    vio->SetBindAddress("127.0.0.1");
    vio->Bind();
    try {
      vio->Connect();
      ADD_FAILURE() << "connected";
    } catch (const Exception& e) {
      // The connector reports what its thread caught as the open's failure.
      EXPECT_EQ(e.Message(), "resolver failed");
    }
    EXPECT_FALSE(vio->GetConnected());
  }
}

TEST_F(TransportTcp, CloseFromAnotherThreadAbortsAWaitingConnect) {
  // The connect on the calling thread looks at the abort flag between
  // short waits; the connector is woken through its abort descriptor.
  // Either way the connect would otherwise hang for minutes (SYN dropped).
  struct Case {
    const char* name;
    const char* host;
    int timeout;
    // Descriptors the open holds once its connect is under way.
    int openFds;
  };
  resolver_->Add("loop.test", "127.0.0.1");
  const Case kCases[] = {{"on the calling thread", "127.0.0.1", 0, 1},
                         {"a literal with a time-out, on the calling thread", "127.0.0.1", 60, 2},
                         {"a name, on the connector thread", "loop.test", 60, 2}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    LoopbackListener listener(0);
    std::vector<int> filler = FillBacklog(listener);
    const int fds = CountOpenFds();
    auto vio = MakeVio(c.host, listener.Port(), c.timeout);
    auto connecting = std::async(std::launch::async, [&] { return ConnectFailure(*vio); });
    // A Close before the open has begun would be undone by the open itself.
    auto deadline = Clock::now() + std::chrono::seconds(5);
    while (CountOpenFds() < fds + c.openFds && Clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    vio->Close();
    ASSERT_EQ(connecting.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    std::string message = connecting.get();
    EXPECT_TRUE(message == "Socket was aborted" || message == "Unknown socket error") << message;
    EXPECT_FALSE(vio->GetConnected());
    vio.reset();
    for (int fd : filler) ::close(fd);
  }
}

TEST_F(TransportTcp, AbortEndsAnOpenAtAnyMomentAndEveryLaterOne) {
  // Unlike a Close, an Abort that comes before the open has begun is not
  // undone by it. Staggered from the start of Connect on, it lands before
  // the open, while it starts and while its connect waits (SYN dropped);
  // none may be lost, or the connect would wait for its time-out.
  resolver_->Add("loop.test", "127.0.0.1");
  const struct {
    const char* name;
    const char* host;
    int timeout;
  } kCases[] = {{"on the calling thread", "127.0.0.1", 0},
                {"a literal with a time-out, on the calling thread", "127.0.0.1", 60},
                {"a name, on the connector thread", "loop.test", 60}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    LoopbackListener listener(0);
    std::vector<int> filler = FillBacklog(listener);
    for (int i = 0; i < 40; ++i) {
      SCOPED_TRACE(i);
      auto vio = MakeVio(c.host, listener.Port(), c.timeout);
      const auto start = Clock::now();
      const auto abortAt = start + std::chrono::microseconds(50 * i);
      std::thread aborter([&] {
        while (Clock::now() < abortAt) {
        }
        vio->Abort();
      });
      const std::string message = ConnectFailure(*vio);
      aborter.join();
      EXPECT_TRUE(message == "Socket was aborted" || message == "Unknown socket error") << message;
      ASSERT_LT(std::chrono::duration<double>(Clock::now() - start).count(), 10.0);
      EXPECT_FALSE(vio->GetConnected());
      // A later open fails at once.
      EXPECT_EQ(ConnectFailure(*vio), "Socket was aborted");
    }
    for (int fd : filler) ::close(fd);
  }
}

// Restores the previous handler of a signal when it goes.
class ScopedSignalHandler {
 public:
  ScopedSignalHandler(int signal, void (*handler)(int)) : signal_(signal) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: interrupted calls fail with EINTR, as under a program
    // that installs its handlers that way.
    action.sa_flags = 0;
    ::sigaction(signal_, &action, &previous_);
  }
  ~ScopedSignalHandler() { ::sigaction(signal_, &previous_, nullptr); }
  ScopedSignalHandler(const ScopedSignalHandler&) = delete;
  ScopedSignalHandler& operator=(const ScopedSignalHandler&) = delete;

 private:
  int signal_;
  struct sigaction previous_ {};
};

std::atomic<int> gSignalsCaught{0};
void CountSignal(int) {
  ++gSignalsCaught;
}

TEST_F(TransportTcp, SignalsDoNotInterruptWaitsAndReads) {
  ScopedSignalHandler handler(SIGUSR1, CountSignal);
  std::promise<void> sendFirst;
  std::promise<void> sendSecond;
  ScriptedPeer peer(
      [first = sendFirst.get_future().share(), second = sendSecond.get_future().share()](int fd) {
        if (first.wait_for(std::chrono::seconds(8)) != std::future_status::ready) return;
        SendText(fd, "abcd");
        if (second.wait_for(std::chrono::seconds(8)) != std::future_status::ready) return;
        SendText(fd, "efgh");
        ReadUntilClosed(fd);
      });
  auto vio = MakeVio("127.0.0.1", peer.Port());
  vio->Connect();

  std::promise<pthread_t> readerId;
  std::atomic<int> phase{0};
  std::string outcome;
  std::thread reader([&] {
    readerId.set_value(::pthread_self());
    TBytes out(4);
    phase = 1;
    // Blocked in the receive itself.
    int n = vio->Read(out, 0, 4);
    outcome = std::to_string(n) + ToText(out) + "|" + vio->ErrorMessage();
    phase = 2;
    // Blocked in the wait for data.
    bool readable = vio->WaitForData(-1);
    outcome += readable ? "|readable" : "|not readable";
    phase = 3;
  });
  const pthread_t id = readerId.get_future().get();
  auto interrupt = [&] {
    for (int i = 0; i < 3; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      ::pthread_kill(id, SIGUSR1);
    }
  };
  interrupt();
  sendFirst.set_value();
  auto deadline = Clock::now() + std::chrono::seconds(5);
  while (phase < 2 && Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  interrupt();
  sendSecond.set_value();
  reader.join();
  EXPECT_EQ(outcome, "4abcd||readable");
  // Signals sent close together may merge; at least one must have come.
  EXPECT_GT(gSignalsCaught.load(), 0);
  vio->Close();
}

TEST_F(TransportTcp, WriteAfterCloseRecordsAnInvalidSocket) {
  ScriptedPeer peer([](int fd) { ReadUntilClosed(fd); });
  auto vio = MakeVio("127.0.0.1", peer.Port());
  vio->Connect();
  vio->Close();
  TBytes data = ToBytes("hello");
  EXPECT_EQ(vio->Write(data, 0, 5), 0);
  EXPECT_EQ(vio->ErrorMessage(), "Error on data writing to the connection: Invalid socket");
  EXPECT_EQ(vio->ErrorCode(), 0);
  TBytes out(5);
  try {
    vio->ReadNoWait(out, 0, 5);
    FAIL() << "no exception";
  } catch (const SocketException& e) {
    EXPECT_EQ(e.Message(), "Socket not connected");
  }
}

TEST_F(TransportTcp, PeerCloseEndsReadsWithoutAnError) {
  ScriptedPeer peer([](int fd) { SendText(fd, "abc"); });
  auto vio = MakeVio("127.0.0.1", peer.Port());
  vio->Connect();
  peer.Join();
  TBytes out(100);
  // A small read returns the three bytes there are; it does not spin.
  EXPECT_EQ(vio->Read(out, 0, 100), 3);
  EXPECT_EQ(vio->ReadNoWait(out, 0, 100), 0);
  EXPECT_EQ(vio->ErrorMessage(), "");
  EXPECT_EQ(vio->ErrorCode(), 0);
}

TEST_F(TransportTcp, ReceiveTimeoutIsRecordedWithTheSystemText) {
  ScriptedPeer peer([](int fd) { ReadUntilClosed(fd, 10000); });
  auto vio = MakeVio("127.0.0.1", peer.Port());
  vio->SetReceiveTimeout(1);
  vio->Connect();
  TBytes out(10);
  EXPECT_EQ(vio->ReadNoWait(out, 0, 10), 0);
  // Recorded as a time-out, not as the system's "try again" that ends it.
  EXPECT_EQ(vio->ErrorMessage(),
            "Error on data reading from the connection:\r\nConnection timed out.\r\n"
            "Socket Error Code: 110($6E)");
  EXPECT_EQ(vio->ErrorCode(), ETIMEDOUT);
  vio->Close();
}

// A peer that sends one byte now and then cannot stretch a read of a given
// count beyond the time-out: it counts from the start of the read, through
// the read buffer and around it alike.
TEST_F(TransportTcp, ReadOfACountEndsAtTheTimeoutFromItsStart) {
  for (int count : {30, 4096}) {
    SCOPED_TRACE(count);
    ScriptedPeer peer([](int fd) { DripUntilClosed(fd, TBytes(40, 'x'), 200); });
    auto vio = MakeVio("127.0.0.1", peer.Port());
    vio->SetReceiveTimeout(1);
    vio->Connect();
    TBytes out(static_cast<size_t>(count));
    auto start = Clock::now();
    int n = vio->Read(out, 0, count);
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    EXPECT_LT(seconds, 2.5);
    EXPECT_GE(seconds, 0.9);
    EXPECT_GT(n, 0);
    EXPECT_LT(n, count);
    EXPECT_EQ(vio->ErrorMessage(),
              "Error on data reading from the connection:\r\nConnection timed out.\r\n"
              "Socket Error Code: 110($6E)");
    EXPECT_EQ(vio->ErrorCode(), ETIMEDOUT);
    vio->Close();
  }
}

TEST_F(TransportTcp, WaitForDataAndAvailable) {
  ScriptedPeer peer([](int fd) {
    ReadBytes(fd, 1);
    SendText(fd, "12345");
    ReadUntilClosed(fd);
  });
  auto vio = MakeVio("127.0.0.1", peer.Port());
  vio->Connect();
  EXPECT_FALSE(vio->WaitForData(50));
  EXPECT_EQ(vio->GetAvailable(), 0);
  TBytes go = ToBytes("g");
  ASSERT_EQ(vio->Write(go, 0, 1), 1);
  ASSERT_TRUE(vio->WaitForData(5000));
  // Loopback delivers the one send whole.
  EXPECT_EQ(vio->GetAvailable(), 5);
  vio->Close();
  EXPECT_THROW(vio->WaitForData(0), SocketException);
  EXPECT_THROW(vio->GetAvailable(), SocketException);
}

// The peer keeps the connection open, whatever the client sends, until the
// test lets it go (or 8 s have passed), so only the transport itself can
// wake a wait on it.
struct HoldOpen {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  void operator()(int) const { released.wait_for(std::chrono::seconds(8)); }
  void Release() { release.set_value(); }
};

TEST_F(TransportTcp, CloseFromAnotherThreadWakesABlockedWait) {
  HoldOpen hold;
  ScriptedPeer peer([&](int fd) { hold(fd); });
  auto vio = MakeVio("127.0.0.1", peer.Port());
  vio->Connect();
  std::atomic<bool> waiting{false};
  Clock::time_point woken{};
  auto waiter = std::async(std::launch::async, [&] {
    waiting = true;
    std::string outcome;
    try {
      outcome = vio->WaitForData(-1) ? "readable" : "not readable";
    } catch (const SocketException& e) {
      outcome = e.Message();
    }
    woken = Clock::now();
    return outcome;
  });
  while (!waiting) std::this_thread::yield();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // Still blocked: nothing but the close can end the wait now.
  ASSERT_EQ(waiter.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
  auto closed = Clock::now();
  vio->Close();
  // Without the wake-up only the peer's own close (after 8 s) would end it;
  // the bound keeps a regression from hanging the test.
  ASSERT_EQ(waiter.wait_for(std::chrono::seconds(7)), std::future_status::ready);
  std::string outcome = waiter.get();
  // The wait ended because of the close, right after it.
  EXPECT_LT(std::chrono::duration<double>(woken - closed).count(), 1.0);
  EXPECT_TRUE(outcome == "readable" || outcome == "Socket not connected") << outcome;
  hold.Release();
}

TEST_F(TransportTcp, ReceiveModeCallsBackAndCloseEndsTheWorker) {
  HoldOpen hold;
  ScriptedPeer peer([&](int fd) {
    SendText(fd, "ping");
    hold(fd);
  });
  auto vio = MakeVio("127.0.0.1", peer.Port());
  vio->Connect();
  std::mutex m;
  std::condition_variable cv;
  std::string received;
  int closes = 0;
  vio->SetOnClose([&](TCRVio*) { ++closes; });
  vio->SetOnAsyncReceive([&](TCRVio* sender) {
    TBytes buffer(64);
    int n = sender->ReadNoWait(buffer, 0, 64);
    std::lock_guard g(m);
    received.append(buffer.begin(), buffer.begin() + std::max(n, 0));
    cv.notify_all();
  });
  vio->SetAsyncReceive(true);
  {
    std::unique_lock lk(m);
    ASSERT_TRUE(cv.wait_for(lk, std::chrono::seconds(5), [&] { return received == "ping"; }));
  }
  EXPECT_FALSE(vio->ReceiveThreadEvent().IsSet());
  // The worker now waits for more data without limit; Close must wake it.
  auto closing = std::async(std::launch::async, [&] { vio->Close(); });
  ASSERT_EQ(closing.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  closing.get();
  EXPECT_TRUE(vio->ReceiveThreadEvent().IsSet());
  EXPECT_EQ(closes, 1);
  hold.Release();
}

TEST_F(TransportTcp, ReceiveModeEndsWhenThePeerCloses) {
  ScriptedPeer peer([](int fd) { SendText(fd, "bye"); });
  auto vio = MakeVio("127.0.0.1", peer.Port());
  vio->Connect();
  std::atomic<int> calls{0};
  vio->SetOnAsyncReceive([&](TCRVio* sender) {
    ++calls;
    TBytes buffer(64);
    // The end of the stream: EndRead-style handling would close; here the
    // handler closes itself, as the secure connection does.
    if (sender->ReadNoWait(buffer, 0, 64) == 0) sender->Close();
  });
  vio->SetAsyncReceive(true);
  ASSERT_EQ(vio->ReceiveThreadEvent().WaitFor(std::chrono::seconds(5)), TWaitResult::wrSignaled);
  EXPECT_TRUE(vio->Closed());
  EXPECT_GE(calls.load(), 1);
}

TEST_F(TransportTcp, BeginReadDeliversOneCallback) {
  ScriptedPeer peer([](int fd) {
    SendText(fd, "data!");
    ReadUntilClosed(fd, 8000);
  });
  auto vio = MakeVio("127.0.0.1", peer.Port());
  vio->Connect();
  TBytes target(32);
  std::promise<int> done;
  vio->BeginRead(target, 4, 28, [&] { done.set_value(vio->EndRead()); });
  auto result = done.get_future();
  ASSERT_EQ(result.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_EQ(result.get(), 5);
  EXPECT_EQ(std::string(target.begin() + 4, target.begin() + 9), "data!");
  vio->Close();
}

TEST_F(TransportTcp, BindThenConnectUsesTheBoundAddress) {
  LoopbackListener listener;
  auto vio = MakeVio("127.0.0.1", listener.Port());
  vio->SetBindAddress("127.0.0.1");
  vio->Bind();
  EXPECT_TRUE(vio->GetConnected());
  try {
    vio->SetBindAddress("0.0.0.0");
    FAIL() << "no exception";
  } catch (const SocketException& e) {
    EXPECT_EQ(e.Message(), "Cannot change host for the active connection");
  }
  try {
    vio->Bind();
    FAIL() << "no exception";
  } catch (const SocketException& e) {
    EXPECT_EQ(e.Message(), "Socket error");
  }
  sockaddr_in local{};
  socklen_t len = sizeof local;
  ::getsockname(vio->GetSocket(), reinterpret_cast<sockaddr*>(&local), &len);
  const int boundPort = ntohs(local.sin_port);
  ASSERT_NE(boundPort, 0);

  vio->Connect();
  int accepted = listener.Accept();
  ASSERT_GE(accepted, 0);
  sockaddr_in remote{};
  len = sizeof remote;
  ::getpeername(accepted, reinterpret_cast<sockaddr*>(&remote), &len);
  EXPECT_EQ(ntohs(remote.sin_port), boundPort);
  ::close(accepted);
  vio->Close();
}

TEST_F(TransportTcp, ConnectsOverIPv6Loopback) {
  int probe = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in6 a{};
  a.sin6_family = AF_INET6;
  a.sin6_addr = in6addr_loopback;
  if (probe < 0 || ::bind(probe, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::listen(probe, 4) != 0) {
    if (probe >= 0) ::close(probe);
    GTEST_SKIP() << "no IPv6 loopback";
  }
  socklen_t len = sizeof a;
  ::getsockname(probe, reinterpret_cast<sockaddr*>(&a), &len);
  auto vio =
      std::make_unique<TCRVioTcp>(nullptr, "", "::1", ntohs(a.sin6_port), TIPVersion::ivIPv6);
  vio->Connect();
  EXPECT_EQ(vio->RemoteAddress()->Family(), AF_INET6);
  vio->Close();
  ::close(probe);
}

// Records the wait the open asks of the connector, then waits a short
// while for real.
class WaitRecordingVio final : public TCRVioTcp {
 public:
  using TCRVioTcp::TCRVioTcp;
  int askedMilliseconds = -1;

 protected:
  bool WaitForConnector(TConnector& connector, int milliseconds, std::string& message) override {
    askedMilliseconds = milliseconds;
    return TCRVioTcp::WaitForConnector(connector, 5000, message);
  }
};

int IntOption(int fd, int level, int name) {
  int value = -1;
  socklen_t len = sizeof value;
  ::getsockopt(fd, level, name, &value, &len);
  return value;
}

long long TimeoutOptionMs(int fd, int name) {
  timeval tv{};
  socklen_t len = sizeof tv;
  ::getsockopt(fd, SOL_SOCKET, name, &tv, &len);
  return static_cast<long long>(tv.tv_sec) * 1000 + tv.tv_usec / 1000;
}

TEST_F(TransportTcp, TimeoutsBecomeMilliseconds) {
  struct Case {
    const char* name;
    int seconds;
    int connectorWait;
    long long receiveOption;
  };
  const Case kCases[] = {
      {"one second", 1, 1000, 1000},
      {"a caller passing milliseconds", 30000, 30000000, 30000000LL},
      {"the largest wait", 2147483, 2147483000, 2147483000LL},
      {"capped wait", 2147484, 2147483647, 2147484000LL},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    LoopbackListener listener;
    // A name, not an address literal: only a lookup is handed to the
    // connector thread.
    resolver_->Add("loop.test", "127.0.0.1");
    WaitRecordingVio vio(nullptr, "", "loop.test", listener.Port(), TIPVersion::ivIPv4);
    vio.SetTimeout(c.seconds);
    vio.SetSendTimeout(c.seconds);
    vio.Connect();
    EXPECT_EQ(vio.askedMilliseconds, c.connectorWait);
    EXPECT_EQ(TimeoutOptionMs(vio.GetSocket(), SO_RCVTIMEO), c.receiveOption);
    EXPECT_EQ(TimeoutOptionMs(vio.GetSocket(), SO_SNDTIMEO), c.receiveOption);
    vio.Close();
  }
}

TEST_F(TransportTcp, ClientSocketOptions) {
  LoopbackListener listener;
  // Default time-outs: connect bounded by the system, 30 s to receive.
  auto vio =
      std::make_unique<TCRVioTcp>(nullptr, "", "127.0.0.1", listener.Port(), TIPVersion::ivIPv4);
  vio->Connect();
  const int fd = vio->GetSocket();
  EXPECT_EQ(IntOption(fd, IPPROTO_TCP, TCP_NODELAY), 1);
  EXPECT_EQ(IntOption(fd, SOL_SOCKET, SO_KEEPALIVE), 1);
  EXPECT_EQ(IntOption(fd, IPPROTO_TCP, TCP_KEEPIDLE), 15);
  EXPECT_EQ(IntOption(fd, IPPROTO_TCP, TCP_KEEPINTVL), 1);
  // The default receive time-out is 30 s; no send time-out by default.
  EXPECT_EQ(TimeoutOptionMs(fd, SO_RCVTIMEO), 30000);
  EXPECT_EQ(TimeoutOptionMs(fd, SO_SNDTIMEO), 0);
  // Changed on the open socket as soon as they are set.
  vio->SetReceiveTimeout(2);
  EXPECT_EQ(TimeoutOptionMs(fd, SO_RCVTIMEO), 2000);
  // A negative time-out means no limit, like 0.
  vio->SetReceiveTimeout(-5);
  EXPECT_EQ(TimeoutOptionMs(fd, SO_RCVTIMEO), 0);
  const int before = IntOption(fd, SOL_SOCKET, SO_RCVBUF);
  vio->SetReceiveBufferSize(256 * 1024);
  EXPECT_GT(IntOption(fd, SOL_SOCKET, SO_RCVBUF), before);
  vio->Close();
}

TEST_F(TransportTcp, WriteToAResetConnectionRecordsTheError) {
  ScriptedPeer peer([](int fd) {
    // Once the client is surely connected, close with a reset rather than
    // an orderly end.
    ReadBytes(fd, 1);
    linger hard{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
  });
  auto vio = MakeVio("127.0.0.1", peer.Port());
  vio->Connect();
  TBytes go = ToBytes("x");
  ASSERT_EQ(vio->Write(go, 0, 1), 1);
  peer.Join();
  TBytes data(64 * 1024, 0x55);
  int written = 0;
  // The first sends may still be accepted locally; the reset shows soon after.
  for (int i = 0; i < 50 && vio->ErrorCode() == 0; ++i) {
    written = vio->Write(data, 0, static_cast<int>(data.size()));
  }
  EXPECT_LT(written, static_cast<int>(data.size()));
  EXPECT_TRUE(vio->ErrorCode() == EPIPE || vio->ErrorCode() == ECONNRESET) << vio->ErrorCode();
  EXPECT_EQ(vio->ErrorMessage().rfind("Error on data writing to the connection:\r\n", 0), 0u)
      << vio->ErrorMessage();
  // Once the reset is reported, sends fail with EPIPE, which would also
  // raise SIGPIPE and end the process if the send let it.
  EXPECT_EQ(vio->Write(data, 0, static_cast<int>(data.size())), 0);
  EXPECT_EQ(vio->ErrorCode(), EPIPE);
  vio->Close();
}

// Remembers the family each lookup asked for.
class RecordingResolver final : public INameResolver {
 public:
  TResolveResult Resolve(const std::string&, int family) override {
    lastFamily = family;
    return {EAI_NONAME, {}};
  }
  int lastFamily = -1;
};

TEST(TransportTcpResolve, FamilyFollowsTheIPVersion) {
  struct Case {
    const char* host;
    TIPVersion version;
    int family;
  };
  const Case kCases[] = {
      {"example.test", TIPVersion::ivIPv4, AF_INET},
      {"example.test", TIPVersion::ivIPv6, AF_UNSPEC},
      {"fe80::1%eth0", TIPVersion::ivIPv6, AF_INET6},
      {"::1", TIPVersion::ivIPv6, AF_INET6},
      {"::1", TIPVersion::ivIPBoth, AF_UNSPEC},
      {"127.0.0.1", TIPVersion::ivIPBoth, AF_UNSPEC},
  };
  auto resolver = std::make_shared<RecordingResolver>();
  ScopedNameResolver scoped(resolver);
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.host);
    TCRVioTcp::ResolveHost(c.host, c.version);
    EXPECT_EQ(resolver->lastFamily, c.family);
  }
}

TEST(TransportTcpResolve, IPv6LiteralShape) {
  struct Case {
    const char* host;
    bool literal;
  };
  const Case kCases[] = {
      {"::1", true},          {"2001:db8::1", true},
      {"fe80::1%eth0", true}, {"2001:db8::/32", true},
      {"example.com", false}, {"127.0.0.1", false},
      {"host:443", true},     {"a b:1", false},
      {"[::1]", false},       {"", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.host);
    EXPECT_EQ(TCRVioTcp::IsIPv6Literal(c.host), c.literal);
  }
}

TEST(TransportTcpDefaults, TimeoutsAndSizes) {
  TCRVioTcp vio;
  EXPECT_EQ(vio.GetConnectionTimeout(), 0);
  EXPECT_EQ(vio.GetSendTimeout(), 0);
  EXPECT_EQ(vio.GetReceiveTimeout(), 30);
  EXPECT_EQ(vio.GetTimeout(), 30);
  EXPECT_EQ(vio.SendBufferSize(), 8192);
  EXPECT_EQ(vio.ReceiveBufferSize(), 8192);
  EXPECT_EQ(vio.IPVersion(), TIPVersion::ivIPv4);
  EXPECT_TRUE(vio.IsClient());
  EXPECT_FALSE(vio.GetConnected());
  // SetTimeout sets the receive and the connection time-out, not the send one.
  vio.SetTimeout(7);
  EXPECT_EQ(vio.GetReceiveTimeout(), 7);
  EXPECT_EQ(vio.GetConnectionTimeout(), 7);
  EXPECT_EQ(vio.GetSendTimeout(), 0);
}

}  // namespace
}  // namespace orvelle
