/*
 * Shows message boxes and file dialogs through Qt, hands URLs to the desktop, and keeps the object
 * installed for each of these jobs in a slot that callers read or replace. A filter text goes
 * through ParseFilter both when the dialog's entries are built and when the suffix of a saved name
 * is chosen. Both therefore number the pairs alike, and a 1-based index found in the Qt list picks
 * the same pair in the parsed text.
 */
#include "ui/prompts.h"

#include <QAbstractButton>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QUrl>
#include <utility>
#include <vector>

#include "security/runtime/installed_service.h"
#include "ui/translation.h"

namespace orvelle {
namespace {

// fromStdString reads the bytes as UTF-8.
QString Q(const std::string& text) {
  return QString::fromStdString(text);
}

QMessageBox::Icon BoxIcon(TPromptIcon icon) {
  // Without a default label the compiler can warn when an icon is added to the enum but not mapped
  // here.
  switch (icon) {
    case TPromptIcon::piInformation:
      return QMessageBox::Information;
    case TPromptIcon::piWarning:
      return QMessageBox::Warning;
    case TPromptIcon::piError:
      return QMessageBox::Critical;
    case TPromptIcon::piQuestion:
      return QMessageBox::Question;
    case TPromptIcon::piNone:
      break;
  }
  return QMessageBox::NoIcon;
}

// Qt names its standard buttons in English; each takes the program's word
// for it in the chosen language.
void TranslateButtons(QMessageBox& box) {
  static constexpr struct {
    QMessageBox::StandardButton Button;
    const char* Text;
  } kButtonTexts[] = {
      {QMessageBox::Ok, "OK"},
      {QMessageBox::Cancel, "Cancel"},
      {QMessageBox::Yes, "Yes"},
      {QMessageBox::No, "No"},
  };
  // button() returns null for a button the box does not have, so one table serves every box. A new
  // kind of button needs a row above, or it keeps Qt's own text.
  for (const auto& entry : kButtonTexts) {
    if (QAbstractButton* button = box.button(entry.Button)) button->setText(QTr(entry.Text));
  }
}

QMessageBox::StandardButton RunBox(QWidget* owner, const std::string& text,
                                   const std::string& caption, TPromptIcon icon,
                                   QMessageBox::StandardButtons buttons,
                                   QMessageBox::StandardButton defaultButton) {
  QMessageBox box(BoxIcon(icon), Q(caption), Q(text), buttons, owner);
  box.setDefaultButton(defaultButton);
  // Works on buttons that already exist, so it comes after the constructor that adds them.
  TranslateButtons(box);
  return static_cast<QMessageBox::StandardButton>(box.exec());
}

struct TFilterPair {
  std::string Name;
  std::vector<std::string> Masks;  // as written, "*.txt"
};

// Cuts blanks and tabs at both ends; the two indexes meet when the text holds nothing else, which
// gives an empty string.
std::string Trimmed(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return std::string(s.substr(b, e - b));
}

// Keeps empty parts, because ParseFilter tells names from masks by position: "a||b" gives "a", ""
// and "b", a separator at the end adds an empty last part, and an empty text gives one empty part.
std::vector<std::string> Split(std::string_view text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t at = text.find(separator, start);
    parts.emplace_back(text.substr(start, at == std::string_view::npos ? at : at - start));
    if (at == std::string_view::npos) break;
    start = at + 1;
  }
  return parts;
}

// "Name|mask|Name|mask"; a trailing name without its mask matches all files.
std::vector<TFilterPair> ParseFilter(std::string_view filter) {
  std::vector<TFilterPair> pairs;
  if (filter.empty()) return pairs;
  const std::vector<std::string> parts = Split(filter, '|');
  // Even parts are names, odd parts their masks: "Text|*.txt; *.log|All" gives Text with two masks
  // and All with none.
  for (size_t i = 0; i < parts.size(); i += 2) {
    TFilterPair pair;
    pair.Name = parts[i];
    if (i + 1 < parts.size()) {
      for (const std::string& mask : Split(parts[i + 1], ';')) {
        std::string m = Trimmed(mask);
        if (!m.empty()) pair.Masks.push_back(std::move(m));
      }
    }
    // A bar at the end, as in "Text|*.txt|", leaves an empty name with no masks; it makes no
    // filter and takes no number.
    if (pair.Name.empty() && pair.Masks.empty()) continue;
    pairs.push_back(std::move(pair));
  }
  return pairs;
}

bool EndsWith(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// Removes " (masks)" from a name that shows its own masks, written with ";"
// or with blanks between them.
std::string NameWithoutOwnMasks(const TFilterPair& pair) {
  if (pair.Masks.empty()) return pair.Name;
  for (const char* separator : {";", " ", "; "}) {
    // Builds the parenthesis the name would show with this separator. "Text (*.txt;*.log)" matches
    // at the first try and leaves "Text", so the patterns added later do not appear twice.
    std::string shown = "(";
    for (size_t i = 0; i < pair.Masks.size(); ++i) {
      if (i) shown += separator;
      shown += pair.Masks[i];
    }
    shown += ")";
    if (EndsWith(pair.Name, shown)) {
      return Trimmed(std::string_view(pair.Name).substr(0, pair.Name.size() - shown.size()));
    }
  }
  return pair.Name;
}

// Qt's patterns: blank-separated; "*.*" would hide files without a dot on
// this system, so it becomes "*".
std::string QtPatterns(const TFilterPair& pair) {
  if (pair.Masks.empty()) return "*";
  std::string out;
  for (const std::string& mask : pair.Masks) {
    if (!out.empty()) out += ' ';
    out += mask == "*.*" ? "*" : mask;
  }
  return out;
}

// Gives what follows "*." when it can stand as a real extension: "*.csv" gives "csv" and
// "*.tar.gz" gives "tar.gz", while "*.*", "*.htm?" and "data.*" give an empty string.
std::string ConcreteExtension(const std::string& mask) {
  if (mask.size() < 3 || mask[0] != '*' || mask[1] != '.') return {};
  const std::string ext = mask.substr(2);
  if (ext.find_first_of("*?[]") != std::string::npos) return {};
  return ext;
}

}  // namespace

// ---- Qt implementations ----

bool TQtPrompts::Confirm(QWidget* owner, const std::string& text, const std::string& caption,
                         TPromptIcon icon) {
  // Escape answers with No, the one button in the No role, so leaving the box that way gives
  // false.
  return RunBox(owner, text, caption, icon, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) ==
         QMessageBox::Yes;
}

bool TQtPrompts::Question(QWidget* owner, const std::string& text, const std::string& caption,
                          TPromptIcon icon) {
  return RunBox(owner, text, caption, icon, QMessageBox::Ok | QMessageBox::Cancel,
                QMessageBox::Ok) == QMessageBox::Ok;
}

void TQtPrompts::Message(QWidget* owner, const std::string& text, const std::string& caption,
                         TPromptIcon icon) {
  RunBox(owner, text, caption, icon, QMessageBox::Ok, QMessageBox::Ok);
}

std::optional<TFilePromptResult> TQtFilePrompt::Execute(const TFilePromptOptions& options) {
  QFileDialog dialog(options.Owner, Q(options.Title));
  const bool save = options.Kind == TFileDialogKind::fdSave;
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  // The Qt option is the negative one, hence the inversion.
  dialog.setOption(QFileDialog::DontConfirmOverwrite, !options.OverwritePrompt);
  const QStringList filters = FileFilterList(options.Filter);
  if (!filters.isEmpty()) {
    dialog.setNameFilters(filters);
    // An index outside the list falls back to the first filter; 1 stands for filters[0].
    const int index =
        options.FilterIndex >= 1 && options.FilterIndex <= filters.size() ? options.FilterIndex : 1;
    dialog.selectNameFilter(filters[index - 1]);
  }
  // Only saving completes a name. The selected text is turned back into its number to find the
  // pair whose extension applies.
  auto updateSuffix = [&](const QString& selected) {
    if (!save) return;
    dialog.setDefaultSuffix(Q(DefaultSuffixFor(options.Filter, FileFilterIndex(filters, selected),
                                               options.DefaultExtension)));
  };
  // filterSelected is connected only after this and reports later choices, so the filter selected
  // at first needs a direct call.
  updateSuffix(dialog.selectedNameFilter());
  QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, updateSuffix);
  if (!options.InitialFileName.empty()) dialog.selectFile(Q(options.InitialFileName));
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty()) return std::nullopt;
  // Both file modes allow a single file, so the first entry is the whole answer.
  return TFilePromptResult{QDir::toNativeSeparators(chosen.front()).toStdString(),
                           FileFilterIndex(filters, dialog.selectedNameFilter())};
}

