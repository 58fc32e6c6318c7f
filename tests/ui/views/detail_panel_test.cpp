// The detail panel offscreen over a real database: loading only changed
// pages, tabs and history rows clicked with the mouse, the history read on
// every build, its own snapshot copy, and the history of real checks.

#include "ui/views/detail_panel.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QImage>
#include <QMouseEvent>
#include <QTest>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/host_manager.h"
#include "core/i18n/language.h"
#include "core/storage/database.h"
#include "core/storage/settings.h"
#include "core/storage/support/temp_folder.h"
#include "html/dom/document.h"
#include "html/dom/element.h"
#include "html/dom/render_item.h"
#include "html/paint/qt/html_view.h"
#include "security/runtime/date_time.h"
#include "security/runtime/name_resolver.h"
#include "security/tls/system_cert_storages.h"
#include "security/tls/transport/support/loopback.h"
#include "support/check_support.h"
#include "ui/readable_colors.h"
#include "ui/support/page_picture.h"
#include "ui/support/test_output.h"
#include "ui/views/detail_pages.h"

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

  // A left click in the middle of the element's border box, where the view
  // shows it (scrolled into view first), after a paint has laid it out.
  static void ClickAt(TVellumHtmlView& view, TVellumElement* element) {
    ASSERT_NE(element, nullptr);
    view.grab();  // lays the page out
    QRectF box = PageBox(*element);
    ASSERT_GT(box.width(), 0);
    TVellumHtmlViewCore& core = view.Core();
    if (box.center().y() - core.ScrollY() >= view.height() - 4 ||
        box.center().y() < core.ScrollY()) {
      core.SetScrollY(static_cast<float>(box.top()));
      view.grab();
    }
    const QPointF at = box.center() - QPointF(0, core.ScrollY());
    QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, at.toPoint());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  static void ClickAt(TVellumHtmlView& view, const char* id) {
    TVellumDocument* document = view.GetDocument();
    ASSERT_NE(document, nullptr);
    ClickAt(view, document->GetElementById(id));
  }
  // The element's border box in page coordinates.
  static QRectF PageBox(const TVellumElement& element) {
    const TVellumRenderItem* item = element.RenderItem();
    if (item == nullptr) return {};
    TVellumPosition box = item->Pos;
    box.AddMargins(item->Padding);
    box.AddMargins(item->Borders);
    for (const TVellumRenderItem* p = item->Parent(); p != nullptr; p = p->Parent()) {
      box.X += p->Pos.X;
      box.Y += p->Pos.Y;
    }
    return QRectF(box.X, box.Y, box.Width, box.Height);
  }

  // The first element, depth first, whose class attribute is Name.
  static const TVellumElement* FindByClass(const TVellumElement* element, std::string_view name) {
    if (element == nullptr) return nullptr;
    if (element->GetAttr("class") == name) return element;
    for (const TVellumElement* child : element->Children()) {
      if (const TVellumElement* found = FindByClass(child, name)) return found;
    }
    return nullptr;
  }

  // The cells of every row of the table whose class is Name: each inside
  // the panel (0 to Width) and right of the one before it.
  static void ExpectCellsSideBySideWithin(const TVellumDocument& document, std::string_view name,
                                          float width) {
    const TVellumElement* table = FindByClass(document.Root(), name);
    ASSERT_NE(table, nullptr) << name;
    EXPECT_LE(PageBox(*table).right(), width) << name;
    std::vector<const TVellumElement*> todo = {table};
    int rows = 0;
    while (!todo.empty()) {
      const TVellumElement* element = todo.back();
      todo.pop_back();
      if (element->GetTagName() != "tr") {
        for (const TVellumElement* child : element->Children()) todo.push_back(child);
        continue;
      }
      ++rows;
      double right = 0;
      for (const TVellumElement* cell : element->Children()) {
        if (cell->GetTagName() != "td" && cell->GetTagName() != "th") continue;
        const QRectF box = PageBox(*cell);
        SCOPED_TRACE(std::string(name) + " row " + element->GetAttr("id") + ": " +
                     cell->GetText().substr(0, 40));
        EXPECT_GT(box.width(), 0);
        EXPECT_GE(box.left(), right - kOverlapSlack) << "overlaps the cell before it";
        EXPECT_LE(box.right(), width + kOverlapSlack) << "outside the panel";
        right = box.right();
      }
    }
    EXPECT_GT(rows, 0) << name;
  }
  // Collapsed borders and column shares in fractions of a pixel.
  static constexpr double kOverlapSlack = 0.5;
  // The narrowest the panel gets: as wide as the main window at its
  // smallest.
  static constexpr int kNarrowestPanel = 600;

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

