/*
 * Splits URL text into parts, composes parts into a URL, resolves a reference against a base and
 * decodes base64 data carried in a URI. The functions keep no state, and their results own their
 * strings. ResolveUrl takes two URLs already split, picks parts from one or the other and lets
 * BuildUrl compose the text; a relative path may go through MergeUrlPath on the way.
 */
#include "html/dom/url.h"

#include "security/runtime/base64.h"

namespace orvelle {
namespace {

bool IsSchemeChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '-' || c == '.';
}

bool IsBase64Char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '/';
}

bool IsAsciiWhitespace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

}  // namespace

TVellumUrl ParseUrl(std::string_view text) {
  TVellumUrl url;
  url.Url = text;
  std::string_view rest = text;
  // Scheme: one or more scheme characters before the first ":".
  if (const size_t colon = text.find(':'); colon != std::string_view::npos && colon > 0) {
    bool scheme = true;
    // One character outside the set rules the scheme out: in "a/b:c" the "/" comes before the
    // colon, so the whole text becomes the path.
    for (size_t i = 0; i < colon && scheme; ++i) scheme = IsSchemeChar(text[i]);
    if (scheme) {
      url.Scheme = text.substr(0, colon);
      rest = text.substr(colon + 1);
    }
  }
  // Authority: after "//", up to the first "#", "/" or "?".
  if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    const size_t end = rest.find_first_of("#/?");
    url.Authority = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
  }
  // The fragment is cut before the query, so a "?" after the "#" belongs to the fragment: "p#a?b"
  // has no query.
  if (const size_t hash = rest.find('#'); hash != std::string_view::npos) {
    url.Fragment = rest.substr(hash + 1);
    rest = rest.substr(0, hash);
  }
  if (const size_t question = rest.find('?'); question != std::string_view::npos) {
    url.Query = rest.substr(question + 1);
    rest = rest.substr(0, question);
  }
  url.Path = rest;
  return url;
}

TVellumUrl BuildUrl(std::string_view scheme, std::string_view authority, std::string_view path,
                    std::string_view query, std::string_view fragment) {
  TVellumUrl url;
  url.Scheme = scheme;
  url.Authority = authority;
  url.Path = path;
  url.Query = query;
  url.Fragment = fragment;
  if (!scheme.empty()) url.Url.append(scheme).append(":");
  if (!authority.empty()) url.Url.append("//").append(authority);
  // The path goes in as given: "//h" followed by "a" would read as the host "ha", so a relative
  // path under an authority needs its "/" before the call.
  url.Url.append(path);
  if (!query.empty()) url.Url.append("?").append(query);
  if (!fragment.empty()) url.Url.append("#").append(fragment);
  return url;
}

std::string ExtractUrlDirectory(std::string_view path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  return std::string(path.substr(0, slash + 1));
}

std::string JoinUrlPath(std::string_view base, std::string_view relative) {
  std::string out(base);
  if (!base.empty() && !relative.empty() && base.back() != '/') out += '/';
  out.append(relative);
  return out;
}

std::string MergeUrlPath(std::string_view basePath, std::string_view relativePath) {
  if (IsAbsolutePath(relativePath)) return std::string(relativePath);
  // Without a "/" in the base path there is no directory to keep.
  if (basePath.find('/') == std::string_view::npos) return std::string(relativePath);
  // The directory ends in "/", so the join adds none: "/a/b.css" and "i/c.png" give "/a/i/c.png".
  return JoinUrlPath(ExtractUrlDirectory(basePath), relativePath);
}

TVellumUrl ResolveUrl(const TVellumUrl& base, const TVellumUrl& reference) {
  if (HasScheme(reference)) return reference;
  if (HasAuthority(reference))
    return BuildUrl(base.Scheme, reference.Authority, reference.Path, reference.Query,
                    reference.Fragment);
  if (HasPath(reference)) {
    std::string path;
    if (IsAbsolutePath(reference.Path))
      path = reference.Path;
    else if (HasAuthority(base) && base.Path.empty())
      path = "/" + reference.Path;  // RFC 3986 5.2.3: keeps the host name intact
    else
      path = MergeUrlPath(base.Path, reference.Path);
    return BuildUrl(base.Scheme, base.Authority, path, reference.Query, reference.Fragment);
  }
  if (HasQuery(reference))
    return BuildUrl(base.Scheme, base.Authority, base.Path, reference.Query, reference.Fragment);
  return BuildUrl(base.Scheme, base.Authority, base.Path, base.Query, reference.Fragment);
}

std::optional<TBytes> DecodeDataUri(std::string_view uri) {
  constexpr std::string_view kMarker = ";base64,";
  const size_t marker = uri.find(kMarker);
  if (marker == std::string_view::npos) return std::nullopt;
  const std::string_view data = uri.substr(marker + kMarker.size());
  if (data.empty()) return std::nullopt;
  // RFC 4648 section 4, checked strictly before the runtime decoder runs.
  std::string clean;
  clean.reserve(data.size());
  size_t padding = 0;
  for (char c : data) {
    if (IsAsciiWhitespace(c)) continue;
    if (c == '=') {
      ++padding;
    } else if (!IsBase64Char(c) || padding > 0) {
      return std::nullopt;  // outside the alphabet, or data after padding
    }
    clean += c;
  }
  // Padding may be left out altogether, but if present it must complete a group of four: "TQ=="
  // and "TQ" pass with 2 symbols, while "TQ=" is 3 long and fails.
  const size_t symbols = clean.size() - padding;
  if (padding > 2) return std::nullopt;
  if (padding > 0 && clean.size() % 4 != 0) return std::nullopt;
  if (symbols % 4 == 1) return std::nullopt;  // no whole byte in the last group
  if (padding > 0 && symbols % 4 == 0) return std::nullopt;
  TBytes bytes = TBase64::Decode(std::string_view(clean));
  // Data of white space alone has no symbols and passes the counts above, so an empty result is
  // turned away here.
  if (bytes.empty()) return std::nullopt;
  return bytes;
}

}  // namespace orvelle
