#pragma once

#include <gtest/gtest.h>

#include <QCursor>
#include <QMenu>
#include <QWidget>
#include <memory>
#include <string>

#include "core/storage/database.h"
#include "core/storage/settings.h"
#include "core/storage/support/temp_folder.h"
#include "ui/views/tiles_view.h"

namespace orvelle::testing {

// A page for the tiles view, offscreen, with settings in a database of its
// own (DatabaseName in a temporary folder) and a context menu. The tests
// make the view on the page themselves.
class TilesPageFixture : public ::testing::Test {
 protected:
  explicit TilesPageFixture(std::string databaseName) : databaseName_(std::move(databaseName)) {}

  void SetUp() override {
    SetDatabase(std::make_unique<TOrvelleDB>(folder_.File(databaseName_)));
    FreeSettings();
    page_.resize(800, 500);
    // Away from the pointer, so only the events the tests send hover a tile.
    QCursor::setPos(0, 0);
    page_.move(100, 100);
  }
  void TearDown() override {
    view_.reset();
    FreeSettings();
    SetDatabase(nullptr);
  }

  TempFolder folder_;
  QWidget page_;
  QMenu menu_;
  std::unique_ptr<TTilesViewHelper> view_;

 private:
  std::string databaseName_;
};

}  // namespace orvelle::testing
