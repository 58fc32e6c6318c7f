/*
 * Checks a URL parser, a URL builder, path helpers, reference resolution and base64 data URI
 * decoding against literal expected text. Most tests loop over a local table of cases and put the
 * input in a trace, so a failure names its row. The resolver tests feed parsed references to
 * ResolveUrl and compare the rebuilt text, so they depend on the parser tests holding first.
 */
#include <gtest/gtest.h>

#include <string>

#include "html/dom/url.h"

namespace orvelle {
namespace {

// The table fixes how the parts are cut. A "#" ends everything before it, so a later "?" belongs
// to the fragment. A ":" ends a scheme only when text stands before it and no "/" comes earlier:
// "a/b:c" and ":x" stay paths. The scheme's characters are not held to the RFC's rule of a leading
// letter, as "1a+b.c-d" and the drive letter in "C:\x" show.
TEST(Url, ParseTable) {
  struct Case {
    const char* in;
    const char *scheme, *authority, *path, *query, *fragment;
  };
  const Case cases[] = {
      {"s://h:8443/a/b?x=1#f", "s", "h:8443", "/a/b", "x=1", "f"},
      {"a/b:c", "", "", "a/b:c", "", ""},
      {"s://h/p#frag?notquery", "s", "h", "/p", "", "frag?notquery"},
      {"C:\\x", "C", "", "\\x", "", ""},
      {"", "", "", "", "", ""},
      {"//host", "", "host", "", "", ""},
      {"//host?q#f", "", "host", "", "q", "f"},
      {"?q", "", "", "", "q", ""},
      {"mailto:a@b", "mailto", "", "a@b", "", ""},
      {"1a+b.c-d:x", "1a+b.c-d", "", "x", "", ""},
      {":x", "", "", ":x", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    const TVellumUrl u = ParseUrl(c.in);
    // Url repeats the input unchanged, also for the empty string, whatever the split into parts
    // gives.
    EXPECT_EQ(u.Url, c.in);
    EXPECT_EQ(u.Scheme, c.scheme);
    EXPECT_EQ(u.Authority, c.authority);
    EXPECT_EQ(u.Path, c.path);
    EXPECT_EQ(u.Query, c.query);
    EXPECT_EQ(u.Fragment, c.fragment);
  }
  // The builder supplies the separators itself, and an empty part brings none: with just a path
  // the result is "p", without "://", "?" or "#".
  EXPECT_EQ(BuildUrl("s", "h", "/p", "q", "f").Url, "s://h/p?q#f");
  EXPECT_EQ(BuildUrl("", "", "p", "", "").Url, "p");
}

TEST(Url, PathHelpers) {
  EXPECT_EQ(ExtractUrlDirectory("/a/b/c"), "/a/b/");
  // A path without "/" has no directory to cut out, so the answer is "." and not an empty string.
  EXPECT_EQ(ExtractUrlDirectory("c"), ".");
  EXPECT_EQ(JoinUrlPath("/a", "b"), "/a/b");
  EXPECT_EQ(JoinUrlPath("/a/", "b"), "/a/b");
  EXPECT_EQ(JoinUrlPath("", "b"), "b");
  EXPECT_EQ(MergeUrlPath("/a/b", "/c"), "/c");
  // Merging replaces what follows the last "/" of the base, whereas joining appends to the whole
  // of it. For "page", which has no "/", the result is plain "c", not "./c".
  EXPECT_EQ(MergeUrlPath("/a/b", "c"), "/a/c");
  EXPECT_EQ(MergeUrlPath("page", "c"), "c");
  EXPECT_TRUE(IsAbsolutePath("/x"));
  EXPECT_FALSE(IsAbsolutePath("x"));
}

// RFC 3986 section 5.4 against its base. Where dot segments stay in the path,
// the expected text is this resolver's and the RFC's follows in the comment.
TEST(Url, ResolveRfc3986Examples) {
  // The ";p" is part of the last path segment and goes with it when a relative path is merged. The
  // query "q" survives only for references that have neither a path nor a query, such as "#s" and
  // the empty one.
  const TVellumUrl base = ParseUrl("http://a/b/c/d;p?q");
  struct Case {
    const char* ref;
    const char* out;
  };
  const Case cases[] = {
      // 5.4.1 normal examples
      {"g:h", "g:h"},
      {"g", "http://a/b/c/g"},
      {"./g", "http://a/b/c/./g"},  // RFC: http://a/b/c/g
      {"g/", "http://a/b/c/g/"},
      {"/g", "http://a/g"},
      {"//g", "http://g"},
      {"?y", "http://a/b/c/d;p?y"},
      {"g?y", "http://a/b/c/g?y"},
      {"#s", "http://a/b/c/d;p?q#s"},
      {"g#s", "http://a/b/c/g#s"},
      {"g?y#s", "http://a/b/c/g?y#s"},
      {";x", "http://a/b/c/;x"},
      {"g;x", "http://a/b/c/g;x"},
      {"g;x?y#s", "http://a/b/c/g;x?y#s"},
      {"", "http://a/b/c/d;p?q"},
      {".", "http://a/b/c/."},              // RFC: http://a/b/c/
      {"./", "http://a/b/c/./"},            // RFC: http://a/b/c/
      {"..", "http://a/b/c/.."},            // RFC: http://a/b/
      {"../", "http://a/b/c/../"},          // RFC: http://a/b/
      {"../g", "http://a/b/c/../g"},        // RFC: http://a/b/g
      {"../..", "http://a/b/c/../.."},      // RFC: http://a/
      {"../../", "http://a/b/c/../../"},    // RFC: http://a/
      {"../../g", "http://a/b/c/../../g"},  // RFC: http://a/g
      // 5.4.2 abnormal examples
      {"../../../g", "http://a/b/c/../../../g"},        // RFC: http://a/g
      {"../../../../g", "http://a/b/c/../../../../g"},  // RFC: http://a/g
      {"/./g", "http://a/./g"},                         // RFC: http://a/g
      {"/../g", "http://a/../g"},                       // RFC: http://a/g
      {"g.", "http://a/b/c/g."},
      {".g", "http://a/b/c/.g"},
      {"g..", "http://a/b/c/g.."},
      {"..g", "http://a/b/c/..g"},
      {"./../g", "http://a/b/c/./../g"},          // RFC: http://a/b/g
      {"./g/.", "http://a/b/c/./g/."},            // RFC: http://a/b/c/g/
      {"g/./h", "http://a/b/c/g/./h"},            // RFC: http://a/b/c/g/h
      {"g/../h", "http://a/b/c/g/../h"},          // RFC: http://a/b/c/h
      {"g;x=1/./y", "http://a/b/c/g;x=1/./y"},    // RFC: http://a/b/c/g;x=1/y
      {"g;x=1/../y", "http://a/b/c/g;x=1/../y"},  // RFC: http://a/b/c/y
      {"g?y/./x", "http://a/b/c/g?y/./x"},
      {"g?y/../x", "http://a/b/c/g?y/../x"},
      {"g#s/./x", "http://a/b/c/g#s/./x"},
      {"g#s/../x", "http://a/b/c/g#s/../x"},
      {"http:g", "http:g"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ref);
    EXPECT_EQ(ResolveUrl(base, ParseUrl(c.ref)).Url, c.out);
  }
}

TEST(Url, ResolveAgainstPagesAndBasesWithoutADirectory) {
  const TVellumUrl page = ParseUrl("s://h/dir/page.html?v=2");
  EXPECT_EQ(ResolveUrl(page, ParseUrl("img/x.png")).Url, "s://h/dir/img/x.png");
  EXPECT_EQ(ResolveUrl(page, ParseUrl("/x.png")).Url, "s://h/x.png");
  const TVellumUrl top = ResolveUrl(page, ParseUrl("#top"));
  EXPECT_EQ(top.Url, "s://h/dir/page.html?v=2#top");
  // The parts must agree with the rebuilt text, since callers may read Path or Fragment without
  // parsing Url again.
  EXPECT_EQ(top.Path, "/dir/page.html");
  EXPECT_EQ(top.Fragment, "top");
  // An authority with an empty path: "/" keeps the host name intact.
  EXPECT_EQ(ResolveUrl(ParseUrl("s://h"), ParseUrl("x")).Url, "s://h/x");
  // A base path without "/": the reference alone.
  EXPECT_EQ(ResolveUrl(ParseUrl("s:page"), ParseUrl("x")).Url, "s:x");
}

// Decoding needs the exact lower-case ";base64," marker and a payload that is not empty. White
// space inside the payload is skipped. Padding may be missing altogether ("Zm9vYg" gives "foob"),
// but half of it is an error ("Zg="), as is data after it. In "Zm9vY" the fifth character carries
// 6 bits, too few for a byte, so the input is refused.
TEST(DataUri, Rfc4648VectorsAndErrors) {
  struct Case {
    const char* uri;
    bool ok;
    const char* bytes;
  };
  const Case cases[] = {
      {"data:text/plain;base64,Zg==", true, "f"},
      {"data:;base64,Zm8=", true, "fo"},
      {"data:;base64,Zm9v", true, "foo"},
      {"data:;base64,Zm9vYg==", true, "foob"},
      {"data:;base64,Zm9vYmE=", true, "fooba"},
      {"data:;base64,Zm9vYmFy", true, "foobar"},
      {"data:;base64,", false, ""},
      {"data:;base64,====", false, ""},
      {"data:text/plain,foobar", false, ""},
      {"data:text/plain;BASE64,Zm9v", false, ""},
      {"data:;base64,Zm9v\r\n YmFy\t", true, "foobar"},
      {"data:;base64,Zm9v!mFy", false, ""},
      {"data:;base64,Zm9v%mFy", false, ""},
      {"data:;base64,Zg==Zm9v", false, ""},
      {"data:;base64,Z===", false, ""},
      {"data:;base64,Zg=", false, ""},
      {"data:;base64,Zm9vY", false, ""},
      {"data:;base64,Zm9vYg", true, "foob"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.uri);
    const auto bytes = DecodeDataUri(c.uri);
    // Must be an ASSERT: the code below reads through the optional, which is undefined when it is
    // empty. A mismatch ends the test, so later rows do not run.
    ASSERT_EQ(bytes.has_value(), c.ok);
    if (c.ok) {
      EXPECT_EQ(std::string(bytes->begin(), bytes->end()), c.bytes);
    }
  }
}

}  // namespace
}  // namespace orvelle
