// The host table on a shown tree: set-up, cells, sorting, dragging,
// refreshes, the filter and the grade badge.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>
#include <QImage>
#include <QTest>
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/display.h"
#include "core/i18n/language.h"
#include "security/runtime/date_time.h"
#include "tests/core/support/scoped_language.h"
#include "ui/readable_colors.h"
#include "ui/support/event_loop.h"
#include "ui/support/page_picture.h"
#include "ui/support/test_output.h"
#include "ui/views/support/host_list.h"
#include "ui/views/table_view.h"
#include "widgets/tree/image_list.h"

namespace orvelle {
namespace {

namespace col = table_column;
using testing::THostSpec;

// 2025-11-20 12:00 UTC.
constexpr TDateTime kTableNow = 45981.5;

// Fixture for the host table, joined as one loop. Tests change hosts, Refresh() hands its
// snapshots to the view, and the view fills the tree. Header clicks and drops go in through the
// tree's or the view's handlers, and a drop comes back to hosts through OnReorderHosts. The
// aliases further down (TableViewSetup, TableViewCells and so on) are this same class under other
// suite names.
class TableViewTest : public ::testing::Test {
 protected:
  // Plain squares stand in for the status dots: rendering the real ones
  // takes a reference renderer run per picture (the pictures test has them).
  static void SetUpTestSuite() {
    // googletest runs this set-up once for each suite name, so once per alias, and they share this
    // one static pointer. The matching TearDownTestSuite frees the list before the next suite
    // builds its own.
    images_ = new ArborImageList(16, 16);
    // Seven pictures give the indexes 0 to 6, the range StatusImages expects. The hues are 50
    // degrees apart (0 to 300), so no two squares look alike.
    for (int i = 0; i < 7; ++i) {
      QImage square(16, 16, QImage::Format_ARGB32_Premultiplied);
      square.fill(QColor::fromHsv(i * 50, 200, 200));
      images_->Add({square});
    }
  }
  static void TearDownTestSuite() {
    delete images_;
    images_ = nullptr;
  }

  // The tree comes first because the view is built on a raw pointer to it. The image list is
  // passed as a raw pointer too and stays with the suite, so it outlives each test's view.
  void SetUp() override {
    tree = std::make_unique<ui::TCommonStringTree>();
    tree->resize(800, 400);
    view = std::make_unique<TTableViewHelper>(tree.get(), images_);
    // Takes the place of the host manager: a drop in the table rewrites the order in hosts, and
    // the next Refresh() brings that stored order back to the view.
    view->OnReorderHosts = [this](const std::vector<int32_t>& ids) { hosts.ReorderHosts(ids); };
  }
  void TearDown() override {
    // The view must go before the tree it points to. A test may already have reset it, as
    // ViewGoesBeforeItsTree does; a second reset then does nothing.
    view.reset();
    tree.reset();
  }

  // A failed ASSERT_TRUE in here returns from Show() alone. The test body goes on, with the
  // failure recorded.
  void Show() {
    tree->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(tree.get()));
  }
  // GetSnapshots() builds a new vector on each call, so the snapshots reach the view at new
  // addresses even when no host has changed. That is what RowsPointIntoTheList() is there to
  // follow.
  void Refresh() { view->SetSnapshots(hosts.GetSnapshots()); }

  // IDs of the shown rows, top to bottom.
  std::vector<int32_t> RowIDs() {
    // Filtered rows are left out, while rows scrolled out of sight count: the drag test expects 50
    // IDs from a tree 400 pixels high. Each visible row needs a snapshot, since the pointer is
    // used without a check.
    std::vector<int32_t> ids;
    for (PArborNode n : tree->VisibleNodes()) ids.push_back(view->SnapshotOf(n)->ID);
    return ids;
  }
  // Like RowIDs(), but for lists with equal grades: comparing grades leaves open which of two "A"
  // hosts stands first.
  std::vector<char> RowGrades() {
    std::vector<char> grades;
    for (PArborNode n : tree->VisibleNodes()) grades.push_back(view->SnapshotOf(n)->Grade);
    return grades;
  }
  // Searches the rows hidden by the filter as well, so a test can ask whether a hidden host's row
  // is visible. An unknown ID gives nullptr, and a row without a snapshot must not be in the tree
  // when this is called.
  PArborNode RowOf(int32_t id) {
    for (PArborNode n : tree->Nodes()) {
      if (view->SnapshotOf(n)->ID == id) return n;
    }
    return nullptr;
  }
  std::string Text(int32_t id, TColumnIndex column) { return tree->GetText(RowOf(id), column); }
  // Hands the tree a finished hit instead of a mouse event, so the tree need not be shown. The
  // position always says "on column", even when the column is kNoColumn or out of range; those
  // cases test the column check alone.
  void ClickHeader(TColumnIndex column, TMouseButton button = TMouseButton::mbLeft) {
    TArborHeaderHitInfo hit;
    hit.Column = column;
    hit.Button = button;
    hit.HitPosition.insert(TArborHeaderHitPosition::hhiOnColumn);
    tree->HeaderClick(hit);
  }
  // Every row's snapshot lies in the view's current list.
  bool RowsPointIntoTheList() {
    // The list occupies the half-open range from data() to data() + size(). A row that still holds
    // a snapshot of an earlier list falls outside it, and so does a row without a snapshot.
    const auto& list = view->Snapshots();
    for (PArborNode n : tree->Nodes()) {
      const THostSnapshot* s = view->SnapshotOf(n);
      if (s < list.data() || s >= list.data() + list.size()) return false;
    }
    return true;
  }

