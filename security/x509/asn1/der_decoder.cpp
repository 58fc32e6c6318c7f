#include <optional>

#include "security/runtime/exceptions.h"
#include "security/x509/asn1/asn1_compiler.h"
#include "security/x509/asn1/asn1_conversions.h"
#include "security/x509/asn1/asn1_internal.h"

// The decoder walks a copy of a compiled schema over the octets of one value.
// Positions passed around are relative to the content of the element being
// read; every octet read is checked against that element's extent, and every
// element's extent lies inside its parent's, so nothing is read outside the
// input whatever lengths the data claims.

namespace orvelle::asn1_detail {

namespace {

[[noreturn]] void FramingError() {
  throw EScError(TScErrorCode::seWrongDataFormat);
}

struct Header {
  uint8_t Tag = 0;
  bool Indefinite = false;
  uint64_t Length = 0;
};

bool IsOptional(const TScLexemInfo& e) {
  return e.Flags.contains(TScLexemFlag::lfOptional);
}
bool IsChoice(const TScLexemInfo& e) {
  return e.Data.DataType == TScASN1DataType::dtChoice ||
         e.Data.DataType == TScASN1DataType::dtSimpleChoice;
}
// Context-specific tag with the constructed bit: an explicit wrapper. (An
// implicit tag is handled before this is asked.)
bool HasExplicitTag(const TScLexemInfo& e) {
  return e.Tag != kAnyTag && (e.Tag & 0x80) != 0 && !e.Flags.contains(TScLexemFlag::lfImplicit);
}
bool IsContextSpecific(uint8_t tag) {
  return (tag & 0xC0) == 0x80;
}
bool IsEndOfContents(const Header& h) {
  return h.Tag == 0 && !h.Indefinite && h.Length == 0;
}

class Decoder {
 public:
  Decoder(const TBytes& stream, int64_t maxElements, TScDERReading reading)
      : s_(stream), budget_(maxElements), exact_(reading == TScDERReading::drExact) {}

  // What a decode of content covers: an element's whole content, or one
  // round of an array item's template, after which the next item begins.
  enum class TReach { rcWholeContent, rcOneItem };

  // Decodes the content of a complex element against its template children
  // (or, for open content, element by element), from `pos` on.
  bool DecodeContent(TScComplexLexemInfo& p, int64_t& pos, TReach reach = TReach::rcWholeContent) {
    DepthGuard guard(depth_);
    if (!DecodeChildren(p, pos)) return false;
    // Read exactly, what the schema did not take of a definite content (an
    // element no field takes, octets after the last field) makes the value
    // undecodable. An indefinite content ends at its end-of-contents, which
    // the caller finds right after the last field or not at all.
    if (!exact_ || reach == TReach::rcOneItem || p.Data.Indefinite || pos == p.Data.Size) {
      return true;
    }
    return Untaken(p);
  }

  // The element whose content holds octets no field takes, once the exact
  // reading has met them; nullptr before.
  const TScLexemInfo* UntakenIn() const { return untaken_; }

 private:
  bool DecodeChildren(TScComplexLexemInfo& p, int64_t& pos) {
    auto& kids = p.Children;
    const size_t templateCount = p.IsOpen ? 0 : kids.size();
    size_t ci = 0;
    for (;;) {
      if (!p.IsOpen && ci >= templateCount) return true;  // the rest: see DecodeContent
      if (Remaining(p, pos) < 2) return RestOptional(p, ci, templateCount);

      if (p.IsOpen) {
        const int64_t start = pos;
        Header h = ReadHeader(p, pos);
        if (!Fits(h, p, pos)) return false;
        if (IsEndOfContents(h)) {
          pos -= 2;
          return true;
        }
        if (!Spend(1)) return false;
        TScLexemInfo* child = p.AddChild(TScASN1DataType::dtAny, false);
        child->Flags.insert(TScLexemFlag::lfOptional);
        child->Tag = kAnyTag;
        TScASN1DataType actual;
        if (!AnyType(p, h, pos, actual)) return false;
        if (!Record(p, *child, h, start, pos, actual)) return false;
        continue;
      }

      if (kids[ci]->Data.DataType == TScASN1DataType::dtImplicitArray) {
        if (!DecodeImplicitArray(p, static_cast<TScArrayLexemInfo&>(*kids[ci]), pos)) return false;
        ++ci;
        continue;
      }

      const int64_t start = pos;
      Header h = ReadHeader(p, pos);
      if (!Fits(h, p, pos)) return false;
      if (IsEndOfContents(h) && p.Data.Indefinite) {
        if (!RestOptional(p, ci, templateCount)) return false;
        pos -= 2;
        return true;
      }
      for (;;) {
        if (Accepts(*kids[ci], h.Tag)) break;
        if (!IsOptional(*kids[ci])) return false;
        if (++ci >= templateCount) {
          // Nothing in the schema takes this element: left unread (which
          // DecodeContent judges).
          pos = start;
          return true;
        }
      }
      if (!DecodeMatched(p, *kids[ci], h, start, pos)) return false;
      ++ci;
    }
  }

