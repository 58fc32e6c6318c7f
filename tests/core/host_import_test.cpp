/*
 * Pins down how text becomes host entries, whether it is a whole list, one typed host or a file on
 * disk. Tables pair an input with the address and port expected from it, and the split of a single
 * host is also run through the list parser so that the two can't drift apart. The file tests write
 * to a temporary path and check the size limit and that an error names the path.
 */
#include "core/host_import.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "security/runtime/exceptions.h"
#include "security/runtime/utf8.h"

namespace orvelle {
namespace {

using Entries = std::vector<THostImportEntry>;

// An empty expected list means that the text adds no host. Where the text gives no usable port,
// the entry is expected with 443.
struct ImportCase {
  const char* name;
  std::string text;
  Entries expected;
};

// The separators differ on a bad port. A comma splits the name off first, so "h,65536" gives h
// with 443; after a colon the whole text stays the address, so "h:65536" gives "h:65536" with 443.
// Without brackets "2001:db8::1" isn't split, or its last group would be taken for a port. In the
// ill-formed case the byte C3 lacks its continuation byte, so it alone becomes U+FFFD (EF BF BD)
// and the bracket after it survives.
TEST(HostImportParser, Table) {
  const ImportCase cases[] = {
      {"bare name", "example.com", {{"example.com", 443}}},
      {"colon port", "example.com:8443", {{"example.com", 8443}}},
      {"comma port with blanks", "  example.com , 8443  ", {{"example.com", 8443}}},
      {"IPv6 without port taken whole", "2001:db8::1", {{"2001:db8::1", 443}}},
      {"IPv6 in brackets with a port", "[::1]:47600", {{"::1", 47600}}},
      {"IPv6 in brackets alone", " [2001:db8::1] ", {{"2001:db8::1", 443}}},
      {"IPv6 in brackets, comma port", "[::1] , 8443", {{"::1", 8443}}},
      {"brackets with letters for a port taken whole", "[::1]:https", {{"[::1]:https", 443}}},
      {"brackets with port 0 taken whole", "[::1]:0", {{"[::1]:0", 443}}},
      {"brackets with port 65536 taken whole", "[::1]:65536", {{"[::1]:65536", 443}}},
      {"empty brackets add nothing", "[]:80", {}},
      {"colon letters taken whole", "example.com:https", {{"example.com:https", 443}}},
      {"comma letters", "example.com,https", {{"example.com", 443}}},
      {"comments and empty lines", "# list\n\n  \na.example\n#b.example", {{"a.example", 443}}},
      {"leading comma adds nothing", ",8443", {}},
      {"byte-order mark dropped",
       "\xEF\xBB\xBF"
       "a.example",
       {{"a.example", 443}}},
      {"CR LF, CR and LF", "a\r\nb\rc\nd", {{"a", 443}, {"b", 443}, {"c", 443}, {"d", 443}}},
      {"port 0 after comma", "h,0", {{"h", 443}}},
      {"port 65535 after comma", "h,65535", {{"h", 65535}}},
      {"port 65536 after comma", "h,65536", {{"h", 443}}},
      {"port -1 after comma", "h,-1", {{"h", 443}}},
      {"port 70000 after comma", "h,70000", {{"h", 443}}},
      {"port 0 after colon", "h:0", {{"h:0", 443}}},
      {"port 65535 after colon", "h:65535", {{"h", 65535}}},
      {"port 65536 after colon", "h:65536", {{"h:65536", 443}}},
      {"port -1 after colon", "h:-1", {{"h:-1", 443}}},
      {"blank before colon", "h :80", {{"h", 80}}},
      {"tab separated blanks", "\th\t,\t80\t", {{"h", 80}}},
      {"ill-formed UTF-8", "caf\xC3(.example", {{"caf\xEF\xBF\xBD(.example", 443}}},
      {"empty text", "", {}},
  };
  for (const ImportCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ParseHostImportText(c.text), c.expected);
  }
}

// One host as typed into the host dialog is split as a line of a list is:
// the port is told apart from none, so that "h:443" names a port and "h"
// does not.
TEST(HostAndPort, SplitsAsAListLineIs) {
  // Port 0 stands for "no port given". "h:0" ends with Port 0 as well, but its address keeps the
  // colon text, because 0 isn't accepted as a port.
  const struct {
    const char* text;
    THostAndPort expected;
  } cases[] = {
      {"example.com", {"example.com", 0}},
      {" example.com:8443 ", {"example.com", 8443}},
      {"example.com:443", {"example.com", 443}},
      {"[::1]:14444", {"::1", 14444}},
      {"[2001:db8::1]", {"2001:db8::1", 0}},
      {"2001:db8::1", {"2001:db8::1", 0}},
      {"[::1]:https", {"[::1]:https", 0}},
      {"h:0", {"h:0", 0}},
      {"h:65536", {"h:65536", 0}},
      {"h :80", {"h", 80}},
      {"", {"", 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const THostAndPort host = SplitHostAndPort(c.text);
    EXPECT_EQ(host, c.expected);
    // An empty address must add no entry, and Port 0 must become 443 here: "h" and "h:443" split
    // differently but list as the same entry.
    const Entries listed = ParseHostImportText(c.text);
    if (host.Address.empty()) {
      EXPECT_TRUE(listed.empty());
    } else {
      EXPECT_EQ(listed, (Entries{{host.Address, host.Port != 0 ? host.Port : 443}}));
    }
  }
}

TEST(HostImportParser, LongLineAndManyLines) {
  // 1 << 20 is a name of 1048576 characters, which must come through whole with its port still
  // split off.
  const std::string longName(1 << 20, 'a');
  Entries one = ParseHostImportText(longName + ":8443");
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].Address.size(), longName.size());
  EXPECT_EQ(one[0].Port, 8443);

  std::string many;
  for (int i = 0; i < 100000; ++i) many += "host" + std::to_string(i) + ".example,8443\n";
  Entries all = ParseHostImportText(many);
  ASSERT_EQ(all.size(), 100000u);
  EXPECT_EQ(all.back().Address, "host99999.example");
}

TEST(HostImportParser, FixtureList) {
  const std::string text =
      ReadHostImportFile(std::string(ORVELLE_SOURCE_DIR) + "/tests/core/fixtures/host_list.txt");
  EXPECT_EQ(ParseHostImportText(text), (Entries{{"www.example.com", 443},
                                                {"mail.example.org", 993},
                                                {"shop.example.net", 8443},
                                                {"2001:db8::10", 443},
                                                {"legacy.example.com", 443}}));
}

class HostImportFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run side by side off each other's file. Only the
    // path is formed here, so a test that doesn't call Write finds no file.
    path_ = std::filesystem::temp_directory_path() /
            ("orvelle-import-" + std::to_string(::getpid()) + ".txt");
  }
  // remove() returns false for a path that doesn't exist and doesn't throw, so the missing-file
  // test can end the same way.
  void TearDown() override { std::filesystem::remove(path_); }
  // The stream is a temporary that is closed at the end of the statement, so the bytes can be read
  // back at once. Opening it truncates, so a second Write replaces the first.
  void Write(const std::string& text) { std::ofstream(path_, std::ios::binary) << text; }
  std::filesystem::path path_;
};

TEST_F(HostImportFile, ReadsUpToTheLimitAndRefusesOneByteMore) {
  Write(std::string(kMaxHostImportFileSize, '#'));
  EXPECT_EQ(ReadHostImportFile(path_.string()).size(), kMaxHostImportFileSize);
  Write(std::string(kMaxHostImportFileSize + 1, '#'));
  try {
    ReadHostImportFile(path_.string());
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_NE(std::string(e.what()).find(path_.string()), std::string::npos);
  }
}

TEST_F(HostImportFile, MissingFileNamesTheFile) {
  try {
    ReadHostImportFile(path_.string());
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_NE(std::string(e.what()).find(path_.string()), std::string::npos);
  }
}

}  // namespace
}  // namespace orvelle