  // These three are members, so they are in force before SetUp() runs and until after TearDown().
  // Texts and dates made anywhere in a test then depend on neither the machine's zone, its date
  // nor its language.
  ScopedTimeZone zone_{"UTC"};
  // With the time held at 45981.5, a host made with 12 days left ends at 45993.5, and Now() + 12
  // in an expectation is the very same moment.
  ScopedClock clock_{std::make_shared<ManualClock>(kTableNow)};
  orvelle_test::ScopedLanguage language_{"English"};
  testing::TTestHostList hosts;
  std::unique_ptr<ui::TCommonStringTree> tree;
  std::unique_ptr<TTableViewHelper> view;
  static ArborImageList* images_;
};

ArborImageList* TableViewTest::images_ = nullptr;

// ---- Set-up ------------------------------------------------------------------

using TableViewSetup = TableViewTest;

TEST_F(TableViewSetup, ColumnsFeaturesAndEvents) {
  struct ColumnCase {
    const char* caption;
    int width;
    int minWidth;
    TAlignment alignment;
  };
  const ColumnCase expected[] = {
      {"Name", 170, 80, TAlignment::taLeftJustify},
      {"Host", 160, 80, TAlignment::taLeftJustify},
      {"Grade", 60, 40, TAlignment::taCenter},
      {"Expires", 150, 80, TAlignment::taLeftJustify},
      {"Status", 100, 60, TAlignment::taLeftJustify},
  };
  const TArborTreeColumns& columns = tree->Header().Columns();
  // An assertion rather than an expectation, because the loop below reaches into the columns by
  // index and would go past the end of a shorter list.
  ASSERT_EQ(columns.Count(), 5);
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(expected[i].caption);
    EXPECT_EQ(columns.Items(i)->Text(), expected[i].caption);
    EXPECT_EQ(columns.Items(i)->Width(), expected[i].width);
    EXPECT_EQ(columns.Items(i)->MinWidth(), expected[i].minWidth);
    EXPECT_EQ(columns.Items(i)->Alignment(), expected[i].alignment);
  }
  const TArborHeader& header = tree->Header();
  EXPECT_EQ(header.AutoSizeIndex(), 0);
  EXPECT_TRUE(header.Options().contains(TArborHeaderOption::hoVisible));
  // The view has a click cycle with a third state, back to list order. Sorting by the header or by
  // the tree itself would interfere with it, so both are checked to be off.
  EXPECT_FALSE(header.Options().contains(TArborHeaderOption::hoHeaderClickAutoSort));
  EXPECT_FALSE(tree->TreeOptions().AutoOptions().contains(TArborAutoOption::toAutoSort))
      << "the view sorts itself";
  EXPECT_EQ(header.SortColumn(), kNoColumn);
  EXPECT_EQ(view->SortColumn(), kNoColumn);
  EXPECT_EQ(tree->Features(), 103);
  EXPECT_EQ(tree->DragMode(), TArborDragMode::dmAutomatic);
  EXPECT_EQ(tree->Images(), images_);
  EXPECT_EQ(tree->EmptyListMessage(), "No hosts configured. Click Add Host to add one.");
  // One check for nine handlers: a failure tells that some handler is unset, not which one.
  EXPECT_TRUE(tree->OnInitNode && tree->OnGetText && tree->OnGetImageIndex && tree->OnPaintText &&
              tree->OnAfterCellPaint && tree->OnCompareNodes && tree->OnHeaderClick &&
              tree->OnDragOver && tree->OnDragDrop);
}

// Pixels of the rows' area that differ from the window colour.
int InkPixels(const QImage& image, int top) {
  // The background is taken from the image itself, at the middle of the second line from the
  // bottom. That spot must be free of text, which holds for a message or a single row further up.
  const QRgb background = image.pixel(image.width() / 2, image.height() - 2);
  int ink = 0;
  for (int y = top; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) ink += image.pixel(x, y) != background;
  }
  return ink;
}

TEST_F(TableViewSetup, EmptyMessageOnlyWithoutHosts) {
  Show();
  Refresh();
  // The two extra pixels keep the header's lower edge out of the count.
  const int top = tree->HeaderRect().Bottom + 2;
  QImage empty = tree->viewport()->grab().toImage();
  EXPECT_GT(InkPixels(empty, top), 100);
  hosts.Add({"a.example.com", ""});
  Refresh();
  tree->repaint();
  // One row of text, no message.
  QImage one = tree->viewport()->grab().toImage();
  // Counting starts below the single row, so its own text does not matter; one leftover pixel of
  // the message would fail the check.
  const int rowBottom = top + static_cast<int>(tree->DefaultNodeHeight()) + 2;
  EXPECT_EQ(InkPixels(one, rowBottom), 0);
}

// ---- Cells -------------------------------------------------------------------

using TableViewCells = TableViewTest;

// The four hosts take the branches of the cell texts: a missing display name falls back to the
// address, port 443 is left out while 8443 is shown, and the expiry reads differently for a date
// ahead, a date past, today and no date.
TEST_F(TableViewCells, TextsOfTheFiveColumns) {
  struct TextCase {
    THostSpec spec;
    const char* name;
    const char* host;
    std::string expires;
    const char* status;
  };
  const TDateTime in12 = Now() + 12;
  const TextCase cases[] = {
      {{"a.example.com", "Alpha", TCertStatus::csOK, 'A', 12},
       "Alpha",
       "a.example.com",
       "12 days  " + FormatExpiryDate(in12),
       "OK"},
      {{"b.example.com", "", TCertStatus::csExpired, 'F', -3, true, 8443},
       "b.example.com",
       "b.example.com:8443",
       "Expired 3 days ago",
       "Expired"},
      {{"c.example.com", "Gamma", TCertStatus::csUnreachable, NoGrade},
       "Gamma",
       "c.example.com",
       "-",
       "Unreachable"},
      {{"d.example.com", "Delta", TCertStatus::csExpiring, 'C', 0},
       "Delta",
       "d.example.com",
       "Today  " + FormatExpiryDate(Now()),
       "Expiring Soon"},
  };
  for (const auto& c : cases) hosts.Add(c.spec);
  Refresh();
  // The list numbers its hosts from 1 in the order they are added, so counting along with the
  // cases finds the right row.
  int32_t id = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Text(id, col::kName), c.name);
    EXPECT_EQ(Text(id, col::kHost), c.host);
    // The grade column has no text because the letter is part of the badge painted over the cell;
    // a text would be drawn in addition to it.
    EXPECT_EQ(Text(id, col::kGrade), "");
    EXPECT_EQ(Text(id, col::kExpires), c.expires);
    EXPECT_EQ(Text(id, col::kStatus), c.status);
    EXPECT_EQ(Text(id, kNoColumn), "");
    ++id;
  }
}