// Clicks as a person makes them: a real mouse click on the shown page, found
// through the view's hit test. Switching tabs reloads the page from inside the
// view's click dispatch and a click inside an open card removes the card it
// landed on: both must leave nothing dangling (run under ASan).
TEST_F(DetailPanelTest, MouseClicksOnTabsAndHistoryRows) {
  for (int i = 0; i < 5; ++i) {
    AddHistoryRow(("2026-03-0" + std::to_string(i + 1) + " 10:00:00").c_str(), i + 1);
  }
  parent_.resize(800, 400);
  TDetailPanelHelper panel(&parent_);
  parent_.show();
  const std::vector<THostSnapshot> snapshots = GetHostManager().GetSnapshots();
  panel.ShowSnapshot(&snapshots[0]);
  TVellumHtmlView& view = *panel.View();
  auto has = [&](const char* id) {
    return view.GetDocument() != nullptr && view.GetDocument()->GetElementById(id) != nullptr;
  };
  // The active tab: nothing changes.
  const int loads = panel.LoadCount();
  ClickAt(view, "tab-cert");
  EXPECT_EQ(panel.LoadCount(), loads);
  EXPECT_FALSE(panel.HistoryTabActive());
  ClickAt(view, "tab-history");
  EXPECT_TRUE(panel.HistoryTabActive());
  EXPECT_EQ(panel.LoadCount(), loads + 1);
  EXPECT_TRUE(has("hist-3"));
  // Row 3 opens its card, a second click closes it.
  ClickAt(view, "hist-3");
  EXPECT_TRUE(has("detail-3"));
  EXPECT_EQ(panel.ExpandedRows(), std::vector<int32_t>{3});
  ClickAt(view, "hist-3");
  EXPECT_FALSE(has("detail-3"));
  // A click inside the card closes it too.
  ClickAt(view, "hist-3");
  TVellumElement* card = view.GetDocument()->GetElementById("detail-3");
  ASSERT_NE(card, nullptr);
  // The card's box inside the row's one cell.
  ASSERT_FALSE(card->Children().empty());
  ASSERT_FALSE(card->Children().front()->Children().empty());
  TVellumElement* inner = card->Children().front()->Children().front();
  ASSERT_EQ(inner->GetAttr("class"), "detail-card");
  ClickAt(view, inner);
  EXPECT_FALSE(has("detail-3"));
  EXPECT_TRUE(panel.ExpandedRows().empty());
  // An unchanged refresh keeps an open card; a new history row closes it.
  ClickAt(view, "hist-1");
  panel.ShowSnapshot(&snapshots[0]);
  EXPECT_TRUE(has("detail-1"));
  AddHistoryRow("2026-03-09 10:00:00", 1);
  panel.ShowSnapshot(&snapshots[0]);
  EXPECT_FALSE(has("detail-1"));
  EXPECT_TRUE(panel.ExpandedRows().empty());
  // Back to the certificate tab, again from inside the click.
  ClickAt(view, "tab-cert");
  EXPECT_FALSE(panel.HistoryTabActive());
  EXPECT_FALSE(has("hist-0"));
  // The page keeps working after the reloads: hover and paint.
  QTest::mouseMove(&view, QPoint(10, 10));
  EXPECT_FALSE(view.grab().isNull());
}