bool TQtUrlOpener::OpenUrl(const std::string& url) {
  const QString text = Q(url);
  QUrl target(text);
  // A text without a scheme, such as "/tmp/report.txt", is taken as a local file name and becomes
  // a file URL.
  if (target.scheme().isEmpty()) target = QUrl::fromLocalFile(text);
  return QDesktopServices::openUrl(target);
}

// ---- installed seams ----

namespace {

// A static inside a function is built at the first call, so the slot does not depend on the order
// in which global objects are built. The two slots below work alike.
TInstalledService<TPrompts, TQtPrompts>& PromptsSlot() {
  static TInstalledService<TPrompts, TQtPrompts> slot;
  return slot;
}
TInstalledService<TFilePrompt, TQtFilePrompt>& FilePromptSlot() {
  static TInstalledService<TFilePrompt, TQtFilePrompt> slot;
  return slot;
}
TInstalledService<TUrlOpener, TQtUrlOpener>& UrlOpenerSlot() {
  static TInstalledService<TUrlOpener, TQtUrlOpener> slot;
  return slot;
}

}  // namespace

std::shared_ptr<TPrompts> GetPrompts() {
  return PromptsSlot().Get();
}
std::shared_ptr<TPrompts> SetPrompts(std::shared_ptr<TPrompts> prompts) {
  return PromptsSlot().Set(std::move(prompts));
}
std::shared_ptr<TFilePrompt> GetFilePrompt() {
  return FilePromptSlot().Get();
}
std::shared_ptr<TFilePrompt> SetFilePrompt(std::shared_ptr<TFilePrompt> prompt) {
  return FilePromptSlot().Set(std::move(prompt));
}
std::shared_ptr<TUrlOpener> GetUrlOpener() {
  return UrlOpenerSlot().Get();
}
std::shared_ptr<TUrlOpener> SetUrlOpener(std::shared_ptr<TUrlOpener> opener) {
  return UrlOpenerSlot().Set(std::move(opener));
}

