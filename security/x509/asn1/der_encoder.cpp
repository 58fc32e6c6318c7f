#include <cstring>
#include <functional>
#include <vector>

#include "security/runtime/exceptions.h"
#include "security/x509/asn1/asn1_conversions.h"
#include "security/x509/asn1/asn1_internal.h"

// DER output in two passes: sizes bottom-up first, so the output is
// allocated once at its final length and written front to back.

namespace orvelle::asn1_detail {

namespace {

bool Has(const TScLexemInfo& e, TScLexemFlag f) {
  return e.Flags.contains(f);
}

bool EncodesExplicitTag(const TScLexemInfo& e) {
  return e.Tag != kAnyTag && (e.Tag & 0x80) != 0 && !Has(e, TScLexemFlag::lfImplicit);
}

int64_t LengthOctets(int64_t n) {
  if (n < 0x80) return 1;
  int64_t k = 0;
  for (auto v = static_cast<uint64_t>(n); v != 0; v >>= 8) ++k;
  return 1 + k;
}

TScLexemInfo* SelectedAlternative(TScLexemInfo& e) {
  auto& choice = static_cast<TScComplexLexemInfo&>(e);
  if (choice.ChoiceIndex < 0 || static_cast<size_t>(choice.ChoiceIndex) >= choice.Children.size()) {
    throw EScError(TScErrorCode::seChoiceLexemNotDefined);
  }
  return choice.Children[static_cast<size_t>(choice.ChoiceIndex)].get();
}

// A BIT STRING built from a nested structure needs its unused-bits octet.
bool IsStructuredBit(const TScLexemInfo& e) {
  if (e.Data.DataType != TScASN1DataType::dtBit || !e.Data.Value.empty()) return false;
  const auto* c = e.AsComplex();
  return c != nullptr && !c->Children.empty();
}

class Encoder {
 public:
  void ComputeSize(TScLexemInfo& e) {
    using enum TScASN1DataType;
    auto* complex = e.AsComplex();
    if (complex != nullptr) {
      for (auto& child : complex->Children) ComputeSize(*child);
      if (auto* array = complex->AsArray()) {
        for (auto& item : array->Items) {
          for (auto& child : item->Children) ComputeSize(*child);
        }
      }
    }
    TScLexemData& d = e.Data;
    const TScASN1DataType t = d.DataType;
    if (Has(e, TScLexemFlag::lfEncoded)) {
      d.Size = static_cast<int64_t>(d.Value.size());
      return;
    }
    if (Has(e, TScLexemFlag::lfEmpty) &&
        (t == dtAny || t == dtImplicitArray || t == dtSimpleChoice || t == dtBit ||
         t == dtOctetString || t == dtSequence || t == dtSet || t == dtChoice)) {
      d.Size = 0;
      return;
    }
    if (t == dtChoice) {
      d.Size = EncodedLength(*SelectedAlternative(e));
      return;
    }
    if (!d.Value.empty()) {
      d.Size = static_cast<int64_t>(d.Value.size());
      return;
    }
    if (auto* array = e.AsArray(); array != nullptr && !array->Items.empty()) {
      int64_t sum = 0;
      for (auto& item : array->Items) {
        for (auto& child : item->Children) sum += EncodedLength(*child);
      }
      d.Size = sum;
      return;
    }
    if (complex != nullptr) {
      int64_t sum = IsStructuredBit(e) ? 1 : 0;
      for (auto& child : complex->Children) sum += EncodedLength(*child);
      d.Size = sum;
      return;
    }
    if ((t == dtInteger || t == dtEnumerated) && !Has(e, TScLexemFlag::lfEmpty)) {
      d.Value = TBytes{0};
    } else if (t == dtObjectIdentifier) {
      const auto* oid = e.AsOid();
      if (oid != nullptr && !oid->FixedValue.empty())
        d.Value = TScASN1Writer::FromOIdText(oid->FixedValue);
    }
    d.Size = t == dtNull ? 0 : static_cast<int64_t>(d.Value.size());
  }

