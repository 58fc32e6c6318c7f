// The host dialog in its three modes, driven through the real widgets while
// it runs modally, over a host store that records what it is asked.

#include "ui/dialogs/host_dialog.h"
#include "tests/core/support/scoped_language.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <map>
#include <mutex>

#include "core/host_manager.h"
#include "core/i18n/language.h"
#include "core/storage/database.h"
#include "core/storage/settings.h"
#include "core/storage/support/temp_folder.h"
#include "ui/dialogs/number_spin_box.h"
#include "ui/dialogs/support/modal_script.h"
#include "ui/dialogs/support/number_box_script.h"
#include "ui/support/fake_prompts.h"

namespace orvelle {
namespace {

using testing::WhenModal;

// Hosts by ID behind a lock, like the host manager's.
class MemoryHostStore final : public IHostDialogStore {
 public:
  std::optional<THostFields> ReadHost(int32_t id) override {
    std::lock_guard g(lock);
    auto it = hosts.find(id);
    if (it == hosts.end()) return std::nullopt;
    return it->second;
  }
  int32_t AddHost(const std::string& address, int32_t port,
                  const std::string& displayName) override {
    std::lock_guard g(lock);
    const int32_t id = nextId++;
    hosts[id] = THostFields{id, address, displayName, port};
    ++adds;
    return id;
  }
  bool UpdateHost(const THostFields& fields) override {
    std::lock_guard g(lock);
    ++updates;
    auto it = hosts.find(fields.ID);
    if (it == hosts.end()) return false;
    it->second = fields;
    return true;
  }
  std::mutex lock;
  std::map<int32_t, THostFields> hosts;
  int32_t nextId = 1;
  int adds = 0;
  int updates = 0;
};

void Type(QWidget* w, const char* text) {
  w->setFocus();
  QTest::keyClicks(w, text);
}

TEST(HostDialogAdd, BlanksKeepOkDisabledAndAPresetSetsThePort) {
  MemoryHostStore store;
  WhenModal<TfmHostDialog>([](TfmHostDialog& d) {
    EXPECT_EQ(d.windowTitle().toStdString(), "Add Host");
    EXPECT_EQ(d.btOK->text().toStdString(), "Add Host");
    EXPECT_EQ(d.size(), QSize(385, 240));
    EXPECT_EQ(d.cbPortPreset->currentIndex(), 0);  // "HTTPS (443)" for the port 443
    EXPECT_FALSE(d.btOK->isEnabled());
    Type(d.leAddress, "   ");
    EXPECT_FALSE(d.btOK->isEnabled());
    QTest::keyClick(d.leAddress, Qt::Key_Return);  // nothing: OK is disabled
    EXPECT_TRUE(d.isVisible());
    d.leAddress->clear();
    Type(d.leAddress, "  localhost ");
    EXPECT_TRUE(d.btOK->isEnabled());
    // "IMAPS (993)" chosen from the keyboard.
    d.cbPortPreset->setFocus();
    QTest::keyClick(d.cbPortPreset, Qt::Key_Down);
    QTest::keyClick(d.cbPortPreset, Qt::Key_Down);
    EXPECT_EQ(d.cbPortPreset->currentText().toStdString(), "IMAPS (993)");
    EXPECT_EQ(d.GetPort(), 993);
    QTest::mouseClick(d.btOK, Qt::LeftButton);
  });
  const std::optional<int32_t> id = ShowAddHostDialog(nullptr, store);
  ASSERT_TRUE(id.has_value());
  const THostFields& host = store.hosts.at(*id);
  EXPECT_EQ(host.Address, "localhost");
  EXPECT_EQ(host.Port, 993);
  EXPECT_EQ(host.DisplayName, "");
}

// The preset follows a port typed into the field: the dialog never shows
// "HTTPS (443)" beside another port.
TEST(HostDialogAdd, TypingAPortSelectsItsPresetOrNoneAndCancelAddsNothing) {
  MemoryHostStore store;
  WhenModal<TfmHostDialog>([](TfmHostDialog& d) {
    d.sePort->setFocus();
    d.sePort->selectAll();
    QTest::keyClicks(d.sePort, "993");
    EXPECT_EQ(d.GetPort(), 993);
    EXPECT_EQ(d.cbPortPreset->currentText().toStdString(), "IMAPS (993)");
    d.sePort->selectAll();
    QTest::keyClicks(d.sePort, "8080");
    EXPECT_EQ(d.GetPort(), 8080);
    EXPECT_EQ(d.cbPortPreset->currentIndex(), -1);
    d.sePort->selectAll();
    QTest::keyClicks(d.sePort, "8443");
    EXPECT_EQ(d.cbPortPreset->currentText().toStdString(), "Alt-HTTPS (8443)");
    QTest::mouseClick(d.btCancel, Qt::LeftButton);
  });
  EXPECT_FALSE(ShowAddHostDialog(nullptr, store).has_value());
  EXPECT_EQ(store.adds, 0);
}

// The address is stored as typed, blanks at both ends removed, also with a
// port or brackets in it: nothing moves a port from it into the port field,
// whose port is stored beside it, and nothing is refused.
TEST(HostDialogAdd, TheAddressIsStoredAsTyped) {
  const struct {
    const char* typed;
    const char* port;  // typed into the port field; nullptr: left at 443
    const char* address;
    int32_t stored;
  } cases[] = {
      {"[::1]:14444", nullptr, "[::1]:14444", 443},
      {" mail.example.com:993", nullptr, "mail.example.com:993", 443},
      {"2001:db8::1", nullptr, "2001:db8::1", 443},
      {"[2001:db8::1]", nullptr, "[2001:db8::1]", 443},
      {"[]", nullptr, "[]", 443},
      {"example.com:https", nullptr, "example.com:https", 443},
      {"[::1]:14444", "8443", "[::1]:14444", 8443},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    testing::ScopedFakePrompts prompts;
    MemoryHostStore store;
    WhenModal<TfmHostDialog>([&](TfmHostDialog& d) {
      if (c.port != nullptr) {
        d.sePort->setFocus();
        d.sePort->selectAll();
        QTest::keyClicks(d.sePort, c.port);
      }
      Type(d.leAddress, c.typed);
      // Leaving the field changes nothing in it.
      Type(d.leDisplayName, "");
      EXPECT_EQ(d.leAddress->text().toStdString(), c.typed);
      EXPECT_EQ(d.GetPort(), c.stored);
      QTest::keyClick(d.leAddress, Qt::Key_Return);
    });
    const std::optional<int32_t> id = ShowAddHostDialog(nullptr, store);
    ASSERT_TRUE(id.has_value());
    EXPECT_EQ(store.hosts.at(*id).Address, c.address);
    EXPECT_EQ(store.hosts.at(*id).Port, c.stored);
    EXPECT_TRUE(prompts.Prompts().Calls.empty());
  }
}

// The port box stores what it shows, or nothing: every text typed into it
// stays as typed, and one that is no port from 1 to 65535 keeps the dialog
// open with a message, whether OK is clicked or Return pressed in the box.
struct PortBoxCase {
  const char* name;
  const char* typed;
  int backspaces;     // pressed after typing
  const char* shown;  // what the box then shows
  int32_t stored;     // 0: refused, the dialog stays open
};
const PortBoxCase kPortBoxCases[] = {
    {"zero", "0", 0, "0", 0},
    {"empty", "", 0, "", 0},
    {"typed past the largest, then deleted", "70000", 5, "", 0},
    {"five digits over the largest", "99999", 0, "99999", 0},
    {"one over the largest", "65536", 0, "65536", 0},
    {"the largest", "65535", 0, "65535", 65535},
    {"the smallest", "1", 0, "1", 1},
    {"letters", "https", 0, "https", 0},
    {"a digit and a letter", "8a", 0, "8a", 0},
    {"negative", "-5", 0, "-5", 0},
    {"leading zeros", "00993", 0, "00993", 993},
    {"blanks around", " 8443 ", 0, " 8443 ", 8443},
    {"blanks only", "   ", 0, "   ", 0},
};

constexpr const char* kBadPortMessage = "The port must be a whole number from 1 to 65535.";

TEST(HostDialogAdd, ThePortBoxStoresWhatItShowsOrRefusesIt) {
  for (const bool byReturn : {false, true}) {
    for (const PortBoxCase& c : kPortBoxCases) {
      SCOPED_TRACE(std::string(c.name) + (byReturn ? ", Return in the box" : ", OK clicked"));
      testing::ScopedFakePrompts prompts;
      MemoryHostStore store;
      bool stayedOpen = false;
      WhenModal<TfmHostDialog>([&](TfmHostDialog& d) {
        Type(d.leAddress, "localhost");
        stayedOpen = testing::TypeNumberAndConfirm(d, d.sePort, d.btOK, c.typed, c.backspaces,
                                                   c.shown, byReturn);
      });
      const std::optional<int32_t> id = ShowAddHostDialog(nullptr, store);
      if (c.stored == 0) {
        EXPECT_TRUE(stayedOpen);
        EXPECT_FALSE(id.has_value());
        EXPECT_EQ(store.adds, 0);
        EXPECT_EQ(prompts.Prompts().Calls.size(), 1u);
        for (const auto& call : prompts.Prompts().Calls) {
          EXPECT_EQ(call.Text, kBadPortMessage);
          EXPECT_EQ(call.Caption, "Add Host");
        }
      } else {
        EXPECT_FALSE(stayedOpen);
        EXPECT_TRUE(id.has_value());
        if (id) {
          EXPECT_EQ(store.hosts.at(*id).Port, c.stored);
        }
        EXPECT_TRUE(prompts.Prompts().Calls.empty());
      }
    }
  }
}

// Up and Down step from the number the field shows into the port range;
// a text that is no number does not step.
TEST(HostDialogAdd, UpAndDownStepThePortShownIntoTheRange) {
  const struct {
    const char* typed;
    Qt::Key key;
    const char* shown;
  } cases[] = {
      {"0", Qt::Key_Up, "1"},         {"70000", Qt::Key_Down, "65535"},
      {"65535", Qt::Key_Up, "65535"}, {"1", Qt::Key_Down, "1"},
      {"442", Qt::Key_Up, "443"},     {" 0994 ", Qt::Key_Down, "993"},
      {"https", Qt::Key_Up, "https"}, {"", Qt::Key_Down, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    TfmHostDialog d;
    d.show();
    d.sePort->setFocus();
    d.sePort->selectAll();
    QTest::keyClick(d.sePort, Qt::Key_Delete);
    QTest::keyClicks(d.sePort, c.typed);
    QTest::keyClick(d.sePort, c.key);
    EXPECT_EQ(d.sePort->text().toStdString(), c.shown);
    EXPECT_EQ(d.cbPortPreset->currentIndex(), std::string(c.shown) == "443"   ? 0
                                              : std::string(c.shown) == "993" ? 2
                                                                              : -1);
  }
}

// A refused port stores nothing of the edit; the dialog stays usable and
// stores the port typed next.
TEST(HostDialogEdit, ARefusedPortChangesNothingUntilAPortIsTyped) {
  testing::ScopedFakePrompts prompts;
  MemoryHostStore store;
  store.hosts[7] = THostFields{7, "mail.example.com", "Mail", 8080};
  WhenModal<TfmHostDialog>([&](TfmHostDialog& d) {
    d.leDisplayName->setText("Renamed");
    d.sePort->setFocus();
    d.sePort->selectAll();
    QTest::keyClicks(d.sePort, "0");
    QTest::keyClick(d.sePort, Qt::Key_Return);
    ASSERT_TRUE(d.isVisible());
    EXPECT_EQ(store.updates, 0);
    ASSERT_EQ(prompts.Prompts().Calls.size(), 1u);
    EXPECT_EQ(prompts.Prompts().Calls[0].Text, kBadPortMessage);
    EXPECT_EQ(prompts.Prompts().Calls[0].Caption, "Edit Host");
    d.sePort->selectAll();
    QTest::keyClicks(d.sePort, "8443");
    QTest::mouseClick(d.btOK, Qt::LeftButton);
  });
  EXPECT_TRUE(ShowEditHostDialog(nullptr, store, 7));
  EXPECT_EQ(store.updates, 1);
  EXPECT_EQ(store.hosts.at(7).Port, 8443);
  EXPECT_EQ(store.hosts.at(7).DisplayName, "Renamed");
  EXPECT_EQ(prompts.Prompts().Calls.size(), 1u);
}

// An edit stores the address as typed too, and the host keeps its port.
TEST(HostDialogEdit, AnAddressWithAPortIsStoredAsTypedBesideTheStoredPort) {
  testing::ScopedFakePrompts prompts;
  MemoryHostStore store;
  store.hosts[7] = THostFields{7, "mail.example.com", "Mail", 8080};
  WhenModal<TfmHostDialog>([](TfmHostDialog& d) {
    d.leAddress->selectAll();
    Type(d.leAddress, "mail.example.com:8443");
    Type(d.leDisplayName, "");
    EXPECT_EQ(d.GetPort(), 8080);
    EXPECT_EQ(d.cbPortPreset->currentIndex(), -1);
    QTest::mouseClick(d.btOK, Qt::LeftButton);
  });
  EXPECT_TRUE(ShowEditHostDialog(nullptr, store, 7));
  EXPECT_EQ(store.hosts.at(7).Address, "mail.example.com:8443");
  EXPECT_EQ(store.hosts.at(7).Port, 8080);
  EXPECT_TRUE(prompts.Prompts().Calls.empty());
}

TEST(HostDialogEdit, TrimsAndKeepsTextsInAnotherLanguage) {
  MemoryHostStore store;
  store.hosts[7] = THostFields{7, "mail.example.com", "Old", 8080};
  const orvelle_test::ScopedLanguage german("German");
  const std::string caption = GetLanguage().Translate("Edit Host");
  ASSERT_NE(caption, "Edit Host");
  WhenModal<TfmHostDialog>([&](TfmHostDialog& d) {
    EXPECT_EQ(d.windowTitle().toStdString(), caption);
    EXPECT_EQ(d.btOK->text().toStdString(), GetLanguage().Translate("Save"));
    EXPECT_TRUE(d.IsEdit);
    EXPECT_EQ(d.EditHostID, 7);
    EXPECT_EQ(d.cbPortPreset->currentIndex(), -1);  // 8080 is no preset
    EXPECT_EQ(d.GetPort(), 8080);
    EXPECT_TRUE(d.btOK->isEnabled());
    d.leDisplayName->setText(" Status \t");
    QTest::keyClick(d.leAddress, Qt::Key_Return);
  });
  EXPECT_TRUE(ShowEditHostDialog(nullptr, store, 7));
  EXPECT_EQ(store.hosts.at(7).DisplayName, "Status");
  EXPECT_EQ(store.hosts.at(7).Address, "mail.example.com");
  EXPECT_EQ(store.hosts.at(7).Port, 8080);

  // The round trip shows the stored text as it is.
  WhenModal<TfmHostDialog>([](TfmHostDialog& d) {
    EXPECT_EQ(d.leDisplayName->text().toStdString(), "Status");
    QTest::keyClick(&d, Qt::Key_Escape);
  });
  EXPECT_FALSE(ShowEditHostDialog(nullptr, store, 7));
  EXPECT_EQ(store.updates, 1);
}

TEST(HostDialogEdit, AHostRemovedWhileTheDialogIsOpenIsNotRecreated) {
  MemoryHostStore store;
  store.hosts[3] = THostFields{3, "a.example.com", "", 443};
  WhenModal<TfmHostDialog>([&](TfmHostDialog& d) {
    store.hosts.erase(3);  // the user removed it meanwhile (another window)
    d.leAddress->setText("b.example.com");
    QTest::mouseClick(d.btOK, Qt::LeftButton);
  });
  EXPECT_FALSE(ShowEditHostDialog(nullptr, store, 3));
  EXPECT_TRUE(store.hosts.empty());
  EXPECT_EQ(store.adds, 0);
  // A host that is gone before the dialog opens opens nothing.
  EXPECT_FALSE(ShowEditHostDialog(nullptr, store, 3));
  EXPECT_FALSE(ShowDuplicateHostDialog(nullptr, store, 3).has_value());
}

TEST(HostDialogDuplicate, AddsASecondHostWithTheSameValues) {
  MemoryHostStore store;
  store.hosts[1] = THostFields{1, "imap.example.com", "Mail", 993};
  store.nextId = 2;
  WhenModal<TfmHostDialog>([](TfmHostDialog& d) {
    EXPECT_EQ(d.windowTitle().toStdString(), "Duplicate Host");
    EXPECT_EQ(d.btOK->text().toStdString(), "Add Host");
    EXPECT_FALSE(d.IsEdit);
    EXPECT_EQ(d.EditHostID, 0);
    EXPECT_EQ(d.cbPortPreset->currentText().toStdString(), "IMAPS (993)");
    QTest::mouseClick(d.btOK, Qt::LeftButton);
  });
  const std::optional<int32_t> id = ShowDuplicateHostDialog(nullptr, store, 1);
  ASSERT_EQ(id, std::optional<int32_t>(2));
  EXPECT_EQ(store.hosts.size(), 2u);
  EXPECT_EQ(store.hosts.at(2).Address, "imap.example.com");
  EXPECT_EQ(store.hosts.at(2).DisplayName, "Mail");
  EXPECT_EQ(store.hosts.at(2).Port, 993);
}

TEST(HostDialogStore, TheManagerStoreCopiesUnderTheLockAndWritesBackByID) {
  testing::TempFolder folder;
  TOrvelleDB db(folder.File("orvelle.db"));
  TSettingsManager settings(db);
  THostManager manager(db, settings);
  THostManagerDialogStore store(manager);
  const int32_t id = store.AddHost("x.example.com", 443, "X");
  ASSERT_GT(id, 0);
  std::optional<THostFields> copy = store.ReadHost(id);
  ASSERT_TRUE(copy.has_value());
  EXPECT_EQ(copy->Address, "x.example.com");
  EXPECT_EQ(copy->DisplayName, "X");
  copy->Port = 8443;
  copy->DisplayName = "Renamed";
  {
    THostManagerLock lock(manager);
    EXPECT_EQ(manager.FindHost(id)->Port, 443) << "a copy, not the host";
  }
  EXPECT_TRUE(store.UpdateHost(*copy));
  {
    THostManagerLock lock(manager);
    EXPECT_EQ(manager.FindHost(id)->Port, 8443);
  }
  // Stored: a manager that loads the list afresh reads the change.
  THostManager reread(db, settings);
  reread.LoadHosts();
  const std::vector<THostSnapshot> stored = reread.GetSnapshots();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].Port, 8443);
  EXPECT_EQ(stored[0].DisplayName, "Renamed");

  // A host removed meanwhile is neither read nor recreated.
  manager.RemoveHost(id);
  EXPECT_FALSE(store.UpdateHost(*copy));
  EXPECT_FALSE(store.ReadHost(id).has_value());
  EXPECT_TRUE(manager.GetSnapshots().empty());
  const int32_t next = store.AddHost("y.example.com", 443, "");
  ASSERT_GT(next, 0);
  ASSERT_TRUE(store.ReadHost(next).has_value());
  EXPECT_EQ(store.ReadHost(next)->Address, "y.example.com");
}

}  // namespace
}  // namespace orvelle