// The default scheme as a user meets it: a history card opened, another row
// under the mouse, the page scrolled. The card's and the hovered row's text
// stand out from their backgrounds, the card stays inside the panel although
// its fingerprint is one long word, and the scroll bar's thumb shows on the
// grey page.
TEST_F(DetailPanelTest, CitrusCardHoveredRowAndThumbAreReadable) {
  GetSettings().SetString(settings::kColorScheme, "Citrus");
  const std::string fingerprint =
      "5B:8E:21:C4:9A:07:F3:6D:E2:11:48:B9:C0:35:7A:94:1F:D6:83:2E:AB:60:CF:19:77:0D:E5:42:B8:93:"
      "16:FA";
  for (int i = 0; i < 4; ++i) {
    testing::RawExec(GetDatabase().FileName(),
                     "INSERT INTO CHECK_HISTORY (HOST_ID, FIRST_SEEN, LAST_SEEN, CHECK_COUNT, "
                     "STATUS, GRADE, SUBJECT_CN, ISSUER, FINGERPRINT) VALUES (" +
                         std::to_string(host_->ID) + ", '2026-03-0" + std::to_string(i + 1) +
                         " 10:00:00', '2026-03-0" + std::to_string(i + 1) +
                         " 11:00:00', 3, 0, 'A', 'www.example.com', 'Example CA', '" + fingerprint +
                         "')");
  }
  parent_.resize(600, 240);
  TDetailPanelHelper panel(&parent_);
  parent_.show();
  const std::vector<THostSnapshot> snapshots = GetHostManager().GetSnapshots();
  panel.ShowSnapshot(&snapshots[0]);
  TVellumHtmlView& view = *panel.View();
  ClickAt(view, "tab-history");
  ClickAt(view, "hist-3");  // the last row's card: the page now scrolls
  TVellumDocument* document = view.GetDocument();
  ASSERT_NE(document, nullptr);
  TVellumElement* card = document->GetElementById("detail-3");
  ASSERT_NE(card, nullptr);
  TVellumElement* box = card->Children().front()->Children().front();
  ASSERT_EQ(box->GetAttr("class"), "detail-card");
  TVellumHtmlViewCore& core = view.Core();
  view.grab();
  core.SetScrollY(core.ContentHeight() - core.ViewHeight());
  ASSERT_GT(core.ScrollY(), 0) << "the page must scroll for the thumb to show";
  const QRectF row = PageBox(*document->GetElementById("hist-2"));
  const QPointF offset(view.contentsRect().left(), view.contentsRect().top() - core.ScrollY());
  // Delivered to the view itself: a cursor that an earlier test left at the
  // same place would make QTest::mouseMove send nothing.
  const QPointF over = (row.center() + offset).toPoint();
  QMouseEvent move(QEvent::MouseMove, over, view.mapToGlobal(over), Qt::NoButton, Qt::NoButton,
                   Qt::NoModifier);
  QApplication::sendEvent(&view, &move);
  core.ShowScrollbar();
  const QImage shot = view.grab().toImage();
  testing::SaveTestPicture(shot, "detail-citrus-card-hover");

  const TDetailPageColors colors = DetailPageColors(CurrentColorScheme());
  auto rgb = [](const std::string& hex) {
    return TRGBColor::FromRGB(static_cast<uint32_t>(std::stoul(hex.substr(1), nullptr, 16)));
  };
  // The card: inside its border, its own colour, and text on it that reads.
  const QRect cardRect = PageBox(*box).translated(offset).toAlignedRect().adjusted(2, 2, -2, -2);
  // In the card's left padding, clear of its rounded corners.
  EXPECT_EQ(testing::PixelRGB(shot, QPoint(cardRect.left() + 3, cardRect.center().y())),
            rgb(colors.Card));
  EXPECT_GE(testing::BestContrast(shot, cardRect, rgb(colors.Card)),
            kTextContrast - testing::kRoundingSlack);
  // It stays inside the panel: the page does not scroll sideways.
  EXPECT_LE(PageBox(*box).right(), core.ViewWidth());
  EXPECT_LE(document->ContentWidth(), core.ViewWidth());
  // The hovered row.
  const QRect rowRect = row.translated(offset).toAlignedRect().adjusted(1, 1, -1, -1);
  EXPECT_EQ(testing::PixelRGB(shot, QPoint(rowRect.right() - 40, rowRect.top() + 1)),
            rgb(colors.Hover));
  EXPECT_GE(testing::BestContrast(shot, rowRect, rgb(colors.Hover)),
            kTextContrast - testing::kRoundingSlack);
  // The thumb at the bottom of the track, in the page's margin.
  const TVellumScrollbarGeometry bar = core.ScrollbarGeometry();
  const QRect thumb =
      QRectF(bar.BarX, bar.ThumbTop, core.ScrollbarSettings().Width, bar.ThumbLength)
          .translated(view.contentsRect().topLeft())
          .toAlignedRect()
          .adjusted(1, 2, -1, -2);
  EXPECT_GE(ContrastRatio(testing::PixelRGB(shot, thumb.center()), rgb(colors.Background)),
            kMarkContrast - testing::kRoundingSlack);
}

