// Writers of one store in several processes, and the lock file they share.
// The test program runs itself as the writers (CertStoreWriters.OneWriter,
// which does nothing unless started so); they add their certificates at the
// same time, and every add reported done must be in the store.

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "security/runtime/exceptions.h"
#include "security/support/error_codes.h"
#include "security/support/store_folders.h"
#include "security/x509/certificate.h"
#include "security/x509/certificate_list.h"
#include "security/x509/stores/storage_files.h"
#include "security/x509/stores/support/file_modes.h"
#include "security/x509/stores/system_cert_storage.h"
#include "security/x509/support/x509_test_support.h"
#include "tests/support/owned_process.h"
#include "tests/support/scoped_env.h"

namespace orvelle {
namespace {

namespace fs = std::filesystem;
using security_test::MessageOf;
using security_test::StoreFolders;
using x509_test::Chains;
using x509_test::ReadTextFile;
using Kind = TScCertProviderType;
using std::chrono::milliseconds;

// What a writer started by the test reads from its environment: the folder
// of the run (where it says it is ready, and where a store file lies), its
// number and the kind of store.
constexpr const char* kWriterFolderVariable = "ORVELLE_TEST_WRITER_FOLDER";
constexpr const char* kWriterNumberVariable = "ORVELLE_TEST_WRITER_NUMBER";
constexpr const char* kWriterKindVariable = "ORVELLE_TEST_WRITER_KIND";
constexpr int kWriters = 2;
constexpr int kAddsPerWriter = 40;
// A limit for a writer that hangs, far beyond what a busy machine needs.
constexpr int kWriterTimeLimitMs = 300'000;

// Where the DER element at At ends its header.
size_t HeaderEnd(const TBytes& der, size_t at) {
  const uint8_t length = der.at(at + 1);
  return at + 2 + (length < 0x80 ? 0 : length & 0x7F);
}

// The certificate "leaf" with the last two octets of its serial number set
// to Writer and Number: a certificate of its own for the store, whose
// signature no longer holds (no store checks it).
TBytes WriterCertificate(int writer, int number) {
  TBytes der = Chains::Der("leaf");
  size_t at = HeaderEnd(der, HeaderEnd(der, 0));  // the first field of tbsCertificate
  if (der.at(at) == 0xA0) at = HeaderEnd(der, at) + der.at(at + 1);  // [0] version
  const size_t serialEnd = HeaderEnd(der, at) + der.at(at + 1);
  der.at(serialEnd - 2) = static_cast<uint8_t>(writer);
  der.at(serialEnd - 1) = static_cast<uint8_t>(number);
  return der;
}

std::string WriterName(int writer, int number) {
  return "writer " + std::to_string(writer) + " #" + std::to_string(number);
}

std::unique_ptr<TScCryptoAPIStorage> WritersStore(const std::string& runFolder, Kind kind) {
  auto storage = std::make_unique<TScCryptoAPIStorage>();
  storage->SetCertProviderType(kind);
  storage->SetCertStoreName(kind == Kind::ptFile ? runFolder + "/store.pem" : "MY");
  return storage;
}

// The files of a folder but for hidden ones (the lock file), by name.
std::vector<std::string> FilesOf(const std::string& folder) {
  std::vector<std::string> files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (!entry.path().filename().string().starts_with(".")) files.push_back(entry.path().string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// Run by TwoWritersLoseNothing as one of its writers: says it is ready,
// waits for its standard input to end (when every writer is ready), then
// adds its certificates one by one.
TEST(CertStoreWriters, OneWriter) {
  const char* folder = std::getenv(kWriterFolderVariable);
  if (folder == nullptr) GTEST_SKIP() << "a writer that TwoWritersLoseNothing starts";
  const int writer = std::atoi(std::getenv(kWriterNumberVariable));
  const auto kind = static_cast<Kind>(std::atoi(std::getenv(kWriterKindVariable)));
  auto storage = WritersStore(folder, kind);
  auto list = storage->GetCertificates();
  std::ofstream(std::string(folder) + "/ready-" + std::to_string(writer)).put('\n');
  char octet = 0;
  ssize_t got = 0;
  do {
    got = ::read(0, &octet, 1);
  } while (got > 0 || (got < 0 && errno == EINTR));
  for (int number = 0; number < kAddsPerWriter; ++number) {
    auto certificate = std::make_shared<TScCertificate>();
    certificate->SetRawData(WriterCertificate(writer, number));
    certificate->SetName(WriterName(writer, number));
    list->Add(certificate);
  }
}

// The writers of a run, ended by their process ids when the test ends
// before they do.
class WriterProcesses {
 public:
  ~WriterProcesses() {
    for (const pid_t pid : pids_) orvelle_test::EndOwnedProcess(pid);
  }
  void Add(pid_t pid) { pids_.push_back(pid); }
  const std::vector<pid_t>& Pids() const { return pids_; }
  // Waits for the writer to end; its exit status, -1 when it did not end
  // in time or was killed.
  int Wait(size_t index) {
    bool ended = false;
    const int status = security_test::WaitForProgram(pids_[index], kWriterTimeLimitMs, ended);
    if (ended) pids_[index] = -1;
    return status;
  }
  // Whether a writer has ended already (it is not reaped).
  bool AnyEnded() const {
    for (const pid_t pid : pids_) {
      siginfo_t info{};
      if (pid > 0 &&
          ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
          info.si_pid == pid) {
        return true;
      }
    }
    return false;
  }

 private:
  std::vector<pid_t> pids_;
};

TEST(CertStoreWriters, TwoWritersLoseNothing) {
  if (!Chains::Available()) GTEST_SKIP() << "openssl cannot make the test chains";
  const std::string program = fs::read_symlink("/proc/self/exe").string();
  const Kind kinds[] = {Kind::ptFile, Kind::ptSystem};
  for (const Kind kind : kinds) {
    SCOPED_TRACE(kind == Kind::ptFile ? "a store file" : "a store folder");
    StoreFolders folders;  // the writers inherit its folders
    const std::string run = folders.File("run");
    fs::create_directory(run);
    // The writers start to add when the pipe of their standard input
    // closes.
    int start[2];
    ASSERT_EQ(::pipe2(start, O_CLOEXEC), 0);
    auto startRead = std::make_unique<TFileDescriptor>(start[0]);
    auto startWrite = std::make_unique<TFileDescriptor>(start[1]);
    WriterProcesses writers;
    for (int writer = 0; writer < kWriters; ++writer) {
      orvelle_test::ScopedEnv folder(kWriterFolderVariable, run);
      orvelle_test::ScopedEnv number(kWriterNumberVariable, std::to_string(writer));
      orvelle_test::ScopedEnv kindName(kWriterKindVariable, std::to_string(static_cast<int>(kind)));
      writers.Add(
          security_test::SpawnProgram({program, "--gtest_filter=CertStoreWriters.OneWriter"},
                                      start[0], run + "/log-" + std::to_string(writer)));
      ASSERT_GT(writers.Pids().back(), 0);
    }
    startRead.reset();
    // Every writer ready, then all at once.
    auto allReady = [&] {
      for (int writer = 0; writer < kWriters; ++writer) {
        if (!fs::exists(run + "/ready-" + std::to_string(writer))) return false;
      }
      return true;
    };
    while (!allReady() && !writers.AnyEnded()) std::this_thread::sleep_for(milliseconds(5));
    startWrite.reset();
    for (int writer = 0; writer < kWriters; ++writer) {
      EXPECT_EQ(writers.Wait(static_cast<size_t>(writer)), 0)
          << ReadTextFile(run + "/log-" + std::to_string(writer));
    }

    auto reader = WritersStore(run, kind);
    reader->SetReadOnly(true);
    auto list = reader->GetCertificates();
    std::set<std::string> names;
    for (int i = 0; i < list->GetCount(); ++i) names.insert(list->GetName(i));
    std::set<std::string> expected;
    for (int writer = 0; writer < kWriters; ++writer) {
      for (int number = 0; number < kAddsPerWriter; ++number) {
        expected.insert(WriterName(writer, number));
      }
    }
    EXPECT_EQ(names, expected);
    EXPECT_EQ(list->GetCount(), kWriters * kAddsPerWriter);
    EXPECT_EQ(reader->SkippedCount(), 0);
  }
}

// A user of the test's machine: the ids a writer runs under.
struct TestUser {
  uid_t Uid;
  gid_t Gid;
  // The one other group it belongs to.
  gid_t Group;
};

// Runs Work in a child process as User, under the umask 022. '' when Work
// returned, else what it raised (or how the child ended). The child is
// ended by its process id when it does not end in time.
std::string RunAs(const TestUser& user, const std::function<void()>& work) {
  int pipe[2];
  if (::pipe2(pipe, O_CLOEXEC) != 0) return "no pipe";
  auto readEnd = std::make_unique<TFileDescriptor>(pipe[0]);
  auto writeEnd = std::make_unique<TFileDescriptor>(pipe[1]);
  const pid_t pid = ::fork();
  if (pid < 0) return "no fork";
  if (pid == 0) {
    // Only this thread lives on in the child: it works and ends without
    // running the test program's exit handlers.
    int status = 0;
    std::string message;
    if (::setgroups(1, &user.Group) != 0 || ::setgid(user.Gid) != 0 || ::setuid(user.Uid) != 0) {
      message = "could not take the user's ids";
      status = 2;
    } else {
      ::umask(022);
      try {
        work();
      } catch (const std::exception& e) {
        message = e.what();
        status = 1;
      }
    }
    if (!message.empty() && ::write(writeEnd->Fd, message.data(), message.size()) < 0) status = 3;
    ::_exit(status);
  }
  WriterProcesses child;
  child.Add(pid);
  writeEnd.reset();
  const int status = child.Wait(0);
  std::string message;
  char chunk[512];
  ssize_t got = 0;
  while ((got = ::read(readEnd->Fd, chunk, sizeof chunk)) > 0) message.append(chunk, got);
  if (status == 0) return {};
  return message.empty() ? "the writer ended with " + std::to_string(status) : message;
}

// Two users other than the first, who share a store by a group: each adds,
// and one renames, in turn, where the first user (root) made the store and
// its lock file under the umask 022. Every write takes; a rewritten file
// keeps its mode and group, so the next user may write it still; and the
// store holds every certificate.
TEST(CertStoreWriters, UsersSharingAStore) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root may write as other users";
  if (!Chains::Available()) GTEST_SKIP() << "openssl cannot make the test chains";
  constexpr gid_t kShared = 65530;
  const TestUser first{65531, 65531, kShared};
  const TestUser second{65532, 65532, kShared};
  const TBytes certificates[] = {WriterCertificate(0, 0), WriterCertificate(1, 0),
                                 WriterCertificate(2, 0)};
  auto add = [&](TScCryptoAPIStorage& storage, int number) {
    auto certificate = std::make_shared<TScCertificate>();
    certificate->SetRawData(certificates[number]);
    certificate->SetName(WriterName(number, 0));
    storage.GetCertificates()->Add(certificate);
  };
  const Kind kinds[] = {Kind::ptFile, Kind::ptSystem};
  for (const Kind kind : kinds) {
    SCOPED_TRACE(kind == Kind::ptFile ? "a store file" : "a machine's store folder");
    const stores_test::ScopedUmask umask(022);
    StoreFolders folders;  // the writers inherit its folders
    ASSERT_EQ(::chmod(folders.Path().c_str(), 0755), 0);
    auto open = [&] {
      auto storage = std::make_unique<TScCryptoAPIStorage>();
      storage->SetCertProviderType(kind);
      storage->SetCertLocation(TScCertLocation::clLocalMachine);
      storage->SetCertStoreName(kind == Kind::ptFile ? folders.File("shared/store.pem") : "Shared");
      return storage;
    };
    const std::string folder = kind == Kind::ptFile
                                   ? folders.File("shared")
                                   : folders.Machine() + "/certificate-stores/local-machine/shared";
    if (kind == Kind::ptFile) fs::create_directory(folder);
    add(*open(), 0);
    const std::string lock = folder + (kind == Kind::ptFile ? "/.store.pem.lock" : "/.lock");
    ASSERT_EQ(stores_test::ModeBits(lock), 0644u);
    ASSERT_EQ(stores_test::StatOf(lock).st_uid, 0u);
    // Shared by the group: the folder, and the store's file that root made.
    const std::string shared =
        kind == Kind::ptFile ? folders.File("shared/store.pem") : FilesOf(folder).at(0);
    for (const std::string& path : {folder, shared}) {
      ASSERT_EQ(::chown(path.c_str(), 0, kShared), 0);
    }
    ASSERT_EQ(::chmod(folder.c_str(), 0770), 0);
    ASSERT_EQ(::chmod(shared.c_str(), 0664), 0);

    EXPECT_EQ(RunAs(first, [&] { add(*open(), 1); }), "");
    EXPECT_EQ(RunAs(second,
                    [&] {
                      auto storage = open();
                      add(*storage, 2);
                      // A rename rewrites the file root made.
                      storage->GetCertificates()
                          ->FindCertificate(WriterName(0, 0))
                          ->SetName("renamed by the second");
                    }),
              "");
    EXPECT_EQ(stores_test::ModeBits(shared), 0664u);
    EXPECT_EQ(stores_test::StatOf(shared).st_gid, kShared);

    auto reader = open();
    reader->SetReadOnly(true);
    auto list = reader->GetCertificates();
    std::set<std::string> names;
    for (int i = 0; i < list->GetCount(); ++i) names.insert(list->GetName(i));
    EXPECT_EQ(names,
              (std::set<std::string>{"renamed by the second", WriterName(1, 0), WriterName(2, 0)}));
    EXPECT_EQ(reader->SkippedCount(), 0);
  }
}

TEST(StoreFileLock, ASecondWriterWaitsThenGivesUp) {
  security_test::TempDir dir;
  const std::string file = dir.File(".store.pem.lock");
  TFileLock held = TFileLock::Take(file, TMakeFolder::No);
  ASSERT_TRUE(held.Held());
  EXPECT_EQ(MessageOf([&] { TFileLock::Take(file, TMakeFolder::No, milliseconds(50)); }),
            "Cannot lock file \"" + file + "\": another writer has held it for more than 50 ms");
  held = TFileLock();
  EXPECT_TRUE(TFileLock::Take(file, TMakeFolder::No, milliseconds(50)).Held());
}

TEST(StoreFileLock, AMissingFolderIsMadeOnlyWhenAsked) {
  security_test::TempDir dir;
  const std::string file = dir.File("store/.lock");
  EXPECT_FALSE(TFileLock::Take(file, TMakeFolder::No).Held());
  EXPECT_FALSE(fs::exists(dir.File("store")));
  EXPECT_TRUE(TFileLock::Take(file, TMakeFolder::Yes).Held());
  EXPECT_TRUE(fs::exists(file));
}

// A new lock file is readable by everybody whatever the umask, so that a
// lock file one user made never stops another user's write; one that a
// user may only read locks all the same.
TEST(StoreFileLock, EveryWriterMayOpenTheLockFile) {
  security_test::TempDir dir;
  const std::string file = dir.File(".lock");
  {
    const stores_test::ScopedUmask umask(077);
    EXPECT_TRUE(TFileLock::Take(file, TMakeFolder::No).Held());
  }
  EXPECT_EQ(stores_test::ModeBits(file), 0644u);
  ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
  EXPECT_TRUE(TFileLock::Take(file, TMakeFolder::No).Held());
  if (::geteuid() == 0) {
    std::printf("(a lock file nobody may read: not tried, as root every file opens)\n");
    return;
  }
  ASSERT_EQ(::chmod(file.c_str(), 0), 0);
  EXPECT_EQ(MessageOf([&] { TFileLock::Take(file, TMakeFolder::No); }),
            "Cannot lock file \"" + file +
                "\": Permission denied (every writer of the store must be able to read it)");
}

// How many descriptors of this process open File (as it stands under its
// name).
int DescriptorsOpening(const std::string& file) {
  const fs::path path = fs::canonical(file);
  int count = 0;
  std::error_code ec;
  for (fs::directory_iterator it("/proc/self/fd", ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code linkError;
    if (fs::read_symlink(it->path(), linkError) == path) ++count;
  }
  return count;
}

// A writer that waits while the holder removes the lock file (as a clear
// does with its folder) ends up holding the file under the name, not the
// one removed.
TEST(StoreFileLock, AWaitingWriterTakesTheFileUnderTheName) {
  security_test::TempDir dir;
  const std::string file = dir.File(".lock");
  TFileLock first = TFileLock::Take(file, TMakeFolder::No);
  std::promise<void> taken;
  std::promise<void> release;
  auto second = std::async(std::launch::async, [&] {
    TFileLock lock = TFileLock::Take(file, TMakeFolder::No);
    taken.set_value();
    release.get_future().wait();
  });
  auto ended = [&] { return second.wait_for(milliseconds(0)) == std::future_status::ready; };
  // The second has opened the file and waits for its lock.
  while (DescriptorsOpening(file) < 2 && !ended()) std::this_thread::sleep_for(milliseconds(1));
  first.RemoveFile();
  first = TFileLock();
  std::future<void> held = taken.get_future();
  while (held.wait_for(milliseconds(10)) != std::future_status::ready) {
    ASSERT_FALSE(ended()) << "the second writer gave up";
  }
  auto take = [&] { return TFileLock::Take(file, TMakeFolder::No, milliseconds(0)); };
  EXPECT_NE(MessageOf(take).find("another writer has held it"), std::string::npos);
  release.set_value();
  second.get();
  EXPECT_TRUE(take().Held());
}

}  // namespace
}  // namespace orvelle
