#pragma once

// The dialog in which the user adds a host, edits one or adds a copy of one.
// It never touches a live host: it works on a copy of the host's fields taken
// under the host lock, and an edit writes them back by ID under the lock.

#include <QDialog>
#include <cstdint>
#include <optional>
#include <string>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace orvelle {

class THostManager;
class TNumberSpinBox;

// The fields of a host the dialog shows and changes.
struct THostFields {
  int32_t ID = 0;
  std::string Address;
  std::string DisplayName;
  int32_t Port = 443;
};

// What the dialogs need of the host manager. Every call takes the host lock
// itself.
class IHostDialogStore {
 public:
  virtual ~IHostDialogStore() = default;
  // A copy of host ID's fields, or nothing when there is no such host.
  virtual std::optional<THostFields> ReadHost(int32_t id) = 0;
  // Adds and stores a host; answers its ID (0 when none was added).
  virtual int32_t AddHost(const std::string& address, int32_t port,
                          const std::string& displayName) = 0;
  // Writes address, display name and port into host Fields.ID and stores
  // it; false when the host is gone (then nothing is stored).
  virtual bool UpdateHost(const THostFields& fields) = 0;
};

// The dialogs' store over the host manager: a host is read and written under
// the manager's lock, and only by ID.
class THostManagerDialogStore final : public IHostDialogStore {
 public:
  explicit THostManagerDialogStore(THostManager& manager) : manager_(manager) {}

  std::optional<THostFields> ReadHost(int32_t id) override;
  int32_t AddHost(const std::string& address, int32_t port,
                  const std::string& displayName) override;
  bool UpdateHost(const THostFields& fields) override;

 private:
  THostManager& manager_;
};

// The ports of the six presets, in item order.
inline constexpr int32_t kPortPresets[6] = {443, 465, 993, 995, 8443, 8883};

class TfmHostDialog : public QDialog {
  Q_OBJECT

 public:
  explicit TfmHostDialog(QWidget* owner = nullptr);

  // The texts with characters below code 33 removed at both ends.
  std::string GetAddress() const;
  std::string GetDisplayName() const;
  // The port the port field shows; 0 when it shows no whole number from 1 to
  // 65535 (OK then refuses it).
  int32_t GetPort() const;
  // No preset, then the first preset with that port, when there is one.
  void SelectPortPreset(int32_t port);
  void LoadForEdit(const THostFields& host);
  void LoadForDuplicate(const THostFields& host);
  // Writes address, display name and port into Host (its ID stays).
  void StoreInto(THostFields& host) const;

  bool IsEdit = false;
  int32_t EditHostID = 0;

  QLabel* lbAddress;
  QLineEdit* leAddress;
  QLabel* lbDisplayName;
  QLineEdit* leDisplayName;
  QLabel* lbPort;
  TNumberSpinBox* sePort;
  QComboBox* cbPortPreset;
  QPushButton* btOK;
  QPushButton* btCancel;

 private:
  void leAddressChange();
  void cbPortPresetChange(int index);
  void btOKClick();
  void LoadFields(const THostFields& host);
};

// Adds a host through the dialog; answers the new host's ID, or nothing when
// the user cancelled.
std::optional<int32_t> ShowAddHostDialog(QWidget* owner, IHostDialogStore& hosts);
// Edits host HostID; true when the changes were stored. False on Cancel, and
// when the host is not there (at the start, or removed while the dialog was
// open: then nothing is stored).
bool ShowEditHostDialog(QWidget* owner, IHostDialogStore& hosts, int32_t hostId);
// Adds a copy of host HostID with the dialog's values; the new host's ID, or
// nothing on Cancel or when the host is not there.
std::optional<int32_t> ShowDuplicateHostDialog(QWidget* owner, IHostDialogStore& hosts,
                                               int32_t hostId);

}  // namespace orvelle
