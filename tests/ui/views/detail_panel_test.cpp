// The detail panel offscreen over a real database: loading only changed
// pages, tabs, the history read on every build, and its own snapshot copy.

#include "ui/views/detail_panel.h"

#include <gtest/gtest.h>

#include <QWidget>
#include <memory>

#include "core/host_manager.h"
#include "core/i18n/language.h"
#include "core/storage/database.h"
#include "core/storage/settings.h"
#include "core/storage/support/temp_folder.h"
#include "html/dom/document.h"
#include "html/dom/element.h"
#include "html/paint/qt/html_view.h"
#include "security/runtime/date_time.h"

namespace orvelle {
namespace {

class DetailPanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FreeHostManager();
    FreeSettings();
    SetDatabase(std::make_unique<TOrvelleDB>(folder_.File("orvelle.db")));
    GetLanguage().SetLanguage("English");
    host_ = &GetHostManager().AddHost("www.example.com", 443, "");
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

TEST_F(DetailPanelTest, TabsAndHistoryCardsThroughTheLoadedDocument) {
  for (int i = 0; i < 5; ++i) {
    AddHistoryRow(("2026-03-0" + std::to_string(i + 1) + " 10:00:00").c_str(), i + 1);
  }
  parent_.resize(800, 195);
  TDetailPanelHelper panel(&parent_);
  parent_.show();
  const std::vector<THostSnapshot> snapshots = GetHostManager().GetSnapshots();
  panel.ShowSnapshot(&snapshots[0]);
  TVellumHtmlView& view = *panel.View();
  auto click = [&](const char* id) {
    TVellumDocument* document = view.GetDocument();
    ASSERT_NE(document, nullptr);
    TVellumElement* element = document->GetElementById(id);
    ASSERT_NE(element, nullptr) << id;
    EXPECT_TRUE(panel.DetailElementClick(view, element));
  };
  auto has = [&](const char* id) {
    return view.GetDocument() != nullptr && view.GetDocument()->GetElementById(id) != nullptr;
  };
  // The active tab: nothing changes.
  const int loads = panel.LoadCount();
  click("tab-cert");
  EXPECT_EQ(panel.LoadCount(), loads);
  click("tab-history");
  EXPECT_TRUE(panel.HistoryTabActive());
  EXPECT_TRUE(has("hist-3"));
  // Row 3 opens its card, a second click closes it.
  click("hist-3");
  EXPECT_TRUE(has("detail-3"));
  EXPECT_EQ(panel.ExpandedRows(), std::vector<int32_t>{3});
  click("hist-3");
  EXPECT_FALSE(has("detail-3"));
  // A click inside the card closes it too.
  click("hist-3");
  TVellumElement* card = view.GetDocument()->GetElementById("detail-3");
  ASSERT_NE(card, nullptr);
  TVellumElement* inner = card;
  while (!inner->Children().empty()) inner = inner->Children().front();
  EXPECT_TRUE(panel.DetailElementClick(view, inner));
  EXPECT_FALSE(has("detail-3"));
  // An unchanged refresh keeps an open card; a new history row closes it.
  click("hist-1");
  panel.ShowSnapshot(&snapshots[0]);
  EXPECT_TRUE(has("detail-1"));
  AddHistoryRow("2026-03-09 10:00:00", 1);
  panel.ShowSnapshot(&snapshots[0]);
  EXPECT_FALSE(has("detail-1"));
  EXPECT_TRUE(panel.ExpandedRows().empty());
  // Back to the certificate tab.
  click("tab-cert");
  EXPECT_FALSE(panel.HistoryTabActive());
  EXPECT_FALSE(has("hist-0"));
}

}  // namespace
}  // namespace orvelle
