/*
 * Lets the user add, edit or duplicate a monitored host, and carries the result to the host
 * manager. Each Show function reads the host if there is one, prepares a dialog, runs it modally
 * and writes to the store only after OK. The store takes the manager's lock for each single call,
 * so no lock is held while the dialog is open. Inside the dialog the port field and the preset
 * list follow each other through their change signals, and each handler is written so that this
 * comes to rest.
 */
#include "ui/dialogs/host_dialog.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

#include "core/host_import.h"
#include "core/host_manager.h"
#include "core/i18n/language.h"
#include "security/runtime/string_utils.h"
#include "ui/dialogs/number_spin_box.h"
#include "ui/guarded.h"
#include "ui/prompts.h"
#include "ui/translation.h"

namespace orvelle {

namespace {

// Both text fields are read through here, so an address of nothing but blanks counts as empty,
// both for the OK button and for what is stored.
std::string Trimmed(const QLineEdit* edit) {
  return std::string(TrimControlChars(edit->text().toStdString()));
}

}  // namespace

std::optional<THostFields> THostManagerDialogStore::ReadHost(int32_t id) {
  THostManagerLock lock(manager_);
  const THost* host = manager_.FindHost(id);
  if (host == nullptr) return std::nullopt;
  // Hands out copies, because the host pointer may be used only while the lock is held.
  return THostFields{host->ID, host->Address, host->DisplayName, host->Port};
}

int32_t THostManagerDialogStore::AddHost(const std::string& address, int32_t port,
                                         const std::string& displayName) {
  // The new host is live at once: its ID is read under the lock too.
  THostManagerLock lock(manager_);
  return manager_.AddHost(address, port, displayName).ID;
}

bool THostManagerDialogStore::UpdateHost(const THostFields& fields) {
  THostManagerLock lock(manager_);
  // Looks the host up again by ID, since it may have been removed while the dialog was open. In
  // that case nothing is written and the caller gets false.
  THost* host = manager_.FindHost(fields.ID);
  if (host == nullptr) return false;
  // Only the three fields the dialog edits are overwritten; the rest of the host stays as the
  // manager has it now.
  host->Address = fields.Address;
  host->DisplayName = fields.DisplayName;
  host->Port = fields.Port;
  manager_.UpdateHost(*host);
  return true;
}

TfmHostDialog::TfmHostDialog(QWidget* owner) : QDialog(owner) {
  setWindowTitle(QTr("Add Host"));
  resize(385, 240);

  lbAddress = new QLabel(QTr("Host address"), this);
  leAddress = new QLineEdit(this);
  leAddress->setPlaceholderText("www.example.com, 192.0.2.10");
  lbAddress->setBuddy(leAddress);
  lbDisplayName = new QLabel(QTr("Display name"), this);
  leDisplayName = new QLineEdit(this);
  leDisplayName->setPlaceholderText(QTr("Optional"));
  lbDisplayName->setBuddy(leDisplayName);
  lbPort = new QLabel(QTr("Port"), this);
  sePort = new TNumberSpinBox(kMinPort, kMaxPort, this);
  // Set before the signals are connected, so no handler runs yet and the preset list stays without
  // a selection until a caller chooses one.
  sePort->SetNumber(443);
  lbPort->setBuddy(sePort);
  cbPortPreset = new QComboBox(this);
  cbPortPreset->addItems({"HTTPS (443)", "SMTPS (465)", "IMAPS (993)", "POP3S (995)",
                          "Alt-HTTPS (8443)", "MQTTS (8883)"});
  cbPortPreset->setCurrentIndex(-1);

  btOK = new QPushButton(QTr("Add Host"), this);
  btOK->setDefault(true);
  // The address starts empty; leAddressChange enables the button once there is text in it.
  btOK->setEnabled(false);
  btOK->setMinimumSize(85, 25);
  btCancel = new QPushButton(QTr("Cancel"), this);
  btCancel->setMinimumSize(85, 25);

  auto* portRow = new QHBoxLayout;
  portRow->addWidget(lbPort);
  portRow->addWidget(sePort);
  portRow->addWidget(cbPortPreset, 1);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(btOK);
  buttons->addSpacing(15);
  buttons->addWidget(btCancel);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(lbAddress);
  layout->addWidget(leAddress);
  layout->addSpacing(6);
  layout->addWidget(lbDisplayName);
  layout->addWidget(leDisplayName);
  layout->addSpacing(6);
  layout->addLayout(portRow);
  layout->addStretch(1);
  layout->addLayout(buttons);

  setTabOrder(leAddress, leDisplayName);
  setTabOrder(leDisplayName, sePort);
  setTabOrder(sePort, cbPortPreset);
  setTabOrder(cbPortPreset, btOK);
  setTabOrder(btOK, btCancel);
  leAddress->setFocus();

  connect(leAddress, &QLineEdit::textChanged, this, GuardedSlot([this] { leAddressChange(); }));
  // The preset names the port the field holds, whoever put it there: a port
  // typed into the field selects its preset, or none (as does a text that is
  // no port).
  connect(sePort, &TNumberSpinBox::textChanged, this,
          GuardedSlot([this] { SelectPortPreset(GetPort()); }));
  connect(cbPortPreset, &QComboBox::currentIndexChanged, this,
          GuardedSlot([this](int index) { cbPortPresetChange(index); }));
  connect(btOK, &QPushButton::clicked, this, GuardedSlot([this] { btOKClick(); }));
  connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
}

std::string TfmHostDialog::GetAddress() const {
  return Trimmed(leAddress);
}

std::string TfmHostDialog::GetDisplayName() const {
  return Trimmed(leDisplayName);
}

int32_t TfmHostDialog::GetPort() const {
  // Zero stands for a text that is no port. It lies outside the valid range, so it cannot be
  // mistaken for an entered one.
  return sePort->Number().value_or(0);
}

// Positions in kPortPresets and in the combo box must match, as the index found in one is used in
// the other. A port without a preset leaves -1, which clears the selection.
void TfmHostDialog::SelectPortPreset(int32_t port) {
  int index = -1;
  for (int i = 0; i < 6 && index < 0; ++i) {
    if (kPortPresets[i] == port) index = i;
  }
  // A changed index calls cbPortPresetChange, which finds the field already holding that port, or
  // gets -1, and leaves the field alone. This ends the round trip. While 993 is typed, 9 and 99
  // clear the selection and 993 selects its preset.
  cbPortPreset->setCurrentIndex(index);
}

void TfmHostDialog::LoadFields(const THostFields& host) {
  leAddress->setText(QString::fromStdString(host.Address));
  leDisplayName->setText(QString::fromStdString(host.DisplayName));
  sePort->SetNumber(host.Port);
  // Called directly because the field's signal comes only with a changed text: a host on port 443
  // finds that number already in the field, and the list would stay without a selection.
  SelectPortPreset(host.Port);
  btOK->setEnabled(true);
}

void TfmHostDialog::LoadForEdit(const THostFields& host) {
  IsEdit = true;
  EditHostID = host.ID;
  setWindowTitle(QTr("Edit Host"));
  btOK->setText(QTr("Save"));
  LoadFields(host);
}

void TfmHostDialog::LoadForDuplicate(const THostFields& host) {
  IsEdit = false;
  // The copy is stored as a new host, so it must not carry the ID of the host it was made from.
  EditHostID = 0;
  setWindowTitle(QTr("Duplicate Host"));
  btOK->setText(QTr("Add Host"));
  LoadFields(host);
}

// Leaves the ID alone, so the caller has to pass fields that already name the right host.
void TfmHostDialog::StoreInto(THostFields& host) const {
  host.Address = GetAddress();
  host.DisplayName = GetDisplayName();
  host.Port = GetPort();
}

void TfmHostDialog::leAddressChange() {
  btOK->setEnabled(!GetAddress().empty());
}

void TfmHostDialog::btOKClick() {
  // OK can be pressed with an unusable port, since only the address controls the button. Returning
  // without accept keeps the dialog open, with the port text selected for retyping.
  if (GetPort() == 0) {
    GetPrompts()->Message(this, Tr("The port must be a whole number from 1 to 65535."),
                          windowTitle().toStdString(), TPromptIcon::piWarning);
    sePort->setFocus();
    sePort->selectAll();
    return;
  }
  accept();
}

void TfmHostDialog::cbPortPresetChange(int index) {
  // A preset that follows a port typed into the field leaves its text as
  // typed ("08443" stays).
  if (index >= 0 && index < 6 && GetPort() != kPortPresets[index]) {
    sePort->SetNumber(kPortPresets[index]);
  }
}

namespace {

// Shows a dialog made by Prepare modally; answers whether OK closed it.
template <class F>
bool RunHostDialog(QWidget* owner, F prepare, std::unique_ptr<TfmHostDialog>& dialog) {
  // The dialog is handed back through the reference, because the callers read its fields after
  // exec has returned.
  dialog = std::make_unique<TfmHostDialog>(owner);
  prepare(*dialog);
  return dialog->exec() == QDialog::Accepted;
}

}  // namespace

std::optional<int32_t> ShowAddHostDialog(QWidget* owner, IHostDialogStore& hosts) {
  std::unique_ptr<TfmHostDialog> dialog;
  // The constructor leaves the preset list empty, so a new host needs its preset chosen here to
  // match the default port.
  if (!RunHostDialog(
          owner, [](TfmHostDialog& d) { d.SelectPortPreset(d.GetPort()); }, dialog)) {
    return std::nullopt;
  }
  const int32_t id =
      hosts.AddHost(dialog->GetAddress(), dialog->GetPort(), dialog->GetDisplayName());
  // An ID of 0 from the store means no host was added, and is reported in the same way as Cancel.
  if (id == 0) return std::nullopt;
  return id;
}

bool ShowEditHostDialog(QWidget* owner, IHostDialogStore& hosts, int32_t hostId) {
  const std::optional<THostFields> host = hosts.ReadHost(hostId);
  if (!host) return false;
  std::unique_ptr<TfmHostDialog> dialog;
  if (!RunHostDialog(
          owner, [&](TfmHostDialog& d) { d.LoadForEdit(*host); }, dialog)) {
    return false;
  }
  // Starts from the fields as read, which keeps the ID that UpdateHost searches for.
  THostFields changed = *host;
  dialog->StoreInto(changed);
  return hosts.UpdateHost(changed);
}

std::optional<int32_t> ShowDuplicateHostDialog(QWidget* owner, IHostDialogStore& hosts,
                                               int32_t hostId) {
  // The source host is only read; a missing one ends the call before a dialog appears.
  const std::optional<THostFields> host = hosts.ReadHost(hostId);
  if (!host) return std::nullopt;
  std::unique_ptr<TfmHostDialog> dialog;
  if (!RunHostDialog(
          owner, [&](TfmHostDialog& d) { d.LoadForDuplicate(*host); }, dialog)) {
    return std::nullopt;
  }
  const int32_t id =
      hosts.AddHost(dialog->GetAddress(), dialog->GetPort(), dialog->GetDisplayName());
  if (id == 0) return std::nullopt;
  return id;
}

}  // namespace orvelle