// A name too long for the header wraps inside the panel: the grade badge and
// its explanation stay in view beside it, whether the name is one long word
// or many, and the tabs stay in the panel below the header.
TEST_F(DetailPanelTest, LongNameKeepsTheGradeBadgeInView) {
  std::string words;
  while (words.size() < 300) words += "Branch office ";
  struct Case {
    const char* name;
    std::string displayName;
    std::string address;
  };
  const Case cases[] = {
      {"one word of 300 letters", std::string(300, 'W'), "www.example.com"},
      {"words, 300 characters", words.substr(0, 300), "www.example.com"},
      {"an address of 300 characters", "", std::string(288, 'a') + ".example.com"},
  };
  parent_.resize(600, 195);
  TDetailPanelHelper panel(&parent_);
  parent_.show();
  TVellumHtmlView& view = *panel.View();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    THostSnapshot snapshot = GetHostManager().GetSnapshots()[0];
    snapshot.DisplayName = c.displayName;
    snapshot.Address = c.address;
    snapshot.Status = TCertStatus::csOK;
    snapshot.Grade = 'B';
    panel.ShowSnapshot(&snapshot);
    const QImage shot = view.grab().toImage();
    testing::SaveTestPicture(shot, QString("detail-long-name-%1").arg(&c - cases));
    TVellumDocument* document = view.GetDocument();
    ASSERT_NE(document, nullptr);
    const TVellumElement* header = FindByClass(document->Root(), "header");
    const TVellumElement* badge = FindByClass(document->Root(), "grade");
    const TVellumElement* explanation = FindByClass(document->Root(), "explanation");
    ASSERT_NE(header, nullptr);
    ASSERT_NE(badge, nullptr);
    ASSERT_NE(explanation, nullptr);
    const float width = view.Core().ViewWidth();
    EXPECT_GT(PageBox(*badge).left(), 0);
    EXPECT_LE(PageBox(*badge).right(), width);
    EXPECT_GE(PageBox(*badge).width(), 20) << "the badge keeps its size";
    EXPECT_LE(PageBox(*explanation).right(), width);
    EXPECT_LE(document->ContentWidth(), width) << "the page does not scroll sideways";
    EXPECT_LT(PageBox(*document->GetElementById("tab-cert")).bottom(), view.height());
    // The badge is painted where its box is: its colour at the centre.
    const QRectF box = PageBox(*badge).translated(view.contentsRect().topLeft());
    EXPECT_EQ(testing::PixelRGB(shot, QPoint(static_cast<int>(box.left()) + 3,
                                             static_cast<int>(box.center().y())))
                  .ToRGB(),
              GradeColor('B').ToRGB());
  }
}