  int64_t EncodedLength(TScLexemInfo& e) {
    if (e.Data.DataType == TScASN1DataType::dtChoice && !Has(e, TScLexemFlag::lfEncoded)) {
      if (Has(e, TScLexemFlag::lfEmpty)) return 0;
      int64_t inner = EncodedLength(*SelectedAlternative(e));
      if (inner == 0 || !EncodesExplicitTag(e)) return inner;
      return 1 + LengthOctets(inner) + inner;
    }
    if (Has(e, TScLexemFlag::lfEmpty) && e.Data.DataType != TScASN1DataType::dtNull) return 0;
    int64_t total = HeaderLength(e) + e.Data.Size;
    if (EncodesExplicitTag(e)) total += 1 + LengthOctets(total);
    return total;
  }

  void Write(TScLexemInfo& e, TBytes& out, size_t& at) {
    if (e.Data.DataType == TScASN1DataType::dtChoice && !Has(e, TScLexemFlag::lfEncoded)) {
      if (EncodedLength(e) == 0) return;
      TScLexemInfo& alt = *SelectedAlternative(e);
      e.Data.Offset = static_cast<int64_t>(at);
      if (EncodesExplicitTag(e)) {
        Put(out, at, e.Tag);
        WriteLength(EncodedLength(alt), out, at);
      }
      Write(alt, out, at);
      return;
    }
    if (Has(e, TScLexemFlag::lfEmpty) && e.Data.DataType != TScASN1DataType::dtNull) return;
    e.Data.Offset = static_cast<int64_t>(at);
    if (EncodesExplicitTag(e)) {
      Put(out, at, e.Tag);
      WriteLength(HeaderLength(e) + e.Data.Size, out, at);
    }
    if (Has(e, TScLexemFlag::lfEncoded)) {
      WriteBytes(e.Data.Value, out, at);
      return;
    }
    auto* array = e.AsArray();
    if (e.Data.DataType == TScASN1DataType::dtImplicitArray) {
      if (array != nullptr) WriteItems(*array, out, at);
      return;
    }
    Put(out, at,
        Has(e, TScLexemFlag::lfImplicit) ? e.Tag : ASN1ClassInfo(e.Data.DataType).Identifier);
    WriteLength(e.Data.Size, out, at);
    if (!e.Data.Value.empty()) {
      WriteBytes(e.Data.Value, out, at);
    } else if (array != nullptr && !array->Items.empty()) {
      WriteItems(*array, out, at);
    } else if (auto* complex = e.AsComplex()) {
      if (IsStructuredBit(e)) Put(out, at, 0);
      for (auto& child : complex->Children) Write(*child, out, at);
    }
  }

 private:
  static int64_t HeaderLength(const TScLexemInfo& e) {
    if (Has(e, TScLexemFlag::lfEncoded) || e.Data.DataType == TScASN1DataType::dtImplicitArray)
      return 0;
    return 1 + LengthOctets(e.Data.Size);
  }

  void WriteItems(TScArrayLexemInfo& array, TBytes& out, size_t& at) {
    for (auto& item : array.Items) {
      for (auto& child : item->Children) Write(*child, out, at);
    }
  }

  static void WriteLength(int64_t n, TBytes& out, size_t& at) {
    if (n < 0x80) {
      Put(out, at, static_cast<uint8_t>(n));
      return;
    }
    const int64_t k = LengthOctets(n) - 1;
    Put(out, at, static_cast<uint8_t>(0x80 | k));
    for (int64_t i = k - 1; i >= 0; --i) Put(out, at, static_cast<uint8_t>(n >> (8 * i)));
  }

  static void Put(TBytes& out, size_t& at, uint8_t b) {
    if (at >= out.size()) throw EScError(TScErrorCode::seInternalError);
    out[at++] = b;
  }

