#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/prompts.h"

namespace orvelle::testing {

// Prompts that answer from a script and record what was asked.
class FakePrompts final : public TPrompts {
 public:
  struct Call {
    std::string Kind;  // "confirm", "question", "message"
    std::string Text;
    std::string Caption;
    TPromptIcon Icon;
  };

  bool Confirm(QWidget*, const std::string& text, const std::string& caption,
               TPromptIcon icon) override {
    return Record("confirm", text, caption, icon);
  }
  bool Question(QWidget*, const std::string& text, const std::string& caption,
                TPromptIcon icon) override {
    return Record("question", text, caption, icon);
  }
  void Message(QWidget*, const std::string& text, const std::string& caption,
               TPromptIcon icon) override {
    Record("message", text, caption, icon);
  }

  // Answers for Confirm and Question, in order; true once they run out.
  std::deque<bool> Answers;
  std::vector<Call> Calls;
  // Runs inside every prompt, while it is "open" (tests that act then).
  std::function<void()> WhileOpen;

 private:
  bool Record(const char* kind, const std::string& text, const std::string& caption,
              TPromptIcon icon) {
    Calls.push_back({kind, text, caption, icon});
    if (WhileOpen) WhileOpen();
    if (Answers.empty()) return true;
    const bool answer = Answers.front();
    Answers.pop_front();
    return answer;
  }
};

// A file prompt that answers from a script and records the options.
class FakeFilePrompt final : public TFilePrompt {
 public:
  std::optional<TFilePromptResult> Execute(const TFilePromptOptions& options) override {
    Asked.push_back(options);
    if (Answers.empty()) return std::nullopt;
    auto answer = Answers.front();
    Answers.pop_front();
    return answer;
  }
  std::deque<std::optional<TFilePromptResult>> Answers;
  std::vector<TFilePromptOptions> Asked;
};

class FakeUrlOpener final : public TUrlOpener {
 public:
  bool OpenUrl(const std::string& url) override {
    Opened.push_back(url);
    return true;
  }
  std::vector<std::string> Opened;
};

// Installs fakes for the lifetime of the object and restores the previous
// seams afterwards.
class ScopedFakePrompts {
 public:
  ScopedFakePrompts()
      : prompts_(std::make_shared<FakePrompts>()),
        files_(std::make_shared<FakeFilePrompt>()),
        urls_(std::make_shared<FakeUrlOpener>()),
        previousPrompts_(SetPrompts(prompts_)),
        previousFiles_(SetFilePrompt(files_)),
        previousUrls_(SetUrlOpener(urls_)) {}
  ~ScopedFakePrompts() {
    SetPrompts(previousPrompts_);
    SetFilePrompt(previousFiles_);
    SetUrlOpener(previousUrls_);
  }
  ScopedFakePrompts(const ScopedFakePrompts&) = delete;
  ScopedFakePrompts& operator=(const ScopedFakePrompts&) = delete;

  FakePrompts& Prompts() { return *prompts_; }
  FakeFilePrompt& Files() { return *files_; }
  FakeUrlOpener& Urls() { return *urls_; }

 private:
  std::shared_ptr<FakePrompts> prompts_;
  std::shared_ptr<FakeFilePrompt> files_;
  std::shared_ptr<FakeUrlOpener> urls_;
  std::shared_ptr<TPrompts> previousPrompts_;
  std::shared_ptr<TFilePrompt> previousFiles_;
  std::shared_ptr<TUrlOpener> previousUrls_;
};

}  // namespace orvelle::testing