TEST_F(TableViewCells, NodeWithoutSnapshotIsEmpty) {
  // The node count is raised past the view's list, so the handlers are asked about a row for which
  // SnapshotOf answers nullptr. They must answer with empty values instead of reading through that
  // pointer.
  tree->SetRootNodeCount(1);  // no list: the row has no snapshot
  PArborNode node = tree->GetFirst();
  EXPECT_EQ(view->SnapshotOf(node), nullptr);
  for (TColumnIndex c = 0; c < 5; ++c) EXPECT_EQ(tree->GetText(node, c), "");
  bool ghosted = false;
  // The start values here and for the comparison below (7 and 5) differ from the expected -1 and
  // 0, so a handler that leaves its output untouched fails.
  int index = 7;
  view->TreeGetImageIndex(tree.get(), node, TArborImageKind::ikNormal, 0, ghosted, index);
  EXPECT_EQ(index, -1);
  int result = 5;
  view->TreeCompareNodes(tree.get(), node, node, 0, result);
  EXPECT_EQ(result, 0);
}

TEST_F(TableViewCells, StatusImages) {
  const std::pair<TCertStatus, int> expected[] = {
      {TCertStatus::csOK, 0},         {TCertStatus::csExpiring, 1}, {TCertStatus::csExpired, 2},
      {TCertStatus::csChainError, 2}, {TCertStatus::csMismatch, 2}, {TCertStatus::csUnreachable, 3},
      {TCertStatus::csTLSError, 4},   {TCertStatus::csPending, 5},  {TCertStatus::csChecking, 6},
  };
  // The hosts share one address on purpose; the rows are told apart by ID. Nine statuses map to
  // seven pictures, because expired, chain error and mismatch share picture 2.
  for (const auto& [status, image] : expected) hosts.Add({"h.example.com", "", status});
  Refresh();
  auto imageOf = [&](PArborNode node, TArborImageKind kind, TColumnIndex column) {
    bool ghosted = false;
    // 99 is no valid picture and not the "none" value -1, so an answer the handler never wrote
    // shows up.
    int index = 99;
    view->TreeGetImageIndex(tree.get(), node, kind, column, ghosted, index);
    return index;
  };
  int32_t id = 1;
  for (const auto& [status, image] : expected) {
    SCOPED_TRACE(StatusText(status));
    PArborNode node = RowOf(id++);
    EXPECT_EQ(imageOf(node, TArborImageKind::ikNormal, 0), image);
    EXPECT_EQ(imageOf(node, TArborImageKind::ikSelected, 0), image);
    // The dot belongs to the normal and selected kinds in the first column. A picture answered for
    // the state or overlay kind, or for another column, would put a second dot into the row.
    EXPECT_EQ(imageOf(node, TArborImageKind::ikState, 0), -1);
    EXPECT_EQ(imageOf(node, TArborImageKind::ikOverlay, 0), -1);
    EXPECT_EQ(imageOf(node, TArborImageKind::ikNormal, 1), -1);
  }
}

TEST_F(TableViewCells, TextColours) {
  const TColor red = RGBColor(0xE7, 0x53, 0x29);
  const TColor orange = RGBColor(0xF9, 0x73, 0x16);
  const TColor yellow = RGBColor(0xFF, 0xC6, 0x1A);
  struct ExpiryCase {
    int days;
    TColor color;
  };
  // Pairs of neighbouring days pin the limits: 7 is still red and 8 orange, 14 orange and 15
  // yellow, 30 yellow and 31 without a colour. The hosts have status csOK throughout, so the days
  // alone decide.
  const ExpiryCase expiry[] = {
      {-1, red},       {7, red},         {8, orange},
      {14, orange},    {15, yellow},     {30, yellow},
      {31, clDefault}, {365, clDefault}, {THostSpec::kNoExpiry, clDefault}};
  for (const auto& c : expiry) {
    SCOPED_TRACE(c.days);
    const THostSnapshot s =
        testing::MakeSnapshot(1, {"e.example.com", "", TCertStatus::csOK, 'A', c.days});
    EXPECT_EQ(HostCellTextColor(s, col::kExpires), c.color);
    EXPECT_EQ(HostCellTextColor(s, col::kName), clDefault);
    EXPECT_EQ(HostCellTextColor(s, col::kHost), clDefault);
  }
  // The loop covers the statuses as long as csChecking is the last value; a status added after it
  // would go untested until the bound moves.
  for (int st = 0; st <= static_cast<int>(TCertStatus::csChecking); ++st) {
    const auto status = static_cast<TCertStatus>(st);
    const TRGBColor c = StatusColor(status);
    const THostSnapshot s = testing::MakeSnapshot(1, {"s.example.com", "", status});
    EXPECT_EQ(HostCellTextColor(s, col::kStatus), RGBColor(c.R, c.G, c.B));
  }
  // A certificate not valid yet is refused as an expired one is, however far
  // its end date lies.
  THost early = testing::MakeHost(1, {"n.example.com", "", TCertStatus::csExpired, 'F', 365});
  // Certificate data is changed on a copy and set back as a whole, so the snapshot made afterwards
  // sees the new dates.
  TCertificateInfo dates = early.Certificate();
  dates.NotBefore = Now() + 10;
  early.SetCertificate(dates);
  EXPECT_EQ(HostCellTextColor(THostSnapshot(early), col::kExpires), red);
  dates.NotBefore = Now() - 10;
  early.SetCertificate(dates);
  // The status is still csExpired here, yet the colour is the default: this column goes by the
  // dates, not by the status.
  EXPECT_EQ(HostCellTextColor(THostSnapshot(early), col::kExpires), clDefault);
  // A disabled host is grey in every cell, whatever its dates and status.
  const THostSnapshot off =
      testing::MakeSnapshot(1, {"d.example.com", "", TCertStatus::csExpired, 'F', 3, false});
  for (TColumnIndex column = 0; column < col::kCount; ++column) {
    EXPECT_EQ(HostCellTextColor(off, column), clGray) << column;
  }

  // Through the paint event: red made readable on the window colour the row
  // is painted on (#E75329 on white is 3.7:1); a selected row keeps the
  // colour the tree chose.
  hosts.Add({"a.example.com", "", TCertStatus::csExpired, 'F', 3});
  Refresh();
  PArborNode node = tree->GetFirst();
  TArborCanvas canvas;
  // The canvas starts with the colour the tree would have chosen, so the checks can tell a colour
  // the handler set from one it left alone.
  canvas.Font().SetColor(clWindowText);
  view->TreePaintText(tree.get(), canvas, node, col::kExpires, TVSTTextType::ttNormal);
  const TRGBColor readableRed =
      ReadableOn(RGBOfColor(ColorToRGB(red)), {RGBOfColor(ColorToRGB(clWindow))});
  EXPECT_EQ(canvas.Font().Color(), RGBColor(readableRed.R, readableRed.G, readableRed.B));
  tree->SetSelected(node, true);
  // Both coloured columns are painted before the check, so a handler that recolours either of them
  // on a selected row changes the final colour.
  canvas.Font().SetColor(clHighlightText);
  view->TreePaintText(tree.get(), canvas, node, col::kExpires, TVSTTextType::ttNormal);
  view->TreePaintText(tree.get(), canvas, node, col::kStatus, TVSTTextType::ttNormal);
  EXPECT_EQ(canvas.Font().Color(), clHighlightText);
}