  static void WriteBytes(const TBytes& v, TBytes& out, size_t& at) {
    if (v.size() > out.size() - at) throw EScError(TScErrorCode::seInternalError);
    if (!v.empty()) std::memcpy(out.data() + at, v.data(), v.size());
    at += v.size();
  }
};

// What encoding changes on an element, kept so that a decoded tree comes
// out of Encode exactly as it went in: its getters still read the source.
struct SavedData {
  TScLexemInfo* Element;
  TBytes Value;
  int64_t Offset;
  int64_t Size;
  bool Encoded;
};

void ForEachElement(TScLexemInfo& e, const std::function<void(TScLexemInfo&)>& visit) {
  visit(e);
  if (auto* complex = e.AsComplex()) {
    for (auto& child : complex->Children) ForEachElement(*child, visit);
    if (auto* array = complex->AsArray()) {
      for (auto& item : array->Items) ForEachElement(*item, visit);
    }
  }
}

// Identifier and length octets of the header at `at`; 0 when they do not
// fit in the stream.
int64_t HeaderLengthAt(const TBytes& s, int64_t at) {
  if (at < 0 || static_cast<uint64_t>(at) + 2 > s.size()) return 0;
  const uint8_t first = s[static_cast<size_t>(at) + 1];
  if (first <= 0x80) return 2;
  return 2 + (first & 0x7F);
}

// A decoded leaf (a primitive, an ANY, content that the schema does not
// structure) holds no value of its own: it is read from the source when
// asked. For encoding it takes its source octets, identifier included, so
// the output carries the value exactly as it was received. An explicit
// tag's wrapper is left out: the encoder writes that itself.
void TakeSourceOctets(TScLexemInfo& e, const TBytes& s) {
  if (e.GetIsEmpty() || Has(e, TScLexemFlag::lfEncoded) || !e.Data.Value.empty()) return;
  if (e.Data.DataType == TScASN1DataType::dtChoice ||
      e.Data.DataType == TScASN1DataType::dtImplicitArray)
    return;
  if (const auto* complex = e.AsComplex()) {
    const auto* array = const_cast<TScComplexLexemInfo*>(complex)->AsArray();
    if (!complex->Children.empty() || (array != nullptr && !array->Items.empty())) return;
  }
  const TScLexemData& d = e.Data;
  if (d.Offset < 0 || d.HeaderSize < 0 || d.Size < 0 ||
      static_cast<uint64_t>(d.Offset) + static_cast<uint64_t>(d.HeaderSize) +
              static_cast<uint64_t>(d.Size) >
          s.size()) {
    return;
  }
  // The decoder records an element from its outermost header: its own
  // explicit wrapper and those of the tagged CHOICEs that stand for it.
  int wrappers = EncodesExplicitTag(e) ? 1 : 0;
  for (const TScLexemInfo* p = e.Parent;
       p != nullptr && p->Data.DataType == TScASN1DataType::dtChoice; p = p->Parent) {
    if (EncodesExplicitTag(*p)) ++wrappers;
  }
  int64_t from = d.Offset;
  for (int i = 0; i < wrappers; ++i) from += HeaderLengthAt(s, from);
  const int64_t end = d.Offset + d.HeaderSize + d.Size;
  if (from >= end) return;
  e.Data.Value.assign(s.begin() + from, s.begin() + end);
  e.Flags.insert(TScLexemFlag::lfEncoded);
}

}  // namespace

TBytes EncodeTree(TScRootLexemInfo& root) {
  if (root.Stream == nullptr) return EncodeBuiltTree(root);
  // A decoded tree: encode it with its leaves taken from the source, then
  // put every field the encoding touched back as it was.
  std::vector<SavedData> saved;
  for (auto& child : root.Children) {
    ForEachElement(*child, [&](TScLexemInfo& e) {
      saved.push_back({&e, e.Data.Value, e.Data.Offset, e.Data.Size,
                       e.Flags.contains(TScLexemFlag::lfEncoded)});
    });
  }
  auto restore = [&] {
    for (SavedData& s : saved) {
      s.Element->Data.Value = std::move(s.Value);
      s.Element->Data.Offset = s.Offset;
      s.Element->Data.Size = s.Size;
      if (!s.Encoded) s.Element->Flags.erase(TScLexemFlag::lfEncoded);
    }
  };
  try {
    for (SavedData& s : saved) TakeSourceOctets(*s.Element, *root.Stream);
    TBytes out = EncodeBuiltTree(root);
    restore();
    return out;
  } catch (...) {
    restore();
    throw;
  }
}

TBytes EncodeBuiltTree(TScRootLexemInfo& root) {
  Encoder encoder;
  int64_t total = 0;
  for (auto& child : root.Children) encoder.ComputeSize(*child);
  for (auto& child : root.Children) total += encoder.EncodedLength(*child);
  TBytes out(static_cast<size_t>(total));
  size_t at = 0;
  for (auto& child : root.Children) encoder.Write(*child, out, at);
  if (at != out.size()) throw EScError(TScErrorCode::seInternalError);
  return out;
}

}  // namespace orvelle::asn1_detail