  struct DepthGuard {
    explicit DepthGuard(int& d) : depth(d) {
      if (++depth > TScASN1Compiler::kMaxNestingDepth) {
        --depth;
        FramingError();
      }
    }
    ~DepthGuard() { --depth; }
    int& depth;
  };

  static int64_t ContentStart(const TScLexemInfo& e) { return e.Data.Offset + e.Data.HeaderSize; }
  static int64_t Remaining(const TScLexemInfo& p, int64_t pos) { return p.Data.Size - pos; }
  static bool Fits(const Header& h, const TScLexemInfo& p, int64_t pos) {
    return h.Indefinite || h.Length <= static_cast<uint64_t>(Remaining(p, pos));
  }

  uint8_t ReadOctet(const TScLexemInfo& p, int64_t& pos) const {
    if (pos < 0 || pos >= p.Data.Size) FramingError();
    const int64_t at = ContentStart(p) + pos;
    if (at < 0 || static_cast<uint64_t>(at) >= s_.size()) FramingError();
    ++pos;
    return s_[static_cast<size_t>(at)];
  }

  // Identifier octet (low tag numbers only) and length, read unsigned. More
  // than 8 length octets, or length octets past the parent's end, are
  // framing errors; a length longer than what is left is the caller's check.
  Header ReadHeader(const TScLexemInfo& p, int64_t& pos) const {
    Header h;
    h.Tag = ReadOctet(p, pos);
    const uint8_t first = ReadOctet(p, pos);
    if (first == 0x80) {
      h.Indefinite = true;
    } else if (first < 0x80) {
      h.Length = first;
    } else {
      const int n = first & 0x7F;
      if (n > 8 || n > Remaining(p, pos)) FramingError();
      for (int i = 0; i < n; ++i) h.Length = (h.Length << 8) | ReadOctet(p, pos);
    }
    return h;
  }

  bool RestOptional(const TScComplexLexemInfo& p, size_t from, size_t count) const {
    for (size_t j = from; j < count; ++j) {
      if (!IsOptional(*p.Children[j])) return false;
    }
    return true;
  }

  // Whether an untagged CHOICE (or simple choice) has an alternative for
  // `tag`; an alternative that is itself an untagged CHOICE is looked into
  // once.
  static bool ChoiceAccepts(const TScLexemInfo& c, uint8_t tag, int level) {
    if (c.Data.DataType == TScASN1DataType::dtSimpleChoice) {
      std::optional<TScASN1DataType> t = DataTypeByIdentifier(tag);
      return t && c.AllowedTypes.contains(*t);
    }
    const auto& choice = static_cast<const TScComplexLexemInfo&>(c);
    for (const auto& alt : choice.Children) {
      if (IsChoice(*alt) && (alt->Tag & 0x80) == 0) {
        if (level == 0 && ChoiceAccepts(*alt, tag, 1)) return true;
      } else if (alt->Tag == tag) {
        return true;
      }
    }
    return false;
  }

  static bool Accepts(const TScLexemInfo& c, uint8_t tag) {
    if (IsChoice(c)) {
      if (c.Tag & 0x80) return c.Tag == tag;  // explicitly tagged CHOICE
      return ChoiceAccepts(c, tag, 0);
    }
    if (c.Data.DataType == TScASN1DataType::dtAny) return true;
    return c.Tag == tag;
  }

