#pragma once

#include <clocale>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "security/runtime/date_time.h"

namespace orvelle::testing {

// The report tests read every text in English, at a fixed "now" (noon UTC,
// 21 February 2026) in the C.UTF-8 locale, and put all of it back after.
class ReportEnvironment : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  static TDateTime FixedNow();

 private:
  std::string previousLocale_;
  ScopedTimeZone zone_{"UTC"};
  ScopedClock clock_{std::make_shared<ManualClock>(FixedNow())};
};

// The bytes of a file; fails the test when it cannot be read.
std::string ReadFileBytes(const std::string& path);

// Compares Actual with the golden file NAME in tests/core/reports/golden.
// With ORVELLE_UPDATE_GOLDEN=1 in the environment the file is rewritten
// instead (then inspect the difference before keeping it).
void ExpectMatchesGolden(const std::string& actual, const std::string& name);

// An element of a parsed XML document.
struct XmlElement {
  std::string Name;
  std::map<std::string, std::string> Attributes;
  std::string Text;  // character data directly inside the element
  std::vector<XmlElement> Children;

  // The children named Name.
  std::vector<const XmlElement*> ChildrenNamed(std::string_view name) const;
};

// Parses a whole document with expat. False (with the parser's message and
// line in Error) when it is not well-formed.
bool ParseXml(std::string_view document, XmlElement& root, std::string& error);

// Splits CSV text into records of fields: fields in double quotes may hold
// the separator, line breaks and doubled quotes; records end with CR LF.
std::vector<std::vector<std::string>> ParseCsv(std::string_view text, char separator);

}  // namespace orvelle::testing
