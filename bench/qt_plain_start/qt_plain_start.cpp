// The plain Qt program the cold-start measurement compares the window with:
// a main window with a menu, a tool bar, a status bar and a QTableView over a
// QStandardItemModel holding the hosts of the database beside it (or the one
// named by the first argument), printing "first paint after N ms" at its
// first paint as the program does.

#include <sqlite3.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <chrono>
#include <cstdio>
#include <string>

namespace {

// Set during static initialisation, before main, so the reported time includes building
// QApplication, the window and the model. The steady clock is not moved by changes to the system
// time.
const auto kStart = std::chrono::steady_clock::now();

// Reports the first paint of the object it is installed on. The filter sees the event before the
// widget does, so the time is taken in a zero timer, which fires once control is back in the event
// loop and the paint has been handled. done_ keeps later paints from printing again.
class FirstPaint : public QObject {
 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && !done_) {
      done_ = true;
      QTimer::singleShot(0, [] {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now() - kStart)
                            .count();
        std::fprintf(stderr, "first paint after %lld ms\n", static_cast<long long>(ms));
        std::fflush(stderr);
      });
    }
    // The base class returns false, so the paint event still reaches the widget.
    return QObject::eventFilter(watched, event);
  }

 private:
  bool done_ = false;
};

// Fills the model with one row per host. A database that can't be opened leaves it empty, and the
// window still comes up.
void LoadHosts(const std::string& file, QStandardItemModel& model) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    // SQLite can hand out a handle even when opening fails, and it has to be closed too.
    sqlite3_close(db);
    return;
  }
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(db, "SELECT ADDRESS, DISPLAY_NAME, PORT FROM HOST ORDER BY SORT_ORDER", -1,
                     &stmt, nullptr);
  // A failed prepare leaves stmt null and skips the loop; finalizing null does nothing. A step
  // that returns anything but a row, an error included, ends the loop and keeps the rows read so
  // far.
  while (stmt != nullptr && sqlite3_step(stmt) == SQLITE_ROW) {
    const auto text = [&](int i) {
      // A NULL column comes back as a null pointer and is turned into an empty string, which lets
      // an unnamed host show its address below.
      const unsigned char* t = sqlite3_column_text(stmt, i);
      return QString::fromUtf8(t != nullptr ? reinterpret_cast<const char*>(t) : "");
    };
    const QString address = text(0);
    const QString name = text(1).isEmpty() ? address : text(1);
    // A NULL port reads as 0 and is shown like 443, as the bare address; port 8443 gives
    // "address:8443".
    const int port = sqlite3_column_int(stmt, 2);
    QList<QStandardItem*> row = {
        new QStandardItem(name),
        new QStandardItem(port == 443 || port == 0 ? address
                                                   : address + ":" + QString::number(port)),
        new QStandardItem("-"), new QStandardItem("-"), new QStandardItem("Pending")};
    // The model takes ownership of the items.
    model.appendRow(row);
  }
  sqlite3_finalize(stmt);
  sqlite3_close(db);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // applicationFilePath needs the application object, so this comes after app. The default is the
  // program's own path with ".db" added.
  std::string file =
      argc > 1 ? argv[1] : (QCoreApplication::applicationFilePath() + ".db").toStdString();
  QMainWindow window;
  window.resize(800, 500);
  window.menuBar()->addMenu("File")->addAction("Exit", &app, &QCoreApplication::quit);
  window.menuBar()->addMenu("View");
  window.menuBar()->addMenu("Help");
  QToolBar* tools = window.addToolBar("Tools");
  tools->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  for (const char* caption : {"Add Host", "Table", "Tiles", "Details", "Refresh", "Settings"}) {
    tools->addAction(caption);
  }
  QStandardItemModel model(0, 5);
  model.setHorizontalHeaderLabels({"Name", "Host", "Grade", "Expires", "Status"});
  LoadHosts(file, model);
  auto* table = new QTableView(&window);
  table->setModel(&model);
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  table->verticalHeader()->hide();
  window.setCentralWidget(table);
  for (const char* text : {"Total: 0", "OK: 0", "Expiring: 0", "Errors: 0"}) {
    window.statusBar()->addWidget(new QLabel(text));
  }
  FirstPaint filter;
  // An item view paints on its viewport, so the filter goes there, and before show, so that the
  // first paint can't be missed.
  table->viewport()->installEventFilter(&filter);
  window.show();
  return QApplication::exec();
}
