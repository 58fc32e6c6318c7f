#pragma once

// The About box: the application icon, name, version, a copyright line, a
// feedback text and a link to the maker's web page.

#include <QDialog>
#include <QLabel>
#include <string>

class QPushButton;

namespace orvelle {

// The maker's web page (the About box's link and the online help).
inline constexpr const char* kMakerWebAddress = "https://www.example.com/orvelle";

// The version of this build.
std::string GetProductVersion();

// A label that works as a link: pointing-hand cursor, takes the keyboard
// focus, and is activated by a click or, when focused, by Enter or Space.
class TLinkLabel final : public QLabel {
  Q_OBJECT

 public:
  explicit TLinkLabel(const QString& text, QWidget* parent = nullptr);

 signals:
  void activated();

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
};

class TfmAbout : public QDialog {
  Q_OBJECT

 public:
  explicit TfmAbout(QWidget* owner = nullptr);

  QLabel* pbLogo;
  QLabel* lbAppName;
  QLabel* lbVersion;
  QLabel* lbCopyright;
  QLabel* lbFeedback;
  TLinkLabel* lbWebsite;
  QPushButton* btOK;

 private:
  void lbWebsiteClick();
};

// Shows the About box modally.
void ShowAboutDialog(QWidget* owner);
// Opens the maker's web page with the desktop's URL opener.
void OpenOnlineHelp();

}  // namespace orvelle
