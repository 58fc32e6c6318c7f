#include "security/x509/stores/storage_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <system_error>
#include <thread>

#include "security/runtime/exceptions.h"
#include "security/runtime/system_error.h"

namespace orvelle {

namespace {

namespace fs = std::filesystem;

// A name for the temporary file of File that no other writer of the same
// file uses at the same time.
std::string TemporaryBeside(const fs::path& file) {
  static std::atomic<unsigned> counter{0};
  const unsigned number = counter.fetch_add(1, std::memory_order_relaxed);
  fs::path temporary = file;
  temporary.replace_filename("." + file.filename().string() + "." + std::to_string(::getpid()) +
                             "." + std::to_string(number) + ".tmp");
  return temporary.string();
}

// 0 when every octet went to the file, else the errno value.
int WriteAll(int fd, std::span<const uint8_t> data) {
  for (size_t done = 0; done < data.size();) {
    const ssize_t put = ::write(fd, data.data() + done, data.size() - done);
    if (put < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    done += static_cast<size_t>(put);
  }
  return 0;
}

std::string FolderOf(const std::string& file) {
  const fs::path folder = fs::path(file).parent_path();
  return folder.empty() ? std::string(".") : folder.string();
}

// A lock file holds nothing: whoever may write the store may open it, and
// to lock it reading is enough.
constexpr mode_t kLockFileMode = 0666;
constexpr mode_t kReadableByAll = 0444;
// The longest pause between two tries of a lock another writer holds.
constexpr std::chrono::milliseconds kLongestLockPause{20};

std::string DurationText(std::chrono::milliseconds wait) {
  if (wait.count() % 1000 == 0) return std::to_string(wait.count() / 1000) + " s";
  return std::to_string(wait.count()) + " ms";
}

// Whether Fd is the file that stands under the name File now.
bool IsFileNamed(int fd, const std::string& file) {
  struct stat held {};
  struct stat named {};
  return ::fstat(fd, &held) == 0 && ::stat(file.c_str(), &named) == 0 &&
         held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

// OpenLockFile's result for a lock file that does not exist.
constexpr int kLockFileMissing = -ENOENT;

// The lock file opened for reading and writing where the user may write it,
// else for reading, which is all flock needs; minus the errno value when it
// cannot be opened.
int OpenLockFile(const std::string& file) {
  for (const int access : {O_RDWR, O_RDONLY}) {
    const int fd = ::open(file.c_str(), access | O_CLOEXEC);
    if (fd >= 0) return fd;
    // A folder missing on the way is made, or reported, as the lock file is.
    if (errno == ENOENT || errno == ENOTDIR) return kLockFileMissing;
    if (errno != EACCES && errno != EROFS && errno != EPERM) return -errno;
  }
  return -errno;
}

}  // namespace

void RaiseFileError(const char* verb, const std::string& file, const std::string& reason) {
  throw Exception(std::string("Cannot ") + verb + " file \"" + file + "\": " + reason);
}

void WriteFileDurably(const std::string& file, std::span<const uint8_t> data, mode_t mode,
                      TKeepFile keep) {
  const std::string folder = FolderOf(file);
  std::error_code created;
  fs::create_directories(folder, created);
  if (created) RaiseFileError("write", file, created.message());
  struct stat old {};
  const bool keepOld =
      keep == TKeepFile::ModeAndOwner && ::stat(file.c_str(), &old) == 0 && S_ISREG(old.st_mode);
  // Never readable by more than the old file while it is written.
  const mode_t createMode = keepOld ? old.st_mode & 0600 : mode;
  const std::string temporary = TemporaryBeside(file);
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, createMode);
  if (fd < 0) RaiseFileError("write", file, SystemErrorText(errno));
  int error = WriteAll(fd, data);
  if (error == 0 && keepOld) {
    // Whoever may not give the file its owner (all but root) keeps at least
    // its group when a member of it; else the file becomes the writer's.
    [[maybe_unused]] const bool owned = ::fchown(fd, old.st_uid, old.st_gid) == 0 ||
                                        ::fchown(fd, static_cast<uid_t>(-1), old.st_gid) == 0;
    // After the owner: a change of owner drops the set-ID bits.
    if (::fchmod(fd, old.st_mode & 07777) != 0) error = errno;
  }
  // The octets reach the disk before the name does: a crash after the
  // rename must not leave an empty file under it.
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && ::rename(temporary.c_str(), file.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(temporary.c_str());
    RaiseFileError("write", file, SystemErrorText(error));
  }
  SyncFolder(folder);
}

bool RemoveFileDurably(const std::string& file) {
  std::error_code error;
  const bool removed = fs::remove(file, error);
  if (error) RaiseFileError("remove", file, error.message());
  if (removed) SyncFolder(FolderOf(file));
  return removed;
}

void SyncFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  // Some file systems cannot sync a folder (EINVAL); the rename stands
  // either way, so that is no failure of the write.
  ::fsync(fd);
  ::close(fd);
}

TFileLock::~TFileLock() {
  if (fd_ >= 0) ::close(fd_);
}

TFileLock::TFileLock(TFileLock&& other) noexcept
    : file_(std::move(other.file_)), fd_(std::exchange(other.fd_, -1)) {}

TFileLock& TFileLock::operator=(TFileLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    file_ = std::move(other.file_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

TFileLock TFileLock::Take(const std::string& file, TMakeFolder makeFolder,
                          std::chrono::milliseconds wait) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + wait;
  std::chrono::milliseconds pause{1};
  // flock has no time limit of its own: the lock is tried, and tried
  // again after a pause that grows, until the time is up.
  auto pauseOrGiveUp = [&] {
    if (Clock::now() >= deadline) {
      RaiseFileError("lock", file,
                     "another writer has held it for more than " + DurationText(wait));
    }
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, kLongestLockPause);
  };
  bool madeByAnother = false;
  for (;;) {
    int fd = OpenLockFile(file);
    if (fd >= 0) madeByAnother = false;
    if (fd == kLockFileMissing) {
      fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, kLockFileMode);
      if (fd < 0 && errno == EEXIST && !madeByAnother) {
        // Another writer made it just now: it opens next time (a name that
        // neither opens nor can be made, a dangling link, raises then).
        madeByAnother = true;
        continue;
      }
      if (fd < 0 && errno == ENOENT) {
        // The folder is missing (a clear may just have removed it).
        if (makeFolder == TMakeFolder::No) return {};
        std::error_code made;
        fs::create_directories(FolderOf(file), made);
        if (made) RaiseFileError("write", file, made.message());
        pauseOrGiveUp();
        continue;
      }
      if (fd < 0) RaiseFileError("write", file, SystemErrorText(errno));
      // Readable by the other users of the store whatever the umask: a
      // lock file they cannot open stops their writes.
      struct stat made {};
      if (::fstat(fd, &made) == 0) ::fchmod(fd, (made.st_mode & 07777) | kReadableByAll);
    }
    if (fd < 0) {
      const bool refused = -fd == EACCES || -fd == EPERM;
      RaiseFileError("lock", file,
                     SystemErrorText(-fd) +
                         (refused ? " (every writer of the store must be able to read it)" : ""));
    }
    TFileLock lock(file, fd);
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      if (errno == EINTR) continue;
      if (errno != EWOULDBLOCK) RaiseFileError("lock", file, SystemErrorText(errno));
      pauseOrGiveUp();
    }
    // A clear removes the lock file with its folder: the lock of a file
    // that is gone guards nothing, so the file under the name is taken.
    if (IsFileNamed(fd, file)) return lock;
  }
}

void TFileLock::RemoveFile() {
  if (fd_ >= 0) ::unlink(file_.c_str());
}

}  // namespace orvelle