// The expiry and status texts keep their colour's hue but reach the contrast
// body text needs on the row they are drawn on: on the light table, where
// "Expiring Soon" and the 15 to 30 day expiry text (#FFC61A on white) were
// about 1.6:1 and "OK" about 2.3:1, on a dark table, on row bands and in a
// column with a colour of its own. Checked on the colour the table paints and
// on the pixels of the rendered rows.
TEST_F(TableViewCells, ExpiryAndStatusTextsAreReadableOnTheirRows) {
  // Days are dealt out by st % 5, so statuses 0 to 8 get -3, 5, 10, 20, 200, -3, 5, 10, 20. That
  // mixes past, red, orange, yellow and uncoloured expiry texts with the statuses; the extra host
  // adds 25 days.
  const int kDays[] = {-3, 5, 10, 20, 200};
  for (int st = 0; st <= static_cast<int>(TCertStatus::csChecking); ++st) {
    const auto status = static_cast<TCertStatus>(st);
    hosts.Add({"s" + std::to_string(st) + ".example.com", "", status, 'A', kDays[st % 5]});
  }
  hosts.Add({"y.example.com", "", TCertStatus::csExpiring, 'B', 25});
  struct SurfaceCase {
    const char* name;
    std::function<void(ui::TCommonStringTree&)> setup;
  };
  // The set-ups are applied one after another to the same tree and are not undone: the bands lie
  // over the dark table and the column colours over the bands. Changing the order changes what is
  // tested.
  const SurfaceCase surfaces[] = {
      {"light table", [](ui::TCommonStringTree&) {}},
      {"dark table", [](ui::TCommonStringTree& t) { t.SetColor(RGBColor(0x20, 0x22, 0x26)); }},
      {"row bands",
       [](ui::TCommonStringTree& t) {
         // One band is light and the other dark, so the same base colour must be adjusted one way
         // on one row and the other way on the next. A single colour for the whole table would
         // fail.
         t.Colors().Set(TArborColors::OddRowColor, RGBColor(0xFF, 0xF4, 0xD0));
         t.Colors().Set(TArborColors::EvenRowColor, RGBColor(0x30, 0x30, 0x50));
       }},
      {"coloured columns",
       [](ui::TCommonStringTree& t) {
         for (TColumnIndex c : {col::kExpires, col::kStatus}) {
           TArborTreeColumn* column = t.Header().Columns().Items(c);
           // The column has to stop taking its parent's colour first, or the colour set next would
           // have no effect on the cells.
           column->SetOptions(column->Options() - TArborColumnOption::coParentColor);
           column->SetColor(RGBColor(0xF4, 0xF8, 0xE8));
         }
       }},
  };
  Show();
  for (const SurfaceCase& surface : surfaces) {
    SCOPED_TRACE(surface.name);
    surface.setup(*tree);
    Refresh();
    tree->repaint();
    const QImage image = tree->viewport()->grab().toImage();
    const double scale = image.devicePixelRatio();
    int checked = 0;
    for (PArborNode node : tree->Nodes()) {
      const THostSnapshot* s = view->SnapshotOf(node);
      for (TColumnIndex column : {col::kExpires, col::kStatus}) {
        const TColor wanted = HostCellTextColor(*s, column);
        // Cells without a colour of their own keep the tree's text colour, so there is no hue to
        // compare.
        if (wanted == clDefault) continue;
        SCOPED_TRACE(tree->GetText(node, column));
        // The cell's background, read where no text is: the right end.
        const TRect cell = tree->GetDisplayRect(node, column, false);
        // Reading the background from the picture covers table, band and column colours alike,
        // with no need to repeat here which of them wins. Tree coordinates are multiplied by the
        // scale because the picture is in device pixels.
        const QPoint spot(qRound((cell.Right - 3) * scale), qRound((cell.Top + 3) * scale));
        const TRGBColor background = testing::PixelRGB(image, spot);
        // A canvas of its own catches the exact colour the handler picks, free of the smoothing of
        // drawn letters. The rendered pixels are checked separately below.
        TArborCanvas canvas;
        canvas.Font().SetColor(clWindowText);
        view->TreePaintText(tree.get(), canvas, node, column, TVSTTextType::ttNormal);
        const TRGBColor painted = RGBOfColor(ColorToRGB(canvas.Font().Color()));
        EXPECT_GE(ContrastRatio(painted, background), kTextContrast);
        const TRGBColor base = RGBOfColor(ColorToRGB(wanted));
        const QColor baseColor(base.R, base.G, base.B);
        const QColor paintedColor(painted.R, painted.G, painted.B);
        // Qt gives the hue as 0 to 1, so 0.02 allows about 7 degrees. For a colour without a hue
        // it gives -1, so a grey has to stay grey.
        EXPECT_NEAR(paintedColor.hsvHueF(), baseColor.hsvHueF(), 0.02) << "the hue stays";
        const QRect area(qRound(cell.Left * scale), qRound(cell.Top * scale),
                         qRound(cell.Width() * scale), qRound(cell.Height() * scale));
        // Takes the best contrast found in the cell, since the soft edges of letters blend into
        // the background and always have less.
        EXPECT_GE(testing::BestContrast(image, area, background),
                  kTextContrast - testing::kRoundingSlack);
        ++checked;
      }
    }
    // Guards against a loop that skips its cells and passes. Ten rows with two columns make 20
    // cells, and the row with 200 days has no expiry colour, which leaves at most 19.
    EXPECT_GE(checked, 12);
  }
}

// ---- Sorting -----------------------------------------------------------------

