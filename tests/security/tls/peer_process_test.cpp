// The peers a test process starts die with it, however it ends: a test
// process of this program starts peers as the TLS tests do, and is then
// killed (as CTest's time limit kills), aborts, or exits without ending
// them (as a sanitizer's report ends a process); each peer, and a peer's
// own child, is gone soon after.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/peer_process.h"
#include "tests/support/owned_process.h"
#include "tests/support/scoped_env.h"

namespace orvelle {
namespace {

using namespace tls_test;

constexpr char kPeerOwnerFolder[] = "ORVELLE_PEER_OWNER_FOLDER";
constexpr char kPeerOwnerEnding[] = "ORVELLE_PEER_OWNER_ENDING";
// A bound on states that come within moments on an idle machine: a test
// process of a sanitizer build starting, a killed process's peers ending.
constexpr auto kPeerOwnerLimit = std::chrono::seconds(120);

enum class OwnerEnding { Killed, Aborted, ExitedLeavingThem };

// Run by PeersDieWithTheirTestProcess as the test process that it ends:
// starts its peers (one from a thread that has ended since: peers do not
// die with the thread that started them), writes their process ids, waits
// for its standard input to end, then ends as the ending says without
// ending them.
TEST(PeerOwnership, OwnerOfPeers) {
  const char* folder = std::getenv(kPeerOwnerFolder);
  if (folder == nullptr) GTEST_SKIP() << "a test process that PeersDieWithTheirTestProcess starts";
  const std::string dir = folder;
  const auto ending = static_cast<OwnerEnding>(std::atoi(std::getenv(kPeerOwnerEnding)));
  // A peer as the TLS tests start theirs.
  PeerProcess server({"sleep", "3600"}, dir + "/server.log");
  // A peer whose child would outlive it.
  const pid_t shell =
      security_test::SpawnProgram({"sh", "-c",
                                   "sleep 3600 & echo $! > " + dir + "/grandchild.tmp; mv " + dir +
                                       "/grandchild.tmp " + dir + "/grandchild; wait"},
                                  -1, dir + "/shell.log");
  pid_t fromThread = -1;
  std::thread([&] {
    fromThread = security_test::SpawnProgram({"sleep", "3600"}, -1, dir + "/thread.log");
  }).join();
  ASSERT_GT(server.Pid(), 0);
  ASSERT_GT(shell, 0);
  ASSERT_GT(fromThread, 0);
  const std::string grandchildFile = dir + "/grandchild";
  const auto end = std::chrono::steady_clock::now() + kPeerOwnerLimit;
  while (!std::filesystem::exists(grandchildFile)) {
    ASSERT_LT(std::chrono::steady_clock::now(), end) << "the shell never started its child";
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  {
    std::ofstream out(dir + "/peers.tmp");
    out << server.Pid() << "\n"
        << shell << "\n"
        << ReadTextFile(grandchildFile) << fromThread << "\n";
  }
  std::filesystem::rename(dir + "/peers.tmp", dir + "/peers");
  char octet = 0;
  ssize_t got = 0;
  do {
    got = ::read(0, &octet, 1);
  } while (got > 0 || (got < 0 && errno == EINTR));
  switch (ending) {
    case OwnerEnding::Aborted: {
      const rlimit noCore{0, 0};
      setrlimit(RLIMIT_CORE, &noCore);
      std::abort();
    }
    case OwnerEnding::ExitedLeavingThem:
      std::_Exit(0);
    case OwnerEnding::Killed:
      break;
  }
  // Killed: the starter kills this process before its input ends.
  FAIL() << "the input ended before the kill";
}

TEST(PeerOwnership, PeersDieWithTheirTestProcess) {
  const std::string program = std::filesystem::read_symlink("/proc/self/exe").string();
  struct Case {
    const char* name;
    OwnerEnding ending;
  };
  const Case cases[] = {
      {"killed, as a time limit kills", OwnerEnding::Killed},
      {"aborted", OwnerEnding::Aborted},
      {"exited without ending its peers", OwnerEnding::ExitedLeavingThem},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    int input[2];
    ASSERT_EQ(::pipe2(input, O_CLOEXEC), 0);
    pid_t owner = -1;
    {
      orvelle_test::ScopedEnv folder(kPeerOwnerFolder, dir.Path());
      orvelle_test::ScopedEnv ending(kPeerOwnerEnding, std::to_string(static_cast<int>(c.ending)));
      owner = security_test::SpawnProgram({program, "--gtest_filter=PeerOwnership.OwnerOfPeers"},
                                          input[0], dir.File("owner.log"));
    }
    ::close(input[0]);
    ASSERT_GT(owner, 0);
    // The owner's peers, each watched through a descriptor that becomes
    // readable when it ends (whoever reaps it). A failing case still ends
    // every process it made.
    std::vector<int> peers;
    bool ownerReaped = false;
    auto cleanup = [&] {
      for (const int fd : peers) {
        ::syscall(SYS_pidfd_send_signal, fd, SIGKILL, nullptr, 0);
        ::close(fd);
      }
      peers.clear();
      if (input[1] >= 0) ::close(input[1]);
      input[1] = -1;
      if (!ownerReaped) orvelle_test::EndOwnedProcess(owner);
      ownerReaped = true;
    };
    const auto end = std::chrono::steady_clock::now() + kPeerOwnerLimit;
    bool ownerEnded = false;
    while (!std::filesystem::exists(dir.File("peers")) && !ownerEnded) {
      if (std::chrono::steady_clock::now() >= end) break;
      siginfo_t info{};
      ownerEnded =
          ::waitid(P_PID, static_cast<id_t>(owner), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
          info.si_pid == owner;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!std::filesystem::exists(dir.File("peers"))) {
      cleanup();
      FAIL() << "the owner never started its peers:\n" << ReadTextFile(dir.File("owner.log"));
    }
    std::istringstream ids(ReadTextFile(dir.File("peers")));
    for (long id = 0; ids >> id;) {
      const int fd = static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(id), 0));
      EXPECT_GE(fd, 0) << "peer " << id << " was gone before its owner ended";
      if (fd >= 0) peers.push_back(fd);
    }
    EXPECT_EQ(peers.size(), 4u);
    if (c.ending == OwnerEnding::Killed) {
      ::kill(owner, SIGKILL);
    } else {
      ::close(input[1]);
      input[1] = -1;
    }
    security_test::WaitForProgram(owner, 60000, ownerReaped);
    EXPECT_TRUE(ownerReaped);
    const auto gone = std::chrono::steady_clock::now() + kPeerOwnerLimit;
    for (const int fd : peers) {
      pollfd p{fd, POLLIN, 0};
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          gone - std::chrono::steady_clock::now());
      EXPECT_EQ(::poll(&p, 1, static_cast<int>(std::max<long long>(left.count(), 0))), 1)
          << "a peer outlived its owner";
    }
    cleanup();
  }
}

// A started program is in its own group only once it holds none of the
// test process's descriptors: a look at what the group holds (as the wait
// for a peer's port takes) never finds a socket of the test's own. The
// program's output is a pipe with no reader yet, so its start waits at the
// open of its output, where the test looks.
TEST(PeerOwnership, AProgramsGroupHoldsNoneOfTheTestsDescriptors) {
  TempDir dir;
  const std::string fifo = dir.File("output");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  int port = 0;
  const int listener = ListenLoopback(port);
  ASSERT_GE(listener, 0);
  struct stat status {};
  ASSERT_EQ(::fstat(listener, &status), 0);
  const std::string socketName = "socket:[" + std::to_string(status.st_ino) + "]";
  const pid_t pid = orvelle_test::StartOwnedProcess({"sleep", "3600"}, {-1, fifo});
  ASSERT_GT(pid, 0);
  const std::string process = "/proc/" + std::to_string(pid);
  const std::string opening = std::to_string(SYS_openat);
  bool waiting = false;
  bool readable = true;
  for (const auto limit = std::chrono::steady_clock::now() + kPeerOwnerLimit;
       !waiting && readable && std::chrono::steady_clock::now() < limit;) {
    std::ifstream calls(process + "/syscall");
    std::string call;
    readable = static_cast<bool>(calls >> call);
    waiting = call == opening;
    if (!waiting) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (waiting) {
    std::ifstream stat(process + "/stat");
    std::string text;
    std::getline(stat, text);
    std::istringstream rest(text.substr(text.rfind(')') + 1));
    std::string state;
    long parent = 0, group = 0;
    rest >> state >> parent >> group;
    if (group == pid) {
      std::error_code ec;
      for (std::filesystem::directory_iterator fd(process + "/fd", ec), end; !ec && fd != end;
           fd.increment(ec)) {
        std::error_code linkError;
        EXPECT_NE(std::filesystem::read_symlink(fd->path(), linkError).string(), socketName)
            << "the program's group holds the test's listener";
      }
    }
  }
  // Lets the start go on.
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  if (reader >= 0) ::close(reader);
  orvelle_test::EndOwnedProcess(pid);
  ::close(listener);
  if (!readable) GTEST_SKIP() << "the calls of a process cannot be read here";
  EXPECT_TRUE(waiting) << "the start never reached the open of its output";
}

// The TLS servers the tests start, each as the tests start it on Port:
// openssl on 127.0.0.1, gnutls-serv on every address of both families.
const char* const kServerPrograms[] = {"openssl", "gnutls-serv"};

std::vector<std::string> ServerArgv(const std::string& program, int port, const std::string& cert,
                                    const std::string& key) {
  if (program == "gnutls-serv") return GnutlsServerArgv(port, cert, key);
  return OpensslServerArgv(port, cert, key, {"-www"});
}

// A port another process took between its choice and the peer's start,
// for each TLS server the tests start.
class PortTakenByAnother : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveProgram("openssl")) GTEST_SKIP() << "openssl is not installed";
    ASSERT_TRUE(MakeTestCertificate(dir_, cert_, key_));
  }
  // Runs Body for each installed server program, with the port a listener
  // of this test holds meanwhile.
  void ForEachServer(const std::function<void(const std::string& program, int takenPort)>& body) {
    for (const std::string program : kServerPrograms) {
      SCOPED_TRACE(program);
      if (!HaveProgram(program)) continue;
      int takenPort = 0;
      const int stranger = ListenLoopback(takenPort);
      ASSERT_GE(stranger, 0);
      body(program, takenPort);
      ::close(stranger);
    }
  }

  TempDir dir_;
  std::string cert_, key_;
};

