// The file and removal commands of the main window offscreen, with scripted
// prompts and a real database in a temporary folder.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/host_manager.h"
#include "core/i18n/language.h"
#include "core/storage/database.h"
#include "core/storage/settings.h"
#include "core/storage/support/temp_folder.h"
#include "html/paint/html_view_core.h"
#include "html/paint/qt/html_view.h"
#include "security/runtime/date_time.h"
#include "tests/core/support/scoped_language.h"
#include "ui/guarded.h"
#include "ui/main_window.h"
#include "ui/support/fake_prompts.h"
#include "ui/support/main_window_fixture.h"
#include "ui/theme/dark_mode.h"
#include "ui/views/common_tree.h"
#include "ui/views/detail_panel.h"
#include "ui/views/notification.h"
#include "ui/views/table_view.h"
#include "ui/views/tiles_view.h"

namespace orvelle {
namespace {

using testing::FakeFilePrompt;
using testing::FakePrompts;

std::string ReadAll(const std::string& path) {
  return testing::ReadFile(path);
}

class CommandsTest : public testing::MainWindowFixture {
 protected:
  std::vector<std::string> Addresses() {
    std::vector<std::string> out;
    for (const THostSnapshot& s : GetHostManager().GetSnapshots()) out.push_back(s.GetHostText());
    return out;
  }
  void AnswerFile(const std::string& name, int filterIndex = 1) {
    fakes_.Files().Answers.push_back(TFilePromptResult{name, filterIndex});
  }
  std::vector<FakePrompts::Call> Messages() {
    std::vector<FakePrompts::Call> out;
    for (const auto& c : fakes_.Prompts().Calls) {
      if (c.Kind == "message") out.push_back(c);
    }
    return out;
  }
};

TEST_F(CommandsTest, HostImportAddsTheListInOrder) {
  const std::string list = folder_.File("hosts.txt");
  std::ofstream(list) << "# my hosts\nb.example\na.example:8443\nc.example , 9443\n";
  TfmMain& w = Window();
  AnswerFile(list);
  w.acImportHosts->trigger();
  EXPECT_EQ(Addresses(),
            (std::vector<std::string>{"b.example", "a.example:8443", "c.example:9443"}));
  EXPECT_EQ(w.TableView->Snapshots().size(), 3u);
  ASSERT_EQ(fakes_.Files().Asked.size(), 1u);
  EXPECT_EQ(fakes_.Files().Asked[0].Title, "Import Hosts");
  EXPECT_EQ(fakes_.Files().Asked[0].Kind, TFileDialogKind::fdOpen);
}

TEST_F(CommandsTest, HostImportOfAMissingFileNamesItAndChangesNothing) {
  TfmMain& w = Window();
  AnswerFile(folder_.File("missing.txt"));
  w.acImportHosts->trigger();
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_NE(Messages()[0].Text.find("missing.txt"), std::string::npos);
  EXPECT_TRUE(Addresses().empty());
}

TEST_F(CommandsTest, SaveReportByFilterIndex) {
  GetHostManager().AddHost("x.example", 443, "<&name");
  GetHostManager().AddHost("y.example", 443, "=cmd");
  TfmMain& w = Window();
  const struct {
    int index;
    const char* start;
  } cases[] = {{1, "<"}, {2, "\"Name\""}, {3, "Name"}, {4, "<?xml"}, {5, "{"}, {0, "<"}, {9, "<"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    const std::string file = folder_.File("report" + std::to_string(c.index));
    AnswerFile(file, c.index);
    w.acSaveAs->trigger();
    const std::string text = ReadAll(file);
    ASSERT_FALSE(text.empty());
    EXPECT_TRUE(text.find(c.start) != std::string::npos) << text.substr(0, 80);
    // Markup escapes the name; a spreadsheet never sees a formula.
    if (c.index != 2 && c.index != 3 && c.index != 5) {
      EXPECT_EQ(text.find("<&name"), std::string::npos);
    }
    if (c.index == 2) {
      EXPECT_NE(text.find("'=cmd"), std::string::npos);
    }
  }
  EXPECT_TRUE(fakes_.Files().Asked[0].OverwritePrompt);
  EXPECT_EQ(fakes_.Files().Asked[0].DefaultExtension, ".htm");
  EXPECT_TRUE(Messages().empty());
}

TEST_F(CommandsTest, ExportRemoveImportBringsHostsAndSettingsBack) {
  GetHostManager().AddHost("keep.example", 443, "");
  GetHostManager().AddHost("gone.example", 443, "");
  TfmMain& w = Window();
  const std::string copy = folder_.File("export.db");
  AnswerFile(copy);
  w.acExportConfig->trigger();
  ASSERT_TRUE(std::filesystem::exists(copy));
  EXPECT_FALSE(fakes_.Files().Asked[0].OverwritePrompt);
  testing::RawExec(copy, "INSERT OR REPLACE INTO SETTING (NAME, VALUE) VALUES ('TIMEOUT', '7000')");

  w.TableTree->SelectAll(false);
  fakes_.Prompts().Answers = {true};
  w.acHostRemove->trigger();
  EXPECT_TRUE(Addresses().empty());

  AnswerFile(copy);
  w.acImportConfig->trigger();
  EXPECT_TRUE(Messages().empty());
  EXPECT_EQ(Addresses(), (std::vector<std::string>{"keep.example", "gone.example"}));
  EXPECT_EQ(GetSettings().GetInt(settings::kTimeout, 0), 7000);
  GetSettings().Save();
  FreeSettings();
  EXPECT_EQ(GetSettings().GetInt(settings::kTimeout, 0), 7000);
  EXPECT_EQ(w.TableView->Snapshots().size(), 2u);
}

TEST_F(CommandsTest, RefusedImportsLeaveHostsAndSayWhyOnce) {
  GetHostManager().AddHost("keep.example", 443, "");
  TfmMain& w = Window();
  const std::string text = folder_.File("text.db");
  std::ofstream(text) << "not a database at all, just some words";
  const std::string empty = folder_.File("empty.db");
  std::ofstream(empty).flush();
  int expected = 0;
  for (const std::string& file : {text, empty}) {
    SCOPED_TRACE(file);
    AnswerFile(file);
    w.acImportConfig->trigger();
    ++expected;
    EXPECT_EQ(Messages().size(), static_cast<size_t>(expected));
    EXPECT_EQ(Addresses(), std::vector<std::string>{"keep.example"});
  }
}

// A configuration whose rows the tables cannot take is refused with the
// table, the row and the column, and the hosts stay as they were.
TEST_F(CommandsTest, ImportOfRowsTheTablesCannotTakeSaysWhereAndKeepsTheHosts) {
  const int32_t id = GetHostManager().AddHost("keep.example", 443, "").ID;
  TfmMain& w = Window();
  const std::string copy = folder_.File("export.db");
  AnswerFile(copy);
  w.acExportConfig->trigger();
  testing::RawExec(copy, "UPDATE HOST SET PORT = 99999");
  // No result of a check may change the file while it is compared.
  GetHostManager().StopWorker();
  const std::string live = ReadAll(GetDatabase().FileName());
  AnswerFile(copy);
  w.acImportConfig->trigger();
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0].Text,
            "The file " + copy + " cannot be imported: its table HOST, row ID " +
                std::to_string(id) + ": PORT 99999 is not a whole number from 1 to 65535");
  EXPECT_EQ(Addresses(), std::vector<std::string>{"keep.example"});
  EXPECT_EQ(ReadAll(GetDatabase().FileName()), live);
}

// An import that fails before the live database is replaced changes
// nothing in the running program: a refused file, and a copy that cannot
// be written (here its name beside the live file is too long, as a full
// disk would fail it). The hosts keep their results, the list is not read
// again, and the check thread is neither stopped nor started, so no round
// begins.
TEST_F(CommandsTest, AnImportThatFailsLeavesTheRunningProgramAsItWas) {
  // 245 characters: the live file and its journal have names the system
  // takes, a copy beside it ("-import-XXXXXX") has not.
  SetDatabase(std::make_unique<TOrvelleDB>(folder_.File(std::string(242, 'd') + ".db")));
  THostManager& manager = GetHostManager();
  const int32_t id = manager.AddHost("keep.example", 443, "").ID;
  {
    // No round touches it.
    THostManagerLock lock(manager);
    THost& host = *manager.FindHost(id);
    host.Enabled = false;
    manager.UpdateHost(host);
  }
  TfmMain& w = Window();
  // The window has read the list: the host's result comes after.
  TCertCheckResult result;
  result.Success = true;
  result.Status = TCertStatus::csExpiring;
  result.Certificate.SubjectCN = "keep.example";
  result.Certificate.Fingerprint = "aa:01";
  result.Certificate.NotAfter = Now() + 10;
  manager.ApplyCheckResult(id, result, THistoryWrite::hwSkip);
  w.RefreshViews();
  auto instance = [&] {
    THostManagerLock lock(manager);
    return manager.FindHost(id)->InstanceID;
  };
  const std::string exported = folder_.File("export.db");
  AnswerFile(exported);
  w.acExportConfig->trigger();
  ASSERT_TRUE(Messages().empty());
  const std::string text = folder_.File("text.db");
  std::ofstream(text) << "not a database at all, just some words";

  const THostSnapshot before = manager.GetSnapshots().at(0);
  const uint64_t beforeInstance = instance();
  size_t told = 0;
  for (const std::string& file : {text, exported}) {
    for (const bool running : {true, false}) {
      SCOPED_TRACE(file + (running ? ", checks running" : ", checks stopped"));
      if (running) {
        manager.StartWorker();
      } else {
        manager.StopWorker();
      }
      AnswerFile(file);
      w.acImportConfig->trigger();
      EXPECT_EQ(Messages().size(), ++told);
      EXPECT_EQ(manager.WorkerRunning(), running);
      EXPECT_EQ(instance(), beforeInstance);
      const THostSnapshot after = manager.GetSnapshots().at(0);
      EXPECT_EQ(after.Status, TCertStatus::csExpiring);
      EXPECT_EQ(after.Grade, before.Grade);
      EXPECT_EQ(after.LastCheck, before.LastCheck);
      EXPECT_EQ(after.Certificate().Fingerprint, "aa:01");
      EXPECT_EQ(w.TableView->Snapshots().at(0).Status, TCertStatus::csExpiring);
    }
  }
  EXPECT_NE(Messages().back().Text.find("File name too long"), std::string::npos)
      << Messages().back().Text;
}

// Settings are taken as stored, also values their settings name nothing
// for; a DARK_MODE that names no look leaves the light one. (The language
// waits for the next start: below.)
TEST_F(CommandsTest, ImportedSettingsOutsideTheirValuesAreTakenAsStored) {
  GetHostManager().AddHost("keep.example", 443, "");
  TfmMain& w = Window();
  const std::string copy = folder_.File("export.db");
  AnswerFile(copy);
  w.acExportConfig->trigger();
  testing::RawExec(copy,
                   "INSERT OR REPLACE INTO SETTING (NAME, VALUE) VALUES ('TIMEOUT', '-5'), "
                   "('CHECK_INTERVAL', '0'), ('TILE_SIZE', '99'), ('DARK_MODE', '7'), "
                   "('LANGUAGE', 'Klingon')");
  const orvelle_test::ScopedLanguage german("German");
  AnswerFile(copy);
  w.acImportConfig->trigger();
  EXPECT_TRUE(Messages().empty());
  const TSettingsManager& s = GetSettings();
  EXPECT_EQ(s.GetString(settings::kLanguage, ""), "Klingon");
  EXPECT_EQ(s.GetInt(settings::kTimeout, settings::kDefaultTimeout), -5);
  EXPECT_EQ(s.GetInt(settings::kCheckInterval, settings::kDefaultCheckInterval), 0);
  EXPECT_EQ(s.GetInt(settings::kTileSize, settings::kDefaultTileSize), 99);
  EXPECT_EQ(s.GetInt(settings::kDarkMode, settings::kDefaultDarkMode), 7);
  EXPECT_FALSE(DarkModeWanted());
  EXPECT_EQ(Addresses(), std::vector<std::string>{"keep.example"});
}

// Every text the running window shows, by where it stands: the table's
// cells and column headers, the status bar, the detail panel, the filter's
// hint, every menu and action (menus, tool bar) and a notification.
std::map<std::string, std::string> WindowTexts(TfmMain& w) {
  std::map<std::string, std::string> texts;
  std::vector<std::string> rows;
  w.TableTree->GetRowsText(false, rows, -1);
  for (size_t i = 0; i < rows.size(); ++i) texts["row " + std::to_string(i)] = rows[i];
  const TArborTreeColumns& columns = w.TableTree->Header().Columns();
  for (int c = 0; c < columns.Count(); ++c) {
    texts["column " + std::to_string(c)] = columns.Items(c)->Text();
  }
  for (size_t i = 0; i < w.sbPanels.size(); ++i) {
    texts["status bar " + std::to_string(i)] = w.sbPanels[i]->text().toStdString();
  }
  texts["detail panel"] = w.DetailPanel->LastPage();
  texts["filter"] = w.TableFilterEdit->placeholderText().toStdString();
  for (const QMenu* menu : w.findChildren<QMenu*>()) {
    texts["menu " + menu->objectName().toStdString()] = menu->title().toStdString();
  }
  for (const QAction* action : w.findChildren<QAction*>()) {
    if (action->objectName().isEmpty()) continue;  // a language's own name
    texts["action " + action->objectName().toStdString()] = action->text().toStdString();
  }
  if (TfmNotification* n = TfmNotification::Current()) delete n;
  w.acTestNotification->trigger();
  if (TfmNotification* n = TfmNotification::Current()) {
    texts["notification"] = n->View()->Core().Text();
    delete n;
  }
  return texts;
}

// The language the program starts in when the setting names none.
std::string DefaultLanguageSection() {
  const std::string name = TLanguage::DefaultLanguageName();
  return GetLanguage().FindSection(name) != nullptr ? name : "English";
}

// An import's language, as one chosen in the Language menu, is the next
// start's: the running window stays wholly in its language, texts made
// after the import and windows shown again included.
TEST_F(CommandsTest, AnImportedLanguageTakesEffectAtTheNextStart) {
  const orvelle_test::ScopedLanguage kept;
  const struct {
    const char* name;
    const char* change;  // to the exported copy's settings
    std::string nextStart;
  } cases[] = {
      {"another language",
       "INSERT OR REPLACE INTO SETTING (NAME, VALUE) VALUES ('LANGUAGE', 'French')", "French"},
      {"an unknown language",
       "INSERT OR REPLACE INTO SETTING (NAME, VALUE) VALUES ('LANGUAGE', 'Klingon')", "English"},
      {"no language", "DELETE FROM SETTING WHERE NAME = 'LANGUAGE'", DefaultLanguageSection()},
  };
  // Ends the program and starts it again over the same database, in the
  // language its settings name.
  auto restart = [this] {
    window_.reset();
    FreeHostManager();
    FreeSettings();
    GetSettings();
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    window_.reset();
    FreeHostManager();
    FreeSettings();
    SetDatabase(std::make_unique<TOrvelleDB>(folder_.File("case" + std::to_string(++n) + ".db")));
    // German, chosen in the Language menu before this start.
    GetSettings().SetString(settings::kLanguage, "German");
    GetSettings().Save();
    restart();
    ASSERT_EQ(GetLanguage().CurrentLanguage(), "German");
    const int32_t id = GetHostManager().AddHost("keep.example", 443, "").ID;
    {
      // No round changes its status.
      THostManagerLock lock(GetHostManager());
      THost& host = *GetHostManager().FindHost(id);
      host.Enabled = false;
      GetHostManager().UpdateHost(host);
    }
    TfmMain& w = Window();
    w.TableTree->SetSelected(w.TableTree->GetFirst(), true);
    const std::map<std::string, std::string> german = WindowTexts(w);
    ASSERT_EQ(german.at("action acAddHost"), GetLanguage().Translate("Add Host"));
    ASSERT_NE(german.at("action acAddHost"), "Add Host");

    const std::string copy = folder_.File("export" + std::to_string(n) + ".db");
    AnswerFile(copy);
    w.acExportConfig->trigger();
    testing::RawExec(copy, c.change);
    AnswerFile(copy);
    w.acImportConfig->trigger();
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(GetLanguage().CurrentLanguage(), "German");
    EXPECT_TRUE(fakes_.Prompts().Calls.empty()) << "no restart offered";
    w.hide();
    w.show();
    QApplication::processEvents();
    w.TableTree->SetSelected(w.TableTree->GetFirst(), true);
    w.RefreshViews();
    const std::map<std::string, std::string> after = WindowTexts(w);
    for (const auto& [where, text] : german) {
      EXPECT_EQ(after.count(where) ? after.at(where) : "(gone)", text) << where;
    }
    // The Language menu names the next start's language, as after a choice.
    std::string checked;
    for (const QAction* item : w.miLanguage->actions()) {
      if (item->isChecked()) checked = item->text().toStdString();
    }
    EXPECT_EQ(checked, c.nextStart);

    restart();
    EXPECT_EQ(GetLanguage().CurrentLanguage(), c.nextStart);
    EXPECT_EQ(Window().acAddHost->text().toStdString(), GetLanguage().Translate("Add Host"));
    EXPECT_EQ(Window().miFile->title().toStdString(), GetLanguage().Translate("File"));
  }
}

TEST_F(CommandsTest, ExportOntoTheLiveDatabaseIsRefused) {
  GetHostManager().AddHost("keep.example", 443, "");
  TfmMain& w = Window();
  // No result of a check may change the file while it is compared.
  GetHostManager().StopWorker();
  const std::string live = GetDatabase().FileName();
  const std::string before = ReadAll(live);
  AnswerFile(live);
  w.acExportConfig->trigger();
  EXPECT_EQ(Messages().size(), 1u);
  EXPECT_EQ(ReadAll(live), before);
}

TEST_F(CommandsTest, RemovalAsksWithTheCountAndObeysTheAnswer) {
  for (const char* n : {"a", "b", "c", "d"}) GetHostManager().AddHost(n, 443, "");
  TfmMain& w = Window();
  auto* tree = w.TableTree;
  int i = 0;
  for (PArborNode n = tree->GetFirst(); n != nullptr; n = tree->GetNext(n), ++i) {
    if (i < 3) tree->SetSelected(n, true);
  }
  fakes_.Prompts().Answers = {false};
  w.acHostRemove->trigger();
  ASSERT_EQ(fakes_.Prompts().Calls.size(), 1u);
  EXPECT_EQ(fakes_.Prompts().Calls[0].Text, "Remove 3 selected host(s)?");
  EXPECT_EQ(fakes_.Prompts().Calls[0].Caption, "Remove Host");
  EXPECT_EQ(Addresses().size(), 4u);
  fakes_.Prompts().Answers = {true};
  w.acHostRemove->trigger();
  EXPECT_EQ(Addresses(), std::vector<std::string>{"d"});

  // The tiles page without a selection asks nothing.
  w.SetView(TMainView::mvTiles);
  w.acHostRemove->trigger();
  EXPECT_EQ(fakes_.Prompts().Calls.size(), 2u);
}

// A row the filter hides leaves the selection: the detail panel, Edit,
// Duplicate and Remove see only the selected rows that are shown, and
// clearing the filter selects the hidden row no more.
TEST_F(CommandsTest, RowsTheFilterHidesAreNeitherShownNorRemoved) {
  struct Case {
    const char* name;
    std::vector<std::string> selected;
    const char* filter;
    std::vector<std::string> removed;  // by Yes to the prompt; none: no prompt
  };
  const Case cases[] = {
      {"the one selected row hidden", {"alpha.example"}, "beta", {}},
      {"one of two selected rows hidden",
       {"alpha.example", "beta.example"},
       "beta",
       {"beta.example"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* n : {"alpha.example", "beta.example", "gamma.example"}) {
      GetHostManager().AddHost(n, 443, "");
    }
    TfmMain& w = Window();
    w.RefreshViews();
    for (PArborNode n : w.TableTree->Nodes()) {
      const THostSnapshot* s = w.TableView->SnapshotOf(n);
      if (std::count(c.selected.begin(), c.selected.end(), s->Address) != 0) {
        w.TableTree->SetSelected(n, true);
      }
    }
    ASSERT_EQ(w.DetailPanel->Snapshot()->Address, "alpha.example");

    w.TableFilterEdit->setText(QString::fromLatin1(c.filter));
    std::vector<std::string> selected;
    for (int32_t id : w.TableView->SelectedHostIDs()) {
      THostManagerLock lock(GetHostManager());
      selected.push_back(GetHostManager().FindHost(id)->Address);
    }
    EXPECT_EQ(selected, c.removed);
    if (c.removed.empty()) {
      EXPECT_EQ(w.SelectedSnapshot(), nullptr);
      EXPECT_FALSE(w.DetailPanel->Snapshot().has_value());
    } else {
      EXPECT_EQ(w.DetailPanel->Snapshot()->Address, c.removed[0]);
    }
    EXPECT_EQ(w.DetailPanel->LastPage().find("alpha.example"), std::string::npos);

    fakes_.Prompts().Calls.clear();
    fakes_.Prompts().Answers = {true};
    w.acHostRemove->trigger();
    std::vector<std::string> left = {"alpha.example", "beta.example", "gamma.example"};
    if (c.removed.empty()) {
      EXPECT_TRUE(fakes_.Prompts().Calls.empty());
    } else {
      ASSERT_EQ(fakes_.Prompts().Calls.size(), 1u);
      EXPECT_EQ(fakes_.Prompts().Calls[0].Text, "Remove 1 selected host(s)?");
      for (const std::string& r : c.removed) std::erase(left, r);
    }
    EXPECT_EQ(Addresses(), left);

    w.TableFilterEdit->clear();
    EXPECT_TRUE(w.TableView->SelectedHostIDs().empty());
    EXPECT_FALSE(w.DetailPanel->Snapshot().has_value());

    window_.reset();
    fakes_.Prompts().Answers.clear();
    for (const THostSnapshot& s : GetHostManager().GetSnapshots()) {
      GetHostManager().RemoveHost(s.ID);
    }
  }
}

}  // namespace
}  // namespace orvelle