using TableViewSort = TableViewTest;

TEST_F(TableViewSort, HeaderClicksCycleAscendingDescendingListOrder) {
  // IDs 1 to 5 get the grades B, none, A, C, A. The list order is neither ascending nor
  // descending, so the three states of the cycle cannot be mistaken for one another.
  for (char grade : {'B', NoGrade, 'A', 'C', 'A'}) {
    hosts.Add({"g.example.com", "", TCertStatus::csOK, grade});
  }
  Refresh();
  const std::vector<int32_t> listOrder = {1, 2, 3, 4, 5};
  ASSERT_EQ(RowIDs(), listOrder);

  ClickHeader(col::kGrade);
  EXPECT_EQ(RowGrades(), (std::vector<char>{'-', 'A', 'A', 'B', 'C'}));
  EXPECT_EQ(tree->Header().SortColumn(), col::kGrade);
  EXPECT_EQ(tree->Header().SortDirection(), TSortDirection::sdAscending);
  EXPECT_EQ(tree->DragMode(), TArborDragMode::dmManual);

  ClickHeader(col::kGrade);
  EXPECT_EQ(RowGrades(), (std::vector<char>{'C', 'B', 'A', 'A', '-'}));
  EXPECT_EQ(tree->Header().SortDirection(), TSortDirection::sdDescending);
  EXPECT_EQ(tree->DragMode(), TArborDragMode::dmManual);

  ClickHeader(col::kGrade);
  EXPECT_EQ(RowIDs(), listOrder);
  EXPECT_EQ(tree->Header().SortColumn(), kNoColumn);
  EXPECT_EQ(tree->Header().SortDirection(), TSortDirection::sdAscending);
  EXPECT_EQ(tree->DragMode(), TArborDragMode::dmAutomatic);

  // Descending on one column, then another column starts ascending.
  ClickHeader(col::kGrade);
  ClickHeader(col::kGrade);
  ClickHeader(col::kStatus);
  EXPECT_EQ(view->SortColumn(), col::kStatus);
  EXPECT_FALSE(view->SortDescending());
  EXPECT_EQ(tree->Header().SortDirection(), TSortDirection::sdAscending);
}

TEST_F(TableViewSort, RightButtonAndUnclickableColumnsChangeNothing) {
  for (char grade : {'B', 'A'}) hosts.Add({"g.example.com", "", TCertStatus::csOK, grade});
  Refresh();
  // Five clicks that must not sort: the right and the middle button, no column, a column past the
  // five, and a column whose clicks are switched off. One that got through would show in the sort
  // column, the drag mode or the row order.
  ClickHeader(col::kGrade, TMouseButton::mbRight);
  ClickHeader(col::kGrade, TMouseButton::mbMiddle);
  ClickHeader(kNoColumn);
  ClickHeader(7);
  TArborTreeColumn* grade = tree->Header().Columns().Items(col::kGrade);
  grade->SetOptions(grade->Options() - TArborColumnOption::coAllowClick);
  ClickHeader(col::kGrade);
  EXPECT_EQ(view->SortColumn(), kNoColumn);
  EXPECT_EQ(tree->Header().SortColumn(), kNoColumn);
  EXPECT_EQ(tree->DragMode(), TArborDragMode::dmAutomatic);
  EXPECT_EQ(RowIDs(), (std::vector<int32_t>{1, 2}));
}

// Each click goes to a different column and so starts ascending; no state is left over from the
// step before. The four hosts are chosen so that the rules give different orders.
TEST_F(TableViewSort, ComparisonRules) {
  const int32_t beta = hosts.Add({"b.example.com", "beta", TCertStatus::csUnreachable, NoGrade});
  const int32_t alpha =
      hosts.Add({"z.example.com", "Alpha", TCertStatus::csExpiring, 'A', 20, true, 8443});
  const int32_t alpha2 = hosts.Add({"a.example.com", "ALPHA2", TCertStatus::csOK, 'B', 300});
  const int32_t unknown = hosts.Add({"c.example.com", "", TCertStatus::csPending, NoGrade});
  Refresh();
  // With case respected, "ALPHA2" would come before "Alpha", since "L" sorts before "l". The host
  // without a display name sorts by its address, "c.example.com", and so lands after "beta".
  ClickHeader(col::kName);  // display names, ASCII case ignored
  EXPECT_EQ(RowIDs(), (std::vector<int32_t>{alpha, alpha2, beta, unknown}));
  ClickHeader(col::kHost);  // addresses, not host texts with ports
  EXPECT_EQ(RowIDs(), (std::vector<int32_t>{alpha2, beta, unknown, alpha}));
  ClickHeader(col::kGrade);  // "-" before "A"
  EXPECT_EQ(RowGrades(), (std::vector<char>{'-', '-', 'A', 'B'}));
  // The two hosts without a date are equal here and are expected in their list order, ahead of 20
  // and 300 days.
  ClickHeader(col::kExpires);  // unknown dates first
  EXPECT_EQ(RowIDs(), (std::vector<int32_t>{beta, unknown, alpha, alpha2}));
  ClickHeader(col::kStatus);  // status order
  EXPECT_EQ(RowIDs(), (std::vector<int32_t>{alpha2, alpha, beta, unknown}));
}

// ---- Dragging ----------------------------------------------------------------

using TableViewDrag = TableViewTest;

TEST_F(TableViewDrag, DropBelowARowStoresTheNewOrder) {
  hosts.AddNumbered(50);
  Show();
  Refresh();
  for (int32_t id : {3, 20, 30}) tree->SetSelected(RowOf(id), true);
  // The drop target is set on the tree by hand because no pointer moves. The handlers take the
  // target row from there; the events passed to them carry only the mode.
  tree->SetDropTarget(RowOf(10), TDropMode::dmBelow);
  bool accept = false;
  view->TreeDragOver(tree.get(), tree.get(), {}, TDragState::dsDragMove, {}, TDropMode::dmBelow,
                     accept);
  EXPECT_TRUE(accept);
  view->TreeDragDrop(tree.get(), tree.get(), {}, {}, TDropMode::dmBelow);

  // Builds the wanted order independently of the view: 1, 2, 4 to 10, then 3, 20, 30, then 11
  // onwards without the moved rows.
  std::vector<int32_t> expected;
  for (int32_t id = 1; id <= 50; ++id) {
    if (id != 3 && id != 20 && id != 30) expected.push_back(id);
    if (id == 10) expected.insert(expected.end(), {3, 20, 30});
  }
  EXPECT_EQ(RowIDs(), expected);
  // A drop of three rows is stored with one call carrying the whole order, not one call per row.
  EXPECT_EQ(hosts.reorderCalls, 1);
  EXPECT_EQ(hosts.IDs(), expected);
  // The next refresh brings the stored order and keeps it.
  Refresh();
  EXPECT_EQ(RowIDs(), expected);
  EXPECT_TRUE(RowsPointIntoTheList());
  EXPECT_EQ(view->SelectedHostIDs(), (std::vector<int32_t>{3, 20, 30}));
}

