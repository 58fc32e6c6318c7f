// The detail panel offscreen over a real database: loading only changed
// pages, tabs, the history read on every build, and its own snapshot copy.

#include "ui/views/detail_panel.h"

#include <gtest/gtest.h>

#include <QWidget>
#include <memory>

#include "core/i18n/language.h"
#include "core/storage/database.h"
#include "core/storage/settings.h"
#include "core/storage/support/temp_folder.h"
#include "security/runtime/date_time.h"
#include "ui/host_manager_standin.h"

namespace orvelle {
namespace {

class DetailPanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FreeHostManager();
    FreeSettings();
    SetDatabase(std::make_unique<TOrvelleDB>(folder_.File("orvelle.db")));
    GetLanguage().SetLanguage("English");
    host_ = GetHostManager().AddHost("www.example.com", 443, "");
  }
  void TearDown() override {
    FreeHostManager();
    FreeSettings();
    SetDatabase(nullptr);
  }
  void AddHistoryRow(const char* firstSeen, int count) {
    testing::RawExec(GetDatabase().FileName(),
                     "INSERT INTO CHECK_HISTORY (HOST_ID, FIRST_SEEN, LAST_SEEN, CHECK_COUNT, "
                     "STATUS, GRADE, SUBJECT_CN) VALUES (" +
                         std::to_string(host_->ID) + ", '" + firstSeen + "', '" + firstSeen +
                         "', " + std::to_string(count) + ", 0, 'A', 'www.example.com')");
  }

  testing::TempFolder folder_;
  THost* host_ = nullptr;
  QWidget parent_;
};

TEST_F(DetailPanelTest, LoadsOnlyChangedPagesAndKeepsItsOwnCopy) {
  TDetailPanelHelper panel(&parent_);
  EXPECT_EQ(panel.LoadCount(), 1);
  EXPECT_NE(panel.LastPage().find("No host selected"), std::string::npos);
  auto snapshots = std::make_unique<std::vector<THostSnapshot>>(GetHostManager().GetSnapshots());
  panel.ShowSnapshot(&(*snapshots)[0]);
  panel.ShowSnapshot(&(*snapshots)[0]);
  EXPECT_EQ(panel.LoadCount(), 2);
  snapshots.reset();  // the view's list is gone; the panel still has its copy
  ASSERT_TRUE(panel.Snapshot().has_value());
  EXPECT_EQ(panel.Snapshot()->Address, "www.example.com");
  panel.ClearSnapshot();
  EXPECT_FALSE(panel.Snapshot().has_value());
  panel.ShowSnapshot(nullptr);
  EXPECT_NE(panel.LastPage().find("No host selected"), std::string::npos);
}

TEST_F(DetailPanelTest, HistoryTabReadsTheHistoryOnEveryBuild) {
  TDetailPanelHelper panel(&parent_);
  const std::vector<THostSnapshot> snapshots = GetHostManager().GetSnapshots();
  panel.ShowSnapshot(&snapshots[0]);
  panel.SelectTab(true);
  EXPECT_TRUE(panel.HistoryTabActive());
  EXPECT_NE(panel.LastPage().find("No history available"), std::string::npos);
  AddHistoryRow("2026-03-01 10:00:00", 2);
  panel.ShowSnapshot(&snapshots[0]);
  EXPECT_NE(panel.LastPage().find("id=\"hist-0\""), std::string::npos);
  const int loads = panel.LoadCount();
  panel.ShowSnapshot(&snapshots[0]);
  EXPECT_EQ(panel.LoadCount(), loads);
  AddHistoryRow("2026-03-05 10:00:00", 1);
  panel.ShowSnapshot(&snapshots[0]);
  EXPECT_EQ(panel.LoadCount(), loads + 1);
  EXPECT_NE(panel.LastPage().find("id=\"hist-1\""), std::string::npos);
  // The tab stays over a new snapshot, ShowEmpty resets it.
  panel.ShowEmpty();
  EXPECT_FALSE(panel.HistoryTabActive());
}

}  // namespace
}  // namespace orvelle
