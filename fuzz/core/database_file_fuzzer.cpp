// Database files from outside, as the program meets them: opened in place
// as its own database at start, and taken in by Import Configuration. Never
// a crash and never a bare SQLite error: a file is refused with the
// database's own message (EDatabaseUnusable at start, EDatabaseImportError
// on import), or it is taken, and then the program adds a host to it. The
// export of a file an import took imports again.
//
// The files live in a folder of their own; for speed, point TMPDIR at a
// memory file system (/dev/shm) on long runs.

#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "core/host_manager.h"
#include "core/storage/database.h"
#include "core/storage/settings.h"
#include "security/support/test_folders.h"

namespace {

using orvelle::EDatabaseImportError;
using orvelle::EDatabaseUnusable;
using orvelle::Exception;
using orvelle::TDatabaseLock;
using orvelle::TOrvelleDB;

[[noreturn]] void Fail(const char* stage, const std::string& why) {
  std::fprintf(stderr, "%s: %s\n", stage, why.c_str());
  std::abort();
}

const orvelle::security_test::TempDir& Folder() {
  static const orvelle::security_test::TempDir folder;
  return folder;
}

// Name in the folder, with no file (nor journal) of that name left.
std::string FreshFile(const char* name) {
  const std::string file = Folder().File(name);
  for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
    std::error_code ignored;
    std::filesystem::remove(file + suffix, ignored);
  }
  return file;
}

// Whether a host can be added to the hosts the file holds, as Add Host
// does it. A file the start takes may still hold an index that does not
// match its table, which only a full integrity check (too slow for every
// start) would find: adding a host may then fail as damaged, never
// otherwise.
enum class TDamage : uint8_t { dNone, dInIndexes };

void AddHost(TOrvelleDB& db, const char* stage, TDamage damage) {
  try {
    orvelle::TSettingsManager settings(db);
    orvelle::THostManager manager(db, settings);
    manager.LoadHosts();
    manager.AddHost("new.example", 443, "");
  } catch (const orvelle::ESQLiteException& e) {
    if (damage == TDamage::dInIndexes && (e.ResultCode() & 0xff) == SQLITE_CORRUPT) return;
    Fail(stage, e.Message());
  } catch (const Exception& e) {
    Fail(stage, e.Message());
  }
}

void OpenInPlace(const std::string& input) {
  const std::string file = FreshFile("in-place.db");
  std::filesystem::copy_file(input, file);
  std::unique_ptr<TOrvelleDB> db;
  try {
    db = std::make_unique<TOrvelleDB>(file);
  } catch (const EDatabaseUnusable&) {
    return;
  } catch (const Exception& e) {
    Fail("opened in place", e.Message());
  }
  AddHost(*db, "a host added in place", TDamage::dInIndexes);
}

void Import(const std::string& input) {
  TOrvelleDB live(FreshFile("live.db"));
  try {
    TDatabaseLock lock(live);
    live.RestoreFrom(input);
  } catch (const EDatabaseImportError&) {
    return;
  } catch (const Exception& e) {
    Fail("imported", e.Message());
  }
  AddHost(live, "a host added after the import", TDamage::dNone);
  const std::string exported = FreshFile("export.db");
  try {
    {
      TDatabaseLock lock(live);
      live.BackupTo(exported, true);
    }
    TOrvelleDB again(FreshFile("again.db"));
    TDatabaseLock lock(again);
    again.RestoreFrom(exported);
  } catch (const Exception& e) {
    Fail("its export imported again", e.Message());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input = FreshFile("input.db");
  {
    std::ofstream out(input, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out) Fail("input", "cannot be written");
  }
  OpenInPlace(input);
  Import(input);
  return 0;
}