// Texts from outside the program as long as real ones get: one word of 300
// characters, with or without dots, as a certificate's subject, issuer and
// names, as the chain and as an error, in the certificate tab and in the
// history with both cards open. At the panel's narrowest every line breaks
// inside the panel: every column of every table stays in it, side by side,
// and the page does not scroll sideways.
TEST_F(DetailPanelTest, LongTextsStayInsideThePanel) {
  std::string labels;
  while (labels.size() < 300) labels += "abcdefghijklmnopqrstuvw.";
  struct Case {
    const char* name;
    std::string word;
  };
  const Case cases[] = {
      {"one word of 300 letters", std::string(290, 'a') + ".example"},
      {"labels joined by dots", labels.substr(0, 300)},
      {"wide capitals", std::string(300, 'W')},
  };
  parent_.resize(kNarrowestPanel, 400);
  TDetailPanelHelper panel(&parent_);
  parent_.show();
  TVellumHtmlView& view = *panel.View();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::RawExec(GetDatabase().FileName(), "DELETE FROM CHECK_HISTORY");
    const std::string error = "Cannot connect to server on host '" + c.word +
                              "':\r\nConnection refused.\r\nSocket Error Code: 111($6F)";
    const std::string id = std::to_string(host_->ID);
    std::string quoted;  // an SQL text literal's content: quotes doubled
    for (char ch : error) quoted += ch == '\'' ? std::string("''") : std::string(1, ch);
    testing::RawExec(GetDatabase().FileName(),
                     "INSERT INTO CHECK_HISTORY (HOST_ID, FIRST_SEEN, LAST_SEEN, CHECK_COUNT, "
                     "STATUS, ERROR_MESSAGE) VALUES (" +
                         id + ", '2026-03-02 10:00:00', '2026-03-02 11:00:00', 4, 5, '" + quoted +
                         "')");
    testing::RawExec(GetDatabase().FileName(),
                     "INSERT INTO CHECK_HISTORY (HOST_ID, FIRST_SEEN, LAST_SEEN, CHECK_COUNT, "
                     "STATUS, GRADE, SUBJECT_CN, ISSUER, SANS) VALUES (" +
                         id + ", '2026-03-01 10:00:00', '2026-03-01 11:00:00', 3, 0, 'A', 'CN=" +
                         c.word + "', 'CN=" + c.word + " CA', 'www.example.com," + c.word + "')");
    THost host = *host_;
    host.Status = TCertStatus::csUnreachable;
    host.LastError = error;
    TCertificateInfo certificate;
    certificate.SubjectCN = c.word;
    certificate.Issuer = "CN=" + c.word + " CA";
    certificate.SANs = "www.example.com," + c.word;
    TCertChainItem leaf;
    leaf.Subject = c.word;
    TCertChainItem ca;
    ca.Subject = c.word + " CA";
    host.SetCertificate(certificate, {leaf, ca});
    const THostSnapshot snapshot(host);
    panel.ShowSnapshot(&snapshot);
    panel.SelectTab(false);
    view.grab();
    TVellumDocument* document = view.GetDocument();
    ASSERT_NE(document, nullptr);
    const float width = view.Core().ViewWidth();
    ASSERT_LE(width, kNarrowestPanel);
    ExpectCellsSideBySideWithin(*document, "fields", width);
    EXPECT_LE(document->ContentWidth(), width) << "the certificate tab scrolls sideways";
    const TVellumElement* errorLine = FindByClass(document->Root(), "error-text");
    ASSERT_NE(errorLine, nullptr);
    EXPECT_NE(errorLine->GetText().find(c.word), std::string::npos);

    panel.SelectTab(true);
    ClickAt(view, "hist-0");
    ClickAt(view, "hist-1");
    ASSERT_EQ(panel.ExpandedRows().size(), 2u);
    view.grab();
    document = view.GetDocument();
    ASSERT_NE(document, nullptr);
    testing::SaveTestPicture(view.grab().toImage(),
                             QString("detail-long-texts-%1").arg(&c - cases));
    ExpectCellsSideBySideWithin(*document, "history", width);
    EXPECT_LE(document->ContentWidth(), width) << "the history tab scrolls sideways";
  }
}

// DetailElementClick itself, with elements handed in: ids of ancestors, and
// ids that are not the panel's.
TEST_F(DetailPanelTest, ElementClicksByIdAndAncestors) {
  AddHistoryRow("2026-03-01 10:00:00", 2);
  TDetailPanelHelper panel(&parent_);
  const std::vector<THostSnapshot> snapshots = GetHostManager().GetSnapshots();
  panel.ShowSnapshot(&snapshots[0]);
  TVellumHtmlView& view = *panel.View();
  EXPECT_FALSE(panel.DetailElementClick(view, nullptr));
  panel.SelectTab(true);
  TVellumElement* row = view.GetDocument()->GetElementById("hist-0");
  ASSERT_NE(row, nullptr);
  // The dot inside the row's first cell finds the row's id.
  TVellumElement* dot = row;
  while (!dot->Children().empty()) dot = dot->Children().front();
  EXPECT_TRUE(panel.DetailElementClick(view, dot));
  EXPECT_NE(view.GetDocument()->GetElementById("detail-0"), nullptr);
  // A row number past the history, and the table head, do nothing.
  const TVellumAttributeMap attributes = {{"id", "hist-7"}};
  TVellumElement* stray = view.GetDocument()->CreateElement("span", &attributes);
  ASSERT_NE(stray, nullptr);
  EXPECT_TRUE(panel.DetailElementClick(view, stray));
  EXPECT_EQ(view.GetDocument()->GetElementById("detail-7"), nullptr);
  EXPECT_FALSE(
      panel.DetailElementClick(view, view.GetDocument()->GetElementById("hist-0")->Parent()));
}

