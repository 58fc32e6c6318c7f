// The host and file commands of the main window end to end: the host dialog
// driven through its widgets while it runs modally, scripted file prompts,
// the real host manager over a database in a temporary folder, and its check
// thread against a loopback openssl s_server serving the test PKI.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/host_manager.h"
#include "core/i18n/language.h"
#include "core/storage/database.h"
#include "core/storage/settings.h"
#include "core/storage/support/temp_folder.h"
#include "html/paint/html_view_core.h"
#include "html/paint/qt/html_view.h"
#include "security/tls/support/test_pki.h"
#include "security/tls/transport/support/loopback.h"
#include "ui/dialogs/host_dialog.h"
#include "ui/dialogs/number_spin_box.h"
#include "ui/dialogs/support/modal_script.h"
#include "ui/guarded.h"
#include "ui/main_window.h"
#include "ui/support/event_loop.h"
#include "ui/support/fake_prompts.h"
#include "ui/support/main_window_fixture.h"
#include "ui/support/pki_trust.h"
#include "ui/views/common_tree.h"
#include "ui/views/notification.h"
#include "ui/views/table_view.h"

namespace orvelle {
namespace {

using testing::PkiTrust;
using testing::RefusingPort;
using testing::WhenModal;
using tls_test::PkiServer;
using tls_test::TestPki;

// True when one tab-separated field of Row is Text.
bool HasField(const std::string& row, const std::string& text) {
  size_t start = 0;
  while (true) {
    const size_t end = row.find('\t', start);
    if (row.compare(start, end == std::string::npos ? std::string::npos : end - start, text) == 0) {
      return true;
    }
    if (end == std::string::npos) return false;
    start = end + 1;
  }
}

// The hosts as stored: a manager of its own reads the HOST table afresh.
std::vector<THostSnapshot> StoredHosts() {
  THostManager reread(GetDatabase(), GetSettings());
  reread.LoadHosts();
  return reread.GetSnapshots();
}

class HostRoundTest : public testing::MainWindowFixture {
 protected:
  void SetUp() override {
    if (!TestPki::Available()) GTEST_SKIP() << "openssl is not available";
    trust_ = std::make_unique<PkiTrust>();
    MainWindowFixture::SetUp();
    server_ = std::make_unique<PkiServer>("good", "inter.pem");
    ASSERT_TRUE(server_->Ok()) << server_->Log();
  }
  void TearDown() override {
    window_.reset();
    if (TfmNotification* n = TfmNotification::Current()) delete n;
    server_.reset();
    MainWindowFixture::TearDown();
    trust_.reset();
  }
  std::vector<std::string> Rows() {
    std::vector<std::string> rows;
    Window().TableTree->GetRowsText(false, rows, -1);
    return rows;
  }
  // Waits (refreshing as the window's timer does) until every row of the
  // table reports OK: the check thread completed a handshake with the server
  // for each host and graded its certificate.
  bool WaitUntilAllOk(size_t count) {
    return testing::SpinUntil(
        [&] {
          Window().tmRefreshTimer();
          const std::vector<std::string> rows = Rows();
          if (rows.size() != count) return false;
          for (const std::string& row : rows) {
            if (!HasField(row, "OK")) return false;
          }
          for (const THostSnapshot& host : GetHostManager().GetSnapshots()) {
            if (host.Status != TCertStatus::csOK) return false;
          }
          return true;
        },
        60000);
  }
  void SelectOnlyRow(int index) {
    auto* tree = Window().TableTree;
    tree->ClearSelection();
    int i = 0;
    for (PArborNode n = tree->GetFirst(); n != nullptr; n = tree->GetNext(n), ++i) {
      if (i == index) tree->SetSelected(n, true);
    }
  }
  static void SetPort(TfmHostDialog& d, int port) {
    d.sePort->setFocus();
    d.sePort->selectAll();
    QTest::keyClicks(d.sePort, QString::number(port));
  }
  int Port() const { return server_->Port(); }
  void AnswerFile(const std::string& name) {
    fakes_.Files().Answers.push_back(TFilePromptResult{name, 1});
  }
  std::vector<std::string> Messages() {
    std::vector<std::string> out;
    for (const auto& c : fakes_.Prompts().Calls) {
      if (c.Kind == "message") out.push_back(c.Text);
    }
    return out;
  }
  // The host's history runs, newest first.
  static std::vector<TCheckHistoryRecord> History(int32_t id) {
    return GetHostManager().LoadHistory(id);
  }
  // Waits until the history of host Id records more checks than CheckCount:
  // the check thread has written the result of a check after that count
  // was read. A host whose status shows OK may still wait for its row, which
  // is written after the status; WaitForAnotherCheck(id, 0) waits for it.
  bool WaitForAnotherCheck(int32_t id, int32_t checkCount) {
    return testing::SpinUntil(
        [&] {
          Window().tmRefreshTimer();
          const std::vector<TCheckHistoryRecord> runs = History(id);
          return !runs.empty() && runs[0].CheckCount > checkCount;
        },
        60000);
  }