  // Picks the alternative of a CHOICE for the element whose header is `h`.
  // For a simple choice the choice itself is the element and takes the type
  // found. Returns nullptr when nothing fits.
  TScLexemInfo* ResolveChoice(TScComplexLexemInfo& p, TScLexemInfo& c, Header& h, int64_t& pos,
                              int level) {
    if (c.Tag & 0x80) {
      const int64_t wrapperEnd = pos;
      Header inner = ReadHeader(p, pos);
      if (!Fits(inner, p, pos) || !InsideWrapper(h, inner, pos - wrapperEnd)) return nullptr;
      h = inner;
    }
    if (c.Data.DataType == TScASN1DataType::dtSimpleChoice) {
      std::optional<TScASN1DataType> t = DataTypeByIdentifier(h.Tag);
      if (!t || !c.AllowedTypes.contains(*t)) return nullptr;
      c.Data.DataType = *t;
      return &c;
    }
    auto& choice = static_cast<TScComplexLexemInfo&>(c);
    for (size_t i = 0; i < choice.Children.size(); ++i) {
      TScLexemInfo& alt = *choice.Children[i];
      if (IsChoice(alt) && (alt.Tag & 0x80) == 0) {
        if (level == 0 && ChoiceAccepts(alt, h.Tag, 1)) {
          choice.ChoiceIndex = static_cast<int32_t>(i);
          return ResolveChoice(p, alt, h, pos, 1);
        }
      } else if (alt.Tag == h.Tag) {
        choice.ChoiceIndex = static_cast<int32_t>(i);
        return &alt;
      }
    }
    return nullptr;
  }

  // An inner element read after a definite wrapper header must end inside
  // the wrapper.
  static bool InsideWrapper(const Header& wrapper, const Header& inner, int64_t innerHeaderSize) {
    if (wrapper.Indefinite) return true;
    if (static_cast<uint64_t>(innerHeaderSize) > wrapper.Length) return false;
    return inner.Indefinite ||
           inner.Length <= wrapper.Length - static_cast<uint64_t>(innerHeaderSize);
  }

  // The type an ANY takes for the element found.
  bool AnyType(const TScComplexLexemInfo& p, Header& h, int64_t pos,
               TScASN1DataType& actual) const {
    const bool context = IsContextSpecific(h.Tag);
    if (h.Indefinite && context) {
      int64_t peek = pos;
      Header inner = ReadHeader(p, peek);
      actual = DataTypeByIdentifier(inner.Tag).value_or(TScASN1DataType::dtPrintableString);
      if (!inner.Indefinite) {
        const uint64_t innerHeader = static_cast<uint64_t>(peek - pos);
        const uint64_t left = static_cast<uint64_t>(Remaining(p, pos));
        if (inner.Length > left || innerHeader + inner.Length + 2 > left) return false;
        h.Indefinite = false;
        h.Length = innerHeader + inner.Length + 2;
      }
    } else if (context) {
      actual = TScASN1DataType::dtPrintableString;
    } else {
      actual = DataTypeByIdentifier(h.Tag).value_or(TScASN1DataType::dtPrintableString);
    }
    return true;
  }

  bool DecodeMatched(TScComplexLexemInfo& p, TScLexemInfo& c, Header& h, int64_t start,
                     int64_t& pos) {
    TScLexemInfo* e = &c;
    bool typed = false;
    TScASN1DataType actual = c.Data.DataType;
    // Where a definite explicit wrapper ends. The element inside it is read
    // from its own header, so anything the wrapper holds after that element
    // must be stepped over here, or it would be taken for the next sibling.
    int64_t choiceWrapperEnd = -1;
    int64_t wrapperEnd = -1;
    if (IsChoice(c) && (c.Tag & 0x80) && !h.Indefinite) {
      choiceWrapperEnd = pos + static_cast<int64_t>(h.Length);
    }
    if (IsChoice(c)) {
      const bool simple = c.Data.DataType == TScASN1DataType::dtSimpleChoice;
      e = ResolveChoice(p, c, h, pos, 0);
      if (e == nullptr) return false;
      if (simple) {
        actual = e->Data.DataType;
        typed = true;
      }
    }
    if (!typed) {
      if (e->Flags.contains(TScLexemFlag::lfImplicit)) {
        actual = e->Data.DataType;
      } else if (e->Data.DataType == TScASN1DataType::dtAny) {
        if (!AnyType(p, h, pos, actual)) return false;
      } else if (HasExplicitTag(*e)) {
        const int64_t wrapperContent = pos;
        if (!h.Indefinite) wrapperEnd = wrapperContent + static_cast<int64_t>(h.Length);
        Header inner = ReadHeader(p, pos);
        if (!Fits(inner, p, pos) || !InsideWrapper(h, inner, pos - wrapperContent)) return false;
        std::optional<TScASN1DataType> t = DataTypeByIdentifier(inner.Tag);
        if (!t || *t != e->Data.DataType) return false;
        actual = *t;
        h = inner;
      } else {
        std::optional<TScASN1DataType> t = DataTypeByIdentifier(h.Tag);
        if (!t || *t != e->Data.DataType) return false;
        actual = *t;
      }
    }
    if (!Record(p, *e, h, start, pos, actual)) return false;
    for (int64_t end : {wrapperEnd, choiceWrapperEnd}) {
      if (end < 0) continue;
      if (pos > end) return false;                 // an indefinite inner element ran past it
      if (exact_ && pos < end) return Untaken(c);  // octets the wrapper holds after it
      pos = end;
    }
    if (e != &c) {
      // The CHOICE stands where its alternative was found.
      c.Data.Offset = e->Data.Offset;
      c.Data.HeaderSize = e->Data.HeaderSize;
      c.Data.Size = e->Data.Size;
      c.Flags.erase(TScLexemFlag::lfEmpty);
    }
    return true;
  }

