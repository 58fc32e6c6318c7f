/*
 * Pins the process to one locale and language for the report tests, compares report text byte for
 * byte with stored golden files, and reads XML and CSV back into plain structures that tests can
 * inspect. On the XML side expat drives three callbacks that share one builder: its stack of open
 * elements decides which element receives a child or a run of text, and ParseXml hands the
 * finished tree over only on success. ParseCsv works alone, in a single pass over the text.
 */
#include "core/reports/support/report_test_support.h"

#include <expat.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include "core/i18n/language.h"

namespace orvelle::testing {

void ReportEnvironment::SetUp() {
  // With a null locale the call only asks. The answer may sit in storage that the next setlocale
  // call overwrites, so it is copied into a string before the locale changes.
  const char* previous = std::setlocale(LC_ALL, nullptr);
  previousLocale_ = previous != nullptr ? previous : "C";
  ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr) << "the C.UTF-8 locale is missing";
  GetLanguage().SetLanguage("English");
}

void ReportEnvironment::TearDown() {
  std::setlocale(LC_ALL, previousLocale_.c_str());
}

TDateTime ReportEnvironment::FixedNow() {
  return EncodeDateTime(2026, 2, 21, 12, 0, 0);
}

std::string ReadFileBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  EXPECT_TRUE(file.good()) << "cannot read " << path;
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void ExpectMatchesGolden(const std::string& actual, const std::string& name) {
  const std::string path = std::string(ORVELLE_SOURCE_DIR) + "/tests/core/reports/golden/" + name;
  const char* update = std::getenv("ORVELLE_UPDATE_GOLDEN");
  // Just the exact value 1 rewrites the file; with 0 or true the comparison still runs.
  if (update != nullptr && std::string_view(update) == "1") {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << actual;
    ASSERT_TRUE(file.good()) << "cannot write " << path;
    return;
  }
  const std::string expected = ReadFileBytes(path);
  if (actual == expected) return;
  // Where one text is the start of the other, the position reported is the shorter length: abc
  // against abcd differs at byte 3.
  size_t at = 0;
  while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
  ADD_FAILURE() << name << " differs from its golden file at byte " << at << "\n--- actual:\n"
                << actual << "\n--- expected:\n"
                << expected;
}

// The pointers lead into Children, so they hold only while this element lives and its Children are
// not changed.
std::vector<const XmlElement*> XmlElement::ChildrenNamed(std::string_view name) const {
  std::vector<const XmlElement*> found;
  for (const XmlElement& child : Children) {
    if (child.Name == name) found.push_back(&child);
  }
  return found;
}

namespace {

// The stack points into the tree under root. An element gains children only while it is on top of
// the stack, so when its vector grows and moves the earlier children, those are already closed and
// no pointer in the stack is left dangling.
struct XmlBuilder {
  XmlElement root;
  std::vector<XmlElement*> open;
};

void XMLCALL OnStart(void* data, const XML_Char* name, const XML_Char** attributes) {
  auto* builder = static_cast<XmlBuilder*>(data);
  XmlElement* element = nullptr;
  if (builder->open.empty()) {
    element = &builder->root;
  } else {
    builder->open.back()->Children.emplace_back();
    element = &builder->open.back()->Children.back();
  }
  element->Name = name;
  // Expat passes names and values in turn, ended by a null pointer, hence the step of two.
  for (size_t i = 0; attributes[i] != nullptr; i += 2) {
    element->Attributes[attributes[i]] = attributes[i + 1];
  }
  builder->open.push_back(element);
}

void XMLCALL OnEnd(void* data, const XML_Char* /*name*/) {
  static_cast<XmlBuilder*>(data)->open.pop_back();
}

void XMLCALL OnText(void* data, const XML_Char* text, int length) {
  auto* builder = static_cast<XmlBuilder*>(data);
  // Expat may deliver one run of text in several calls, and without a terminating zero, so each
  // piece is appended by its length. For <a>x<b/>y</a> the Text of a ends up as xy.
  if (!builder->open.empty()) builder->open.back()->Text.append(text, static_cast<size_t>(length));
}

}  // namespace

bool ParseXml(std::string_view document, XmlElement& root, std::string& error) {
  XML_Parser parser = XML_ParserCreate(nullptr);
  XmlBuilder builder;
  XML_SetUserData(parser, &builder);
  XML_SetElementHandler(parser, OnStart, OnEnd);
  XML_SetCharacterDataHandler(parser, OnText);
  const bool ok = XML_Parse(parser, document.data(), static_cast<int>(document.size()), XML_TRUE) ==
                  XML_STATUS_OK;
  // The error code and line belong to the parser, so they are read before it is freed. On failure
  // root keeps what it held.
  if (!ok) {
    std::ostringstream message;
    message << XML_ErrorString(XML_GetErrorCode(parser)) << " at line "
            << XML_GetCurrentLineNumber(parser);
    error = message.str();
  }
  XML_ParserFree(parser);
  if (ok) root = std::move(builder.root);
  return ok;
}

std::vector<std::vector<std::string>> ParseCsv(std::string_view text, char separator) {
  std::vector<std::vector<std::string>> records;
  std::vector<std::string> record;
  std::string field;
  size_t i = 0;
  while (i < text.size()) {
    // Inside quotes the separator and line breaks are plain text. With a semicolon as separator,
    // "a;b""c";d gives the two fields a;b"c and d.
    if (text[i] == '"') {
      for (++i; i < text.size(); ++i) {
        if (text[i] == '"') {
          if (i + 1 < text.size() && text[i + 1] == '"') {
            field += '"';
            ++i;
          } else {
            ++i;
            break;
          }
        } else {
          field += text[i];
        }
      }
    }
    if (i >= text.size()) break;
    if (text[i] == separator) {
      record.push_back(std::move(field));
      // A moved-from string has no specified content, so it is cleared before the next field is
      // gathered.
      field.clear();
      ++i;
    } else if (text.substr(i, 2) == "\r\n") {
      record.push_back(std::move(field));
      field.clear();
      records.push_back(std::move(record));
      record.clear();
      i += 2;
    } else {
      field += text[i++];
    }
  }
  // A last record without CR LF still counts, and a; yields a and an empty field. Text that ends
  // with CR LF adds no extra record.
  if (!field.empty() || !record.empty()) {
    record.push_back(std::move(field));
    records.push_back(std::move(record));
  }
  return records;
}

}  // namespace orvelle::testing
