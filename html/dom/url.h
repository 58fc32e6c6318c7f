#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "security/runtime/types.h"

namespace orvelle {

// A URL split into its parts; an empty text means the part is absent.
struct TVellumUrl {
  std::string Url;        // the whole text
  std::string Scheme;     // without the ":"
  std::string Authority;  // without the leading "//"
  std::string Path;
  std::string Query;     // without the "?"
  std::string Fragment;  // without the "#"
};

// Splits a URL (RFC 3986 section 3, leniently: a scheme may start with a
// digit, so a drive letter counts as one; "#" ends the query part).
TVellumUrl ParseUrl(std::string_view text);
// Composes a URL from its parts; empty parts are left out.
TVellumUrl BuildUrl(std::string_view scheme, std::string_view authority, std::string_view path,
                    std::string_view query, std::string_view fragment);

inline bool HasScheme(const TVellumUrl& url) {
  return !url.Scheme.empty();
}
inline bool HasAuthority(const TVellumUrl& url) {
  return !url.Authority.empty();
}
inline bool HasPath(const TVellumUrl& url) {
  return !url.Path.empty();
}
inline bool HasQuery(const TVellumUrl& url) {
  return !url.Query.empty();
}
inline bool IsAbsolutePath(std::string_view path) {
  return !path.empty() && path[0] == '/';
}

// The path up to and including its last "/"; "." when it has none.
std::string ExtractUrlDirectory(std::string_view path);
// base, "/" when both are non-empty and base does not end in "/", relative.
std::string JoinUrlPath(std::string_view base, std::string_view relative);
// RFC 3986 5.2.3, merge paths (dot segments are kept): an absolute relative
// path as it is; relative to a base path without "/", the relative path
// alone; otherwise the base's directory joined with it.
std::string MergeUrlPath(std::string_view basePath, std::string_view relativePath);
// RFC 3986 5.2.2, transform references, without removing dot segments.
TVellumUrl ResolveUrl(const TVellumUrl& base, const TVellumUrl& reference);

// The bytes of a "data:" URI whose data is base64 (";base64," marks it; the
// media type is not looked at). Nothing for any other URI, for empty data or
// an empty result, and for data that is not base64: ASCII white space is
// skipped, any other character outside the alphabet or misplaced padding
// makes the URI undecodable.
std::optional<TBytes> DecodeDataUri(std::string_view uri);

}  // namespace orvelle
