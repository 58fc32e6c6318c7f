// URL parsing and resolution and data-URI decoding on arbitrary text. Checks:
// a reference with a scheme resolves to itself, building a URL from parsed
// parts keeps its query and fragment, decoded data is at most three quarters
// of the input's length.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "html/dom/url.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace orvelle;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // Two inputs: the text up to the first NUL, and the rest.
  const size_t nul = text.find('\0');
  const std::string_view first = text.substr(0, nul);
  const std::string_view second = nul == std::string_view::npos ? text : text.substr(nul + 1);

  static const TVellumUrl kBase = ParseUrl("http://a/b/c/d;p?q");
  const TVellumUrl ref = ParseUrl(first);
  Check(ref.Url == first);
  const TVellumUrl rebuilt =
      ParseUrl(BuildUrl(ref.Scheme, ref.Authority, ref.Path, ref.Query, ref.Fragment).Url);
  Check(rebuilt.Query == ref.Query && rebuilt.Fragment == ref.Fragment);
  const TVellumUrl resolved = ResolveUrl(kBase, ref);
  if (HasScheme(ref)) Check(resolved.Url == ref.Url);
  const TVellumUrl other = ParseUrl(second);
  const TVellumUrl resolved2 = ResolveUrl(other, ref);
  if (HasScheme(ref)) Check(resolved2.Url == ref.Url);

  if (const auto bytes = DecodeDataUri(text)) Check(bytes->size() * 4 <= text.size() * 3);
  return 0;
}
