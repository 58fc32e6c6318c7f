/*
 * Tests the single-instance guard at three levels: the codec that turns a parameter list into
 * lines and back, guards within one process, and real helper processes. In the guard tests the
 * first guard takes the lock and listens on a socket in a temporary folder, a second one sends its
 * list there, and a main-thread dispatcher brings the list to the handler. The process tests see
 * the helpers only through exit codes and the record files they write, so each waits for an owner
 * to report itself before starting the next process.
 */
#include "core/app_instance.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/storage/support/temp_folder.h"
#include "core/support/child_process.h"
#include "security/runtime/dispatcher.h"

namespace orvelle {
namespace {

using namespace std::chrono_literals;

// How long a test waits for a state that comes within moments on an idle
// machine (a delivery, a helper program started or ended): a bound for one
// that never comes, far above what a busy machine takes.
constexpr auto kInstanceWaitLimit = 60s;
using testing::ChildProcess;
using testing::TempFolder;
using testing::WaitUntil;

struct CodecCase {
  const char* name;
  std::string bytes;
  TParameterList list;
};

// CR LF counts as one line end, so "a\nb\rc\r\nd" gives four items and not five. A line end at the
// very end closes the last item and opens no empty one after it: "a\r\nb c\r\n" gives two.
TEST(AppInstanceCodec, DecodeTable) {
  const CodecCase cases[] = {
      {"nothing", "", {}},
      {"CR LF lines", "a\r\nb c\r\n", {"a", "b c"}},
      {"mixed line ends", "a\nb\rc\r\nd", {"a", "b", "c", "d"}},
      {"empty lines kept", "a\r\n\r\nb\r\n", {"a", "", "b"}},
      {"UTF-8 as it is", "/opt/Orvellé\r\n--x\r\n", {"/opt/Orvellé", "--x"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DecodeParameterList(TBytes(c.bytes.begin(), c.bytes.end())), c.list);
  }
}

TEST(AppInstanceCodec, EncodeEndsEveryLineWithCrLf) {
  // The empty third parameter still takes a line of its own, so the text ends in two CR LF pairs.
  // Without the second pair the receiver would lose that parameter.
  TBytes bytes = EncodeParameterList({"/bin/prog", "a b", ""});
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "/bin/prog\r\na b\r\n\r\n");
  EXPECT_TRUE(EncodeParameterList({}).empty());
  // A CR inside a parameter splits it on the way back: the format has no
  // escape, so the receiver sees two lines.
  TBytes cr = EncodeParameterList({"a\rb"});
  EXPECT_EQ(DecodeParameterList(cr), (TParameterList{"a", "b"}));
}

TEST(AppInstanceId, IsLowerCaseMd5OfThePath) {
  // RFC 1321 test suite values.
  EXPECT_EQ(AppInstanceId(""), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(AppInstanceId("abc"), "900150983cd24fb0d6963f7d28e17f72");
  // The path is hashed as it is written: paths that differ only in case are two files on a
  // case-sensitive file system and must get two identities.
  EXPECT_NE(AppInstanceId("/a/orvelle"), AppInstanceId("/A/orvelle"));
}

// A looser match would turn an ordinary argument into a restart; the process test that passes
// "/Restart" depends on the case counting.
TEST(AppInstanceSwitch, OnlyExactSlashOrDashRestart) {
  EXPECT_TRUE(IsRestartSwitch("/restart"));
  EXPECT_TRUE(IsRestartSwitch("-restart"));
  EXPECT_FALSE(IsRestartSwitch("/Restart"));
  EXPECT_FALSE(IsRestartSwitch("restart"));
  EXPECT_FALSE(IsRestartSwitch("--restart"));
}

// In-process: two guards over one folder behave as two processes would,
// since the lock is per open file.
TEST(AppInstanceInProcess, SecondGuardHandsItsListOver) {
  // Declared first so that it is destroyed last, after the guards that keep their files in it.
  TempFolder folder;
  ScopedMainThreadDispatcher dispatcher(std::make_shared<QueueDispatcher>());
  // Deliveries wait in this queue until the test runs it, so the handler runs on the test's own
  // thread and the captured list needs no lock.
  auto queue = std::static_pointer_cast<QueueDispatcher>(GetMainThreadDispatcher());
  TUnixAppInstance first("id1", folder.Path().string());
  TParameterList got;
  first.SetOnMessageReceived([&](TAppInstance&, const TParameterList& l) { got = l; });
  ASSERT_TRUE(first.TryAcquire());
  EXPECT_TRUE(first.IsPrimary());

  TUnixAppInstance second("id1", folder.Path().string());
  EXPECT_FALSE(second.TryAcquire());
  EXPECT_FALSE(second.IsPrimary());
  ASSERT_TRUE(second.SendParameters({"/x/prog", "one", "two words"}));
  EXPECT_TRUE(queue->RunUntil([&] { return !got.empty(); }, kInstanceWaitLimit));
  EXPECT_EQ(got, (TParameterList{"/x/prog", "one", "two words"}));

  // The first guard still holds its lock in the same folder, so only the different id can let this
  // one succeed.
  TUnixAppInstance other("id2", folder.Path().string());
  EXPECT_TRUE(other.TryAcquire()) << "another identity is another instance";
}

// The instance listens before its handler is set: lists that come first
// wait for the handler and reach it, in order, when it is set.
TEST(AppInstanceInProcess, ListsBeforeTheHandlerReachItWhenItIsSet) {
  TempFolder folder;
  auto queue = std::make_shared<QueueDispatcher>();
  ScopedMainThreadDispatcher dispatcher(queue);
  // The hook runs for a delivery even when no handler is set, so a count of two shows that both
  // lists have arrived before the handler exists.
  int broughtToFront = 0;
  SetBringToFrontHook([&broughtToFront] { ++broughtToFront; });
  TUnixAppInstance first("early", folder.Path().string());
  ASSERT_TRUE(first.TryAcquire());
  TUnixAppInstance second("early", folder.Path().string());
  ASSERT_TRUE(second.SendParameters({"/x/prog", "one"}));
  ASSERT_TRUE(second.SendParameters({"/x/prog", "two"}));
  // Both were delivered on the main thread, with no handler to take them.
  EXPECT_TRUE(queue->RunUntil([&] { return broughtToFront == 2; }, kInstanceWaitLimit));
  // Removes the hook, which refers to a local variable, before the third list is delivered and
  // before the test returns.
  SetBringToFrontHook(nullptr);

  std::vector<TParameterList> got;
  first.SetOnMessageReceived([&](TAppInstance&, const TParameterList& l) { got.push_back(l); });
  // The queue is not run between setting the handler and this check, so the setter itself must
  // hand over the kept lists, oldest first.
  EXPECT_EQ(got, (std::vector<TParameterList>{{"/x/prog", "one"}, {"/x/prog", "two"}}));
  ASSERT_TRUE(second.SendParameters({"/x/prog", "three"}));
  EXPECT_TRUE(queue->RunUntil([&] { return got.size() == 3; }, kInstanceWaitLimit));
  EXPECT_EQ(got.back(), (TParameterList{"/x/prog", "three"}));
}

// Without a main-thread loop the deliveries run on a thread of their own:
// setting the handler meanwhile loses no list and keeps their order.
TEST(AppInstanceInProcess, HandlerSetWhileListsArrive) {
  TempFolder folder;
  ScopedMainThreadDispatcher dispatcher(std::make_shared<DirectDispatcher>());
  TUnixAppInstance first("arrive", folder.Path().string());
  ASSERT_TRUE(first.TryAcquire());
  TUnixAppInstance second("arrive", folder.Path().string());
  // The sends race with SetOnMessageReceived below: a list may arrive before, during or after the
  // moment the handler is set. The number in each list shows a loss or a change of order.
  std::thread sender([&second] {
    for (int i = 0; i < 5; ++i) second.SendParameters({"/x/prog", std::to_string(i)});
  });
  // Guards the list below, because the handler runs on a delivery thread while this thread reads
  // it.
  std::mutex m;
  std::vector<std::string> got;
  first.SetOnMessageReceived([&](TAppInstance&, const TParameterList& l) {
    std::lock_guard g(m);
    got.push_back(l.back());
  });
  // After the join all five sends are done, so the wait that follows is for deliveries only.
  sender.join();
  EXPECT_TRUE(WaitUntil(
      [&] {
        std::lock_guard g(m);
        return got.size() == 5;
      },
      kInstanceWaitLimit));
  std::lock_guard g(m);
  EXPECT_EQ(got, (std::vector<std::string>{"0", "1", "2", "3", "4"}));
}

// The message is cut inside a parameter and between a CR and its LF. A receiver that decoded each
// piece by itself would split "/prog" in two and take the lone LF for an empty line, so the pieces
// must be joined before decoding.
TEST(AppInstanceInProcess, SlowWriterIsReadToTheEnd) {
  TempFolder folder;
  ScopedMainThreadDispatcher dispatcher(std::make_shared<QueueDispatcher>());
  auto queue = std::static_pointer_cast<QueueDispatcher>(GetMainThreadDispatcher());
  TUnixAppInstance first("slow", folder.Path().string());
  TParameterList got;
  first.SetOnMessageReceived([&](TAppInstance&, const TParameterList& l) { got = l; });
  ASSERT_TRUE(first.TryAcquire());

  // A plain client socket lets the test choose where the message is cut and when each piece
  // leaves.
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, first.SocketName().c_str());
  ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  for (const char* piece : {"/p", "rog\r", "\nlate arg", "\r\n"}) {
    // MSG_NOSIGNAL makes a send to a closed connection fail with an error, which the assertion
    // reports; otherwise SIGPIPE would end the whole test program.
    ASSERT_GT(send(fd, piece, std::strlen(piece), MSG_NOSIGNAL), 0);
    // The pause lets the receiver read each piece before the next one is sent.
    std::this_thread::sleep_for(150ms);
  }
  // The text form carries no length and no end mark, so the end of the stream is what shows that
  // the message is complete.
  close(fd);
  EXPECT_TRUE(queue->RunUntil([&] { return !got.empty(); }, kInstanceWaitLimit));
  EXPECT_EQ(got, (TParameterList{"/prog", "late arg"}));
}

// The single parameter is already one octet over kMaxInstanceMessage, before its CR LF is added.
TEST(AppInstanceInProcess, OversizedMessageIsDropped) {
  TempFolder folder;
  ScopedMainThreadDispatcher dispatcher(std::make_shared<QueueDispatcher>());
  auto queue = std::static_pointer_cast<QueueDispatcher>(GetMainThreadDispatcher());
  TUnixAppInstance first("big", folder.Path().string());
  int messages = 0;
  first.SetOnMessageReceived([&](TAppInstance&, const TParameterList&) { ++messages; });
  ASSERT_TRUE(first.TryAcquire());
  TUnixAppInstance second("big", folder.Path().string());
  // Whether the sender notices depends on socket buffering; the receiver
  // must drop it either way.
  (void)second.SendParameters({std::string(kMaxInstanceMessage + 1, 'x')});
  // The listener is still there for the next, well-formed message.
  ASSERT_TRUE(second.SendParameters({"fits"}));
  EXPECT_TRUE(queue->RunUntil([&] { return messages > 0; }, kInstanceWaitLimit));
  EXPECT_EQ(messages, 1);
}

TEST(AppInstanceInProcess, StoppingWithAQueuedDeliveryIsSafe) {
  TempFolder folder;
  auto queue = std::make_shared<QueueDispatcher>();
  ScopedMainThreadDispatcher dispatcher(queue);
  {
    TUnixAppInstance first("gone", folder.Path().string());
    first.SetOnMessageReceived([](TAppInstance&, const TParameterList&) { FAIL(); });
    ASSERT_TRUE(first.TryAcquire());
    TUnixAppInstance second("gone", folder.Path().string());
    ASSERT_TRUE(second.SendParameters({"late"}));
    // Waits without running the queue, so the delivery is still pending when the scope ends and
    // destroys both guards.
    ASSERT_TRUE(WaitUntil([&] { return queue->PendingCount() > 0; }, kInstanceWaitLimit));
  }
  // The delivery runs after its instance is gone and does nothing.
  queue->ProcessPending();
  // The socket's file, named after the id, must be gone once its guard is destroyed.
  EXPECT_FALSE(std::filesystem::exists(folder.Path() / "AppInstance-gone"));
}

// --- real processes --------------------------------------------------------

std::string ReadAll(const std::string& file) {
  std::ifstream in(file);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Gives each test a runtime folder of its own, so the helpers meet neither an instance in the
// user's session nor those of another test.
class AppInstanceProcesses : public ::testing::Test {
 protected:
  void SetUp() override {
    runtime_ = folder_.Path() / "run";
    std::filesystem::create_directory(runtime_);
    // create_directory leaves the mode to the umask; chmod sets exactly the owner-only access that
    // XDG_RUNTIME_DIR is required to have.
    chmod(runtime_.c_str(), 0700);
  }

  std::unique_ptr<ChildProcess> Start(const std::string& exe, const std::string& record,
                                      std::vector<std::string> args = {}) {
    // The program's path goes first, as in argv; it comes back as the first item of a handed-over
    // list.
    args.insert(args.begin(), exe);
    return std::make_unique<ChildProcess>(
        args, std::map<std::string, std::string>{{"XDG_RUNTIME_DIR", runtime_.string()},
                                                 {"ORVELLE_TEST_RECORD", record}});
  }

  // Polls, since the helper writes its record in its own time. The text may stand anywhere in the
  // record, so lines from earlier hand-overs match too.
  bool WaitFor(const std::string& record, const std::string& text) {
    return WaitUntil([&] { return ReadAll(record).find(text) != std::string::npos; },
                     kInstanceWaitLimit);
  }

  TempFolder folder_;
  std::filesystem::path runtime_;
  const std::string helper_ = ORVELLE_INSTANCE_HELPER;
};

TEST_F(AppInstanceProcesses, SecondStartHandsOverAndEnds) {
  const std::string recA = folder_.File("a.txt"), recB = folder_.File("b.txt");
  auto a = Start(helper_, recA);
  // Without this wait the two helpers would race for the lock and either could become the owner.
  ASSERT_TRUE(WaitFor(recA, "PRIMARY"));
  auto b = Start(helper_, recB, {"one", "two words"});
  EXPECT_EQ(b->WaitExit(kInstanceWaitLimit), 0);
  EXPECT_TRUE(WaitFor(recA, "MSG " + helper_ + "|one|two words"));
  EXPECT_EQ(ReadAll(recB), "") << "the second start never became primary";

  // "/Restart" is an ordinary argument.
  auto c = Start(helper_, recB, {"/Restart"});
  EXPECT_EQ(c->WaitExit(kInstanceWaitLimit), 0);
  EXPECT_TRUE(WaitFor(recA, "MSG " + helper_ + "|/Restart"));

  // "quit" is handed over like any other argument, and the owner ends on receiving it; both
  // processes must exit with 0.
  auto quit = Start(helper_, recB, {"quit"});
  EXPECT_EQ(quit->WaitExit(kInstanceWaitLimit), 0);
  EXPECT_EQ(a->WaitExit(kInstanceWaitLimit), 0);
}

// Both helpers share one runtime folder and run the same program, so only the path, from which the
// id is made, keeps them apart.
TEST_F(AppInstanceProcesses, CopyInAnotherFolderRunsAlongside) {
  const std::string recA = folder_.File("a.txt"), recCopy = folder_.File("copy.txt");
  const std::string copy = folder_.File("elsewhere-helper");
  std::filesystem::copy_file(helper_, copy);
  chmod(copy.c_str(), 0755);
  auto a = Start(helper_, recA);
  ASSERT_TRUE(WaitFor(recA, "PRIMARY"));
  auto other = Start(copy, recCopy);
  EXPECT_TRUE(WaitFor(recCopy, "PRIMARY"));
}

TEST_F(AppInstanceProcesses, RestartTakesOverOnceTheOldOneEnds) {
  const std::string recA = folder_.File("a.txt"), recR = folder_.File("r.txt"),
                    recX = folder_.File("x.txt");
  auto a = Start(helper_, recA);
  ASSERT_TRUE(WaitFor(recA, "PRIMARY"));
  auto restarted = Start(helper_, recR, {"/restart"});
  ASSERT_TRUE(WaitFor(recR, "PRIMARY")) << "runs at once";

  // The old process still owns the socket, so "quit" reaches it and not the restarted one, which
  // must live on.
  auto quit = Start(helper_, recX, {"quit"});
  EXPECT_EQ(quit->WaitExit(kInstanceWaitLimit), 0);
  EXPECT_EQ(a->WaitExit(kInstanceWaitLimit), 0);

  // The old owner removed its socket; the restarted process makes a new
  // one within moments.
  const auto socket = runtime_ / ("AppInstance-" + AppInstanceId(helper_));
  // The old owner has ended and its file is gone, so a file found here belongs to the restarted
  // process. Starting the next helper earlier could leave it with no one to hand over to.
  ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(socket); }, kInstanceWaitLimit));
  // From then on it receives the hand-overs.
  auto later = Start(helper_, recX, {"hello"});
  EXPECT_EQ(later->WaitExit(kInstanceWaitLimit), 0);
  EXPECT_TRUE(WaitFor(recR, "MSG " + helper_ + "|hello"));
  // Neither helper that used this record became primary: both found an owner to take their list.
  EXPECT_EQ(ReadAll(recX), "");
}

TEST_F(AppInstanceProcesses, KilledOwnerFreesTheName) {
  const std::string recA = folder_.File("a.txt"), recB = folder_.File("b.txt");
  auto a = Start(helper_, recA);
  ASSERT_TRUE(WaitFor(recA, "PRIMARY"));
  // SIGKILL leaves the process no chance to clean up, so the name must come free without its help:
  // the system drops the lock when it closes the process's files.
  a->Kill(SIGKILL);
  // A process ended by a signal has no exit code, hence nullopt.
  EXPECT_EQ(a->WaitExit(kInstanceWaitLimit), std::nullopt);
  auto b = Start(helper_, recB);
  EXPECT_TRUE(WaitFor(recB, "PRIMARY"));
}

}  // namespace
}  // namespace orvelle
