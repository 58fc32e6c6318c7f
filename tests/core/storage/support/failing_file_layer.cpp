/*
 * Puts a SQLite VFS in front of the default one and forwards calls to it, except that writes and
 * truncations of main database files, and opens of rollback journals, can be answered with an
 * error instead. The constructor links gFailingVfs to the system layer and registers it as the
 * default; its open callback then attaches kFailingLayerMethods to the opened file. The callbacks
 * are plain functions without captures, so they read the switches of the live object through
 * gFailingLayer.
 */
#include "core/storage/support/failing_file_layer.h"

#include <gtest/gtest.h>

namespace orvelle::testing {

namespace {

// The layer's file: the system layer's file follows it in the same block.
struct FailingLayerFile {
  // Has to stay the first member: SQLite passes a sqlite3_file*, and the casts back to
  // FailingLayerFile rely on both having the same address.
  sqlite3_file base;
  // Points into the same allocation as this struct, so it is not freed separately.
  sqlite3_file* real;
  bool database;
};

FailingFileLayer* gFailingLayer = nullptr;

sqlite3_file* RealOf(sqlite3_file* file) {
  return reinterpret_cast<FailingLayerFile*>(file)->real;
}

// The failure a write of File meets now, SQLITE_OK for none.
int WriteFailureOf(sqlite3_file* file) {
  const auto* f = reinterpret_cast<FailingLayerFile*>(file);
  // Journals and other files that are not the main database get SQLITE_OK here, so their writes go
  // through while database writes fail.
  return f->database && gFailingLayer != nullptr ? gFailingLayer->WriteFailure() : SQLITE_OK;
}

// Version 3 tells SQLite that the shared-memory and fetch entries exist. Entries are matched by
// position, and each passes on the inner file, because the system's methods expect their own
// struct.
const sqlite3_io_methods kFailingLayerMethods = {
    3,
    [](sqlite3_file* file) { return RealOf(file)->pMethods->xClose(RealOf(file)); },
    [](sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset) {
      return RealOf(file)->pMethods->xRead(RealOf(file), buffer, amount, offset);
    },
    [](sqlite3_file* file, const void* buffer, int amount, sqlite3_int64 offset) {
      const int failure = WriteFailureOf(file);
      if (failure != SQLITE_OK) return failure;
      return RealOf(file)->pMethods->xWrite(RealOf(file), buffer, amount, offset);
    },
    [](sqlite3_file* file, sqlite3_int64 size) {
      // Truncating changes the database file too, so it meets the same failure as a write and
      // leaves the length as it was.
      const int failure = WriteFailureOf(file);
      if (failure != SQLITE_OK) return failure;
      return RealOf(file)->pMethods->xTruncate(RealOf(file), size);
    },
    [](sqlite3_file* file, int flags) {
      return RealOf(file)->pMethods->xSync(RealOf(file), flags);
    },
    [](sqlite3_file* file, sqlite3_int64* size) {
      return RealOf(file)->pMethods->xFileSize(RealOf(file), size);
    },
    [](sqlite3_file* file, int level) {
      return RealOf(file)->pMethods->xLock(RealOf(file), level);
    },
    [](sqlite3_file* file, int level) {
      return RealOf(file)->pMethods->xUnlock(RealOf(file), level);
    },
    [](sqlite3_file* file, int* out) {
      return RealOf(file)->pMethods->xCheckReservedLock(RealOf(file), out);
    },
    [](sqlite3_file* file, int op, void* arg) {
      return RealOf(file)->pMethods->xFileControl(RealOf(file), op, arg);
    },
    [](sqlite3_file* file) { return RealOf(file)->pMethods->xSectorSize(RealOf(file)); },
    [](sqlite3_file* file) { return RealOf(file)->pMethods->xDeviceCharacteristics(RealOf(file)); },
    [](sqlite3_file* file, int page, int size, int extend, void volatile** out) {
      return RealOf(file)->pMethods->xShmMap(RealOf(file), page, size, extend, out);
    },
    [](sqlite3_file* file, int offset, int n, int flags) {
      return RealOf(file)->pMethods->xShmLock(RealOf(file), offset, n, flags);
    },
    [](sqlite3_file* file) { RealOf(file)->pMethods->xShmBarrier(RealOf(file)); },
    [](sqlite3_file* file, int deleteFlag) {
      return RealOf(file)->pMethods->xShmUnmap(RealOf(file), deleteFlag);
    },
    [](sqlite3_file* file, sqlite3_int64 offset, int amount, void** out) {
      return RealOf(file)->pMethods->xFetch(RealOf(file), offset, amount, out);
    },
    [](sqlite3_file* file, sqlite3_int64 offset, void* page) {
      return RealOf(file)->pMethods->xUnfetch(RealOf(file), offset, page);
    },
};

sqlite3_vfs* SystemLayer(sqlite3_vfs* vfs) {
  return static_cast<sqlite3_vfs*>(vfs->pAppData);
}

// Not const: the constructor fills in the sizes and pAppData, and SQLite links registered layers
// through the pNext field. Version 2 ends at xCurrentTimeInt64, so the three system-call entries
// after it stay null.
sqlite3_vfs gFailingVfs = {
    2,
    0,  // set when installed: the layer's file and the system's
    0,
    nullptr,
    "orvelle-failing-file-layer",
    nullptr,
    [](sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags, int* outFlags) {
      auto* f = reinterpret_cast<FailingLayerFile*>(file);
      // Cleared first so that the early return below leaves a file SQLite will not try to close.
      f->base.pMethods = nullptr;
      if ((flags & SQLITE_OPEN_MAIN_JOURNAL) != 0 && gFailingLayer != nullptr &&
          gFailingLayer->JournalsRefused()) {
        return SQLITE_READONLY_DIRECTORY;
      }
      // One whole FailingLayerFile past f: if the struct takes 24 bytes, the system's file starts
      // at byte 24 of the block.
      f->real = reinterpret_cast<sqlite3_file*>(f + 1);
      f->database = (flags & SQLITE_OPEN_MAIN_DB) != 0;
      // Gives the check after the open a defined value even if the system layer fails before it
      // sets the methods.
      f->real->pMethods = nullptr;
      const int rc = SystemLayer(vfs)->xOpen(SystemLayer(vfs), name, f->real, flags, outFlags);
      // SQLite closes a file whose methods are set, also after a failed open.
      f->base.pMethods = f->real->pMethods != nullptr ? &kFailingLayerMethods : nullptr;
      return rc;
    },
    [](sqlite3_vfs* vfs, const char* name, int syncDir) {
      return SystemLayer(vfs)->xDelete(SystemLayer(vfs), name, syncDir);
    },
    [](sqlite3_vfs* vfs, const char* name, int flags, int* out) {
      return SystemLayer(vfs)->xAccess(SystemLayer(vfs), name, flags, out);
    },
    [](sqlite3_vfs* vfs, const char* name, int size, char* out) {
      return SystemLayer(vfs)->xFullPathname(SystemLayer(vfs), name, size, out);
    },
    [](sqlite3_vfs* vfs, const char* name) {
      return SystemLayer(vfs)->xDlOpen(SystemLayer(vfs), name);
    },
    [](sqlite3_vfs* vfs, int size, char* out) {
      SystemLayer(vfs)->xDlError(SystemLayer(vfs), size, out);
    },
    [](sqlite3_vfs* vfs, void* handle, const char* symbol) {
      return SystemLayer(vfs)->xDlSym(SystemLayer(vfs), handle, symbol);
    },
    [](sqlite3_vfs* vfs, void* handle) { SystemLayer(vfs)->xDlClose(SystemLayer(vfs), handle); },
    [](sqlite3_vfs* vfs, int size, char* out) {
      return SystemLayer(vfs)->xRandomness(SystemLayer(vfs), size, out);
    },
    [](sqlite3_vfs* vfs, int microseconds) {
      return SystemLayer(vfs)->xSleep(SystemLayer(vfs), microseconds);
    },
    [](sqlite3_vfs* vfs, double* out) {
      return SystemLayer(vfs)->xCurrentTime(SystemLayer(vfs), out);
    },
    [](sqlite3_vfs* vfs, int size, char* out) {
      return SystemLayer(vfs)->xGetLastError(SystemLayer(vfs), size, out);
    },
    [](sqlite3_vfs* vfs, sqlite3_int64* out) {
      return SystemLayer(vfs)->xCurrentTimeInt64(SystemLayer(vfs), out);
    },
    nullptr,
    nullptr,
    nullptr,
};

}  // namespace

FailingFileLayer::FailingFileLayer() {
  EXPECT_EQ(gFailingLayer, nullptr) << "one failing file layer at a time";
  // Looked up before registering: afterwards the default would be this layer itself, and
  // SystemLayer would forward to its own callbacks without end.
  sqlite3_vfs* system = sqlite3_vfs_find(nullptr);
  gFailingVfs.pAppData = system;
  // SQLite allocates this many bytes per file, so it must cover both structs: 24 for this one and
  // 120 for the system's would make 144.
  gFailingVfs.szOsFile = static_cast<int>(sizeof(FailingLayerFile)) + system->szOsFile;
  gFailingVfs.mxPathname = system->mxPathname;
  gFailingLayer = this;
  EXPECT_EQ(sqlite3_vfs_register(&gFailingVfs, 1), SQLITE_OK);
}

FailingFileLayer::~FailingFileLayer() {
  // Unregistered before the pointer is cleared, so no new connection picks this layer by default
  // once its switches are gone.
  sqlite3_vfs_unregister(&gFailingVfs);
  gFailingLayer = nullptr;
}

}  // namespace orvelle::testing
