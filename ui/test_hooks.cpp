/*
 * Lets tests and benchmarks watch the running program: it reports the time to the first paint,
 * dumps the window's text to files and logs prompts instead of showing them. MarkProgramStart
 * fixes the time that the paint filter later measures from, so it has to run first. The other
 * three hooks read their environment variables when called and return early if these are unset.
 * Without ORVELLE_TEST_HOOKS all four are empty functions.
 */
#include "ui/test_hooks.h"

#ifdef ORVELLE_TEST_HOOKS

#include <QAbstractScrollArea>
#include <QEvent>
#include <QLabel>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "ui/main_window.h"
#include "ui/prompts.h"
#include "ui/views/common_tree.h"

namespace orvelle {

namespace {

// The clock is read on the first call only. If that call came from the report itself, the report
// would show about 0 ms.
std::chrono::steady_clock::time_point& StartTime() {
  static std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  return start;
}

// Unset, empty and exactly "0" count as off; any other text, even "false", counts as on.
bool EnvironmentSet(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' && std::string(value) != "0";
}

// Works once: it reports the first paint event it sees, then detaches and deletes itself.
class TFirstPaintFilter : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && !reported_) {
      reported_ = true;
      watched->removeEventFilter(this);
      // The filter runs before the widget handles the event, so the report is queued to run after
      // the paint, back in the event loop. The lambda captures nothing and can outlive the filter.
      QTimer::singleShot(0, [] {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now() - StartTime())
                            .count();
        std::fprintf(stderr, "first paint after %lld ms\n", static_cast<long long>(ms));
        std::fflush(stderr);
      });
      // Deferred, because the filter is still running its own method.
      deleteLater();
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  bool reported_ = false;
};

// Written under a temporary name and renamed, so a reader never sees half a
// file.
void WriteAtomically(const std::filesystem::path& file, const std::string& text) {
  // In the same folder as the target, so the rename stays within one file system.
  const std::filesystem::path temporary = file.string() + ".tmp";
  {
    // The inner scope closes the stream, and so flushes it, before the rename.
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) return;
  }
  // With an error code a failed rename does not throw; the previous dump simply stays in place.
  std::error_code error;
  std::filesystem::rename(temporary, file, error);
}

// Prompts that a program test reads from a file instead of a dialog that
// nobody could answer.
class TLoggedPrompts final : public TPrompts {
 public:
  TLoggedPrompts(std::string file, bool answer) : file_(std::move(file)), answer_(answer) {}
  bool Confirm(QWidget*, const std::string& text, const std::string& caption,
               TPromptIcon) override {
    return Log("confirm", text, caption);
  }
  bool Question(QWidget*, const std::string& text, const std::string& caption,
                TPromptIcon) override {
    return Log("question", text, caption);
  }
  void Message(QWidget*, const std::string& text, const std::string& caption,
               TPromptIcon) override {
    Log("message", text, caption);
  }

 private:
  bool Log(const char* kind, const std::string& text, const std::string& caption) {
    // Opened to append and closed for each prompt, so a reader finds the entry once the call
    // returns, and earlier entries are kept.
    std::ofstream out(file_, std::ios::binary | std::ios::app);
    out << kind << "\n" << caption << "\n" << text << "\n--\n";
    return answer_;
  }
  std::string file_;
  bool answer_;
};

}  // namespace

void MarkProgramStart() {
  (void)StartTime();
}

void InstallFirstPaintReport(QWidget* table) {
  if (table == nullptr || !EnvironmentSet("ORVELLE_REPORT_FIRST_PAINT")) return;
  QWidget* target = table;
  // A scroll area's content is painted on its viewport, so the filter has to watch that widget.
  if (auto* area = qobject_cast<QAbstractScrollArea*>(table)) target = area->viewport();
  target->installEventFilter(new TFirstPaintFilter(target));
}

void WriteViewDumpFiles(TfmMain& window) {
  const char* dir = std::getenv("ORVELLE_VIEW_DUMP");
  if (dir == nullptr || *dir == '\0') return;
  const std::filesystem::path folder(dir);
  std::error_code error;
  // The error is ignored: if the folder cannot be created, opening the files fails and nothing is
  // written.
  std::filesystem::create_directories(folder, error);
  // The status bar goes first: a reader that has seen a tick's table then
  // always finds that tick's status bar (or a later one) beside it.
  std::string status;
  // One line per panel, so an empty panel still keeps its place.
  for (QLabel* label : window.sbPanels) status += label->text().toStdString() + "\n";
  WriteAtomically(folder / "statusbar.txt", status);
  std::vector<std::string> lines;
  window.TableTree->GetRowsText(false, lines, -1);
  std::string table;
  for (const std::string& line : lines) table += line + "\n";
  WriteAtomically(folder / "table.tsv", table);
}

void InstallLoggedPrompts() {
  const char* file = std::getenv("ORVELLE_PROMPT_LOG");
  if (file == nullptr || *file == '\0') return;
  // Only the exact text "yes" agrees, and the answer is fixed here for every later prompt.
  const char* answer = std::getenv("ORVELLE_PROMPT_ANSWER");
  SetPrompts(
      std::make_shared<TLoggedPrompts>(file, answer != nullptr && std::string(answer) == "yes"));
}

}  // namespace orvelle

#else

namespace orvelle {

void MarkProgramStart() {}
void InstallFirstPaintReport(QWidget*) {}
void WriteViewDumpFiles(TfmMain&) {}
void InstallLoggedPrompts() {}

}  // namespace orvelle

#endif
