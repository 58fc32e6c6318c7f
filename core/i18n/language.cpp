#include "core/i18n/language.h"

#include <algorithm>
#include <mutex>
#include <shared_mutex>
#include <utility>

#include "core/i18n/languages_resource.h"
#include "security/runtime/exceptions.h"
#include "security/runtime/string_utils.h"

namespace orvelle {

namespace {

constexpr std::string_view kEllipsis = "...";
constexpr std::string_view kEnglish = "English";
// Between the context and the text of a key in context ("status::OK"); no
// text of the program contains it.
constexpr std::string_view kContextSeparator = "::";

// Splits at LF, CR LF or a lone CR, so a table saved with Windows line ends
// reads the same as one with LF.
std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\n' && text[i] != '\r') continue;
    lines.push_back(text.substr(start, i - start));
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

char LowerAsciiChar(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

TLanguage::TLanguage() {
  LoadLanguages();
}

TLanguage::TLanguage(std::string_view tableText) {
  ParseLanguageLines(tableText);
  SetLanguage(DefaultLanguageName());
}

void TLanguage::LoadLanguages() {
  TSections sections = ParseTable(LanguagesResource());
  const std::string name = DefaultLanguageName();
  // Table and language change together, so no reader sees the new table
  // without a language.
  std::unique_lock guard(lock_);
  std::swap(sections_, sections);  // the old table is freed after the unlock
  currentLanguage_.clear();
  currentSection_ = nullptr;
  SelectLocked(name);
}

void TLanguage::ParseLanguageLines(std::string_view text) {
  // Built aside and swapped in, so a bad table leaves the old one usable.
  TSections sections = ParseTable(text);
  std::unique_lock guard(lock_);
  std::swap(sections_, sections);  // the old table is freed after the unlock
  // The old sections are gone; nothing may point into them.
  currentLanguage_.clear();
  currentSection_ = nullptr;
}

TLanguage::TSections TLanguage::ParseTable(std::string_view text) {
  TSections sections;
  TSection* section = nullptr;
  std::string sectionName;
  const std::vector<std::string_view> lines = SplitLines(text);
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string_view line = lines[i];
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[') {
      if (line.size() < 2 || line.back() != ']') {
        throw InvalidDataException(
            FormatMessage("Translation table line %d: missing \"]\" in \"%s\"",
                          {static_cast<long long>(i + 1), std::string(line)}));
      }
      sectionName = std::string(line.substr(1, line.size() - 2));
      auto [it, added] = sections.try_emplace(sectionName);
      if (!added) {
        throw InvalidDataException(
            FormatMessage("Translation table: duplicate language \"%s\"", {sectionName}));
      }
      section = &it->second;
      continue;
    }
    size_t eq = line.find('=');
    if (eq == std::string_view::npos || section == nullptr) continue;
    std::string key(TrimControlChars(line.substr(0, eq)));
    std::string value(TrimControlChars(line.substr(eq + 1)));
    if (!section->try_emplace(std::move(key), std::move(value)).second) {
      throw InvalidDataException(
          FormatMessage("Translation table: duplicate text \"%s\" in language \"%s\"",
                        {std::string(TrimControlChars(line.substr(0, eq))), sectionName}));
    }
  }
  return sections;
}

std::string TLanguage::Translate(std::string_view text) const {
  const bool ellipsis = text.ends_with(kEllipsis);
  std::string_view key = ellipsis ? text.substr(0, text.size() - kEllipsis.size()) : text;
  std::string result;
  std::shared_lock guard(lock_);
  if (currentSection_ != nullptr) {
    auto it = currentSection_->find(key);
    result = it != currentSection_->end() ? it->second : std::string(key);
  } else {
    result = std::string(key);
  }
  if (ellipsis) result += kEllipsis;
  return result;
}

std::string TLanguage::ContextKey(std::string_view context, std::string_view text) {
  std::string key(context);
  key += kContextSeparator;
  key += text;
  return key;
}

std::string TLanguage::TranslateIn(std::string_view context, std::string_view text) const {
  const std::string key = ContextKey(context, text);
  std::shared_lock guard(lock_);
  if (currentSection_ != nullptr) {
    auto it = currentSection_->find(key);
    if (it != currentSection_->end()) return it->second;
  }
  return std::string(text);
}

void TLanguage::SetLanguage(std::string_view name) {
  std::unique_lock guard(lock_);
  SelectLocked(name);
}

std::string TLanguage::CurrentLanguage() const {
  std::shared_lock guard(lock_);
  return currentLanguage_;
}

void TLanguage::SelectLocked(std::string_view name) {
  if (currentSection_ != nullptr && name == currentLanguage_) return;
  auto it = sections_.find(name);
  if (it == sections_.end()) it = sections_.find(kEnglish);
  if (it == sections_.end()) return;
  currentLanguage_ = it->first;
  currentSection_ = &it->second;
}

std::vector<std::string> TLanguage::ListLanguages() const {
  std::vector<std::string> names;
  std::shared_lock guard(lock_);
  names.reserve(sections_.size());
  for (const auto& [name, section] : sections_) names.push_back(name);
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    auto lower = [](const std::string& s) {
      std::string r(s);
      std::transform(r.begin(), r.end(), r.begin(), LowerAsciiChar);
      return r;
    };
    std::string la = lower(a), lb = lower(b);
    return la != lb ? la < lb : a < b;
  });
  return names;
}

const TLanguage::TSection* TLanguage::FindSection(std::string_view name) const {
  std::shared_lock guard(lock_);
  auto it = sections_.find(name);
  return it != sections_.end() ? &it->second : nullptr;
}

std::string TLanguage::DefaultLanguageName() {
  return LanguageNameForLocale(UserInterfaceLocale());
}

TLanguage& GetLanguage() {
  // Built on first use, which start-up arranges to happen on the UI thread.
  static TLanguage instance;
  return instance;
}

}  // namespace orvelle