  std::unique_ptr<PkiTrust> trust_;
  std::unique_ptr<PkiServer> server_;
};

class HostDialogRound : public HostRoundTest {};
class HostImportRound : public HostRoundTest {};
class ConfigExchangeRound : public HostRoundTest {};
class RemoveHostsRound : public HostRoundTest {};

TEST_F(HostDialogRound, AddedHostIsShownAfterTheRefreshAndCheckedAgainstTheServer) {
  TfmMain& w = Window();
  EXPECT_TRUE(Rows().empty());
  WhenModal<TfmHostDialog>([&](TfmHostDialog& d) {
    d.leAddress->setFocus();
    QTest::keyClicks(d.leAddress, "localhost");
    d.leDisplayName->setFocus();
    QTest::keyClicks(d.leDisplayName, "Loopback");
    SetPort(d, Port());
    EXPECT_EQ(d.GetPort(), Port());
    QTest::mouseClick(d.btOK, Qt::LeftButton);
  });
  w.acAddHost->trigger();

  // Shown by the command's own refresh, before any timer tick.
  const std::vector<THostSnapshot> hosts = GetHostManager().GetSnapshots();
  ASSERT_EQ(hosts.size(), 1u);
  EXPECT_EQ(hosts[0].Address, "localhost");
  EXPECT_EQ(hosts[0].Port, Port());
  EXPECT_EQ(hosts[0].DisplayName, "Loopback");
  ASSERT_EQ(Rows().size(), 1u);
  EXPECT_NE(Rows()[0].find("Loopback"), std::string::npos) << Rows()[0];
  EXPECT_TRUE(WaitUntilAllOk(1)) << (Rows().empty() ? "" : Rows()[0]) << "\n" << server_->Log();

  // Cancel adds nothing.
  WhenModal<TfmHostDialog>([](TfmHostDialog& d) {
    QTest::keyClicks(d.leAddress, "other.example");
    QTest::keyClick(&d, Qt::Key_Escape);
  });
  w.acAddHost->trigger();
  EXPECT_EQ(GetHostManager().GetSnapshots().size(), 1u);
}

TEST_F(HostDialogRound, EditPointsAHostAtTheServerAndDuplicateAddsACheckedCopy) {
  // A host on a port nothing answers on for the check: 8080 shows no preset.
  GetHostManager().AddHost("localhost", 8080, "");
  TfmMain& w = Window();
  SelectOnlyRow(0);
  WhenModal<TfmHostDialog>([&](TfmHostDialog& d) {
    EXPECT_EQ(d.windowTitle().toStdString(), "Edit Host");
    EXPECT_EQ(d.GetPort(), 8080);
    EXPECT_EQ(d.cbPortPreset->currentIndex(), -1);
    d.leDisplayName->setFocus();
    QTest::keyClicks(d.leDisplayName, " Status ");
    SetPort(d, Port());
    QTest::mouseClick(d.btOK, Qt::LeftButton);
  });
  w.acHostEdit->trigger();
  std::vector<THostSnapshot> hosts = GetHostManager().GetSnapshots();
  ASSERT_EQ(hosts.size(), 1u);
  EXPECT_EQ(hosts[0].DisplayName, "Status");
  EXPECT_EQ(hosts[0].Port, Port());
  ASSERT_EQ(Rows().size(), 1u);
  EXPECT_NE(Rows()[0].find("Status"), std::string::npos) << Rows()[0];
  EXPECT_TRUE(WaitUntilAllOk(1)) << (Rows().empty() ? "" : Rows()[0]);

  hosts = StoredHosts();
  ASSERT_EQ(hosts.size(), 1u);
  EXPECT_EQ(hosts[0].DisplayName, "Status");
  EXPECT_EQ(hosts[0].Port, Port());

  SelectOnlyRow(0);
  WhenModal<TfmHostDialog>([&](TfmHostDialog& d) {
    EXPECT_EQ(d.windowTitle().toStdString(), "Duplicate Host");
    EXPECT_EQ(d.leDisplayName->text().toStdString(), "Status");
    QTest::mouseClick(d.btOK, Qt::LeftButton);
  });
  w.acHostDuplicate->trigger();
  hosts = GetHostManager().GetSnapshots();
  ASSERT_EQ(hosts.size(), 2u);
  EXPECT_NE(hosts[0].ID, hosts[1].ID);
  EXPECT_EQ(hosts[1].Address, "localhost");
  EXPECT_EQ(hosts[1].Port, Port());
  EXPECT_EQ(hosts[1].DisplayName, "Status");
  EXPECT_EQ(StoredHosts().size(), 2u);
  EXPECT_TRUE(WaitUntilAllOk(2));
}

// A host pointed at another server is pending until its first check there,
// as a new host is, and its first result is told, also the status it had at
// the old server (an expired certificate at both).
TEST_F(HostDialogRound, AHostMovedToAnotherServerIsToldAsANewHostIs) {
  PkiServer first("expired", "inter.pem");
  PkiServer second("expired", "inter.pem");
  ASSERT_TRUE(first.Ok() && second.Ok());
  const int32_t id = GetHostManager().AddHost("localhost", first.Port(), "Moved").ID;
  TfmMain& w = Window();
  // The test's ticks are the only ones.
  w.tmRefresh->stop();
  std::string told;
  // One tick of the window's timer, keeping what a notification told.
  auto tick = [&] {
    w.tmRefreshTimer();
    if (TfmNotification* n = TfmNotification::Current()) {
      told += n->View()->Core().Text();
      delete n;
    }
  };
  // Ticks until the host shows Expired with Checks checks saved, and once
  // more: the tick that saw the result has told it.
  auto tickUntilExpired = [&](int checks) {
    const bool expired = testing::SpinUntil(
        [&] {
          tick();
          const std::vector<THostSnapshot> hosts = GetHostManager().GetSnapshots();
          int saved = 0;
          for (const TCheckHistoryRecord& run : History(id)) saved += run.CheckCount;
          return hosts.size() == 1 && hosts[0].Status == TCertStatus::csExpired && saved == checks;
        },
        60000);
    tick();
    return expired;
  };
  ASSERT_TRUE(tickUntilExpired(1));
  EXPECT_NE(told.find("Moved certificate expired"), std::string::npos) << told;

  told.clear();
  SelectOnlyRow(0);
  WhenModal<TfmHostDialog>([&](TfmHostDialog& d) {
    SetPort(d, second.Port());
    QTest::mouseClick(d.btOK, Qt::LeftButton);
  });
  w.acHostEdit->trigger();
  ASSERT_TRUE(tickUntilExpired(2));
  EXPECT_NE(told.find("Moved certificate expired"), std::string::npos) << told;
}

TEST_F(HostDialogRound, AHostRemovedWhileItsEditIsOpenIsNotRecreated) {
  GetHostManager().AddHost("localhost", Port(), "Gone");
  TfmMain& w = Window();
  SelectOnlyRow(0);
  const int32_t id = GetHostManager().GetSnapshots().at(0).ID;
  WhenModal<TfmHostDialog>([&](TfmHostDialog& d) {
    d.leDisplayName->setFocus();
    QTest::keyClicks(d.leDisplayName, "Back");
    GetHostManager().RemoveHost(id);
    QTest::mouseClick(d.btOK, Qt::LeftButton);
  });
  w.acHostEdit->trigger();
  EXPECT_TRUE(GetHostManager().GetSnapshots().empty());
  w.RefreshViews();
  EXPECT_TRUE(Rows().empty());
  EXPECT_TRUE(StoredHosts().empty()) << "nothing stored";
}

// The window's own ticks, counted, with what their notifications told (the
// notification closed after each tick).
class TickWatch {
 public:
  explicit TickWatch(TfmMain& window) {
    // Connected after the window's own handler: runs once its tick is done.
    connection_ = QObject::connect(window.tmRefresh, &QTimer::timeout, [this] {
      ++ticks_;
      if (TfmNotification* n = TfmNotification::Current()) {
        told_ += n->View()->Core().Text();
        delete n;
      }
    });
  }
  ~TickWatch() { QObject::disconnect(connection_); }
  TickWatch(const TickWatch&) = delete;
  TickWatch& operator=(const TickWatch&) = delete;
  int Ticks() const { return ticks_; }
  const std::string& Told() const { return told_; }
  void Forget() { told_.clear(); }