  bool Record(TScComplexLexemInfo& p, TScLexemInfo& e, const Header& h, int64_t start, int64_t& pos,
              TScASN1DataType actual) {
    using enum TScASN1DataType;
    auto* complex = e.AsComplex();
    if (e.Data.DataType == dtAny) {
      e.Data.DataType = actual;
      if (complex != nullptr && h.Indefinite && (actual == dtSequence || actual == dtSet)) {
        complex->IsOpen = true;
      }
    }
    e.Data.Offset = ContentStart(p) + start;
    e.Data.HeaderSize = static_cast<int32_t>(pos - start);
    if (h.Indefinite) {
      e.Data.Size = Remaining(p, pos);  // until the end-of-contents is found
      e.Data.Indefinite = true;
    } else {
      e.Data.Size = static_cast<int64_t>(h.Length);
      e.Data.Indefinite = false;
      pos += e.Data.Size;
    }
    e.Flags.erase(TScLexemFlag::lfEmpty);

    const bool hasTemplate = complex != nullptr && !complex->Children.empty();
    const bool definite = !e.Data.Indefinite;
    switch (actual) {
      case dtBoolean:
        if (!definite || e.Data.Size != 1) return false;
        break;
      case dtNull:
        if (!definite || e.Data.Size != 0) return false;
        break;
      case dtInteger:
      case dtEnumerated:
      case dtObjectIdentifier:
      case dtUTCTime:
      case dtGeneralizedTime:
        if (!definite || e.Data.Size <= 0) return false;
        break;
      case dtBit:
        if (!hasTemplate && (!definite || e.Data.Size <= 0)) return false;
        break;
      case dtOctetString:
        if (!hasTemplate && !definite) return false;
        break;
      default:
        if (IsStringDataType(actual) && !definite) return false;
        break;
    }
    if (actual == dtObjectIdentifier) {
      auto* oid = e.AsOid();
      if (oid != nullptr && !oid->FixedValue.empty() && !FixedOIdMatches(*oid)) return false;
    }

    if (auto* array = e.AsArray()) {
      if (!DecodeArray(*array, pos)) return false;
    } else if (complex != nullptr && (hasTemplate || complex->IsOpen)) {
      int64_t inner = 0;
      if (actual == dtBit) {
        if (e.Data.Size < 1) FramingError();  // no room for the unused-bits octet
        inner = 1;
        if (!DecodeContent(*complex, inner)) return false;
      } else if (actual == dtOctetString || actual == dtSequence || actual == dtSet ||
                 actual == dtImplicitArray) {
        if (!DecodeContent(*complex, inner)) return false;
      }
      if (e.Data.Indefinite) {
        if (ReadOctet(e, inner) != 0 || ReadOctet(e, inner) != 0) return false;
        e.Data.Size = inner;
        e.Data.Indefinite = false;
        pos += inner;
      }
    }
    // An element whose end could not be found cannot be stepped over.
    return !e.Data.Indefinite;
  }

  // Notes where the exact reading met octets no field takes; the value then
  // does not fit. Nothing is tried again after a misfit, so the first one
  // met is where the decode stopped.
  bool Untaken(const TScLexemInfo& e) {
    if (untaken_ == nullptr) untaken_ = &e;
    return false;
  }

