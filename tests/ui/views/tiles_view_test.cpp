/*
 * Exercises the tiles page through real Qt events and reads back its state, widget geometry and
 * pixels. A test describes hosts as rows, turns them into snapshots and passes them to the view,
 * which is built inside the fixture's page on the first call of View(). Start settings and a
 * layout for the page therefore have to be in place before that call; for settings changed later
 * the tests call ApplyColorScheme. The view's selection callback feeds a counter, which separates
 * selection changes that are reported from those that happen silently.
 */
#include "ui/views/tiles_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/storage/settings.h"
#include "ui/readable_colors.h"
#include "ui/support/event_loop.h"
#include "ui/support/test_output.h"
#include "ui/svg_assets.h"
#include "ui/theme/color_math.h"
#include "ui/theme/dark_palette.h"
#include "ui/views/support/hover_events.h"
#include "ui/views/support/tiles_page_fixture.h"
#include "ui/views/tile_drawing.h"

namespace orvelle {
namespace {

// The trailing defaults let a row give just id, name and address and stand for a healthy host with
// grade A on port 443. The text pointers are not owned, so their strings must live until Snapshots
// has read them.
struct THostRow {
  int32_t id;
  const char* name;
  const char* address;
  TCertStatus status = TCertStatus::csOK;
  char grade = 'A';
  int32_t port = 443;
};

// Keeps the order of the rows, which is also the tile order while no filter is set. Ids are not
// checked, so a test may pass the same host twice.
std::vector<THostSnapshot> Snapshots(const std::vector<THostRow>& rows) {
  std::vector<THostSnapshot> list;
  for (const auto& row : rows) {
    THost host;
    host.ID = row.id;
    host.DisplayName = row.name;
    host.Address = row.address;
    host.Status = row.status;
    host.Grade = row.grade;
    host.Port = row.port;
    list.emplace_back(host);
  }
  return list;
}

// Tests pick these by index, which is one less than the id: kHosts[2] is Gamma with id 3. The last
// host has no name, so a filter can find it by its address alone.
const std::vector<THostRow> kHosts = {
    {1, "Alpha", "alpha.example.com"},
    {2, "Beta", "beta.example.net", TCertStatus::csExpiring, 'B'},
    {3, "Gamma", "gamma.example.org", TCertStatus::csExpired, 'F'},
    {4, "", "delta.example.com", TCertStatus::csPending, NoGrade},
};

// Send a left click (press and release in the middle) to a widget.
void Click(QWidget* widget) {
  // Qt wants the point both in the widget's own coordinates and on the screen; the second is
  // derived from the first so that the two agree.
  const QPointF pos(widget->width() / 2.0, widget->height() / 2.0);
  const QPointF global = widget->mapToGlobal(pos);
  QMouseEvent press(QEvent::MouseButtonPress, pos, global, Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  // sendEvent delivers at once, so the effects of the click can be checked as soon as Click
  // returns.
  QApplication::sendEvent(widget, &press);
  // The last button argument is the state after the event: on release the left button is already
  // up, hence NoButton.
  QMouseEvent release(QEvent::MouseButtonRelease, pos, global, Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(widget, &release);
}

// Handling one posted event may post another, as layout and palette changes do, so a single pass
// can leave work behind. The fixed number of rounds keeps the wait bounded.
void Settle() {
  for (int i = 0; i < 3; ++i) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
  }
}

class TilesViewTest : public testing::TilesPageFixture {
 protected:
  TilesViewTest() : TilesPageFixture("tiles.db") {}
  void SetUp() override {
    TilesPageFixture::SetUp();
    // Set before a view exists, so the exact colours expected below do not hang on the default
    // scheme.
    GetSettings().SetString(settings::kColorScheme, "Citrus");
  }

  // Builds the view on first use, not in SetUp, so that a test can first choose a tile size or
  // give the page a layout. Later calls return the same view.
  TTilesViewHelper& View() {
    if (!view_) {
      view_ = std::make_unique<TTilesViewHelper>(&page_, &menu_);
      view_->OnSelectionChange = [this] { ++selectionChanges_; };
      page_.show();
      Settle();
    }
    return *view_;
  }

  // The pointers serve to compare identity. After a refresh with fewer hosts, those of the dropped
  // tiles must not be dereferenced.
  std::vector<QWidget*> Tiles() {
    std::vector<QWidget*> tiles;
    for (int i = 0; i < View().TileCount(); ++i) tiles.push_back(View().Tile(i));
    return tiles;
  }

  // Returns -1 for no selection, which cannot clash with the hosts here, whose ids start at 1.
  int32_t SelectedID() {
    const THostSnapshot* selected = View().SelectedSnapshot();
    return selected != nullptr ? selected->ID : -1;
  }

  int selectionChanges_ = 0;
};

TEST_F(TilesViewTest, EmptyListAndUnmatchedFilterShowTheHint) {
  TTilesViewHelper& view = View();
  EXPECT_TRUE(view.EmptyLabel()->isVisible());
  EXPECT_FALSE(view.ScrollBox()->isVisible());
  EXPECT_EQ(view.EmptyLabel()->text(), "No hosts configured.\nClick Add Host to add one.");
  EXPECT_EQ(view.EmptyLabel()->alignment(), Qt::AlignCenter);
  EXPECT_EQ(view.EmptyLabel()->foregroundRole(), QPalette::PlaceholderText);
  EXPECT_EQ(view.ScrollBox()->frameShape(), QFrame::NoFrame);
  EXPECT_TRUE(view.ScrollBox()->widgetResizable());
  EXPECT_EQ(view.SelectedSnapshot(), nullptr);

  view.SetSnapshots(Snapshots(kHosts));
  EXPECT_FALSE(view.EmptyLabel()->isVisible());
  EXPECT_TRUE(view.ScrollBox()->isVisible());
  EXPECT_EQ(view.TileCount(), 4);

  // The hosts are still in the list here; the hint depends on the number of tiles shown, not on
  // the number of hosts.
  view.FilterHosts("no such host");
  EXPECT_TRUE(view.EmptyLabel()->isVisible());
  EXPECT_FALSE(view.ScrollBox()->isVisible());
  EXPECT_EQ(view.TileCount(), 0);

  view.FilterHosts("");
  EXPECT_EQ(view.TileCount(), 4);
  view.SetSnapshots({});
  EXPECT_TRUE(view.EmptyLabel()->isVisible());
  EXPECT_EQ(view.TileCount(), 0);
}

// The hint of the empty page is drawn to be read, as the table's is: at
// 4.5:1 on the window it stands on, in the light palette and in the dark one
// that the settings may switch to while it is shown. The darkest (in the
// dark palette the lightest) pixel of the drawn hint is its colour.
TEST_F(TilesViewTest, EmptyPageHintReadsOnTheWindow) {
  TTilesViewHelper& view = View();
  const QPalette light = QApplication::palette();
  // The palette belongs to the whole application and would carry over into later tests. A
  // destructor puts it back even when the ASSERT in the loop leaves the test early.
  struct LightAgain {
    QPalette palette;
    ~LightAgain() {
      QApplication::setPalette(palette);
      Settle();
    }
  } restore{light};
  for (bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    QApplication::setPalette(dark ? DarkPalette() : light);
    Settle();
    QLabel* hint = view.EmptyLabel();
    ASSERT_TRUE(hint->isVisible());
    const TRGBColor window = ToRGBColor(page_.palette().color(QPalette::Window));
    QImage image(page_.size(), QImage::Format_RGB32);
    page_.render(&image);
    const QRect area(hint->mapTo(&page_, QPoint(0, 0)), hint->size());
    // 1 is the lowest contrast ratio there is, so an area without any drawn text stays at 1 and
    // fails the check.
    double best = 1;
    // QRect's bottom() and right() are the last row and column inside the rectangle, hence <= in
    // both loops.
    for (int y = area.top(); y <= area.bottom(); ++y) {
      for (int x = area.left(); x <= area.right(); ++x) {
        best = std::max(best, ContrastRatio(ToRGBColor(image.pixelColor(x, y)), window));
      }
    }
    EXPECT_GE(best, kTextContrast);
    const QColor shown = hint->palette().color(hint->foregroundRole());
    // The contrast below is computed from red, green and blue alone, so it describes the visible
    // colour only if that colour is opaque.
    EXPECT_EQ(shown.alpha(), 255);
    EXPECT_GE(ContrastRatio(ToRGBColor(shown), window), kTextContrast);
  }
}

TEST_F(TilesViewTest, FilterMatchesNameOrAddressIgnoringCase) {
  TTilesViewHelper& view = View();
  view.SetSnapshots(Snapshots(kHosts));
  struct Case {
    const char* filter;
    int tiles;
  };
  // Blanks around the filter are dropped, but those inside it count: "a b" finds nothing.
  // "example.com" finds Alpha and the nameless host, while "EXAMPLE" is part of all four
  // addresses.
  const Case cases[] = {
      {"ALPHA", 1},   {"example.com", 2},       {" \t beta \r\n", 1}, {"delta", 1},
      {"EXAMPLE", 4}, {"gamma.example.org", 1}, {"a b", 0},           {"", 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.filter);
    // Each filter replaces the one before and does not narrow its result: the last case gets four
    // tiles back right after a case with none.
    view.FilterHosts(c.filter);
    EXPECT_EQ(view.TileCount(), c.tiles);
  }
}

// The host as the tile shows it: with its port, unless that is 443.
TEST_F(TilesViewTest, FilterMatchesTheHostWithItsPort) {
  TTilesViewHelper& view = View();
  view.SetSnapshots(Snapshots({{1, "Mail", "mail.example.com", TCertStatus::csOK, 'A', 8443},
                               {2, "Web", "www.example.com"},
                               {3, "", "fd00::25", TCertStatus::csOK, 'A', 993}}));
  struct Case {
    const char* filter;
    int tiles;
  };
  // ":443" finds nothing: Web is on 443 and shows no port, and in Mail's ":8443" the colon is
  // followed by an 8. An IPv6 address is matched in brackets when a port follows it.
  const Case cases[] = {
      {"mail.example.com:8443", 1}, {"8443", 1}, {":443", 0}, {"[fd00::25]:993", 1},
      {"www.example.com:8443", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.filter);
    view.FilterHosts(c.filter);
    EXPECT_EQ(view.TileCount(), c.tiles);
  }
}

TEST_F(TilesViewTest, RefreshWithTheSameCountKeepsEveryTile) {
  TTilesViewHelper& view = View();
  view.SetSnapshots(Snapshots(kHosts));
  const std::vector<QWidget*> before = Tiles();
  // Tiles are kept by position, not by host: after the reorder the same widgets stand in the same
  // places and show other hosts.
  view.SetSnapshots(Snapshots({kHosts[3], kHosts[1], kHosts[0], kHosts[2]}));
  EXPECT_EQ(Tiles(), before);

  // Fewer hosts drop tiles from the end; more add new ones after the kept.
  view.SetSnapshots(Snapshots({kHosts[0], kHosts[1]}));
  EXPECT_EQ(Tiles(), std::vector<QWidget*>(before.begin(), before.begin() + 2));
  view.SetSnapshots(Snapshots(kHosts));
  const std::vector<QWidget*> after = Tiles();
  ASSERT_EQ(after.size(), 4u);
  // Just the first two are compared. The other two were created anew, and a new widget may or may
  // not land at the address of a deleted one.
  EXPECT_EQ(after[0], before[0]);
  EXPECT_EQ(after[1], before[1]);
  for (QWidget* tile : after) {
    EXPECT_EQ(tile->size(), QSize(180, 110));
    EXPECT_EQ(tile->contextMenuPolicy(), Qt::CustomContextMenu);
  }
}

TEST_F(TilesViewTest, SelectionFollowsItsHost) {
  TTilesViewHelper& view = View();
  view.SetSnapshots(Snapshots(kHosts));
  Click(view.Tile(1));
  EXPECT_EQ(selectionChanges_, 1);
  EXPECT_EQ(view.SelectedIndex(), 1);
  EXPECT_EQ(SelectedID(), 2);

  // Another order: the selection moves with the host, silently.
  view.SetSnapshots(Snapshots({kHosts[3], kHosts[2], kHosts[0], kHosts[1]}));
  EXPECT_EQ(view.SelectedIndex(), 3);
  EXPECT_EQ(SelectedID(), 2);
  EXPECT_EQ(selectionChanges_, 1);

  // The host is gone: no selection, also when it comes back.
  view.SetSnapshots(Snapshots({kHosts[0], kHosts[2]}));
  EXPECT_EQ(view.SelectedIndex(), -1);
  EXPECT_EQ(view.SelectedSnapshot(), nullptr);
  view.SetSnapshots(Snapshots(kHosts));
  EXPECT_EQ(view.SelectedSnapshot(), nullptr);
  // Losing the selected host to a new list is not reported, unlike losing it to a filter, which
  // the next test counts.
  EXPECT_EQ(selectionChanges_, 1);
}

TEST_F(TilesViewTest, FilterKeepsTheSelectedHostNotThePosition) {
  TTilesViewHelper& view = View();
  view.SetSnapshots(Snapshots(kHosts));
  Click(view.Tile(2));
  ASSERT_EQ(SelectedID(), 3);

  // Gamma is now the first visible tile; it stays selected.
  view.FilterHosts("gam");
  // The index counts visible tiles, so Gamma goes from 2 to 0 under the filter and back to 2
  // without it, with no callback either way.
  EXPECT_EQ(view.SelectedIndex(), 0);
  EXPECT_EQ(SelectedID(), 3);
  EXPECT_EQ(selectionChanges_, 1);
  view.FilterHosts("");
  EXPECT_EQ(view.SelectedIndex(), 2);
  EXPECT_EQ(SelectedID(), 3);

  // Filtered out: the selection is gone for good, and the window is told.
  view.FilterHosts("alpha");
  EXPECT_EQ(view.SelectedSnapshot(), nullptr);
  EXPECT_EQ(selectionChanges_, 2);
  view.FilterHosts("");
  EXPECT_EQ(view.SelectedSnapshot(), nullptr);
  EXPECT_EQ(selectionChanges_, 2);
}

TEST_F(TilesViewTest, HoverLightensOneTileAndRebuildForgetsIt) {
  TTilesViewHelper& view = View();
  // The same host twice gives both tiles the same base colour, so a difference between them can
  // come from the hover alone.
  view.SetSnapshots(Snapshots({kHosts[0], kHosts[0]}));
  const QPoint inside(12, 55);  // left of the badge, below the name
  const QColor base = view.Tile(0)->grab().toImage().pixelColor(inside);
  EXPECT_EQ(base, QColor(0x80, 0x80, 0x80));

  testing::SendEnter(view.Tile(1));
  EXPECT_EQ(view.HoverIndex(), 1);
  // Hovering raises each channel of the grey from 128 to 143; the neighbour must keep 128.
  EXPECT_EQ(view.Tile(1)->grab().toImage().pixelColor(inside), QColor(0x8F, 0x8F, 0x8F));
  EXPECT_EQ(view.Tile(0)->grab().toImage().pixelColor(inside), base);
  testing::SendLeave(view.Tile(1));
  EXPECT_EQ(view.HoverIndex(), -1);
  EXPECT_EQ(view.Tile(1)->grab().toImage().pixelColor(inside), base);

  // The tile under the pointer stays lit for the host it now shows.
  testing::SendEnter(view.Tile(1));
  view.SetSnapshots(Snapshots({kHosts[0], kHosts[1]}));
  EXPECT_EQ(view.HoverIndex(), 1);
  EXPECT_EQ(view.Tile(1)->grab().toImage().pixelColor(inside), QColor(162, 153, 127));

  // A hovered tile that goes away leaves no hover behind: the tile made
  // later at its position is not lit.
  view.SetSnapshots(Snapshots(kHosts));
  // The enter and leave events are made by hand, so the test itself has to leave one tile before
  // it enters the next.
  testing::SendLeave(view.Tile(1));
  testing::SendEnter(view.Tile(3));
  ASSERT_EQ(view.HoverIndex(), 3);
  view.SetSnapshots(Snapshots({kHosts[0], kHosts[1]}));
  EXPECT_EQ(view.HoverIndex(), -1);
  // Position 3 gets the first host again, so its colour can be compared with the base colour taken
  // at the start.
  view.SetSnapshots(Snapshots({kHosts[0], kHosts[1], kHosts[0], kHosts[0]}));
  EXPECT_EQ(view.HoverIndex(), -1);
  EXPECT_EQ(view.Tile(3)->grab().toImage().pixelColor(inside), base);
}

TEST_F(TilesViewTest, RightClickOpensTheHostMenu) {
  TTilesViewHelper& view = View();
  menu_.addAction("Edit");
  view.SetSnapshots(Snapshots(kHosts));
  const QPoint pos(20, 20);
  QContextMenuEvent event(QContextMenuEvent::Mouse, pos, view.Tile(1)->mapToGlobal(pos));
  QApplication::sendEvent(view.Tile(1), &event);
  // The menu may open only after the event has been handled, so the test runs the event loop until
  // it is visible or the time is up.
  EXPECT_TRUE(testing::SpinUntil([&] { return menu_.isVisible(); }, 2000));
  menu_.hide();
  // Asking for the menu does not by itself change the selection; no mouse press is sent here.
  EXPECT_EQ(selectionChanges_, 0);
}

TEST_F(TilesViewTest, TileSizeAndSchemeComeFromTheSettings) {
  GetSettings().SetInt(settings::kTileSize, 0);
  TTilesViewHelper& view = View();
  view.SetSnapshots(Snapshots(kHosts));
  EXPECT_EQ(view.TileSize(), 0);
  EXPECT_EQ(view.Tile(0)->size(), QSize(120, 70));
  EXPECT_EQ(view.ColorScheme().Name, "Citrus");

  GetSettings().SetInt(settings::kTileSize, 2);
  // The lower-case name still finds the scheme, and the view reports it in its proper spelling.
  GetSettings().SetString(settings::kColorScheme, "ocean");
  view.ApplyColorScheme();
  EXPECT_EQ(view.TileSize(), 2);
  EXPECT_EQ(view.ColorScheme().Name, "Ocean");
  Settle();
  for (int i = 0; i < view.TileCount(); ++i) EXPECT_EQ(view.Tile(i)->size(), QSize(240, 150));
  // Three large tiles and their spacing fit in a row of 800 pixels.
  EXPECT_EQ(view.Tile(0)->pos(), QPoint(4, 4));
  // A tile starts 8 pixels after the end of the one before: 4 + 240 + 8 = 252 across and 4 + 150 +
  // 8 = 162 down. A fourth in the row would end at 988, so it wraps.
  EXPECT_EQ(view.Tile(1)->pos(), QPoint(252, 4));
  EXPECT_EQ(view.Tile(3)->pos(), QPoint(4, 162));

  // A size outside the known range falls back to medium.
  GetSettings().SetInt(settings::kTileSize, 7);
  view.ApplyColorScheme();
  EXPECT_EQ(view.TileSize(), kTileMedium);
}

TEST_F(TilesViewTest, ManyTilesScrollInsideThePage) {
  std::vector<THostRow> rows;
  std::vector<std::string> names;
  for (int i = 0; i < 60; ++i) names.push_back("host" + std::to_string(i) + ".example.com");
  // Rows are filled in a loop of their own, once names has stopped growing: growth moves the
  // strings and could leave earlier c_str() pointers dangling.
  for (int i = 0; i < 60; ++i) rows.push_back({i + 1, "", names[static_cast<size_t>(i)].c_str()});
  TTilesViewHelper& view = View();
  view.SetSnapshots(Snapshots(rows));
  Settle();
  // 800 wide: four medium tiles of 188 per row, so 15 rows of 118.
  EXPECT_EQ(view.FlowPanel()->height(), 15 * 118);
  EXPECT_TRUE(view.ScrollBox()->verticalScrollBar()->isVisible());
  // Tile 59 is the last of row 14, column 3, both counted from 0, which puts it at (568, 1656).
  EXPECT_EQ(view.Tile(59)->pos(), QPoint(4 + 3 * 188, 4 + 14 * 118));
}

// The page as the window shows it, rendered at scale 1 and 2 on a light and
// a dark palette; at scale 2 the tile is drawn on whole device pixels.
TEST_F(TilesViewTest, PagePictures) {
  TTilesViewHelper& view = View();
  std::vector<THostRow> rows = kHosts;
  rows.push_back({5, "Mail", "mail.example.com", TCertStatus::csChecking, NoGrade});
  rows.push_back({6, "Intranet", "10.0.0.8", TCertStatus::csMismatch, 'C'});
  rows.push_back({7, "Shop", "shop.example.com", TCertStatus::csUnreachable, NoGrade});
  view.SetSnapshots(Snapshots(rows));
  // The pictures show a selected and a hovered tile this way, while tile 0 stays plain for the
  // colour checks below.
  Click(view.Tile(1));
  testing::SendEnter(view.Tile(4));
  Settle();
  const QPalette light = QApplication::palette();
  for (bool dark : {false, true}) {
    // Widgets take a new application palette from a posted event.
    QApplication::setPalette(dark ? DarkPalette() : light);
    Settle();
    for (int scale : {1, 2}) {
      QImage image(page_.size() * scale, QImage::Format_ARGB32_Premultiplied);
      // Must be set before rendering: it makes the painter scale the page up to the larger image
      // instead of filling just a quarter of it at scale 2.
      image.setDevicePixelRatio(scale);
      image.fill(Qt::transparent);
      page_.render(&image);
      testing::SaveTestPicture(
          image, QString("tiles-page-%1-%2x").arg(dark ? "dark" : "light").arg(scale));
      // Tile 0 at (4, 4): its card starts round(6 S) further in.
      const int cardLeft = 4 * scale + RoundTile(6 * scale);
      // 55 is half the height of a medium tile. The probe is at (14, 59) at scale 1 and at (28,
      // 118) at scale 2, and its grey must be the same under both palettes.
      const int mid = (4 + 55) * scale;
      EXPECT_EQ(image.pixelColor(cardLeft + 4 * scale, mid), QColor(0x80, 0x80, 0x80));
      if (HasSvgRenderer()) {
        // Adds up the offsets in device pixels, each rounded on its own: 10 + 8 + 5 = 23 at scale
        // 1 and 20 + 16 + 10 = 46 at scale 2, the same across and down.
        const int dot = cardLeft + RoundTile(8 * scale) + RoundTile(5 * scale);
        const int dotY =
            4 * scale + RoundTile(6 * scale) + RoundTile(8 * scale) + RoundTile(5 * scale);
        EXPECT_EQ(image.pixelColor(dot, dotY), QColor(0x63, 0xBE, 0x1E));
      }
    }
  }
  QApplication::setPalette(light);
  Settle();
}

TEST_F(TilesViewTest, DestroyingTheViewRemovesItsWidgets) {
  View().SetSnapshots(Snapshots(kHosts));
  // The page outlives the view here, so the widgets have to go with the view and not wait for
  // their parent.
  view_.reset();
  EXPECT_TRUE(page_.findChildren<QScrollArea*>().isEmpty());
  EXPECT_TRUE(page_.findChildren<QLabel*>().isEmpty());
  // Paints at once, while the view is already gone, so the page must be able to draw without it.
  page_.repaint();
}

TEST_F(TilesViewTest, JoinsTheParentsBoxLayout) {
  // The layout has to be on the page before View() builds the view, which then adds its scroll box
  // and hint after the widgets already there.
  auto* layout = new QVBoxLayout(&page_);
  auto* filter = new QWidget;
  layout->addWidget(filter);
  TTilesViewHelper& view = View();
  EXPECT_EQ(layout->indexOf(filter), 0);
  EXPECT_EQ(layout->indexOf(view.ScrollBox()), 1);
  EXPECT_EQ(layout->indexOf(view.EmptyLabel()), 2);
}

}  // namespace
}  // namespace orvelle
