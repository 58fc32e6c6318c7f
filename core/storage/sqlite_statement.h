#pragma once

// Internal to core/storage.

#include <sqlite3.h>

#include <memory>

namespace orvelle {

// A prepared statement, finalized when it goes.
struct StatementFinalizer {
  void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

}  // namespace orvelle
