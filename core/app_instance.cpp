/*
 * Keeps one running program per executable path and passes later command lines to it. Ownership
 * rests on a file lock: its holder binds a Unix socket beside the lock file and runs a listener
 * thread, while other starts connect, write their parameters and close. The listener posts each
 * decoded message to the main thread, where it reaches the handler or waits in a short queue until
 * one is set. The threads use the owner's descriptors and call virtual methods, so they must be
 * joined before either goes away.
 */
#include "core/app_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "core/os_util.h"
#include "security/crypto/hash/md5.h"
#include "security/runtime/dispatcher.h"
#include "security/runtime/hex.h"

namespace orvelle {

namespace {

using Clock = std::chrono::steady_clock;

std::unique_ptr<TAppInstance>& InstanceSlot() {
  static std::unique_ptr<TAppInstance> slot;
  return slot;
}

std::mutex& HookLock() {
  static std::mutex m;
  return m;
}

std::function<void()>& BringToFrontHook() {
  static std::function<void()> hook;
  return hook;
}

// Never negative, because poll takes a negative time-out as no limit. The cast drops fractions, so
// 0.9 ms left already counts as expired.
int MillisecondsLeft(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

// Refuses a path that does not fit with its closing zero byte, since a shortened one would name
// another socket.
bool FillAddress(const std::string& path, sockaddr_un& address) {
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return true;
}

bool PeerIsSameUser(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
  return cred.uid == getuid();
}

// A folder only this user may use: it must be ours, a real folder, and
// closed to group and others.
bool IsPrivateFolder(const std::string& folder) {
  // lstat does not follow a symbolic link, so a link to a folder fails the S_ISDIR test. Mode 0750
  // fails too, as 0750 & 077 leaves 050.
  struct stat st {};
  if (lstat(folder.c_str(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == getuid() && (st.st_mode & 077) == 0;
}

}  // namespace

// --- threads ---------------------------------------------------------------

TAppInstanceThread::~TAppInstanceThread() {
  // A derived class must have stopped the thread in its own destructor; this
  // only catches a thread that was never started.
  if (thread_.joinable()) thread_.join();
}

void TAppInstanceThread::Start() {
  thread_ = std::thread([this] { Execute(); });
}

void TAppInstanceThread::Terminate() {
  // The flag is set first, then the lock is taken and dropped. A sleeper that had just seen the
  // flag clear is waiting by then, so the notification cannot fall between its check and its wait.
  terminated_.store(true);
  { std::lock_guard g(sleepLock_); }
  sleepWake_.notify_all();
  WakeUp();
}

void TAppInstanceThread::WaitFor() {
  if (thread_.joinable()) thread_.join();
}

void TAppInstanceThread::SleepUnlessTerminated(int ms) {
  std::unique_lock g(sleepLock_);
  sleepWake_.wait_for(g, std::chrono::milliseconds(ms), [this] { return terminated_.load(); });
}

// Has to stop the thread here, not in the base destructor: by then the Execute override would be
// gone while the thread still ran it.
TLockAcquireThread::~TLockAcquireThread() {
  Terminate();
  WaitFor();
}

void TLockAcquireThread::Execute() {
  while (!Terminated()) {
    if (Owner.TryAcquire()) return;
    SleepUnlessTerminated(50);
  }
}

// The running instance's listener: one connection at a time, one message
// per connection, read to its end within the time and size limits.
class TSocketListenerThread final : public TAppInstanceThread {
 public:
  TSocketListenerThread(TUnixAppInstance& owner, int listenFd, int stopFd)
      : TAppInstanceThread(owner), listenFd_(listenFd), stopFd_(stopFd) {}
  ~TSocketListenerThread() override {
    Terminate();
    WaitFor();
  }

 protected:
  void WakeUp() override {
    // An eventfd needs an eight-byte value. The count is not read back, so the descriptor stays
    // readable and a later poll in Execute or ReadMessage sees the stop as well.
    uint64_t one = 1;
    ssize_t ignored = write(stopFd_, &one, sizeof one);
    (void)ignored;
  }

  void Execute() override {
    while (!Terminated()) {
      pollfd fds[2] = {{stopFd_, POLLIN, 0}, {listenFd_, POLLIN, 0}};
      int rc = poll(fds, 2, -1);
      if (rc < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (fds[0].revents != 0 || Terminated()) return;
      if (fds[1].revents & (POLLERR | POLLNVAL)) return;
      if (!(fds[1].revents & POLLIN)) continue;
      int client = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      TBytes message;
      // The user check comes first, so nothing is read from another user's connection.
      bool complete = PeerIsSameUser(client) && ReadMessage(client, message);
      close(client);
      if (!complete || message.empty()) continue;
      TParameterList received = DecodeParameterList(message);
      // Handed to the main thread without waiting, so stopping the listener
      // from the main thread can never deadlock against a delivery.
      std::weak_ptr<TAppInstance*> alive = Owner.AliveToken();
      // The token is looked up when the call runs, not when it is posted. It keeps the pointer
      // alive but not the instance, so the instance has to be destroyed on the main thread too.
      GetMainThreadDispatcher()->Post([alive, received = std::move(received)]() mutable {
        if (auto owner = alive.lock()) (*owner)->DeliverMessage(std::move(received));
      });
    }
  }

 private:
  // Reads until the peer closes, within kInstanceMessageTimeoutMs and
  // kMaxInstanceMessage; false on a time-out, an error, an oversized message
  // or a stop.
  bool ReadMessage(int fd, TBytes& message) {
    // One deadline covers the whole message: a peer sending a byte at a time gains nothing.
    const auto deadline = Clock::now() + std::chrono::milliseconds(kInstanceMessageTimeoutMs);
    uint8_t buffer[65536];
    for (;;) {
      int left = MillisecondsLeft(deadline);
      if (left == 0) return false;
      pollfd fds[2] = {{stopFd_, POLLIN, 0}, {fd, POLLIN, 0}};
      int rc = poll(fds, 2, left);
      if (rc < 0 && errno == EINTR) continue;
      if (rc <= 0 || fds[0].revents != 0) return false;
      ssize_t n = recv(fd, buffer, sizeof buffer, 0);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n < 0) return false;
      if (n == 0) return true;
      if (message.size() + static_cast<size_t>(n) > kMaxInstanceMessage) return false;
      message.insert(message.end(), buffer, buffer + n);
    }
  }

  int listenFd_;
  int stopFd_;
};

// --- TAppInstance ----------------------------------------------------------

TAppInstance::TAppInstance(std::string id)
    : Alive(std::make_shared<TAppInstance*>(this)), id_(std::move(id)) {}

TAppInstance::~TAppInstance() {
  Alive.reset();
}

// Marks the process primary before it owns the name, so IsPrimary can be true while nothing
// listens yet.
void TAppInstance::StartLockAcquire() {
  SetPrimary();
  LockThread = std::make_unique<TLockAcquireThread>(*this);
  LockThread->Start();
}

void TAppInstance::StopLockThread() {
  if (LockThread) {
    LockThread->Terminate();
    LockThread->WaitFor();
    LockThread.reset();
  }
}

void TAppInstance::StopListener() {
  if (Listener) {
    Listener->Terminate();
    Listener->WaitFor();
    Listener.reset();
  }
}

void TAppInstance::BringToFront() {
  std::function<void()> hook;
  {
    // Copied under the lock and called outside it, so a hook that installs another hook does not
    // deadlock.
    std::lock_guard g(HookLock());
    hook = BringToFrontHook();
  }
  if (hook) hook();
}

void TAppInstance::DoMessageReceived(const TParameterList& parameters) {
  TAppInstanceMessageEvent handler;
  {
    std::lock_guard g(messageLock_);
    handler = onMessageReceived_;
    if (!handler) {
      // With 16 lists held, the 17th pushes out the first.
      if (held_.size() == kMaxHeldInstanceMessages) held_.erase(held_.begin());
      held_.push_back(parameters);
      return;
    }
  }
  handler(*this, parameters);
}

void TAppInstance::SetOnMessageReceived(TAppInstanceMessageEvent handler) {
  // Where the deliveries run, so that a list kept before and one delivered
  // meanwhile keep their order.
  SynchronizeMethod([this, &handler] {
    std::vector<TParameterList> held;
    TAppInstanceMessageEvent current;
    {
      std::lock_guard g(messageLock_);
      onMessageReceived_ = std::move(handler);
      current = onMessageReceived_;
      // An empty handler takes nothing from the queue. Swapping the lists out lets them be
      // replayed below without holding the lock.
      if (current) held.swap(held_);
    }
    for (const TParameterList& parameters : held) current(*this, parameters);
  });
}

void TAppInstance::DeliverMessage(TParameterList parameters) {
  BringToFront();
  DoMessageReceived(parameters);
}

// --- TUnixAppInstance ------------------------------------------------------

TUnixAppInstance::TUnixAppInstance(std::string id, std::string folder) : TAppInstance(id) {
  if (folder.empty()) folder = AppInstanceFolder();
  socketName_ = folder + "/AppInstance-" + id;
  lockName_ = socketName_ + ".lock";
}

TUnixAppInstance::~TUnixAppInstance() {
  // The lock thread goes first, because its TryAcquire may still create a listener. The socket
  // file is removed while the lock is held and the lock is released last; otherwise a new owner
  // could bind its socket and lose it to this unlink.
  StopLockThread();
  StopListener();
  std::lock_guard g(acquireLock_);
  if (listenFd_ >= 0) {
    close(listenFd_);
    unlink(socketName_.c_str());
  }
  if (stopFd_ >= 0) close(stopFd_);
  if (lockFd_ >= 0) close(lockFd_);  // releases the lock
}

bool TUnixAppInstance::TryAcquire() {
  std::lock_guard g(acquireLock_);
  if (listenFd_ >= 0) return true;
  sockaddr_un address{};
  if (!FillAddress(socketName_, address)) return false;
  // The lock file is left on disk: if it were deleted, two processes could each lock a different
  // file under the same name.
  int lockFd = open(lockName_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (lockFd < 0) return false;
  if (flock(lockFd, LOCK_EX | LOCK_NB) != 0) {
    close(lockFd);
    return false;
  }
  // The lock is ours, so a socket file still there was left by an owner
  // that died.
  unlink(socketName_.c_str());
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int stopFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  // Clients are refused until listen, by which time chmod has limited the socket to this user. A
  // failure closes all three descriptors, which also releases the lock.
  if (fd < 0 || stopFd < 0 ||
      bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      chmod(socketName_.c_str(), 0600) != 0 || listen(fd, 8) != 0) {
    if (fd >= 0) close(fd);
    if (stopFd >= 0) close(stopFd);
    close(lockFd);
    return false;
  }
  // Stored only once every step has worked, so a set listenFd_ means the name is ours.
  lockFd_ = lockFd;
  listenFd_ = fd;
  stopFd_ = stopFd;
  Listener = std::make_unique<TSocketListenerThread>(*this, listenFd_, stopFd_);
  Listener->Start();
  SetPrimary();
  return true;
}

bool TUnixAppInstance::SendParameters(const TParameterList& parameters) {
  sockaddr_un address{};
  if (!FillAddress(socketName_, address)) return false;
  const auto deadline = Clock::now() + std::chrono::milliseconds(kSendWaitMs);
  int fd = -1;
  // Wait for the running instance's socket, as long as someone holds the
  // name: a starting owner may not be listening yet.
  for (;;) {
    // Each try needs a new socket after a failed connect. Tries repeat every 50 ms, and the
    // sending below shares their deadline.
    fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) break;
    close(fd);
    fd = -1;
    if (MillisecondsLeft(deadline) == 0) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  bool ok = PeerIsSameUser(fd);
  TBytes bytes = EncodeParameterList(parameters);
  size_t sent = 0;
  while (ok && sent < bytes.size()) {
    int left = MillisecondsLeft(deadline);
    pollfd p{fd, POLLOUT, 0};
    int rc = left > 0 ? poll(&p, 1, left) : 0;
    if (rc < 0 && errno == EINTR) continue;
    if (rc <= 0) {
      ok = false;
      break;
    }
    // MSG_NOSIGNAL turns a closed peer into an error return; without it SIGPIPE could end the
    // process.
    ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    sent += static_cast<size_t>(n);
  }
  // Ends the message, as the listener reads until end of stream. A true result means the kernel
  // took the bytes, not that a handler has seen them.
  shutdown(fd, SHUT_WR);
  close(fd);
  return ok;
}

void TUnixAppInstance::StopListener() {
  // The stop flag goes up before the join: the listener may be inside a
  // poll or a read and must see it.
  if (Listener) Listener->Terminate();
  TAppInstance::StopListener();
}

// --- free functions --------------------------------------------------------

TBytes EncodeParameterList(const TParameterList& parameters) {
  // An empty parameter becomes a bare CR LF and survives. A parameter must not itself contain CR
  // or LF, or DecodeParameterList splits it.
  TBytes bytes;
  for (const auto& p : parameters) {
    bytes.insert(bytes.end(), p.begin(), p.end());
    bytes.push_back('\r');
    bytes.push_back('\n');
  }
  return bytes;
}

TParameterList DecodeParameterList(const TBytes& bytes) {
  TParameterList list;
  std::string line;
  size_t i = 0;
  while (i < bytes.size()) {
    char c = static_cast<char>(bytes[i++]);
    if (c == '\r' || c == '\n') {
      // CR LF counts as one line end, while two in a row give an empty parameter.
      if (c == '\r' && i < bytes.size() && bytes[i] == '\n') ++i;
      list.push_back(std::move(line));
      line.clear();
    } else {
      line += c;
    }
  }
  // Keeps a last line that has no line end; after a final line end there is no extra empty entry.
  if (!line.empty()) list.push_back(std::move(line));
  return list;
}

std::string AppInstanceId(const std::string& executablePath) {
  THash_MD5 md5;
  return BytesToHex(md5.ComputeHash(executablePath.data(), executablePath.size()));
}

std::string AppInstanceFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  // Only the socket path must fit: with a 108-byte sun_path, 13 + 32 leave at most 62 characters
  // for the folder.
  if (runtime && runtime[0] == '/' && IsPrivateFolder(runtime)) {
    // Room for "/AppInstance-" and 32 digits plus ".lock" inside sun_path.
    if (std::strlen(runtime) + 13 + 32 < sizeof(sockaddr_un::sun_path)) return runtime;
  }
  std::string folder = "/tmp/orvelle-" + std::to_string(getuid());
  // The result is ignored because the folder may exist already; the check below judges it either
  // way.
  mkdir(folder.c_str(), 0700);
  if (!IsPrivateFolder(folder)) {
    // Someone else made it, or it is open to others: use a fresh one that
    // cannot be shared by accident (a second start then finds no owner).
    char pattern[] = "/tmp/orvelle-XXXXXX";
    if (char* made = mkdtemp(pattern)) return made;
  }
  return folder;
}

bool IsRestartSwitch(const std::string& argument) {
  return argument == "/restart" || argument == "-restart";
}

TAppInstance* AppInstanceObject() {
  return InstanceSlot().get();
}

bool InitializeAppInstance(const std::vector<std::string>& arguments) {
  const std::string exe = ExecutablePath();
  InstanceSlot() = std::make_unique<TUnixAppInstance>(AppInstanceId(exe));
  TAppInstance& instance = *InstanceSlot();
  bool restart = false;
  for (size_t i = 1; i < arguments.size(); ++i) restart = restart || IsRestartSwitch(arguments[i]);
  if (restart) {
    instance.StartLockAcquire();
  } else if (!instance.TryAcquire()) {
    TParameterList list{exe};
    // The program name gives way to exe: {"orvelle", "a.txt"} is sent as {exe, "a.txt"}. The empty
    // test keeps begin() + 1 from passing the end.
    list.insert(list.end(), arguments.begin() + (arguments.empty() ? 0 : 1), arguments.end());
    instance.SendParameters(list);
  }
  return instance.IsPrimary();
}

void FinalizeAppInstance() {
  InstanceSlot().reset();
}

void SetBringToFrontHook(std::function<void()> hook) {
  std::lock_guard g(HookLock());
  BringToFrontHook() = std::move(hook);
}

}  // namespace orvelle