TEST_F(TableViewDrag, DropAboveKeepsTheOrderOfTheMovedRows) {
  hosts.AddNumbered(8);
  Refresh();
  // The rows are selected as 7, 2, 8 but must arrive as 2, 7, 8: the move follows the order of the
  // rows, not the order of selecting.
  for (int32_t id : {7, 2, 8}) tree->SetSelected(RowOf(id), true);
  tree->SetDropTarget(RowOf(4), TDropMode::dmAbove);
  view->TreeDragDrop(tree.get(), tree.get(), {}, {}, TDropMode::dmAbove);
  EXPECT_EQ(RowIDs(), (std::vector<int32_t>{1, 3, 2, 7, 8, 4, 5, 6}));
  EXPECT_EQ(hosts.IDs(), RowIDs());
}

TEST_F(TableViewDrag, OnlyFromThisTreeOntoARow) {
  hosts.AddNumbered(5);
  Refresh();
  ui::TCommonStringTree other;
  // Starts as true so that the handler has to refuse actively.
  bool accept = true;
  view->TreeDragOver(tree.get(), &other, {}, TDragState::dsDragMove, {}, TDropMode::dmBelow,
                     accept);
  EXPECT_FALSE(accept);
  view->TreeDragOver(tree.get(), tree.get(), {}, TDragState::dsDragMove, {}, TDropMode::dmNowhere,
                     accept);
  EXPECT_FALSE(accept);
  // Two drops that must store nothing: one from another tree although the target row is good, and
  // one from this tree without a target row.
  tree->SetSelected(RowOf(1), true);
  tree->SetDropTarget(RowOf(4), TDropMode::dmBelow);
  view->TreeDragDrop(tree.get(), &other, {}, {}, TDropMode::dmBelow);
  tree->SetDropTarget(nullptr, TDropMode::dmNowhere);
  view->TreeDragDrop(tree.get(), tree.get(), {}, {}, TDropMode::dmBelow);
  EXPECT_EQ(hosts.reorderCalls, 0);
  EXPECT_EQ(RowIDs(), (std::vector<int32_t>{1, 2, 3, 4, 5}));
}

// While a column sorts the rows, a drop position says nothing about the list's own order, so
// dragging is off until the third click restores that order.
TEST_F(TableViewDrag, SortedTableStartsNoDrag) {
  hosts.AddNumbered(3);
  Refresh();
  ClickHeader(col::kName);
  EXPECT_EQ(tree->DragMode(), TArborDragMode::dmManual);
  ClickHeader(col::kName);
  ClickHeader(col::kName);
  EXPECT_EQ(tree->DragMode(), TArborDragMode::dmAutomatic);
}

// ---- Refreshing --------------------------------------------------------------

using TableViewRefresh = TableViewTest;

TEST_F(TableViewRefresh, CountChangeKeepsTheSelectionByID) {
  hosts.AddNumbered(10);
  Show();
  Refresh();
  tree->SetSelected(RowOf(3), true);
  tree->SetSelected(RowOf(7), true);
  tree->SetFocusedNode(RowOf(7));
  hosts.AddNumbered(1);
  Refresh();
  EXPECT_EQ(RowIDs().size(), 11u);
  EXPECT_EQ(view->SelectedHostIDs(), (std::vector<int32_t>{3, 7}));
  EXPECT_EQ(view->SnapshotOf(tree->FocusedNode())->ID, 7);
  // With host 3 gone, host 7 moves from the seventh row to the sixth. A selection kept by position
  // would now mark host 8.
  hosts.Remove(3);
  Refresh();
  EXPECT_EQ(view->SelectedHostIDs(), (std::vector<int32_t>{7}));
  EXPECT_EQ(view->SelectedSnapshot()->ID, 7);
  EXPECT_TRUE(RowsPointIntoTheList());
}

TEST_F(TableViewRefresh, SameHostsKeepSelectionFocusAndTopRow) {
  hosts.AddNumbered(100);
  Show();
  Refresh();
  // A hundred hosts leave room to scroll, so the top row and the offset can be lost if the refresh
  // rebuilds the rows.
  tree->SetTopNode(RowOf(41));
  tree->SetSelected(RowOf(45), true);
  tree->SetFocusedNode(RowOf(45));
  PArborNode top = tree->GetTopNode();
  ASSERT_EQ(view->SnapshotOf(top)->ID, 41);
  const int offsetY = tree->OffsetY();
  hosts.Host(45).Status = TCertStatus::csExpired;
  // Kept for comparing addresses only. The refresh replaces the list it points into, so it must
  // not be read afterwards.
  const THostSnapshot* before = view->SnapshotOf(RowOf(45));
  Refresh();
  EXPECT_NE(view->SnapshotOf(RowOf(45)), before);
  EXPECT_TRUE(RowsPointIntoTheList());
  // Compares the node itself, not its ID: with the same hosts the rows are kept and merely pointed
  // at the new snapshots.
  EXPECT_EQ(tree->GetTopNode(), top);
  EXPECT_EQ(tree->OffsetY(), offsetY);
  EXPECT_EQ(view->SelectedHostIDs(), std::vector<int32_t>{45});
  EXPECT_EQ(view->SnapshotOf(tree->FocusedNode())->ID, 45);
  EXPECT_EQ(Text(45, col::kStatus), "Expired");
}

