#pragma once

// The settings dialog: the stored settings and the start-with-system switch
// on three tabs, written when the user presses OK, with a preview of a host
// tile in the chosen tile size and colour scheme.

#include <QDialog>
#include <QWidget>
#include <functional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QTabWidget;

namespace orvelle {

class TAutoStart;
class TNumberSpinBox;
class TSettingsManager;
class TfmSettings;

// CHECK_INTERVAL (milliseconds) and the interval box's item index.
int IntervalToIndex(int intervalMs);
int IndexToInterval(int index);
// DATA_RETENTION_DAYS (0 keeps everything) and the retention box's index.
int RetentionToIndex(int days);
int IndexToRetention(int index);

// The sample tile in the chosen size and scheme, 8 pixels larger than the
// tile in each direction.
class TSettingsTilePreview final : public QWidget {
 public:
  explicit TSettingsTilePreview(TfmSettings& owner, QWidget* parent);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  TfmSettings& owner_;
};

class TfmSettings : public QDialog {
  Q_OBJECT

 public:
  TfmSettings(QWidget* owner, TSettingsManager& settings, TAutoStart& autoStart);

  void LoadSettings();
  // Writes every setting, the start-with-system switch and saves once. A
  // time-out box that shows no time-out leaves the stored one as it is.
  void StoreSettings();
  // Refuses a time-out box that shows no whole number of seconds from 5 to
  // 120 with a message, the dialog left open; else closes it with OK.
  void btOKClick();
  // 0 small, 2 large, else 1 (medium).
  int SelectedTileSize() const;
  // The scheme index the preview draws (the first scheme when none is chosen).
  int SelectedSchemeIndex() const;
  void PositionPreview();
  void PreviewChange();

  bool Saved = false;
  bool ThemeChanged = false;
  int DarkModeOnOpen = 2;
  TSettingsTilePreview* Preview = nullptr;

  QTabWidget* pcSettings;
  QWidget* tsGeneral;
  QWidget* tsNotifications;
  QWidget* tsAppearance;
  QGroupBox* gbStartup;
  QCheckBox* cbStartMinimised;
  QCheckBox* cbStartWithSystem;
  QCheckBox* cbMinimiseToTray;
  QGroupBox* gbCheckSettings;
  QLabel* lbCheckInterval;
  QComboBox* cbCheckInterval;
  QLabel* lbTimeout;
  TNumberSpinBox* seTimeout;
  QGroupBox* gbData;
  QLabel* lbRetention;
  QComboBox* cbRetention;
  QGroupBox* gbNotifications;
  QCheckBox* cbAlertNotifications;
  QCheckBox* cbAlertOnExpiring;
  QCheckBox* cbAlertOnExpired;
  QCheckBox* cbAlertOnError;
  QCheckBox* cbAlertOnRecovery;
  QGroupBox* gbTileView;
  QRadioButton* rbTileSmall;
  QRadioButton* rbTileMedium;
  QRadioButton* rbTileLarge;
  QGroupBox* gbTheme;
  QRadioButton* rbThemeLight;
  QRadioButton* rbThemeDark;
  QRadioButton* rbThemeSystem;
  QGroupBox* gbColorScheme;
  QComboBox* cbColorScheme;
  QPushButton* btOK;
  QPushButton* btCancel;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FillColorSchemes();
  TSettingsManager& settings_;
  TAutoStart& autoStart_;
  // The scheme shown when the dialog opened: OK stores the scheme only when
  // the user chose another one.
  int schemeIndexOnOpen_ = -1;
};

// Shows the settings modally; on OK stores them and, when the theme changed,
// calls PromptRestart. Answers whether the settings were saved. Uses the
// process's settings and start-with-system switch.
bool ShowSettingsDialog(QWidget* owner, const std::function<void()>& promptRestart);
// The same over given settings and switch.
bool ShowSettingsDialog(QWidget* owner, TSettingsManager& settings, TAutoStart& autoStart,
                        const std::function<void()>& promptRestart);

}  // namespace orvelle