 private:
  QMetaObject::Connection connection_;
  int ticks_ = 0;
  std::string told_;
};

// The hosts' first results after a command that adds a host or moves one to
// another server, on the window's own timer with nothing held: the check
// fails at once (the port refuses), long before the next tick.
class FirstResultRound : public testing::MainWindowFixture {
 protected:
  void TearDown() override {
    window_.reset();
    if (TfmNotification* n = TfmNotification::Current()) delete n;
    MainWindowFixture::TearDown();
  }
  // The program over a database of its own, as it starts.
  void StartAfresh(const std::string& file) {
    window_.reset();
    FreeHostManager();
    FreeSettings();
    SetDatabase(std::make_unique<TOrvelleDB>(folder_.File(file)));
  }
  // Waits until the host at Port has the result of its check there and one
  // more tick of the window has run, which compared that result.
  bool WaitForAToldResult(const TickWatch& watch, int port) {
    int resultSeenAt = -1;
    return testing::SpinUntil(
        [&] {
          if (resultSeenAt < 0) {
            for (const THostSnapshot& host : GetHostManager().GetSnapshots()) {
              if (host.Port == port && host.Status == TCertStatus::csUnreachable) {
                resultSeenAt = watch.Ticks();
              }
            }
          }
          return resultSeenAt >= 0 && watch.Ticks() > resultSeenAt;
        },
        60000);
  }
};

TEST_F(FirstResultRound, AHostAddedOrMovedThatFailsAtOnceIsTold) {
  struct Case {
    const char* name;
    // A host on a refusing port that the program starts with, told at its
    // first result as every host loaded at a start is; none when empty.
    const char* existing;
    // Runs the command that makes the host named Told at Port.
    std::function<void(TfmMain&, int port)> command;
    const char* told;
  };
  // Answers the host dialog that opens next with Name at Port (and
  // Address, unless null).
  auto answerHostDialog = [](const char* address, const char* name, int port) {
    WhenModal<TfmHostDialog>([address, name, port](TfmHostDialog& d) {
      if (address != nullptr) {
        d.leAddress->setFocus();
        d.leAddress->selectAll();
        QTest::keyClicks(d.leAddress, address);
      }
      d.leDisplayName->setFocus();
      d.leDisplayName->selectAll();
      QTest::keyClicks(d.leDisplayName, name);
      d.sePort->setFocus();
      d.sePort->selectAll();
      QTest::keyClicks(d.sePort, QString::number(port));
      QTest::mouseClick(d.btOK, Qt::LeftButton);
    });
  };
  auto selectFirstRow = [](TfmMain& w) {
    w.TableTree->ClearSelection();
    w.TableTree->SetSelected(w.TableTree->GetFirst(), true);
  };
  const Case cases[] = {
      {"added", nullptr,
       [&](TfmMain& w, int port) {
         answerHostDialog("127.0.0.1", "Added", port);
         w.acAddHost->trigger();
       },
       "Added has an error"},
      {"moved to another port, failing there as at the old one", "Moved",
       [&](TfmMain& w, int port) {
         selectFirstRow(w);
         answerHostDialog(nullptr, "Moved", port);
         w.acHostEdit->trigger();
       },
       "Moved has an error"},
      {"duplicated to another port", "Original",
       [&](TfmMain& w, int port) {
         selectFirstRow(w);
         answerHostDialog(nullptr, "Copy", port);
         w.acHostDuplicate->trigger();
       },
       "Copy has an error"},
      {"imported from a host list", nullptr,
       [&](TfmMain& w, int port) {
         const std::string list = folder_.File("hosts.txt");
         std::ofstream(list) << "127.0.0.1:" << port << "\n";
         fakes_.Files().Answers.push_back(TFilePromptResult{list, 1});
         w.acImportHosts->trigger();
       },
       "127.0.0.1 has an error"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartAfresh("case" + std::to_string(++n) + ".db");
    const RefusingPort before, after;
    ASSERT_GT(before.Port(), 0);
    ASSERT_GT(after.Port(), 0);
    if (c.existing != nullptr) GetHostManager().AddHost("127.0.0.1", before.Port(), c.existing);
    TfmMain& w = Window();
    TickWatch watch(w);
    if (c.existing != nullptr) {
      ASSERT_TRUE(WaitForAToldResult(watch, before.Port()));
      EXPECT_NE(watch.Told().find(std::string(c.existing) + " has an error"), std::string::npos)
          << watch.Told();
      watch.Forget();
    }
    c.command(w, after.Port());
    EXPECT_TRUE(fakes_.Prompts().Calls.empty());
    ASSERT_TRUE(WaitForAToldResult(watch, after.Port()));
    EXPECT_NE(watch.Told().find(c.told), std::string::npos) << watch.Told();
  }
}

TEST_F(HostImportRound, ImportedHostsAreShownInOrderAndCheckedAgainstTheServer) {
  const std::string list = folder_.File("hosts.txt");
  const std::string port = std::to_string(Port());
  std::ofstream(list) << "# loopback\nlocalhost:" << port << "\r\n\nlocalhost , " << port << "\n";
  TfmMain& w = Window();
  AnswerFile(list);
  w.acImportHosts->trigger();
  EXPECT_TRUE(Messages().empty());
  const std::vector<THostSnapshot> hosts = GetHostManager().GetSnapshots();
  ASSERT_EQ(hosts.size(), 2u);
  for (const THostSnapshot& host : hosts) {
    EXPECT_EQ(host.Address, "localhost");
    EXPECT_EQ(host.Port, Port());
    EXPECT_EQ(host.DisplayName, "");
  }
  EXPECT_LT(hosts[0].ID, hosts[1].ID);
  EXPECT_EQ(Rows().size(), 2u) << "the command refreshed the table";
  EXPECT_TRUE(WaitUntilAllOk(2)) << server_->Log();
}

TEST_F(ConfigExchangeRound, RefusedImportsKeepHostsAndHistoryAndTheRoundsGoOn) {
  GetHostManager().AddHost("localhost", Port(), "Kept");
  TfmMain& w = Window();
  ASSERT_TRUE(WaitUntilAllOk(1));
  const int32_t id = GetHostManager().GetSnapshots().at(0).ID;
  // The first round's row: no other round runs unless one is asked for
  // (the interval is a day).
  ASSERT_TRUE(WaitForAnotherCheck(id, 0));

  // A copy of the configuration cut in half, a text file and an empty file.
  const std::string exported = folder_.File("exported.db");
  AnswerFile(exported);
  w.acExportConfig->trigger();
  ASSERT_TRUE(Messages().empty());
  const std::string whole = testing::ReadFile(exported);
  ASSERT_GT(whole.size(), 4096u);
  const std::string truncated = folder_.File("truncated.db");
  testing::WriteFile(truncated, whole.substr(0, whole.size() / 2));
  const std::string text = folder_.File("text.db");
  testing::WriteFile(text, "not a database at all, just some words");
  const std::string empty = folder_.File("empty.db");
  testing::WriteFile(empty, "");

  size_t messages = 0;
  for (const std::string& file : {truncated, text, empty}) {
    SCOPED_TRACE(file);
    const std::vector<TCheckHistoryRecord> before = History(id);
    ASSERT_EQ(before.size(), 1u);
    AnswerFile(file);
    w.acImportConfig->trigger();
    ++messages;
    ASSERT_EQ(Messages().size(), messages) << "one message per refused file";
    EXPECT_EQ(Messages().back().rfind("The file " + file + " cannot be imported: ", 0), 0u)
        << Messages().back();
    const std::vector<THostSnapshot> hosts = GetHostManager().GetSnapshots();
    ASSERT_EQ(hosts.size(), 1u);
    EXPECT_EQ(hosts[0].ID, id);
    EXPECT_EQ(hosts[0].DisplayName, "Kept");
    // Nothing in the running program changed: the host keeps its result,
    // and the check thread goes on without a round of its own.
    EXPECT_EQ(hosts[0].Status, TCertStatus::csOK);
    const std::vector<TCheckHistoryRecord> after = History(id);
    ASSERT_EQ(after.size(), 1u) << "the history is the live one";
    EXPECT_EQ(after[0].Fingerprint, before[0].Fingerprint);
    EXPECT_EQ(after[0].CheckCount, before[0].CheckCount);
    EXPECT_TRUE(GetHostManager().WorkerRunning());
  }
  // The rounds go on when they are asked for. Refresh is offered once a
  // tick has seen the first round end.
  const int32_t checks = History(id).at(0).CheckCount;
  ASSERT_TRUE(testing::SpinUntil(
      [&] {
        w.tmRefreshTimer();
        return w.acRefresh->isEnabled();
      },
      60000));
  w.acRefresh->trigger();
  EXPECT_TRUE(WaitForAnotherCheck(id, checks));
}

// An import compares nothing with the results stored in the copy: a host
// whose certificate had expired there and is fine now is no recovery, with
// recoveries told.
TEST_F(ConfigExchangeRound, TheRoundAfterAnImportComparesWithNoStoredResult) {
  const int32_t id = GetHostManager().AddHost("localhost", Port(), "Kept").ID;
  TfmMain& w = Window();
  // The test's ticks are the only ones.
  w.tmRefresh->stop();
  ASSERT_TRUE(WaitForAnotherCheck(id, 0));
  const std::string exported = folder_.File("exported.db");
  AnswerFile(exported);
  w.acExportConfig->trigger();
  ASSERT_TRUE(Messages().empty());
  testing::RawExec(
      exported,
      "UPDATE CHECK_HISTORY SET STATUS = 2, GRADE = 'F';"
      "INSERT OR REPLACE INTO SETTING (NAME, VALUE) VALUES ('ALERT_ON_RECOVERY', '1')");
  if (TfmNotification* n = TfmNotification::Current()) delete n;

  AnswerFile(exported);
  w.acImportConfig->trigger();
  EXPECT_TRUE(Messages().empty());
  std::string told;
  ASSERT_TRUE(testing::SpinUntil(
      [&] {
        const bool done = History(id).size() == 2 && !GetHostManager().Checking();
        w.tmRefreshTimer();
        if (TfmNotification* n = TfmNotification::Current()) {
          told += n->View()->Core().Text();
          delete n;
        }
        return done;
      },
      60000));
  EXPECT_EQ(told, "");
}

TEST_F(ConfigExchangeRound, ImportOfADatabaseWithAForeignTriggerTakesTheRowsAndAddingStillWorks) {
  GetHostManager().AddHost("localhost", Port(), "Before");
  TfmMain& w = Window();
  const std::string exported = folder_.File("exported.db");
  AnswerFile(exported);
  w.acExportConfig->trigger();
  ASSERT_TRUE(Messages().empty());
  // The copy refuses every new host and renames the one it has.
  testing::RawExec(exported,
                   "UPDATE HOST SET DISPLAY_NAME = 'Imported';"
                   "CREATE TRIGGER NO_HOSTS BEFORE INSERT ON HOST BEGIN "
                   "SELECT RAISE(ABORT, 'no new hosts'); END");
  AnswerFile(exported);
  w.acImportConfig->trigger();
  EXPECT_TRUE(Messages().empty());
  ASSERT_EQ(GetHostManager().GetSnapshots().size(), 1u);
  EXPECT_EQ(GetHostManager().GetSnapshots()[0].DisplayName, "Imported");

  // The trigger stayed out: a host added through the dialog is stored and
  // both are checked against the server.
  WhenModal<TfmHostDialog>([&](TfmHostDialog& d) {
    QTest::keyClicks(d.leAddress, "localhost");
    SetPort(d, Port());
    QTest::mouseClick(d.btOK, Qt::LeftButton);
  });
  w.acAddHost->trigger();
  EXPECT_TRUE(Messages().empty());
  EXPECT_EQ(StoredHosts().size(), 2u);
  EXPECT_TRUE(WaitUntilAllOk(2));
}

TEST_F(RemoveHostsRound, RemovesTheSelectedHostsWithTheirHistoryAndTheOthersAreStillChecked) {
  for (const char* name : {"First", "Second", "Third"}) {
    GetHostManager().AddHost("localhost", Port(), name);
  }
  TfmMain& w = Window();
  ASSERT_TRUE(WaitUntilAllOk(3));
  const std::vector<THostSnapshot> hosts = GetHostManager().GetSnapshots();
  // The history as stored, read through the live connection, once the
  // round has written each host's row (after showing its status).
  auto historyRows = [](int32_t id) { return History(id).size(); };
  for (const THostSnapshot& host : hosts) {
    ASSERT_TRUE(WaitForAnotherCheck(host.ID, 0));
    ASSERT_EQ(historyRows(host.ID), 1u);
  }

  auto* tree = w.TableTree;
  tree->ClearSelection();
  int i = 0;
  for (PArborNode n = tree->GetFirst(); n != nullptr; n = tree->GetNext(n), ++i) {
    if (i != 1) tree->SetSelected(n, true);
  }
  fakes_.Prompts().Answers = {true};
  w.acHostRemove->trigger();
  ASSERT_EQ(Messages().size(), 0u);
  const std::vector<THostSnapshot> left = GetHostManager().GetSnapshots();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].DisplayName, "Second");
  EXPECT_EQ(Rows().size(), 1u);
  EXPECT_EQ(StoredHosts().size(), 1u);
  EXPECT_EQ(historyRows(hosts[0].ID), 0u);
  EXPECT_EQ(historyRows(hosts[2].ID), 0u);
  EXPECT_EQ(historyRows(hosts[1].ID), 1u);

  // The host left is checked again.
  const int32_t checks = History(left[0].ID).at(0).CheckCount;
  GetHostManager().TriggerCheck();
  EXPECT_TRUE(WaitForAnotherCheck(left[0].ID, checks));
}

}  // namespace
}  // namespace orvelle