// The program's road: a host checked twice by the host manager's check thread
// against a loopback server, then once more after the server stopped; the
// history tab shows what the checks stored.
class DetailPanelEndToEnd : public DetailPanelTest {
 protected:
  void SetUp() override {
    if (!check_test::CheckEnvironment::Available()) {
      GTEST_SKIP() << "openssl could not make the test certificates";
    }
    env_ = std::make_unique<check_test::CheckEnvironment>();
    DetailPanelTest::SetUp();
    GetSettings().SetInt(settings::kTimeout, 5000);
  }
  void TearDown() override {
    if (env_ == nullptr) return;
    GetHostManager().StopWorker();
    DetailPanelTest::TearDown();
    env_.reset();
    CreateSystemCertStorages();  // the test program's other tests keep theirs
  }
  // "STATUS/CHECK_COUNT" of the host's history rows, oldest first.
  std::string Rows() {
    return testing::RawQuery(GetDatabase().FileName(),
                             "SELECT ifnull(group_concat(STATUS || '/' || CHECK_COUNT, ' '), '') "
                             "FROM (SELECT * FROM CHECK_HISTORY WHERE HOST_ID = " +
                                 std::to_string(id_) + " ORDER BY ID)");
  }
  bool RoundGives(const std::string& expected) {
    GetHostManager().TriggerCheck();
    return WaitUntil([&] { return Rows() == expected; });
  }
  static bool WaitUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }
  // The text of the Nth cell of history row Row on the shown page.
  static std::string Cell(TVellumHtmlView& view, int row, size_t n) {
    TVellumDocument* document = view.GetDocument();
    if (document == nullptr) return "<no page>";
    TVellumElement* tr = document->GetElementById("hist-" + std::to_string(row));
    if (tr == nullptr) return "<no row>";
    std::vector<TVellumElement*> cells;
    for (TVellumElement* c : tr->Children()) {
      if (c->GetTagName() == "td") cells.push_back(c);
    }
    return n < cells.size() ? cells[n]->GetText() : "<no cell>";
  }

  std::unique_ptr<check_test::CheckEnvironment> env_;
  int32_t id_ = 0;
};