// ---- filter texts ----

QStringList FileFilterList(std::string_view filter) {
  QStringList out;
  for (const TFilterPair& pair : ParseFilter(filter)) {
    std::string name = NameWithoutOwnMasks(pair);
    // A filter without a name shows its patterns alone, as "(*.txt)", with no blank in front.
    std::string entry = name.empty() ? "" : name + " ";
    entry += '(';
    entry += QtPatterns(pair);
    entry += ')';
    out << Q(entry);
  }
  return out;
}

QString ConvertFileFilter(std::string_view filter) {
  return FileFilterList(filter).join(QStringLiteral(";;"));
}

int FileFilterIndex(const QStringList& filters, const QString& selected) {
  // indexOf finds the first equal entry, so two filters with the same text both report the lower
  // number.
  const int at = filters.indexOf(selected);
  return at < 0 ? 1 : at + 1;
}

std::string DefaultSuffixFor(std::string_view filter, int filterIndex,
                             std::string_view defaultExtension) {
  // With "Log|*.log|All|*.*" and the default ".dat", index 1 gives "log"; index 2 has no concrete
  // mask and gives "dat".
  const std::vector<TFilterPair> pairs = ParseFilter(filter);
  // The lower bound is tested first, since a negative index would become a huge size_t in the
  // cast.
  if (filterIndex >= 1 && static_cast<size_t>(filterIndex) <= pairs.size()) {
    for (const std::string& mask : pairs[static_cast<size_t>(filterIndex) - 1].Masks) {
      std::string ext = ConcreteExtension(mask);
      if (!ext.empty()) return ext;
    }
  }
  std::string ext(defaultExtension);
  if (!ext.empty() && ext.front() == '.') ext.erase(0, 1);
  return ext;
}

}  // namespace orvelle
