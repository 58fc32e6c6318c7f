/*
 * Shows the program's settings on three tabs and writes them back only after OK. The constructor
 * builds the controls, fills the scheme list, loads the stored values and only then creates and
 * connects the live tile preview. ShowSettingsDialog runs the dialog; btOKClick refuses an invalid
 * time-out before accepting, and StoreSettings then copies the controls into the settings manager
 * and the auto-start object. Combo boxes hold positions, not values, so small conversion functions
 * translate both ways and depend on the order in which the items were added. The values found on
 * opening are remembered, to tell a changed theme or scheme from an untouched one.
 */
#include "ui/dialogs/settings_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>

#include "core/auto_start.h"
#include "core/i18n/language.h"
#include "core/storage/settings.h"
#include "security/runtime/string_utils.h"
#include "ui/color_schemes.h"
#include "ui/dialogs/number_spin_box.h"
#include "ui/guarded.h"
#include "ui/prompts.h"
#include "ui/translation.h"
#include "ui/views/tile_drawing.h"

namespace orvelle {

namespace {

// The time-out box's range, in seconds.
constexpr int32_t kMinTimeoutSeconds = 5;
// The warning in btOKClick spells out both limits, 5 and 120, so its text has to change together
// with these constants.
constexpr int32_t kMaxTimeoutSeconds = 120;

QGroupBox* Group(const char* caption, QWidget* parent) {
  auto* box = new QGroupBox(QTr(caption), parent);
  return box;
}

QVBoxLayout* TabLayout(QWidget* tab) {
  auto* layout = new QVBoxLayout(tab);
  layout->setContentsMargins(10, 10, 10, 10);
  layout->setSpacing(10);
  return layout;
}

}  // namespace

// Rounds a stored interval in milliseconds up to the next choice: 28800000 (8 hours) gives index
// 1, the 12 hour item. Zero and negative values land on the shortest choice, and anything above 24
// hours on the 48 hour one. The last return therefore covers only what lies above 12 and up to 24
// hours. Because OK stores the choice shown, an in-between value is replaced by the rounded one.
int IntervalToIndex(int intervalMs) {
  if (intervalMs <= 21600000) return 0;
  if (intervalMs <= 43200000) return 1;
  if (intervalMs > 86400000) return 3;
  return 2;
}

// The cases follow the item order of cbCheckInterval. An index outside it, such as -1 for no
// selection, gives 24 hours.
int IndexToInterval(int index) {
  switch (index) {
    case 0:
      return 21600000;
    case 1:
      return 43200000;
    case 2:
      return 86400000;
    case 3:
      return 172800000;
    default:
      return 86400000;
  }
}

// Zero or less means that data is kept forever, so it must be tested before the 7 day limit, which
// would otherwise catch it. Other values round up: 45 days gives index 2, the 90 day item, while
// 120 days exceeds the longest limited choice and shows as "Forever".
int RetentionToIndex(int days) {
  if (days <= 0) return 3;
  if (days <= 7) return 0;
  if (days <= 30) return 1;
  if (days > 90) return 3;
  return 2;
}

// "Forever" is stored as 0, the value RetentionToIndex maps back to index 3. An unknown index
// gives 90 days, so a missing selection never turns into unlimited retention.
int IndexToRetention(int index) {
  switch (index) {
    case 0:
      return 7;
    case 1:
      return 30;
    case 2:
      return 90;
    case 3:
      return 0;
    default:
      return 90;
  }
}

// ---- Preview ---------------------------------------------------------------

TSettingsTilePreview::TSettingsTilePreview(TfmSettings& owner, QWidget* parent)
    : QWidget(parent), owner_(owner) {
  // The widget paints only the card, so the group box has to show through around it.
  setAttribute(Qt::WA_TranslucentBackground);
}

// Draws the sample tile in device pixels, so that its lines and text are laid out at the screen's
// real resolution. With a scale of 1.5, a widget 200 wide gives a surface 300 wide, and the inset
// of 4 becomes 6.
void TSettingsTilePreview::paintEvent(QPaintEvent*) {
  Guarded([&] {
    QPainter painter(this);
    const QTransform& device = painter.deviceTransform();
    // hypot takes the length of the transform's first row, which stays right under rotation too.
    // The lower bound keeps the division by scale further down from dividing by zero.
    const double scale = std::max(1e-3, std::hypot(device.m11(), device.m12()));
    const QSize surface(RoundTile(width() * scale), RoundTile(height() * scale));
    const std::vector<TGraphColorScheme>& schemes = ColorSchemeList();
    const int index = owner_.SelectedSchemeIndex();
    // An index outside the list falls back to the first scheme, which requires the list to hold at
    // least one.
    const TGraphColorScheme& scheme =
        index >= 0 && static_cast<size_t>(index) < schemes.size() ? schemes[index] : schemes[0];
    TTileDrawData data;
    FillSampleTileData(data);
    const int inset = RoundTile(4 * scale);
    const TTileRect card{inset, inset, surface.width() - inset, surface.height() - inset};
    // Cancels the device scale, since the surface and card sizes already include it; without this
    // the tile would be enlarged twice.
    painter.scale(1 / scale, 1 / scale);
    painter.setRenderHint(QPainter::Antialiasing);
    DrawTile(painter, surface, card, data, scale, false, false, owner_.SelectedTileSize(), scheme);
  });
}

// ---- Dialog ------------------------------------------------------------------

TfmSettings::TfmSettings(QWidget* owner, TSettingsManager& settings, TAutoStart& autoStart)
    : QDialog(owner), settings_(settings), autoStart_(autoStart) {
  setWindowTitle(QTr("Settings"));
  resize(480, 400);

  pcSettings = new QTabWidget(this);
  // The pages start without a parent; addTab hands them to the tab widget, which then owns them.
  tsGeneral = new QWidget;
  tsNotifications = new QWidget;
  tsAppearance = new QWidget;
  pcSettings->addTab(tsGeneral, QTr("General"));
  pcSettings->addTab(tsNotifications, QTr("Notifications"));
  pcSettings->addTab(tsAppearance, QTr("Appearance"));

  // General.
  QVBoxLayout* general = TabLayout(tsGeneral);
  gbStartup = Group("Startup", tsGeneral);
  cbStartMinimised = new QCheckBox(QTr("Start minimised"), gbStartup);
  cbStartWithSystem = new QCheckBox(QTr("Start with system"), gbStartup);
  cbMinimiseToTray = new QCheckBox(QTr("Minimise to tray"), gbStartup);
  auto* startup = new QVBoxLayout(gbStartup);
  startup->addWidget(cbStartMinimised);
  startup->addWidget(cbStartWithSystem);
  startup->addWidget(cbMinimiseToTray);
  general->addWidget(gbStartup);

  gbCheckSettings = Group("Check Settings", tsGeneral);
  lbCheckInterval = new QLabel(QTr("Check interval"), gbCheckSettings);
  cbCheckInterval = new QComboBox(gbCheckSettings);
  // IntervalToIndex and IndexToInterval rely on this item order, so a new or moved item needs the
  // same change in both.
  cbCheckInterval->addItems(
      {QTr("Every 6 hours"), QTr("Every 12 hours"), QTr("Every 24 hours"), QTr("Every 48 hours")});
  lbCheckInterval->setBuddy(cbCheckInterval);
  lbTimeout = new QLabel(QTr("Timeout (seconds)"), gbCheckSettings);
  seTimeout = new TNumberSpinBox(kMinTimeoutSeconds, kMaxTimeoutSeconds, gbCheckSettings);
  seTimeout->SetNumber(30);
  lbTimeout->setBuddy(seTimeout);
  auto* check = new QGridLayout(gbCheckSettings);
  check->addWidget(lbCheckInterval, 0, 0);
  check->addWidget(cbCheckInterval, 0, 1);
  check->addWidget(lbTimeout, 1, 0);
  check->addWidget(seTimeout, 1, 1);
  check->setColumnStretch(1, 1);
  general->addWidget(gbCheckSettings);

  gbData = Group("Data", tsGeneral);
  lbRetention = new QLabel(QTr("Data retention"), gbData);
  cbRetention = new QComboBox(gbData);
  // This order is fixed by RetentionToIndex and IndexToRetention.
  cbRetention->addItems({QTr("7 days"), QTr("30 days"), QTr("90 days"), QTr("Forever")});
  lbRetention->setBuddy(cbRetention);
  auto* data = new QGridLayout(gbData);
  data->addWidget(lbRetention, 0, 0);
  data->addWidget(cbRetention, 0, 1);
  data->setColumnStretch(1, 1);
  general->addWidget(gbData);
  general->addStretch(1);

  // Notifications.
  QVBoxLayout* notifications = TabLayout(tsNotifications);
  gbNotifications = Group("Desktop Notifications", tsNotifications);
  cbAlertNotifications = new QCheckBox(QTr("Show desktop notifications"), gbNotifications);
  cbAlertOnExpiring = new QCheckBox(QTr("Certificate expiring (30 days)"), gbNotifications);
  cbAlertOnExpired = new QCheckBox(QTr("Certificate expired"), gbNotifications);
  cbAlertOnError = new QCheckBox(QTr("Connection errors"), gbNotifications);
  cbAlertOnRecovery = new QCheckBox(QTr("Host recovery"), gbNotifications);
  auto* alerts = new QVBoxLayout(gbNotifications);
  for (QCheckBox* box : {cbAlertNotifications, cbAlertOnExpiring, cbAlertOnExpired, cbAlertOnError,
                         cbAlertOnRecovery}) {
    alerts->addWidget(box);
  }
  notifications->addWidget(gbNotifications);
  notifications->addStretch(1);

  // Appearance.
  QVBoxLayout* appearance = TabLayout(tsAppearance);
  gbTileView = Group("Tile Size", tsAppearance);
  rbTileSmall = new QRadioButton(QTr("Small"), gbTileView);
  rbTileMedium = new QRadioButton(QTr("Medium"), gbTileView);
  rbTileLarge = new QRadioButton(QTr("Large"), gbTileView);
  // Stays checked when the stored tile size is none of the three known values, because
  // LoadSettings then checks no button.
  rbTileMedium->setChecked(true);
  auto* tiles = new QHBoxLayout(gbTileView);
  tiles->addWidget(rbTileSmall);
  tiles->addWidget(rbTileMedium);
  tiles->addWidget(rbTileLarge);
  // Radio buttons exclude one another only within the same parent, so the separate group boxes
  // keep the tile size and theme choices independent.
  gbTheme = Group("Theme", tsAppearance);
  rbThemeLight = new QRadioButton(QTr("Light"), gbTheme);
  rbThemeDark = new QRadioButton(QTr("Dark"), gbTheme);
  rbThemeSystem = new QRadioButton(QTr("System"), gbTheme);
  rbThemeSystem->setChecked(true);
  auto* theme = new QHBoxLayout(gbTheme);
  theme->addWidget(rbThemeLight);
  theme->addWidget(rbThemeDark);
  theme->addWidget(rbThemeSystem);
  auto* radios = new QHBoxLayout;
  radios->setSpacing(10);
  radios->addWidget(gbTileView, 1);
  radios->addWidget(gbTheme, 1);
  appearance->addLayout(radios);
  gbColorScheme = Group("Colour Scheme", tsAppearance);
  cbColorScheme = new QComboBox(gbColorScheme);
  auto* schemeLayout = new QVBoxLayout(gbColorScheme);
  schemeLayout->addWidget(cbColorScheme);
  schemeLayout->addStretch(1);
  appearance->addWidget(gbColorScheme, 1);

  btOK = new QPushButton(QTr("OK"), this);
  btOK->setDefault(true);
  btOK->setMinimumSize(85, 25);
  btCancel = new QPushButton(QTr("Cancel"), this);
  btCancel->setMinimumSize(85, 25);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(btOK);
  buttons->addSpacing(15);
  buttons->addWidget(btCancel);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(pcSettings, 1);
  layout->addLayout(buttons);

  // OK goes through the time-out check, and only that calls accept; Cancel closes at once and
  // nothing is stored.
  connect(btOK, &QPushButton::clicked, this, GuardedSlot([this] { btOKClick(); }));
  connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
  // Ctrl+Tab and Ctrl+Shift+Tab switch the tabs wherever the focus is (a
  // combo box or spin box would keep the keys from the tab widget).
  const auto step = [this](int delta) {
    // Adding count keeps the left side of the remainder from going negative: from tab 0 of 3, a
    // step of -1 gives (0 - 1 + 3) % 3 = 2, the last tab.
    const int count = pcSettings->count();
    pcSettings->setCurrentIndex((pcSettings->currentIndex() + delta + count) % count);
  };
  connect(new QShortcut(QKeySequence::NextChild, this), &QShortcut::activated, this,
          GuardedSlot([step] { step(1); }));
  connect(new QShortcut(QKeySequence::PreviousChild, this), &QShortcut::activated, this,
          GuardedSlot([step] { step(-1); }));

  // The schemes must be in the combo box before LoadSettings can select one. The preview signals
  // are connected after loading, so setting the stored values does not trigger PreviewChange.
  FillColorSchemes();
  LoadSettings();
  Preview = new TSettingsTilePreview(*this, gbColorScheme);
  // The preview is placed by hand and not by the layout, so it has to follow whenever the layout
  // moves the combo box; eventFilter sees to that.
  gbColorScheme->installEventFilter(this);
  for (QRadioButton* rb : {rbTileSmall, rbTileMedium, rbTileLarge}) {
    connect(rb, &QRadioButton::toggled, this, GuardedSlot([this] { PreviewChange(); }));
  }
  connect(cbColorScheme, &QComboBox::currentIndexChanged, this,
          GuardedSlot([this] { PreviewChange(); }));
  PositionPreview();
  cbStartMinimised->setFocus();
}

// Items are added in list order, so a combo box index is also an index into ColorSchemeList, as
// the preview assumes.
void TfmSettings::FillColorSchemes() {
  // Translated names for the eye, the English name as the stored value.
  for (const TGraphColorScheme& scheme : ColorSchemeList()) {
    cbColorScheme->addItem(QString::fromStdString(GetLanguage().Translate(scheme.Name)),
                           QString::fromStdString(scheme.Name));
  }
}

void TfmSettings::LoadSettings() {
  namespace s = settings;
  cbStartMinimised->setChecked(settings_.GetBool(s::kStartMinimised, s::kDefaultStartMinimised));
  // This state comes from the auto-start object, not from the settings, so the box shows what is
  // in force there.
  cbStartWithSystem->setChecked(autoStart_.GetEnabled());
  cbMinimiseToTray->setChecked(settings_.GetBool(s::kMinimiseToTray, s::kDefaultMinimiseToTray));
  cbCheckInterval->setCurrentIndex(
      IntervalToIndex(settings_.GetInt(s::kCheckInterval, s::kDefaultCheckInterval)));
  // A stored time-out outside the box's range shows as its nearest end, and
  // OK stores what the box shows.
  seTimeout->SetNumber(std::clamp(settings_.GetInt(s::kTimeout, s::kDefaultTimeout) / 1000,
                                  kMinTimeoutSeconds, kMaxTimeoutSeconds));
  cbRetention->setCurrentIndex(
      RetentionToIndex(settings_.GetInt(s::kDataRetentionDays, s::kDefaultDataRetentionDays)));
  cbAlertNotifications->setChecked(
      settings_.GetBool(s::kAlertNotifications, s::kDefaultAlertNotifications));
  cbAlertOnExpiring->setChecked(settings_.GetBool(s::kAlertOnExpiring, s::kDefaultAlertOnExpiring));
  cbAlertOnExpired->setChecked(settings_.GetBool(s::kAlertOnExpired, s::kDefaultAlertOnExpired));
  cbAlertOnError->setChecked(settings_.GetBool(s::kAlertOnError, s::kDefaultAlertOnError));
  cbAlertOnRecovery->setChecked(settings_.GetBool(s::kAlertOnRecovery, s::kDefaultAlertOnRecovery));
  switch (settings_.GetInt(s::kTileSize, s::kDefaultTileSize)) {
    case 0:
      rbTileSmall->setChecked(true);
      break;
    case 1:
      rbTileMedium->setChecked(true);
      break;
    case 2:
      rbTileLarge->setChecked(true);
      break;
    default:
      break;
  }
  // Kept so that StoreSettings can tell whether the theme was changed.
  DarkModeOnOpen = settings_.GetInt(s::kDarkMode, s::kDefaultDarkMode);
  switch (DarkModeOnOpen) {
    case 0:
      rbThemeLight->setChecked(true);
      break;
    case 1:
      rbThemeDark->setChecked(true);
      break;
    case 2:
      rbThemeSystem->setChecked(true);
      break;
    default:
      break;
  }
  // The scheme the program uses now: the stored one, else the desktop's
  // default (a dark desktop shows "Sunset", not the first scheme).
  const std::string current = CurrentColorScheme().Name;
  // The first item is used when no stored name matches.
  int index = 0;
  for (int i = 0; i < cbColorScheme->count(); ++i) {
    if (SameTextAscii(cbColorScheme->itemData(i).toString().toStdString(), current)) {
      index = i;
      break;
    }
  }
  cbColorScheme->setCurrentIndex(index);
  // StoreSettings compares with this index to tell whether the user picked another scheme.
  schemeIndexOnOpen_ = index;
}

// Copies the controls into the settings manager, then saves once at the end. It relies on
// btOKClick having checked the time-out, and reads the controls after the dialog has closed, so
// the dialog object must still exist.
void TfmSettings::StoreSettings() {
  namespace s = settings;
  settings_.SetBool(s::kStartMinimised, cbStartMinimised->isChecked());
  settings_.SetBool(s::kMinimiseToTray, cbMinimiseToTray->isChecked());
  settings_.SetInt(s::kCheckInterval, IndexToInterval(cbCheckInterval->currentIndex()));
  // Without a valid number the stored time-out stays as it was. The setting is in milliseconds, so
  // 30 is stored as 30000, and LoadSettings divides by 1000 again.
  if (const std::optional<int32_t> seconds = seTimeout->Number()) {
    settings_.SetInt(s::kTimeout, *seconds * 1000);
  }
  settings_.SetInt(s::kDataRetentionDays, IndexToRetention(cbRetention->currentIndex()));
  settings_.SetBool(s::kAlertNotifications, cbAlertNotifications->isChecked());
  settings_.SetBool(s::kAlertOnExpiring, cbAlertOnExpiring->isChecked());
  settings_.SetBool(s::kAlertOnExpired, cbAlertOnExpired->isChecked());
  settings_.SetBool(s::kAlertOnError, cbAlertOnError->isChecked());
  settings_.SetBool(s::kAlertOnRecovery, cbAlertOnRecovery->isChecked());
  // The stored codes 0, 1 and 2 are the ones LoadSettings switches on; they are written out here
  // and not taken from the kTile constants that SelectedTileSize returns.
  settings_.SetInt(s::kTileSize, rbTileSmall->isChecked() ? 0 : rbTileMedium->isChecked() ? 1 : 2);
  const int darkMode = rbThemeLight->isChecked() ? 0 : rbThemeDark->isChecked() ? 1 : 2;
  settings_.SetInt(s::kDarkMode, darkMode);
  // Only a scheme the user chose is stored, by its English name.
  if (cbColorScheme->currentIndex() != schemeIndexOnOpen_) {
    settings_.SetString(s::kColorScheme,
                        cbColorScheme->currentIndex() < 0
                            ? std::string()
                            : cbColorScheme->currentData().toString().toStdString());
  }
  // Auto-start is switched through its own object and is not among the values written to the
  // settings here.
  autoStart_.SetEnabled(cbStartWithSystem->isChecked());
  ThemeChanged = darkMode != DarkModeOnOpen;
  // Comes after all the Set calls, so that one save covers them. Saved is set last and stays unset
  // if an exception leaves this method earlier.
  settings_.Save();
  Saved = true;
}

int TfmSettings::SelectedTileSize() const {
  if (rbTileSmall->isChecked()) return kTileSmall;
  if (rbTileLarge->isChecked()) return kTileLarge;
  return kTileMedium;
}

// With nothing selected the combo box reports -1, which becomes 0 so that the preview still has a
// scheme to draw.
int TfmSettings::SelectedSchemeIndex() const {
  const int index = cbColorScheme->currentIndex();
  return index < 0 ? 0 : index;
}

// Places the preview under the combo box, with 4 pixels around the tile on each side, the same
// inset paintEvent uses. QRect::bottom() is the last row inside the rectangle, so 1 is added
// before the gap of 12: a combo box with top 30 and height 24 has bottom 53, and the preview
// starts at 66.
void TfmSettings::PositionPreview() {
  if (Preview == nullptr) return;
  const QSize tile = GetTileSize(SelectedTileSize());
  const QSize size(tile.width() + 8, tile.height() + 8);
  const QRect combo = cbColorScheme->geometry();
  Preview->setGeometry(combo.left() + 4, combo.bottom() + 1 + 12, size.width(), size.height());
  // Room for it below the combo box, whatever the tile size.
  const QMargins margins = gbColorScheme->layout()->contentsMargins();
  // The layout does not know the preview, so the group box must reserve its height explicitly.
  // Setting an unchanged minimum has no effect in Qt, so the layout events that lead back here do
  // not go on endlessly.
  gbColorScheme->setMinimumHeight(combo.bottom() + 1 + 12 + size.height() + margins.bottom());
  Preview->show();
}

// A new scheme leaves the geometry as it was, and that alone causes no repaint, hence the explicit
// update. Changing the tile size gets here twice, once for the button that goes off and once for
// the one that goes on, so this must stay harmless to repeat.
void TfmSettings::PreviewChange() {
  PositionPreview();
  if (Preview != nullptr) Preview->update();
}

// Only watches: the event is passed on to the base class in every case, so the group box still
// handles its own resize and layout.
bool TfmSettings::eventFilter(QObject* watched, QEvent* event) {
  if (watched == gbColorScheme &&
      (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest)) {
    Guarded([this] { PositionPreview(); });
  }
  return QDialog::eventFilter(watched, event);
}

// Refuses OK while the time-out field holds no number in range, such as an empty text or 200. The
// General tab is brought forward first because the field may be on a hidden page, where it could
// not take the focus. Returning without accept keeps the dialog open with everything else the user
// has entered.
void TfmSettings::btOKClick() {
  if (!seTimeout->Number()) {
    GetPrompts()->Message(this, Tr("The timeout must be a whole number of seconds from 5 to 120."),
                          windowTitle().toStdString(), TPromptIcon::piWarning);
    pcSettings->setCurrentWidget(tsGeneral);
    seTimeout->setFocus();
    seTimeout->selectAll();
    return;
  }
  accept();
}

// Answers true only when the settings were saved, and false on Cancel. The restart prompt comes
// after StoreSettings, so a restart begun from it finds the new theme already saved; an empty
// function is skipped, as calling it would throw.
bool ShowSettingsDialog(QWidget* owner, TSettingsManager& settings, TAutoStart& autoStart,
                        const std::function<void()>& promptRestart) {
  auto dialog = std::make_unique<TfmSettings>(owner, settings, autoStart);
  if (dialog->exec() != QDialog::Accepted) return false;
  dialog->StoreSettings();
  if (dialog->ThemeChanged && promptRestart) promptRestart();
  return dialog->Saved;
}

// Runs the dialog on the program's shared settings and auto-start objects; the longer form lets a
// caller pass its own.
bool ShowSettingsDialog(QWidget* owner, const std::function<void()>& promptRestart) {
  return ShowSettingsDialog(owner, GetSettings(), AutoStartInstance(), promptRestart);
}

}  // namespace orvelle
