#pragma once

// Reading, writing and removing the files of the storages, and the lock
// their writers share: a write leaves the old file or the new one after a
// crash, never a torn or empty one, and every failure is reported with the
// file's name and the system's reason.

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <utility>

#include "security/runtime/bytes.h"

namespace orvelle {

// An open file, closed with the object; Fd is negative when the open failed.
struct TFileDescriptor {
  int Fd;
  explicit TFileDescriptor(int fd) : Fd(fd) {}
  ~TFileDescriptor() {
    if (Fd >= 0) ::close(Fd);
  }
  TFileDescriptor(const TFileDescriptor&) = delete;
  TFileDescriptor& operator=(const TFileDescriptor&) = delete;
};

// Reads the rest of the open file Fd into Data, at most Limit octets: 0
// when it was read whole, EFBIG when the file is longer, else the errno
// value. The read buffer is wiped, so a secret's container may take it.
template <class TContainer>
int ReadOpenFile(int fd, size_t limit, TContainer& data) {
  struct stat info {};
  if (::fstat(fd, &info) == 0 && info.st_size > 0 &&
      static_cast<uintmax_t>(info.st_size) <= limit) {
    data.reserve(static_cast<size_t>(info.st_size));
  }
  uint8_t chunk[4096];
  int error = 0;
  for (;;) {
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got < 0) {
      if (errno == EINTR) continue;
      error = errno;
      break;
    }
    if (got == 0) break;
    if (data.size() + static_cast<size_t>(got) > limit) {
      error = EFBIG;
      break;
    }
    data.insert(data.end(), chunk, chunk + got);
  }
  SecureZero(chunk, sizeof chunk);
  return error;
}

// Raise Exception "Cannot <verb> file "<file>": <reason>".
[[noreturn]] void RaiseFileError(const char* verb, const std::string& file,
                                 const std::string& reason);

// What a write keeps of the file it replaces.
enum class TKeepFile : bool {
  // Nothing: the new file takes Mode as the umask leaves it.
  Nothing,
  // Its mode bits exactly, and its owner and group as far as the writer
  // may give them (its group when the writer belongs to it, its owner for
  // root): a file that several users share stays shared, and one that was
  // private stays private. A missing file takes Mode as the umask leaves it.
  ModeAndOwner,
};

// Writes Data as File: into a new file beside it (made with Mode from the
// start, so a secret is never readable by others, and hidden behind a
// leading "."), synced to the disk, renamed over File, and the folder
// synced after. The folder is made when missing. A failure raises
// "Cannot write file ..." and leaves File as it was.
void WriteFileDurably(const std::string& file, std::span<const uint8_t> data, mode_t mode,
                      TKeepFile keep = TKeepFile::Nothing);

// Removes File and syncs its folder. A file that is already gone is no
// error (false); any other failure raises "Cannot remove file ..." with the
// system's reason, and the file stays.
bool RemoveFileDurably(const std::string& file);

// Syncs a folder's entries to the disk, as far as its file system allows.
void SyncFolder(const std::string& folder);

// How long a writer of a store waits for another one before it gives up.
inline constexpr std::chrono::milliseconds kStoreLockWait{10'000};

// Whether taking a lock may make the folder of its lock file.
enum class TMakeFolder : bool { No, Yes };

// An exclusive lock of a lock file (flock), which every writer of one store
// file or folder holds across each read, change and write, in this process
// or another, so that no writer's change is lost. The lock file is never
// the data file: a write renames a new file over that, and the lock of the
// old one would guard nothing. Released with the object.
class TFileLock {
 public:
  // Holds nothing.
  TFileLock() = default;
  ~TFileLock();
  TFileLock(TFileLock&& other) noexcept;
  TFileLock& operator=(TFileLock&& other) noexcept;

  // Takes the lock of File, made when missing, readable by everybody (a
  // lock file holds nothing), so that every user who may write a shared
  // store may lock it: the lock needs only reading. A missing folder is
  // made with MakeFolder::Yes; with No nothing is held (a store without its
  // folder has nothing to change). While another holds the lock it waits,
  // up to Wait, then raises "Cannot lock file "<File>": another writer has
  // held it for more than <Wait>". A lock file that cannot be made raises
  // "Cannot write file ..." with the system's reason, one that cannot be
  // read "Cannot lock file ..." with the system's reason.
  static TFileLock Take(const std::string& file, TMakeFolder makeFolder,
                        std::chrono::milliseconds wait = kStoreLockWait);

  bool Held() const { return fd_ >= 0; }
  // Removes the lock file while still holding its lock, so that its folder
  // can go: a writer that waits for it finds it gone and takes a new one.
  void RemoveFile();

 private:
  TFileLock(std::string file, int fd) : file_(std::move(file)), fd_(fd) {}

  std::string file_;
  int fd_ = -1;
};

}  // namespace orvelle
