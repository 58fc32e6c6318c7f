#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class QWidget;

namespace orvelle {

// The window asks the user through these seams, so that tests drive every
// command with scripted answers instead of a blocking dialog. The Qt
// implementations below are installed unless something else is.

enum class TPromptIcon { piNone, piInformation, piWarning, piError, piQuestion };

class TPrompts {
 public:
  virtual ~TPrompts() = default;
  // Yes and No buttons; true for Yes.
  virtual bool Confirm(QWidget* owner, const std::string& text, const std::string& caption,
                       TPromptIcon icon) = 0;
  // OK and Cancel buttons; true for OK.
  virtual bool Question(QWidget* owner, const std::string& text, const std::string& caption,
                        TPromptIcon icon) = 0;
  // A message with an OK button (errors, information).
  virtual void Message(QWidget* owner, const std::string& text, const std::string& caption,
                       TPromptIcon icon) = 0;
};

enum class TFileDialogKind { fdOpen, fdSave };

struct TFilePromptOptions {
  TFileDialogKind Kind = TFileDialogKind::fdOpen;
  QWidget* Owner = nullptr;
  std::string Title;
  // "Name|*.x|Name|*.y;*.z", the way the commands state their filters.
  std::string Filter;
  // 1-based index of the filter selected at first.
  int FilterIndex = 1;
  // With or without the leading dot; added to a saved name without one.
  std::string DefaultExtension;
  bool OverwritePrompt = false;
  std::string InitialFileName;
};

struct TFilePromptResult {
  std::string FileName;
  int FilterIndex = 1;  // 1-based, the filter the user chose
};

class TFilePrompt {
 public:
  virtual ~TFilePrompt() = default;
  // Nothing when the user cancelled.
  virtual std::optional<TFilePromptResult> Execute(const TFilePromptOptions& options) = 0;
};

class TUrlOpener {
 public:
  virtual ~TUrlOpener() = default;
  // Hands a URL (or a local file name) to the desktop; true when it was taken.
  virtual bool OpenUrl(const std::string& url) = 0;
};

// Qt implementations: QMessageBox, QFileDialog, QDesktopServices.
class TQtPrompts final : public TPrompts {
 public:
  bool Confirm(QWidget* owner, const std::string& text, const std::string& caption,
               TPromptIcon icon) override;
  bool Question(QWidget* owner, const std::string& text, const std::string& caption,
                TPromptIcon icon) override;
  void Message(QWidget* owner, const std::string& text, const std::string& caption,
               TPromptIcon icon) override;
};

class TQtFilePrompt final : public TFilePrompt {
 public:
  std::optional<TFilePromptResult> Execute(const TFilePromptOptions& options) override;
};

class TQtUrlOpener final : public TUrlOpener {
 public:
  bool OpenUrl(const std::string& url) override;
};

// The installed seams (the Qt implementations until others are set).
std::shared_ptr<TPrompts> GetPrompts();
std::shared_ptr<TPrompts> SetPrompts(std::shared_ptr<TPrompts> prompts);
std::shared_ptr<TFilePrompt> GetFilePrompt();
std::shared_ptr<TFilePrompt> SetFilePrompt(std::shared_ptr<TFilePrompt> prompt);
std::shared_ptr<TUrlOpener> GetUrlOpener();
std::shared_ptr<TUrlOpener> SetUrlOpener(std::shared_ptr<TUrlOpener> opener);

// ---- Filter texts ----

// "Name|*.x|Name|*.y;*.z" as Qt's name filters, one entry per pair:
// "Name (*.x)", "Name (*.y *.z)". A name that already ends with its patterns
// in parentheses is kept as it is; a mask left empty matches every file.
QStringList FileFilterList(std::string_view filter);
// The same joined with ";;", the form QFileDialog takes as one text.
QString ConvertFileFilter(std::string_view filter);
// The 1-based index of a Qt name filter among the entries (1 when unknown).
int FileFilterIndex(const QStringList& filters, const QString& selected);
// The extension (without the dot) that a saved name without one receives
// while filter FilterIndex (1-based) is chosen: the filter's first concrete
// extension ("*.csv" gives "csv"), else the default extension.
std::string DefaultSuffixFor(std::string_view filter, int filterIndex,
                             std::string_view defaultExtension);

}  // namespace orvelle