TEST_F(TableViewRefresh, SameCountOtherHostsShowsTheNewHosts) {
  hosts.AddNumbered(5);
  Show();
  Refresh();
  tree->SetSelected(RowOf(2), true);
  tree->SetSelected(RowOf(3), true);
  // Two hosts leave and two come, so the count stays at 5 and cannot reveal the change; the view
  // has to compare the IDs. The new hosts get 6 and 7, as the list never gives an ID twice.
  hosts.Remove(2);
  hosts.Remove(4);
  const int32_t added1 = hosts.Add({"new1.example.com", "New one"});
  const int32_t added2 = hosts.Add({"new2.example.com", "New two"});
  Refresh();
  tree->repaint();  // paints from the new list only
  std::vector<int32_t> rows = RowIDs();
  // Sorted because this test is about which hosts are shown, not about where the new ones stand.
  std::sort(rows.begin(), rows.end());
  EXPECT_EQ(rows, (std::vector<int32_t>{1, 3, 5, added1, added2}));
  EXPECT_TRUE(RowsPointIntoTheList());
  EXPECT_EQ(Text(added2, col::kName), "New two");
  EXPECT_EQ(view->SelectedHostIDs(), std::vector<int32_t>{3});
}

TEST_F(TableViewRefresh, RebuiltRowsObeyFilterAndSortAtOnce) {
  hosts.Add({"a1.example.com", "alpha one"});
  hosts.Add({"b.example.com", "beta"});
  hosts.Add({"a2.example.com", "alpha two"});
  Refresh();
  view->FilterHosts("ALPHA");
  ClickHeader(col::kName);
  ClickHeader(col::kName);  // descending
  EXPECT_EQ(RowIDs(), (std::vector<int32_t>{3, 1}));
  const int32_t gamma = hosts.Add({"g.example.com", "gamma"});
  const int32_t alpha3 = hosts.Add({"a3.example.com", "alpha three"});
  Refresh();
  // Descending by name, "alpha two" comes before "alpha three" and that before "alpha one", so the
  // new host belongs in the middle. Rows appended without sorting would leave it last.
  EXPECT_EQ(RowIDs(), (std::vector<int32_t>{3, alpha3, 1}));
  EXPECT_FALSE(tree->GetVisible(RowOf(gamma)));
  view->FilterHosts("");
  EXPECT_EQ(RowIDs(), (std::vector<int32_t>{gamma, 2, 3, alpha3, 1}));
}

// "Expires" and "Status" make room for a longer text whichever way it comes:
// a new host, a new status or date of the same hosts, another language, a
// larger font, and a text the filter had hidden once it shows again. Each
// refresh leaves both at least as wide as the tree measures their widest
// visible text.
TEST_F(TableViewRefresh, TextColumnsMakeRoomForLongerTexts) {
  Show();
  hosts.Add({"a.example.com", "A", TCertStatus::csOK, 'A', 200});
  hosts.Add({"b.example.com", "B", TCertStatus::csOK, 'A', 5});
  // The tree measures the widest visible text at the moment of the call, so this must follow the
  // refresh it judges. A column may be wider than needed, but not narrower.
  auto roomy = [&](const char* step) {
    SCOPED_TRACE(step);
    for (TColumnIndex c : {col::kExpires, col::kStatus}) {
      EXPECT_GE(tree->Header().Columns().Items(c)->Width(), tree->GetMaxColumnWidth(c))
          << "column " << c;
    }
  };
  Refresh();
  roomy("first list");
  const int firstStatus = tree->Header().Columns().Items(col::kStatus)->Width();
  hosts.Host(2).Status = TCertStatus::csExpiring;
  TCertificateInfo expired = hosts.Host(2).Certificate();
  // Makes the text "Expired 1234 days ago", longer than any the first list had.
  expired.NotAfter = Now() - 1234;
  hosts.Host(2).SetCertificate(expired);
  Refresh();
  roomy("same hosts, longer texts");
  // The filter leaves host A visible, so the very long text of the host added next does not count
  // yet. It comes into play once the filter is cleared at the end.
  view->FilterHosts("a.example");
  hosts.Add({"c.example.com", "C", TCertStatus::csChainError, 'F', -20000});
  Refresh();
  roomy("a new host");
  GetLanguage().SetLanguage("German");
  Refresh();
  roomy("another language");
  QFont larger = tree->font();
  larger.setPixelSize(larger.pixelSize() + 6);
  tree->setFont(larger);
  Refresh();
  roomy("a larger font");
  view->FilterHosts("");
  Refresh();
  roomy("all rows refreshed");
  // Without this, columns that were wide enough from the start would pass each step; the status
  // column must really have grown.
  EXPECT_GT(tree->Header().Columns().Items(col::kStatus)->Width(), firstStatus);
}

TEST_F(TableViewRefresh, EmptyListAndBack) {
  hosts.AddNumbered(3);
  Refresh();
  // Empties the view but not hosts, so the refresh after it can bring the three rows back.
  view->SetSnapshots({});
  EXPECT_EQ(tree->TotalCount(), 0u);
  Refresh();
  EXPECT_EQ(RowIDs(), (std::vector<int32_t>{1, 2, 3}));
}

// ---- Filter and selection ----------------------------------------------------

using TableViewFilter = TableViewTest;

TEST_F(TableViewFilter, FieldsAndCaseTable) {
  hosts.Add({"mail.example.com", "Post Office", TCertStatus::csOK, 'A', 100, true, 443, "mx.cn"});
  hosts.Add({"shop.example.org", "", TCertStatus::csExpiring, 'C', 10, true, 443, "Store CN"});
  hosts.Add({"10.0.0.7", "Router", TCertStatus::csUnreachable, NoGrade});
  hosts.Add({"mail.example.com", "", TCertStatus::csOK, 'A', 100, true, 8443});
  hosts.Add({"fd00::25", "", TCertStatus::csOK, 'A', 100, true, 465});
  Refresh();
  struct FilterCase {
    const char* text;
    std::vector<int32_t> rows;
  };
  const FilterCase cases[] = {
      {"", {1, 2, 3, 4, 5}},
      {"OFFICE", {1}},                 // display name
      {"shop", {2}},                   // address (no display name)
      {"EXAMPLE", {1, 2, 4}},          // address
      {"10.0.0", {3}},                 // address
      {"store cn", {2}},               // subject common name
      {"expiring soon", {2}},          // status text
      {"UNREACH", {3}},                // status text
      {":443", {}},                    // the port 443 is shown nowhere
      {"mail.example.com:8443", {4}},  // the host as its column shows it
      {"8443", {4}},                   // a port that is shown
      {"[FD00::25]:465", {5}},         // an IPv6 address in brackets
      {"fd00::25", {5}},               // the address within it
      {"mail.example.com:465", {}},    // another host's port
      {"zzz", {}},
  };
  // The filters run one after another on the same view with no clearing in between, so each must
  // also show again the rows the previous one had hidden. ":443" finds nothing even with port 8443
  // listed, because there the colon is followed by an 8.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    view->FilterHosts(c.text);
    EXPECT_EQ(RowIDs(), c.rows);
  }
}