// The peer cannot bind the port and ends (or, as gnutls-serv, listens on
// IPv6 alone), and the wait says so instead of taking the other process's
// listener for the peer's.
TEST_F(PortTakenByAnother, IsNotThePeers) {
  ForEachServer([&](const std::string& program, int takenPort) {
    const std::string log = dir_.File(program + ".log");
    PeerProcess server(ServerArgv(program, takenPort, cert_, key_), log);
    EXPECT_FALSE(server.WaitForPort(takenPort));
    EXPECT_TRUE(PeerProcess::LostThePort(log)) << ReadTextFile(log);
  });
}

// A peer whose port another process took first starts again on another
// port, and the port it returns is the peer's own: here the first start
// goes to the port this test holds.
TEST_F(PortTakenByAnother, ThePeerStartsAgainOnAnother) {
  ForEachServer([&](const std::string& program, int takenPort) {
    std::vector<int> offered;
    std::unique_ptr<PeerProcess> peer;
    const std::string log = dir_.File(program + ".log");
    const int port = StartPeerOnFreePort(
        peer,
        [&](int chosen) {
          offered.push_back(chosen);
          return ServerArgv(program, offered.size() == 1 ? takenPort : chosen, cert_, key_);
        },
        log);
    ASSERT_EQ(offered.size(), 2u) << ReadTextFile(log);
    EXPECT_EQ(port, offered[1]) << ReadTextFile(log);
    EXPECT_NE(port, takenPort);
    ASSERT_NE(peer, nullptr);
    EXPECT_FALSE(PeerProcess::LostThePort(log)) << ReadTextFile(log);
    // The port is the peer's, not the stranger's.
    EXPECT_TRUE(peer->WaitForPort(port));
  });
}

}  // namespace
}  // namespace orvelle