  bool FixedOIdMatches(const TScOidLexemInfo& e) const {
    const int64_t at = ContentStart(e);
    if (at < 0 || static_cast<uint64_t>(at) > s_.size() ||
        static_cast<uint64_t>(e.Data.Size) > s_.size() - static_cast<uint64_t>(at)) {
      return false;
    }
    try {
      std::span<const uint8_t> content(s_.data() + at, static_cast<size_t>(e.Data.Size));
      return TScASN1Reader::OIdToText(content) == e.FixedValue;
    } catch (const EScError&) {
      return false;
    }
  }

  // Decodes items one after another until `length` octets of the array's
  // content are used (or, when stopAtEnd, an end-of-contents comes). Returns
  // the octets used, or -1 when an item does not fit.
  int64_t DecodeItems(TScArrayLexemInfo& array, int64_t length, bool stopAtEnd) {
    array.ClearItems();
    const int64_t itemElements = CountElements(array);
    int64_t q = 0;
    while (q < length) {
      if (stopAtEnd && q + 2 <= array.Data.Size) {
        int64_t peek = q;
        if (ReadOctet(array, peek) == 0 && ReadOctet(array, peek) == 0) break;
      }
      if (!Spend(itemElements)) return -1;
      std::unique_ptr<TScComplexLexemInfo> item = array.NewItem();
      item->Data.Offset = ContentStart(array) + q;
      item->Data.HeaderSize = 0;
      item->Data.Size = length - q;
      item->Data.Indefinite = false;
      item->IsOpen = false;
      TScComplexLexemInfo& ref = *item;
      array.Items.push_back(std::move(item));
      int64_t used = 0;
      if (!DecodeContent(ref, used, TReach::rcOneItem)) return -1;
      if (used <= 0) return -1;  // an item that takes nothing would never end
      ref.Data.Size = used;
      q += used;
    }
    return q;
  }

  bool DecodeArray(TScArrayLexemInfo& array, int64_t& pos) {
    DepthGuard guard(depth_);
    const bool indefinite = array.Data.Indefinite;
    // An indefinite SEQUENCE OF ends at its end-of-contents, which the item
    // loop watches for.
    int64_t used = DecodeItems(array, array.Data.Size, indefinite);
    if (used < 0) return false;
    if (indefinite) {
      int64_t q = used;
      if (ReadOctet(array, q) != 0 || ReadOctet(array, q) != 0) return false;
      array.Data.Size = q;
      array.Data.Indefinite = false;
      pos += q;
    }
    return true;
  }

  // An ARRAY has no header of its own: its items fill the parent's content.
  bool DecodeImplicitArray(TScComplexLexemInfo& p, TScArrayLexemInfo& array, int64_t& pos) {
    DepthGuard guard(depth_);
    array.Data.Offset = ContentStart(p) + pos;
    array.Data.HeaderSize = 0;
    array.Data.Size = Remaining(p, pos);
    array.Data.Indefinite = false;
    array.Flags.erase(TScLexemFlag::lfEmpty);
    int64_t used = DecodeItems(array, array.Data.Size, p.Data.Indefinite);
    if (used < 0) return false;
    array.Data.Size = used;
    pos += used;
    return true;
  }

  static int64_t CountElements(const TScLexemInfo& e) {
    int64_t n = 1;
    if (const TScComplexLexemInfo* c = e.AsComplex()) {
      for (const auto& child : c->Children) n += CountElements(*child);
    }
    return n;
  }

  bool Spend(int64_t elements) {
    budget_ -= elements;
    return budget_ >= 0;
  }

  const TBytes& s_;
  int depth_ = 0;
  int64_t budget_;
  bool exact_;
  const TScLexemInfo* untaken_ = nullptr;
};

}  // namespace

bool DecodeTree(TScRootLexemInfo& root, int64_t maxElements, TScDERReading reading,
                const TScLexemInfo** untaken) {
  if (root.Stream == nullptr) throw EScError(TScErrorCode::seInvalidInputArgs);
  Decoder decoder(*root.Stream, maxElements, reading);
  int64_t pos = 0;
  const bool fits = decoder.DecodeContent(root, pos);
  if (untaken != nullptr) *untaken = fits ? nullptr : decoder.UntakenIn();
  return fits;
}

}  // namespace orvelle::asn1_detail
