// Pictures for reviewers: one dialog with every kind of control, light and
// dark, at scale 1 and 2, in the test output folder.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolBar>
#include <QTreeView>
#include <QVBoxLayout>
#include <memory>

#include "ui/support/scoped_look.h"
#include "ui/support/test_output.h"
#include "ui/theme/dark_mode.h"

namespace orvelle {
namespace {

// Controls created without a parent get one when they are added to a layout, a tab or the window,
// so destroying the returned window frees the whole dialog. Between them they show the checked,
// unchecked and disabled states, including disabled while checked.
std::unique_ptr<QMainWindow> MakeWindow() {
  auto window = std::make_unique<QMainWindow>();
  window->setWindowTitle("Controls");
  QMenu* file = window->menuBar()->addMenu("File");
  file->addAction("Open");
  QToolBar* tools = window->addToolBar("Tools");
  tools->setToolButtonStyle(Qt::ToolButtonTextOnly);
  tools->addAction("Add Host");
  QAction* checked = tools->addAction("Details");
  checked->setCheckable(true);
  checked->setChecked(true);
  tools->addAction("Refresh")->setEnabled(false);

  auto* central = new QWidget;
  auto* layout = new QVBoxLayout(central);
  auto* tabs = new QTabWidget;
  auto* page = new QWidget;
  auto* pageLayout = new QHBoxLayout(page);
  auto* group = new QGroupBox("Alerts");
  auto* groupLayout = new QVBoxLayout(group);
  auto* on = new QCheckBox("Expiring");
  on->setChecked(true);
  groupLayout->addWidget(on);
  groupLayout->addWidget(new QCheckBox("Recovery"));
  auto* disabled = new QCheckBox("Disabled");
  disabled->setChecked(true);
  disabled->setEnabled(false);
  groupLayout->addWidget(disabled);
  auto* radio = new QRadioButton("Table");
  radio->setChecked(true);
  groupLayout->addWidget(radio);
  groupLayout->addWidget(new QRadioButton("Tiles"));
  pageLayout->addWidget(group);
  auto* right = new QVBoxLayout;
  auto* combo = new QComboBox;
  combo->addItems({"Citrus", "Ocean", "Sunset"});
  right->addWidget(combo);
  auto* spin = new QSpinBox;
  spin->setRange(1, 365);
  spin->setValue(90);
  right->addWidget(spin);
  auto* edit = new QLineEdit;
  edit->setPlaceholderText("Filter...");
  right->addWidget(edit);
  right->addWidget(new QPushButton("OK"));
  pageLayout->addLayout(right);
  tabs->addTab(page, "General");
  tabs->addTab(new QWidget, "Alerts");
  tabs->addTab(new QWidget, "Appearance");
  layout->addWidget(tabs);

  auto* tree = new QTreeView;
  // setModel does not take ownership, so the model is made a child of the tree and is deleted with
  // it.
  auto* model = new QStandardItemModel(2, 3, tree);
  model->setHorizontalHeaderLabels({"Name", "Host", "Status"});
  model->setItem(0, 0, new QStandardItem("example.org"));
  model->setItem(1, 0, new QStandardItem("intranet"));
  tree->setModel(model);
  tree->setMaximumHeight(90);
  layout->addWidget(tree);
  window->setCentralWidget(central);
  window->statusBar()->addWidget(new QLabel("Total: 2"));
  window->statusBar()->addWidget(new QLabel("OK: 1"));
  window->resize(520, 420);
  return window;
}

// Returns the window as an image counted in device pixels: a 520 x 420 window at scale 2 gives
// 1040 x 840. The window is shown and the pending events are run first, so that the layouts have
// placed the controls before anything is painted.
QImage Render(QWidget& window, qreal scale) {
  window.show();
  QCoreApplication::processEvents();
  QImage image((window.size() * scale), QImage::Format_ARGB32_Premultiplied);
  // This must come before render: the painter then works in window units, and scale 2 draws finer
  // detail instead of filling only a quarter of the image.
  image.setDevicePixelRatio(scale);
  image.fill(Qt::transparent);
  window.render(&image);
  return image;
}

TEST(DarkStylePictures, EveryControlLightAndDarkAtScaleOneAndTwo) {
  // Declared first, so it is destroyed last, after the dark window and the mode object.
  testing::ScopedLook look;
  {
    auto light = MakeWindow();
    for (qreal scale : {1.0, 2.0}) {
      const QImage image = Render(*light, scale);
      EXPECT_EQ(image.width(), qRound(light->width() * scale));
      testing::SaveTestPicture(image, QString("controls-light-%1x").arg(scale));
    }
  }
  // The light window was destroyed with its block, so no light control is alive when the mode
  // changes. The dark window is built only afterwards and so starts out under the dark look.
  TDarkMode mode;
  mode.ApplyDarkMode();
  auto dark = MakeWindow();
  for (qreal scale : {1.0, 2.0}) {
    const QImage image = Render(*dark, scale);
    testing::SaveTestPicture(image, QString("controls-dark-%1x").arg(scale));
    // The window's own background is the dark button face.
    const QColor corner =
        image.pixelColor(qRound(dark->width() * scale) - 3, qRound(dark->height() * scale / 2));
    // The sample is taken in device pixels, three from the right edge at half height: for a 520 x
    // 420 window at scale 2 that is (1037, 420). The limit of 80 leaves room for small colour
    // changes but fails on a light background.
    EXPECT_LT(corner.lightness(), 80) << corner.name().toStdString();
  }
}

}  // namespace
}  // namespace orvelle
