#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "security/runtime/types.h"
#include "security/x509/asn1/asn1_descriptions.h"
#include "security/x509/asn1/lexem.h"

namespace orvelle {

// How closely a decode holds the data to its schema. drLenient is the
// catalogue's reading: octets after the last element a schema takes, and an
// element that no field of a SEQUENCE takes, are passed over. Key files rely
// on it (a PKCS #8 key of RFC 5958 may carry attributes and its public key
// after the fields its schema names). drExact allows what DER allows (X.690
// 10): such octets, anywhere in the value, make the data not fit; so it
// reads certificates, CRLs and extension values, where what is passed over
// could hide a field from the checks. Indefinite and non-minimal lengths
// are read either way.
enum class TScDERReading { drLenient, drExact };

// Decodes DER (and BER indefinite lengths) against a schema of the catalogue
// and encodes a filled schema as DER. Schemas compile once per process; each
// load works on a private copy. A copy that a compiler no longer needs is
// kept by the thread (one per schema) and put back into the template's state
// for the next load, so decoding does not copy the schema element by element
// each time. One compiler serves one thread at a time.
//
// Decode results: true when the data fits the schema, false when it does not
// (wrong tag, missing element, bad primitive length, ...). Broken framing
// (a header past its parent's end, more than 8 length octets, nesting deeper
// than kMaxNestingDepth, a missing end-of-contents) raises EScError
// seWrongDataFormat. Neither ever reads outside the given octets.
class TScASN1Compiler {
 public:
  // Constructed values nested deeper than this are refused.
  static constexpr int kMaxNestingDepth = 64;
  // Elements one decode may create for array items and open content (each
  // costs a copy of its template). Real certificates need a few hundred;
  // the bound keeps a hostile list of tiny items from taking the memory.
  static constexpr int64_t kDefaultMaxElements = 1000000;

  TScASN1Compiler();
  ~TScASN1Compiler();
  TScASN1Compiler(const TScASN1Compiler&) = delete;
  TScASN1Compiler& operator=(const TScASN1Compiler&) = delete;

  // An empty value tree for the description, to be filled and encoded.
  bool InitStructure(TScASN1Description description);
  bool Decode(TScASN1Description description, std::span<const uint8_t> data);
  // The same over `count` octets of `data` from `offset`; a range outside
  // `data` raises seInvalidInputArgs.
  bool DecodeRange(TScASN1Description description, std::span<const uint8_t> data, size_t offset,
                   size_t count);
  // DER of the current tree.
  TBytes Encode();

  // The element of that name (a decided CHOICE resolved to its alternative);
  // nullptr without a tree; raises seLexemNotFound when absent.
  TScLexemInfo* GetLexem(std::string_view name);
  // The first top-level element (for schemas whose top has no name);
  // nullptr without a tree.
  TScLexemInfo* GetFirstLexem();

  TScRootLexemInfo* Root() const { return root_.get(); }

  int64_t MaxElements() const { return maxElements_; }
  void SetMaxElements(int64_t value) { maxElements_ = value; }

  TScDERReading Reading() const { return reading_; }
  void SetReading(TScDERReading value) { reading_ = value; }

  // After a decode under drExact that met octets no field takes: the
  // element whose content holds them, as the names from the outermost
  // element down joined by "." (unnamed elements left out; empty when they
  // stand after the value or in an unnamed outermost element). nullopt
  // when the last decode fit, or did not for another reason.
  const std::optional<std::string>& UntakenOctetsIn() const { return untakenIn_; }

 private:
  void Load(TScASN1Description description);
  // Hands the current tree (if any) to this thread's spare trees.
  void ReleaseRoot();

  std::unique_ptr<TScRootLexemInfo> root_;
  TScASN1Description rootDescription_{};
  std::unique_ptr<TBytes> stream_;
  int64_t maxElements_ = kDefaultMaxElements;
  TScDERReading reading_ = TScDERReading::drLenient;
  std::optional<std::string> untakenIn_;
};

// Compiles a schema text into `root` (its children become the top-level
// elements). Raises EScError seWrongDataFormat on a syntax error; a tag
// number that is not a decimal number raises EConvertError.
void CompileASN1Schema(std::string_view text, TScRootLexemInfo& root);

// How many times the description has been compiled in this process (for
// tests of the compile-once cache).
int ASN1SchemaCompileCount(TScASN1Description description);

}  // namespace orvelle