TEST_F(DetailPanelEndToEnd, HistoryOfChecksAgainstALoopbackServer) {
  auto server = std::make_unique<check_test::PkiServer>("good", "inter.pem");
  ASSERT_TRUE(server->Ok()) << server->Log();
  id_ = GetHostManager().AddHost("localhost", server->Port(), "Loopback").ID;
  GetHostManager().StartWorker();
  ASSERT_TRUE(WaitUntil([&] { return Rows() == "0/1"; })) << Rows();
  ASSERT_TRUE(RoundGives("0/2")) << Rows();

  parent_.resize(800, 300);
  TDetailPanelHelper panel(&parent_);
  parent_.show();
  std::vector<THostSnapshot> snapshots;
  for (const THostSnapshot& s : GetHostManager().GetSnapshots()) {
    if (s.ID == id_) snapshots.push_back(s);
  }
  ASSERT_EQ(snapshots.size(), 1u);
  panel.ShowSnapshot(&snapshots[0]);
  TVellumHtmlView& view = *panel.View();
  ClickAt(view, "tab-history");
  ASSERT_TRUE(panel.HistoryTabActive());
  EXPECT_EQ(Cell(view, 0, 5), "2");
  EXPECT_EQ(Cell(view, 0, 1), "OK");
  EXPECT_EQ(Cell(view, 0, 2), "localhost");
  EXPECT_EQ(view.GetDocument()->GetElementById("hist-1"), nullptr);

  // The server goes away: the next check stores a new row on top.
  server.reset();
  ASSERT_TRUE(RoundGives("0/2 5/1")) << Rows();
  panel.ShowSnapshot(&snapshots[0]);  // the window's refresh
  const std::vector<TCheckHistoryRecord> history = GetHostManager().LoadHistory(id_);
  ASSERT_EQ(history.size(), 2u);
  EXPECT_EQ(history[0].Status, TCertStatus::csUnreachable);
  // The status cell shows the check's error text when it has one (the page's
  // line breaks read as line feeds), else the status's name.
  std::string expected =
      history[0].ErrorMessage.empty() ? std::string("Unreachable") : history[0].ErrorMessage;
  std::erase(expected, '\r');
  EXPECT_NE(expected.find("Connection refused"), std::string::npos) << expected;
  EXPECT_EQ(Cell(view, 0, 1), expected);
  EXPECT_EQ(Cell(view, 1, 5), "2");
  // The new row's card through a click, with the check's error.
  ClickAt(view, "hist-0");
  TVellumElement* card = view.GetDocument()->GetElementById("detail-0");
  ASSERT_NE(card, nullptr);
  EXPECT_NE(card->GetText().find(expected), std::string::npos) << card->GetText();
}

// A host whose address is one word of 300 characters, checked by the check
// thread against a loopback port that refuses: the check's own error text
// names the address. At the panel's narrowest the error line of the
// certificate tab and every column of the history table stay inside the
// panel, the columns side by side, and so does the row's open card.
TEST_F(DetailPanelEndToEnd, LongAddressInTheCheckErrorStaysInsideThePanel) {
  const std::string address = std::string(290, 'a') + ".example";
  auto resolver = std::make_shared<StaticNameResolver>();
  resolver->Add(address, "127.0.0.1");
  ScopedNameResolver resolving(resolver);
  testing::RefusingPort refusing;
  ASSERT_GT(refusing.Port(), 0);
  id_ = GetHostManager().AddHost(address, refusing.Port(), "").ID;
  GetHostManager().StartWorker();
  ASSERT_TRUE(WaitUntil([&] { return Rows().starts_with("5/"); })) << Rows();
  GetHostManager().StopWorker();
  std::vector<THostSnapshot> snapshots;
  for (const THostSnapshot& s : GetHostManager().GetSnapshots()) {
    if (s.ID == id_) snapshots.push_back(s);
  }
  ASSERT_EQ(snapshots.size(), 1u);
  ASSERT_NE(snapshots[0].LastError.find(address), std::string::npos) << snapshots[0].LastError;

  parent_.resize(kNarrowestPanel, 300);
  TDetailPanelHelper panel(&parent_);
  parent_.show();
  panel.ShowSnapshot(&snapshots[0]);
  TVellumHtmlView& view = *panel.View();
  view.grab();
  const float width = view.Core().ViewWidth();
  ASSERT_LE(width, kNarrowestPanel);
  TVellumDocument* document = view.GetDocument();
  ASSERT_NE(document, nullptr);
  const TVellumElement* errorLine = FindByClass(document->Root(), "error-text");
  ASSERT_NE(errorLine, nullptr);
  EXPECT_NE(errorLine->GetText().find(address), std::string::npos);
  EXPECT_LE(document->ContentWidth(), width) << "the error line runs out of the panel";

  ClickAt(view, "tab-history");
  ASSERT_TRUE(panel.HistoryTabActive());
  ClickAt(view, "hist-0");
  ASSERT_NE(view.GetDocument()->GetElementById("detail-0"), nullptr);
  view.grab();
  document = view.GetDocument();
  testing::SaveTestPicture(view.grab().toImage(), "detail-long-address-history");
  EXPECT_NE(Cell(view, 0, 1).find(address), std::string::npos) << Cell(view, 0, 1);
  ExpectCellsSideBySideWithin(*document, "history", width);
  EXPECT_LE(document->ContentWidth(), width) << "the history runs out of the panel";
}

}  // namespace
}  // namespace orvelle