TEST_F(TableViewFilter, RowWithoutSnapshotHidden) {
  hosts.AddNumbered(2);
  Refresh();
  // The extra row has nothing to match a text against, so a filter hides it and an empty filter
  // shows it. The checks count rows, since RowIDs() would read through its missing snapshot.
  tree->SetRootNodeCount(3);  // a third row the list knows nothing of
  view->FilterHosts("host");
  EXPECT_FALSE(tree->GetVisible(tree->GetLast()));
  EXPECT_EQ(tree->VisibleCount(), 2u);
  view->FilterHosts("");
  EXPECT_EQ(tree->VisibleCount(), 3u);
}

TEST_F(TableViewFilter, SelectionQueries) {
  hosts.AddNumbered(4);
  Refresh();
  EXPECT_EQ(view->SelectedSnapshot(), nullptr);
  EXPECT_TRUE(view->SelectedHostIDs().empty());
  // Selected from the bottom up: both answers must follow the order of the rows, so the single
  // selection is host 2, not the host selected first.
  tree->SetSelected(RowOf(4), true);
  tree->SetSelected(RowOf(2), true);
  EXPECT_EQ(view->SelectedSnapshot()->ID, 2);
  EXPECT_EQ(view->SelectedHostIDs(), (std::vector<int32_t>{2, 4}));
}

TEST_F(TableViewFilter, ViewGoesBeforeItsTree) {
  hosts.AddNumbered(3);
  Show();
  Refresh();
  view.reset();
  // The view must take its rows and handlers with it. A tree still holding them would call into
  // the destroyed view at the next repaint.
  EXPECT_EQ(tree->TotalCount(), 0u);
  EXPECT_FALSE(tree->OnGetText);
  tree->repaint();
}

// ---- Grade badge ---------------------------------------------------------------

using TableViewBadge = TableViewTest;

QColor Rgb(TRGBColor c) {
  return QColor(c.R, c.G, c.B);
}

TEST_F(TableViewBadge, PixelsAtTheTreeScale) {
  hosts.Add({"a.example.com", "A host", TCertStatus::csOK, 'A', 200});
  hosts.Add({"n.example.com", "No grade", TCertStatus::csUnreachable, NoGrade});
  hosts.Add({"f.example.com", "F host", TCertStatus::csExpired, 'F', -2});
  Show();
  Refresh();
  tree->repaint();
  const QImage image = tree->viewport()->grab().toImage();
  const double s = tree->devicePixelRatioF();
  // Confirms that the picture is in device pixels; the cell positions below are multiplied by s on
  // that understanding.
  ASSERT_EQ(image.width(), qRound(tree->viewport()->width() * s));
  // The colour value holds red in its lowest byte, then green, then blue, so it is taken apart
  // before it goes to Qt.
  const QColor background =
      QColor::fromRgb(ColorToRGB(clWindow) & 0xFF, (ColorToRGB(clWindow) >> 8) & 0xFF,
                      (ColorToRGB(clWindow) >> 16) & 0xFF);
  const int headerBottom = tree->HeaderRect().Bottom;
  for (int32_t id : {1, 2, 3}) {
    SCOPED_TRACE(id);
    const THostSnapshot* snap = view->SnapshotOf(RowOf(id));
    // In viewport coordinates, below the header.
    const TRect cell = tree->GetDisplayRect(RowOf(id), col::kGrade, false);
    ASSERT_GE(cell.Top, headerBottom);
    const QRect device(qRound(cell.Left * s), qRound(cell.Top * s), qRound(cell.Width() * s),
                       qRound(cell.Height() * s));
    const QPoint centre = device.center();
    // The corners keep the row background.
    for (QPoint corner :
         {device.topLeft() + QPoint(1, 1), device.topRight() + QPoint(-1, 1),
          device.bottomLeft() + QPoint(1, -1), device.bottomRight() + QPoint(-1, -1)}) {
      EXPECT_EQ(image.pixelColor(corner), background);
    }
    // A host without a grade gets no badge, so even the middle of its cell shows the row
    // background.
    if (snap->Grade == NoGrade) {
      EXPECT_EQ(image.pixelColor(centre), background);
      continue;
    }
    const QColor fill = Rgb(GradeColor(snap->Grade));
    // Beside the letter the badge has its grade colour; across the middle
    // it is round(28 s) device pixels wide.
    EXPECT_EQ(image.pixelColor(centre + QPoint(qRound(-10 * s), 0)), fill);
    EXPECT_EQ(image.pixelColor(centre + QPoint(qRound(10 * s), 0)), fill);
    // Walks inwards from both cell edges to the first pixel that is not background. Both ends
    // count, hence the + 1: edges at 16 and 43 make 28 pixels. With no badge at all both walks
    // stop at the centre and give 1, which fails.
    int left = device.left();
    while (left < centre.x() && image.pixelColor(left, centre.y()) == background) ++left;
    int right = device.right();
    while (right > centre.x() && image.pixelColor(right, centre.y()) == background) --right;
    EXPECT_EQ(right - left + 1, qRound(28 * s));
    // The letter is white.
    bool white = false;
    // Searches a square around the centre, 9 by 9 pixels at scale 1, and is content with one pure
    // white pixel. Where the strokes run differs from letter to letter, and their edges are
    // blended with the fill.
    for (int x = centre.x() - qRound(4 * s); x <= centre.x() + qRound(4 * s); ++x) {
      for (int y = centre.y() - qRound(4 * s); y <= centre.y() + qRound(4 * s); ++y) {
        white = white || image.pixelColor(x, y) == QColor(Qt::white);
      }
    }
    EXPECT_TRUE(white);
  }
  // The scale is part of the name, so runs at different scales keep separate pictures.
  testing::SaveTestPicture(image, QString("table-badges-%1x").arg(s));
}

}  // namespace
}  // namespace orvelle
