/*
 * Drives the report writers directly, without hosts, and compares their output byte for byte. The
 * stream writers come first, covering encoding, byte order mark, escaping and nesting, followed by
 * the CSV, HTML, text, XML and JSON writers built for whole tables. Calls follow one order:
 * BeginTable, WriteHeader, then records and an optional summary with one value per column, then
 * EndTable. Finish or the destructor completes the output, which is why many tests put the writer
 * in an inner block and read the stream after it. CSV settings, HTML title and locale are shared
 * state, so tests that change them restore them.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <locale.h>
#include <clocale>
#include <memory>
#include <optional>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "core/reports/csv_report.h"
#include "core/reports/html_report.h"
#include "core/reports/json_report.h"
#include "core/reports/report_writer.h"
#include "core/reports/stream_writer.h"
#include "core/reports/support/report_test_support.h"
#include "core/reports/text_report.h"
#include "core/reports/xml_report.h"
#include "security/runtime/exceptions.h"

namespace orvelle {
namespace {

using testing::ParseCsv;
using testing::ParseXml;
using testing::XmlElement;

// Restores the CSV settings that a test changes.
class CsvSettings {
 public:
  // By the time this body runs, the default initializers below have already copied the old globals
  // into encoding_ and separator_. Moving the assignments into the initializers would lose the
  // values to restore.
  CsvSettings(uint8_t encoding, char separator) {
    CSVReportEncoding = encoding;
    CSVReportSeparator = separator;
  }
  ~CsvSettings() {
    CSVReportEncoding = encoding_;
    CSVReportSeparator = separator_;
  }

 private:
  uint8_t encoding_ = CSVReportEncoding;
  char separator_ = CSVReportSeparator;
};

// Writes a whole table through the protocol.
void WriteTable(TReportWriter& writer, std::string_view id, std::string_view caption,
                const std::vector<std::string>& header,
                const std::vector<std::vector<std::string>>& records) {
  // Finish is left to the caller or to the writer's destructor, so several tables can be written
  // in a row. An empty records list gives a table with a header alone.
  writer.BeginTable(id, caption);
  writer.WriteHeader(header);
  for (const auto& record : records) {
    writer.BeginRecord();
    for (const std::string& value : record) writer.WriteValue(value);
    writer.EndRecord();
  }
  writer.EndTable();
}

// A stream that accepts Limit bytes and then fails, like a full disk.
class FailingBuffer : public std::streambuf {
 public:
  explicit FailingBuffer(size_t limit) : limit_(limit) {}

 protected:
  // No put area is ever set up, so single characters arrive here one at a time and can be counted
  // exactly. A call with eof carries no character and succeeds without using up any of the limit.
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    if (written_ >= limit_) return traits_type::eof();
    ++written_;
    return c;
  }
  // Reports a partial count when the limit falls inside a block. With a limit of 4 and 3 bytes
  // already written, "defg" stores one byte and returns 1, which makes std::ostream set its
  // badbit.
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    std::streamsize done = 0;
    while (done < n && !traits_type::eq_int_type(overflow(s[done]), traits_type::eof())) ++done;
    return done;
  }

 private:
  size_t limit_;
  size_t written_ = 0;
};

// ---------------------------------------------------------------- stream writers

TEST(StreamWriter, ByteOrderMarkOnlyAtTheStart) {
  struct Case {
    const char* name;
    TReportEncoding encoding;
    const char* existing;
    std::string expected;
  };
  // The explicit length 8 keeps the zero bytes that a plain literal would be cut at: two for the
  // mark and two each for 'a', CR and LF.
  const Case cases[] = {
      {"UTF-8 on a new stream", TReportEncoding::reUTF8, "",
       "\xEF\xBB\xBF"
       "a\r\n"},
      {"UTF-16 on a new stream", TReportEncoding::reUTF16LE, "",
       std::string("\xFF\xFE"
                   "a\0\r\0\n\0",
                   8)},
      {"system code page has none", TReportEncoding::reSystem, "", "a\r\n"},
      {"UTF-8 after existing data", TReportEncoding::reUTF8, "old", "olda\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::ostringstream stream;
    // Moves the write position past 0, which is what tells the writer that a mark would land in
    // the middle of the data.
    stream << c.existing;
    TBOMStreamWriter writer(stream, c.encoding);
    writer.WriteLine("a");
    EXPECT_EQ(stream.str(), c.expected);
  }
}

TEST(StreamWriter, BrokenUtf8BecomesReplacementCharacters) {
  std::ostringstream utf8;
  // C3 opens a two-byte sequence, but '(' cannot continue it, so C3 alone is replaced and '(' is
  // kept. The literal is split before 'b' because that letter would otherwise be read as another
  // hex digit of the escape.
  TStreamWriter(utf8, TReportEncoding::reSystem)
      .Write(
          "a\xC3(\xFF"
          "b");
  EXPECT_EQ(utf8.str(),
            "a\xEF\xBF\xBD(\xEF\xBF\xBD"
            "b");

  std::ostringstream utf16;
  // The invalid FF becomes U+FFFD, stored low byte first as FD FF, and the three bytes of the euro
  // sign U+20AC become AC 20.
  TStreamWriter(utf16, TReportEncoding::reUTF16LE).Write("\xFF\xE2\x82\xAC");
  EXPECT_EQ(utf16.str(), std::string("\xFD\xFF\xAC\x20", 4));
}

TEST(StreamWriter, FailingStreamRaises) {
  // "abc" fits into the four bytes, then "defg" gets one byte in and fails. The writer has to turn
  // the stream's error state into an exception, because a std::ostream by default just sets a
  // flag.
  FailingBuffer buffer(4);
  std::ostream stream(&buffer);
  TStreamWriter writer(stream, TReportEncoding::reSystem);
  writer.Write("abc");
  try {
    writer.Write("defg");
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Stream write error");
  }
}

TEST(TagStreamWriter, EscapeText) {
  struct Case {
    const char* name;
    std::string text;
    std::string expected;
  };
  // XML 1.0 forbids most control characters even as character references, so they are replaced and
  // not escaped. Each one gives its own U+FFFD: the five bytes a, 00, b, 01, 1F come back as two
  // letters and three replacements. A U+FFFD already in the text passes unchanged.
  const Case cases[] = {
      {"markup characters", "a\"b&c'd<e>f", "a&quot;b&amp;c&apos;d&lt;e&gt;f"},
      {"entity-looking text is escaped again", "&amp;", "&amp;amp;"},
      {"tab and line breaks stay", "a\tb\r\nc", "a\tb\r\nc"},
      {"other controls are not allowed in XML", std::string("a\0b\x01\x1F", 5),
       "a\xEF\xBF\xBD"
       "b\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"non-characters U+FFFE and U+FFFF", "\xEF\xBF\xBE\xEF\xBF\xBF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"UTF-8 passes", "Z\xC3\xBCrich \xE6\x9D\xB1\xE4\xBA\xAC \xEF\xBF\xBD",
       "Z\xC3\xBCrich \xE6\x9D\xB1\xE4\xBA\xAC \xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TTagStreamWriter::EscapeText(c.text), c.expected);
  }
}

TEST(TagStreamWriter, DestructionEndsOpenElementsInnermostFirst) {
  std::ostringstream stream;
  {
    TTagStreamWriter writer(stream, TReportEncoding::reSystem);
    writer.BeginElement("a");
    writer.BeginElement("b", "x=\"1\"");
    // The last argument makes this an element without content or end tag, like meta in HTML. It
    // must not stay on the stack of open elements, so "c" is indented as its sibling and no
    // closing tag for it appears.
    writer.OpenElement("meta", "charset=\"UTF-8\"", true);
    writer.BeginElement("c");
    writer.WriteElement("d", "1 < 2");
  }
  // Indentation is one space per open element. "c", "b" and "a" are closed by the destructor in
  // that order, while WriteElement has already put "d" on a single line of its own.
  EXPECT_EQ(stream.str(),
            "<a>\r\n"
            " <b x=\"1\">\r\n"
            "  <meta charset=\"UTF-8\">\r\n"
            "  <c>\r\n"
            "   <d>1 &lt; 2</d>\r\n"
            "  </c>\r\n"
            " </b>\r\n"
            "</a>\r\n");
}

TEST(TagStreamWriter, EndWithoutOpenElementRaises) {
  std::ostringstream stream;
  TTagStreamWriter writer(stream, TReportEncoding::reSystem);
  EXPECT_THROW(writer.EndElement(), InvalidOperationException);
}

// ---------------------------------------------------------------- CSV

TEST(CsvReport, ValuesAreQuotedOnlyWhenNeeded) {
  // Fixes the separator, so the expected quoting does not depend on the locale of the machine.
  CsvSettings settings(0, ',');
  struct Case {
    const char* name;
    std::string value;
    std::string written;
  };
  // A leading '=', '+', '-', '@', tab or carriage return gets an apostrophe in front unless the
  // value is a plain number or a lone "-". So "-2+3" becomes "'-2+3" while "-42" stays as it is.
  // Quoting is decided separately, so a value may get both, as "\r=1" does. A leading NUL turns
  // into U+FFFD, after which '=' is no longer the first character and needs no apostrophe.
  const Case cases[] = {
      {"plain", "example.com:8443", "example.com:8443"},
      {"space", "30 days", "\"30 days\""},
      {"double quote", "say \"hi\"", "\"say \"\"hi\"\"\""},
      {"separator", "a,b", "\"a,b\""},
      {"carriage return", "a\rb", "\"a\rb\""},
      {"line feed", "a\nb", "\"a\nb\""},
      {"other separator stays bare", "a;b", "a;b"},
      {"empty", "", ""},
      // Control bytes become U+FFFD, as in the other formats; tab stays.
      {"NUL and control bytes", std::string("a\0b\x01\x1B\x7F", 6) + "\tc",
       "a\xEF\xBF\xBD"
       "b\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\tc"},
      // What a spreadsheet would run as a formula becomes text.
      {"formula", "=HYPERLINK(\"http://x\")", "\"'=HYPERLINK(\"\"http://x\"\")\""},
      {"plus", "+cmd|' /C calc'!A0", "\"'+cmd|' /C calc'!A0\""},
      {"minus", "-2+3", "'-2+3"},
      {"at", "@SUM(A1)", "'@SUM(A1)"},
      {"leading tab", "\t=1", "'\t=1"},
      {"leading carriage return", "\r=1", "\"'\r=1\""},
      {"control byte hiding a formula", std::string("\0=1", 3), "\xEF\xBF\xBD=1"},
      {"negative number stays a number", "-42", "-42"},
      {"signed fraction stays a number", "+1.5", "+1.5"},
      {"no value", "-", "-"},
      {"inner equals sign", "a=b", "a=b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::ostringstream stream;
    {
      TCSVReportWriter writer(stream);
      // The second column shows that the value stayed within one field. The empty caption adds no
      // line here because the stream is still empty.
      WriteTable(writer, "t", "", {"V", "W"}, {{c.value, "x"}});
      writer.Finish();
    }
    EXPECT_EQ(stream.str(), "\"V\",\"W\"\r\n" + c.written + ",x\r\n\r\n");
  }
}

TEST(CsvReport, SecondTableFollowsAnEmptyLineAndItsCaption) {
  CsvSettings settings(0, ',');
  std::ostringstream stream;
  {
    TCSVReportWriter writer(stream);
    EXPECT_FALSE(writer.IsVisualFormat());
    WriteTable(writer, "one", "First", {"A", "B \"b\""}, {{"1", "2"}});
    // An empty caption on a later table does write an empty line, on top of the one that ended the
    // table before. That gives the two line breaks before "C" in the expected text.
    WriteTable(writer, "two", "", {"C"}, {{"3"}});
    writer.BeginTable("three", "Sum");
    writer.WriteHeader({"D", "E"});
    // A summary may follow the header directly. CSV has no markup for it, so it is written like an
    // ordinary record.
    writer.BeginSummary();
    writer.WriteValue("4");
    writer.WriteValue("5");
    writer.EndSummary();
    writer.EndTable();
  }
  EXPECT_EQ(stream.str(),
            "First\r\n\"A\",\"B \"\"b\"\"\"\r\n1,2\r\n\r\n"
            "\r\n\"C\"\r\n3\r\n\r\n"
            "Sum\r\n\"D\",\"E\"\r\n4,5\r\n\r\n");
}

TEST(CsvReport, CaptionCannotSplitIntoFieldsAndExtraValuesAreRefused) {
  CsvSettings settings(0, ',');
  std::ostringstream stream;
  {
    TCSVReportWriter writer(stream);
    // The comma, quotes and line break would split an unquoted caption into several fields and a
    // forged row. Quoted, with inner quotes doubled, it reads back as one field.
    writer.BeginTable("t", "Hosts, \"all\"\r\nfake,row");
    writer.WriteHeader({"A"});
    writer.BeginRecord();
    writer.WriteValue("1");
    // There is one header column, so the second value has no place. The refusal must leave the
    // record usable: the expected output contains just "1" and ends normally.
    EXPECT_THROW(writer.WriteValue("2"), InvalidOperationException);
    writer.EndRecord();
    writer.EndTable();
  }
  EXPECT_EQ(stream.str(), "\"Hosts, \"\"all\"\"\r\nfake,row\"\r\n\"A\"\r\n1\r\n\r\n");
}

TEST(CsvReport, EncodingsAndSeparatorSetting) {
  {
    // Encoding 1 writes UTF-8 with a mark. With ';' as the separator it is "x;y" that needs
    // quotes.
    CsvSettings settings(1, ';');
    std::ostringstream stream;
    {
      TCSVReportWriter writer(stream);
      WriteTable(writer, "t", "Orvelle", {"A", "B"}, {{"x;y", "z"}});
    }
    EXPECT_EQ(stream.str(), "\xEF\xBB\xBFOrvelle\r\n\"A\";\"B\"\r\n\"x;y\";z\r\n\r\n");
  }
  {
    // Encoding 2 writes UTF-16, low byte first. Two bytes each for the mark, the letter, CR and LF
    // make eight. The table is never given a header, and its caption line still has to reach the
    // stream.
    CsvSettings settings(2, ',');
    std::ostringstream stream;
    {
      TCSVReportWriter writer(stream);
      writer.BeginTable("t", "\xC3\xA9");
    }
    EXPECT_EQ(stream.str(), std::string("\xFF\xFE\xE9\0\r\0\n\0", 8));
  }
  {
    CsvSettings settings(1, ',');
    std::ostringstream stream;
    stream << "data\r\n";
    {
      TCSVReportWriter writer(stream);
      writer.BeginTable("t", "");
    }
    EXPECT_EQ(stream.str(), "data\r\n\r\n") << "no mark after existing data";
  }
}

TEST(CsvReport, LocaleSeparator) {
  // Takes the decimal mark. Where numbers are written with a decimal comma, a comma between fields
  // would be ambiguous, so ';' is chosen; an unknown mark falls back to ','.
  EXPECT_EQ(CSVListSeparatorFor(","), ';');
  EXPECT_EQ(CSVListSeparatorFor("."), ',');
  EXPECT_EQ(CSVListSeparatorFor(""), ',');

  // '\0' leaves the choice to the locale, which is what the calls to CSVListSeparator below depend
  // on.
  CsvSettings settings(0, '\0');
  locale_t c = newlocale(LC_ALL_MASK, "C.UTF-8", nullptr);
  ASSERT_NE(c, nullptr);
  // uselocale changes the calling thread alone and returns what was in effect, so the previous
  // setting can be put back at the end.
  const locale_t previous = uselocale(c);
  EXPECT_EQ(CSVListSeparator(), ',');
  // A locale with a decimal comma, where installed.
  if (locale_t german = newlocale(LC_NUMERIC_MASK, "de_DE.UTF-8", nullptr)) {
    uselocale(german);
    EXPECT_EQ(CSVListSeparator(), ';');
    // Switches away before freeing, since a locale object still in use by the thread must not be
    // freed. The same order applies to the final pair of calls.
    uselocale(c);
    freelocale(german);
  }
  uselocale(previous);
  freelocale(c);
}

// ---------------------------------------------------------------- HTML

class HtmlReport : public ::testing::Test {
 protected:
  // The title is global. Its angle brackets show in each expected document that the title is
  // escaped in the head.
  void SetUp() override { SetHTMLReportTitle("Report <1>"); }
  void TearDown() override { SetHTMLReportTitle(""); }

  // The part that is the same in each document up to the first table, so the tests below spell out
  // just the tables and the closing tags.
  static constexpr const char* kBeginning =
      "<!DOCTYPE html>\r\n"
      "<html>\r\n"
      " <head>\r\n"
      "  <meta charset=\"UTF-8\">\r\n"
      "  <title>Report &lt;1&gt;</title>\r\n"
      "  <style>th { background-color: gold; }\r\n"
      "td { background-color: lightyellow; padding: 10px; }\r\n"
      ".sum {font-weight: bold; }\r\n"
      "table { border-spacing: 2px; }</style>\r\n"
      " </head>\r\n"
      " <body>\r\n";
};

TEST_F(HtmlReport, EmptyTableWithSummaryAndEscapedId) {
  std::ostringstream stream;
  {
    THTMLReportWriter writer(stream);
    EXPECT_TRUE(writer.IsVisualFormat());
    writer.BeginTable("R&D", "Caption");
    writer.WriteHeader({"A", "B"});
    writer.BeginSummary();
    writer.WriteValue("1");
    writer.WriteValue("\"2\"");
    writer.EndSummary();
    writer.EndTable();
    // With an empty id and caption, the id attribute and the caption element are left out
    // altogether instead of being written empty.
    writer.BeginTable("", "");
    writer.WriteHeader({"C"});
    writer.EndTable();
    writer.Finish();
    // A second Finish, and the destructor after it, must add nothing, or the closing tags would
    // appear twice.
    writer.Finish();
  }
  EXPECT_EQ(stream.str(), std::string(kBeginning) +
                              "  <table id=\"R&amp;D\">\r\n"
                              "   <caption>Caption</caption>\r\n"
                              "   <tr>\r\n"
                              "    <th>A</th>\r\n"
                              "    <th>B</th>\r\n"
                              "   </tr>\r\n"
                              "   <tr class=\"sum\">\r\n"
                              "    <td>1</td>\r\n"
                              "    <td>&quot;2&quot;</td>\r\n"
                              "   </tr>\r\n"
                              "  </table>\r\n"
                              "  <table>\r\n"
                              "   <tr>\r\n"
                              "    <th>C</th>\r\n"
                              "   </tr>\r\n"
                              "  </table>\r\n"
                              " </body>\r\n"
                              "</html>\r\n");
}

TEST_F(HtmlReport, DestroyedWithoutEndTableStillCloses) {
  std::ostringstream stream;
  {
    THTMLReportWriter writer(stream);
    writer.BeginTable("t", "");
    writer.WriteHeader({"A"});
    writer.BeginRecord();
    // The record, the table and the document are all still open when the block ends, so the
    // destructor has to close the row, the table, the body and the html element.
    writer.WriteValue("x");
  }
  EXPECT_EQ(stream.str(), std::string(kBeginning) +
                              "  <table id=\"t\">\r\n"
                              "   <tr>\r\n"
                              "    <th>A</th>\r\n"
                              "   </tr>\r\n"
                              "   <tr>\r\n"
                              "    <td>x</td>\r\n"
                              "   </tr>\r\n"
                              "  </table>\r\n"
                              " </body>\r\n"
                              "</html>\r\n");
}

TEST_F(HtmlReport, FinishReportsAFailingStream) {
  // The head takes 277 bytes and the table's start tag brings the total to 295, so BeginTable
  // still succeeds. The header row then crosses 300. The destructor runs afterwards on the failed
  // stream and must not throw.
  FailingBuffer buffer(300);  // past the head, short of the end
  std::ostream stream(&buffer);
  THTMLReportWriter writer(stream);
  writer.BeginTable("t", "");
  EXPECT_THROW(
      {
        writer.WriteHeader({"A"});
        writer.Finish();
      },
      Exception);
}

// ---------------------------------------------------------------- text

TEST(TextReport, RightAlignedColumns) {
  std::ostringstream stream;
  {
    TTextReportWriter writer(stream);
    EXPECT_TRUE(writer.IsVisualFormat());
    // Each column is as wide as its longest header or value, here 4 and 13 characters, with one
    // space between them. The widths depend on the rows, so the writer has to collect the table
    // before it can write the header. The empty caption leaves an empty line after the mark.
    WriteTable(writer, "x", "", {"Name", "Host"}, {{"a", "mailhost:8443"}});
  }
  EXPECT_EQ(stream.str(),
            "\xEF\xBB\xBF\r\n"
            "Name          Host\r\n"
            "==== =============\r\n"
            "   a mailhost:8443\r\n");
}

// One huge value cannot widen its column for every row, nor push the rest
// of its row out of line: it takes as many lines of its row as it needs,
// each within the capped column, and the other rows keep the capped width.
TEST(TextReport, AHugeValueWrapsWithinItsCappedColumn) {
  const std::string huge(100000, 'h');
  std::ostringstream stream;
  {
    TTextReportWriter writer(stream);
    WriteTable(writer, "x", "", {"Name", "N"}, {{huge, "1"}, {"a", "2"}, {"b", "3"}});
  }
  const std::string pad(kMaxTextColumnWidth, ' ');
  const std::string piece(kMaxTextColumnWidth, 'h');
  std::string expected = "\xEF\xBB\xBF\r\n" + pad.substr(4) + "Name N\r\n" +
                         std::string(kMaxTextColumnWidth, '=') + " =\r\n" + piece + " 1\r\n";
  // The first piece is already in the expected text, so counting starts at 1. The two spaces are
  // the column gap and the blank one-character second column. The division assumes that the cap
  // divides 100000 exactly; with another cap a shorter last piece would be needed.
  for (size_t i = 1; i < huge.size() / kMaxTextColumnWidth; ++i) expected += piece + "  \r\n";
  expected += pad.substr(1) + "a 2\r\n" + pad.substr(1) + "b 3\r\n";
  EXPECT_EQ(stream.str(), expected);
}

// A long value in a later column (a status with a long reason) wraps at a
// space in its column, and the columns before it stay blank on its further
// lines.
TEST(TextReport, ALongReasonWrapsAtASpaceInItsColumn) {
  // The value is 70 + 1 + 20 = 91 characters long. The test needs a cap from 70 to 90: the first
  // word must fit on a line, but the whole value must not.
  const std::string first(70, 'a');
  const std::string second(20, 'b');
  std::ostringstream stream;
  {
    TTextReportWriter writer(stream);
    WriteTable(writer, "x", "", {"Expires", "Status"},
               {{"9 days", first + " " + second}, {"-", "OK"}});
  }
  const std::string pad(kMaxTextColumnWidth, ' ');
  // The eight spaces before the second line are the seven of the blank "Expires" column plus the
  // gap. The space at which the value broke is dropped, and each piece is aligned right on its
  // own.
  EXPECT_EQ(stream.str(), "\xEF\xBB\xBF\r\nExpires " + pad.substr(6) +
                              "Status\r\n======= " + std::string(kMaxTextColumnWidth, '=') +
                              "\r\n 9 days " + pad.substr(70) + first + "\r\n        " +
                              pad.substr(20) + second + "\r\n      - " + pad.substr(2) + "OK\r\n");
}

// Where a value breaks, in a column of its own: every line within the cap,
// counted in characters, and nothing lost but the space a line ends at.
TEST(TextReport, WhereALongValueBreaks) {
  const size_t w = kMaxTextColumnWidth;
  const std::string a(w, 'a');
  std::string cyrillic;  // w + 1 times "ж", two bytes each
  for (size_t i = 0; i <= w; ++i) cyrillic += "\xD0\xB6";
  struct BreakCase {
    const char* name;
    std::string value;
    std::vector<std::string> lines;
  };
  // A value longer than the cap breaks at the last space that leaves at most w characters before
  // it, and that space disappears. Without a usable space it is cut at exactly w. For "x " + a the
  // break comes after "x" because the rest is exactly w long. Breaking at a leading space would
  // produce an empty line, so that space is kept and the cut falls at the cap.
  const BreakCase cases[] = {
      {"as long as the cap: one line", a, {a}},
      {"one character more, no space: split at the cap", a + "a", {a, "a"}},
      {"a space right after the cap", a + " b", {a, "b"}},
      {"the last space within the cap", "x " + a, {"x", a}},
      {"several spaces: the last that fits",
       "one two " + std::string(w - 8, 'c') + " d",
       {"one two " + std::string(w - 8, 'c'), "d"}},
      {"a leading space is no break", " " + a, {" " + a.substr(1), "a"}},
      {"characters, not bytes", cyrillic, {cyrillic.substr(0, 2 * w), cyrillic.substr(2 * w)}},
      {"three lines", a + a + "z", {a, a, "z"}},
  };
  for (const BreakCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::ostringstream stream;
    {
      TTextReportWriter writer(stream);
      WriteTable(writer, "x", "", {"V"}, {{c.value}});
    }
    const std::string pad(w - 1, ' ');
    std::string expected = "\xEF\xBB\xBF\r\n" + pad + "V\r\n" + std::string(w, '=') + "\r\n";
    for (const std::string& line : c.lines) {
      size_t characters = 0;
      // Counts the bytes that do not have the form 10xxxxxx, which is one per UTF-8 character. For
      // D0 B6 the first byte counts and the second does not.
      for (const char b : line) characters += (static_cast<unsigned char>(b) & 0xC0) != 0x80;
      expected += std::string(w - characters, ' ') + line + "\r\n";
    }
    EXPECT_EQ(stream.str(), expected);
  }
}

TEST(TextReport, WidthsCountCharactersNotBytes) {
  // "Имя" and "Хост": three and four characters, six and eight bytes.
  std::ostringstream stream;
  {
    TTextReportWriter writer(stream);
    // The first column is 4 wide because of "abcd" and the second 4 because of its header.
    // Counting bytes would have made them 6 and 8.
    WriteTable(writer, "x", "Отчёт",
               {"\xD0\x98\xD0\xBC\xD1\x8F", "\xD0\xA5\xD0\xBE\xD1\x81\xD1\x82"},
               {{"ab", "\xC3\xA9"}, {"abcd", "z"}});
  }
  EXPECT_EQ(stream.str(),
            "\xEF\xBB\xBF\xD0\x9E\xD1\x82\xD1\x87\xD1\x91\xD1\x82\r\n"
            " \xD0\x98\xD0\xBC\xD1\x8F \xD0\xA5\xD0\xBE\xD1\x81\xD1\x82\r\n"
            "==== ====\r\n"
            "  ab    \xC3\xA9\r\n"
            "abcd    z\r\n");
}

TEST(TextReport, SummaryLineBreaksAndUnfinishedTable) {
  std::ostringstream stream;
  {
    TTextReportWriter writer(stream);
    writer.BeginTable("x", "T");
    writer.WriteHeader({"A", "B"});
    writer.BeginRecord();
    // CR and LF each become a space, so the text takes 8 characters with two spaces in the middle.
    // In the next value the tab becomes one space and the control byte one U+FFFD, which makes it
    // 5 characters wide.
    writer.WriteValue("one\r\ntwo");
    writer.WriteValue("t\tab\x01");
    writer.EndRecord();
    writer.BeginSummary();
    writer.WriteValue("s");
    writer.WriteValue("");
    writer.EndSummary();
    // No record or summary is open any more, so the value is refused, and nothing of it may show
    // up in the output.
    EXPECT_THROW(writer.WriteValue("too many"), InvalidOperationException);
    // No EndTable: finishing writes what was collected.
  }
  EXPECT_EQ(stream.str(),
            "\xEF\xBB\xBFT\r\n"
            "       A     B\r\n"
            "======== =====\r\n"
            "one  two t ab\xEF\xBF\xBD\r\n"
            "       s      \r\n");
}

// ---------------------------------------------------------------- XML

TEST(XmlReport, ElementNamesFromHeaders) {
  // Copied into a string because a later setlocale call may overwrite the buffer that the returned
  // pointer refers to.
  std::string previous = std::setlocale(LC_CTYPE, nullptr);
  // Some headers need letters outside ASCII put into lower case, which the C library's functions
  // do not do in the plain "C" locale.
  ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
  struct Case {
    const char* header;
    const char* json;
    const char* xml;
  };
  // JSON names are in lower case with '-' for spaces. XML names start from that, replace other
  // characters that do not fit with '-' and put '_' in front when the first character cannot start
  // a name. "Port (TCP)" gives "port-(tcp)" and then "port--tcp-". The colon is replaced too, as
  // XML uses it for namespace prefixes. An empty header still needs a name and gets "_".
  const Case cases[] = {
      {"Name", "name", "name"},
      {"Valid to", "valid-to", "valid-to"},
      {"Port (TCP)", "port-(tcp)", "port--tcp-"},
      {"O'Brien", "o'brien", "o-brien"},
      {"a:b", "a:b", "a-b"},
      {"1st", "1st", "_1st"},
      {"-x", "-x", "_-x"},
      {"", "", "_"},
      {"\xD0\x98\xD0\xBC\xD1\x8F", "\xD0\xB8\xD0\xBC\xD1\x8F", "\xD0\xB8\xD0\xBC\xD1\x8F"},
      {"\xC3\x84nderung am", "\xC3\xA4nderung-am", "\xC3\xA4nderung-am"},
      {"\xE5\x90\x8D\xE5\x89\x8D", "\xE5\x90\x8D\xE5\x89\x8D", "\xE5\x90\x8D\xE5\x89\x8D"},
      {"a<b>&\"c\"", "a<b>&\"c\"", "a-b---c-"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.header);
    EXPECT_EQ(ReportColumnName(c.header), c.json);
    EXPECT_EQ(ReportXmlElementName(c.header), c.xml);
  }

  // Every one of them makes a document an XML parser accepts.
  std::ostringstream stream;
  {
    TXMLReportWriter writer(stream);
    std::vector<std::string> header;
    std::vector<std::string> record;
    for (const auto& c : cases) {
      header.push_back(c.header);
      // Using the JSON name as the value puts quotes, '&' and angle brackets into element text, so
      // escaping is checked along with the names.
      record.push_back(c.json);
    }
    WriteTable(writer, "t", "", header, {record});
  }
  // Restored before the first ASSERT below, which would leave the test early on failure and let
  // the changed locale leak into other tests.
  std::setlocale(LC_CTYPE, previous.c_str());
  XmlElement root;
  std::string error;
  ASSERT_TRUE(ParseXml(stream.str(), root, error)) << error << "\n" << stream.str();
  // The table has no caption, so records is its first child here.
  const XmlElement& values = root.Children.at(0).Children.at(0).Children.at(0);
  ASSERT_EQ(values.Children.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(values.Children[i].Name, cases[i].xml);
    EXPECT_EQ(values.Children[i].Text, cases[i].json);
  }
}

TEST(XmlReport, SummaryTakesThePlaceOfTheRecordsEnd) {
  std::ostringstream stream;
  {
    TXMLReportWriter writer(stream);
    EXPECT_FALSE(writer.IsVisualFormat());
    writer.BeginTable("a&b", "Caption");
    writer.WriteHeader({"Valid to", "Count"});
    writer.BeginRecord();
    writer.WriteValue("x");
    writer.WriteValue("1");
    writer.EndRecord();
    // Has to close the records element before opening the summary. EndTable must then not close
    // records a second time, while for the table after it, which has no summary, it still has to.
    writer.BeginSummary();
    writer.WriteValue("all");
    writer.WriteValue("1");
    writer.EndSummary();
    writer.EndTable();
    // A table without records keeps an empty records element, so a reader finds the same structure
    // in both cases.
    WriteTable(writer, "", "", {"Empty"}, {});
    writer.Finish();
  }
  EXPECT_EQ(stream.str(),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
            "<root>\r\n"
            " <table id=\"a&amp;b\">\r\n"
            "  <caption>Caption</caption>\r\n"
            "  <records>\r\n"
            "   <record>\r\n"
            "    <valid-to>x</valid-to>\r\n"
            "    <count>1</count>\r\n"
            "   </record>\r\n"
            "  </records>\r\n"
            "  <summary>\r\n"
            "   <valid-to>all</valid-to>\r\n"
            "   <count>1</count>\r\n"
            "  </summary>\r\n"
            " </table>\r\n"
            " <table>\r\n"
            "  <records>\r\n"
            "  </records>\r\n"
            " </table>\r\n"
            "</root>\r\n");
  XmlElement root;
  std::string error;
  ASSERT_TRUE(ParseXml(stream.str(), root, error)) << error;
  EXPECT_EQ(root.Children.at(0).Attributes.at("id"), "a&b");
}

TEST(XmlReport, TooManyValuesRaise) {
  std::ostringstream stream;
  TXMLReportWriter writer(stream);
  writer.BeginTable("t", "");
  writer.WriteHeader({"A"});
  writer.BeginRecord();
  writer.WriteValue("1");
  EXPECT_THROW(writer.WriteValue("2"), InvalidOperationException);
}

// ---------------------------------------------------------------- JSON

TEST(JsonWriter, NumbersAndStrings) {
  struct Case {
    const char* value;
    std::optional<std::string> number;
  };
  // The result is the text to write as a JSON number, or nullopt when the value must stay a
  // string. The whole value has to be an optional sign and ASCII digits, from -9223372036854775808
  // to 18446744073709551615; one step beyond either end is a string again. JSON allows neither a
  // plus sign nor leading zeros, so "+5" becomes "5" and "007" becomes "7".
  const Case cases[] = {
      {"A", std::nullopt},
      {"443", "443"},
      {"-1", "-1"},
      {"12abc", std::nullopt},
      {"007", "7"},
      {"+5", "5"},
      {"-0", "0"},
      {"", std::nullopt},
      {"-", std::nullopt},
      {"+", std::nullopt},
      {" 1", std::nullopt},
      {"1 ", std::nullopt},
      {"1.5", std::nullopt},
      {"0x1F", std::nullopt},
      {"9223372036854775807", "9223372036854775807"},
      {"9223372036854775808", "9223372036854775808"},
      {"18446744073709551615", "18446744073709551615"},
      {"18446744073709551616", std::nullopt},
      {"-9223372036854775808", "-9223372036854775808"},
      {"-9223372036854775809", std::nullopt},
      {"\xD9\xA3", std::nullopt},  // an Arabic-Indic digit is not a decimal digit here
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(TJsonWriter::NumberText(c.value), c.number);
  }
}

TEST(JsonWriter, StringEscapes) {
  EXPECT_EQ(TJsonWriter::QuoteString("a\"b\\c/d"), "\"a\\\"b\\\\c/d\"");
  EXPECT_EQ(TJsonWriter::QuoteString(std::string("\b\f\n\r\t\x01\x1F\0", 8)),
            "\"\\b\\f\\n\\r\\t\\u0001\\u001f\\u0000\"");
  // JSON requires escapes just below 0x20, so 7F and the UTF-8 bytes go through as they are.
  EXPECT_EQ(TJsonWriter::QuoteString("\xC3\xBC\x7F"), "\"\xC3\xBC\x7F\"");
}

TEST(JsonWriter, NestingRules) {
  struct Case {
    const char* name;
    void (*misuse)(TJsonWriter&);
    const char* message;
  };
  // Each function starts with a new writer and ends with the one call that breaks a rule; the
  // calls before it set up valid nesting. The outermost object has no name, hence the empty
  // string.
  const Case cases[] = {
      {"array in array",
       [](TJsonWriter& w) {
         w.BeginObject("");
         w.BeginArray("a");
         w.BeginArray("b");
       },
       "Arrays can only contain objects"},
      {"close with nothing open", [](TJsonWriter& w) { w.EndContainer(); },
       "No open array or object to close"},
      {"value outside any container", [](TJsonWriter& w) { w.WriteValue("a", "1"); },
       "No open container to write a value."},
      {"value in an array",
       [](TJsonWriter& w) {
         w.BeginObject("");
         w.BeginArray("a");
         w.WriteValue("b", "1");
       },
       "Values can only be written within an object."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::ostringstream stream;
    TJsonWriter writer(stream);
    try {
      c.misuse(writer);
      ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
  }
}

TEST(JsonReport, EmptyTableAndSummary) {
  std::ostringstream stream;
  {
    TJSONReportWriter writer(stream);
    EXPECT_FALSE(writer.IsVisualFormat());
    WriteTable(writer, "empty", "", {"A"}, {});
    writer.BeginTable("", "Sums");
    writer.WriteHeader({"Valid to", "Count"});
    writer.BeginRecord();
    writer.WriteValue("x\"y");
    writer.WriteValue("2");
    writer.EndRecord();
    // Closes the records array first, so "summary" becomes a member of the table object next to
    // "records".
    writer.BeginSummary();
    writer.WriteValue("all");
    writer.WriteValue("-2");
    writer.EndSummary();
    writer.EndTable();
  }
  const std::string text = stream.str();
  // An empty array still gets its line break, which leaves a blank line between the brackets.
  // Missing ids and captions are left out, and "2" and "-2" appear without quotes. Nothing follows
  // the last brace, not even a line break.
  EXPECT_EQ(text,
            "{\r\n"
            " \"tables\": [\r\n"
            "  {\r\n"
            "   \"id\": \"empty\",\r\n"
            "   \"records\": [\r\n"
            "\r\n"
            "   ]\r\n"
            "  },\r\n"
            "  {\r\n"
            "   \"caption\": \"Sums\",\r\n"
            "   \"records\": [\r\n"
            "    {\r\n"
            "     \"valid-to\": \"x\\\"y\",\r\n"
            "     \"count\": 2\r\n"
            "    }\r\n"
            "   ],\r\n"
            "   \"summary\": {\r\n"
            "    \"valid-to\": \"all\",\r\n"
            "    \"count\": -2\r\n"
            "   }\r\n"
            "  }\r\n"
            " ]\r\n"
            "}");
  const nlohmann::json document = nlohmann::json::parse(text);
  EXPECT_EQ(document["tables"][1]["summary"]["count"], -2);
  EXPECT_EQ(document["tables"][1]["records"][0]["valid-to"], "x\"y");
}

TEST(JsonReport, FinishClosesEverythingOnce) {
  std::ostringstream stream;
  TJSONReportWriter writer(stream);
  writer.BeginTable("t", "");
  writer.WriteHeader({"A"});
  writer.BeginRecord();
  writer.WriteValue("1");
  // Called with the record, the records array, the table and the outer containers all open. It has
  // to close them from the inside out for the text to parse.
  writer.Finish();
  // Copied before the second Finish, so that any bytes it added would show up in the comparison.
  const std::string finished = stream.str();
  writer.Finish();
  EXPECT_EQ(stream.str(), finished);
  EXPECT_EQ(nlohmann::json::parse(finished)["tables"][0]["records"][0]["a"], 1);
  EXPECT_EQ(finished.back(), '}');
}

}  // namespace
}  // namespace orvelle
