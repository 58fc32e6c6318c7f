#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "security/runtime/types.h"
#include "security/x509/asn1/asn1_types.h"

namespace orvelle {

class TScComplexLexemInfo;
class TScArrayLexemInfo;
class TScOidLexemInfo;
class TScRootLexemInfo;

// Where one element lies in the decoded octets, or what it will encode to.
struct TScLexemData {
  // Pending content set for encoding; with lfEncoded the complete encoding,
  // header included.
  TBytes Value;
  // Position of the element's first header octet in the source octets (in
  // the output while encoding).
  int64_t Offset = 0;
  // Content length in octets.
  int64_t Size = 0;
  // Identifier and length octets in front of the content, an explicit tag's
  // wrapper included.
  int32_t HeaderSize = 0;
  TScASN1DataType DataType = TScASN1DataType::dtAny;
  // Read with indefinite length and its end not found yet.
  bool Indefinite = false;
};

// One element of a compiled schema, of a decoded value, or of a value being
// built for encoding. Values are not copied out of the source octets: the
// getters read them from the root's octets when asked.
class TScLexemInfo {
 public:
  TScLexemInfo() = default;
  virtual ~TScLexemInfo() = default;
  TScLexemInfo(const TScLexemInfo&) = delete;
  TScLexemInfo& operator=(const TScLexemInfo&) = delete;

  TScLexemData Data;
  // The enclosing element; nullptr for a root. Not owned.
  TScLexemInfo* Parent = nullptr;
  // The schema's name, '' when it gives none. Compared byte for byte.
  std::string Name;
  TScLexemFlags Flags{1u << static_cast<unsigned>(TScLexemFlag::lfEmpty)};
  // The types of the alternatives of a simple choice; empty otherwise.
  TScASN1DataTypes AllowedTypes;
  // Identifier octet expected when decoding and written when encoding.
  uint8_t Tag = 0;

  // Items of an array. The base class has none and raises seInvalidInputArgs.
  virtual TScComplexLexemInfo* GetItem(int index);
  virtual int GetCount() const { return 0; }
  virtual void SetCount(int count);

  // Copies the positional fields, name, tag, flags and allowed types (not the
  // pending value, the parent or array items).
  virtual void CopyTo(TScLexemInfo& dest) const;
  // A deep copy of the same class whose Parent is this element; callers
  // re-parent it.
  std::unique_ptr<TScLexemInfo> Clone() const;
  // A deep copy made as a TScComplexLexemInfo (array items are made so).
  std::unique_ptr<TScComplexLexemInfo> CloneAsComplex() const;

  // The element named `name` below this one; raises seLexemNotFound.
  TScLexemInfo* FindLexem(std::string_view name);
  // A new, empty element of the same class.
  virtual std::unique_ptr<TScLexemInfo> Create() const;
  // A decided CHOICE gives its alternative, anything else itself.
  virtual TScLexemInfo* GetChoiceValue() { return this; }
  virtual void SelectChoice(std::string_view name);

  bool GetIsEmpty() const { return Flags.contains(TScLexemFlag::lfEmpty); }
  TScASN1DataType GetDataType() const { return Data.DataType; }
  // Only an ANY may be given a type; otherwise seDataTypeIsSet.
  void SetDataType(TScASN1DataType type);

  // The element exactly as found in the source, header included.
  TBytes GetEncodedData() const;
  // Makes `bytes` the element's complete encoding.
  void SetEncodedData(TBytes bytes);

  TBytes GetAsBytes() const;
  void SetAsBytes(std::span<const uint8_t> bytes);
  std::string GetAsString() const;
  bool GetAsBoolean() const;
  int64_t GetAsInteger() const;
  void SetAsInteger(int64_t value);
  TBytes GetAsUnsignedInteger() const;
  void SetAsUnsignedInteger(std::span<const uint8_t> bytes);
  std::string GetAsOIdText() const;
  void SetAsOIdText(std::string_view text);
  // Local date-time; 0 for empty content.
  TDateTime GetAsDateTime() const;
  // The same moment without conversion to local time.
  TDateTime GetAsUtcDateTime() const;

  // FindLexem, with a decided CHOICE resolved to its alternative.
  TScLexemInfo* GetLexemByName(std::string_view name);

  // The content octets in the source (Size octets after the header). Raises
  // seInvalidInputArgs outside a decoded tree.
  std::span<const uint8_t> GetContent() const;

  // Clears lfEmpty on this element and every ancestor.
  void MarkPresent();

  // Downcasts without RTTI lookups; the tree walkers call them for every
  // element.
  virtual TScComplexLexemInfo* AsComplex() { return nullptr; }
  virtual const TScComplexLexemInfo* AsComplex() const { return nullptr; }
  virtual TScArrayLexemInfo* AsArray() { return nullptr; }
  virtual TScOidLexemInfo* AsOid() { return nullptr; }
  virtual const TScOidLexemInfo* AsOid() const { return nullptr; }
  virtual const TScRootLexemInfo* AsRoot() const { return nullptr; }

  // Search without raising: nullptr when there is no such element.
  virtual TScLexemInfo* SearchLexem(std::string_view name);

  // Puts this element, a deep copy of `tmpl` that has been decoded into or
  // filled since, back into the state of `tmpl` without allocating (array
  // items become spares, open content is dropped). False when its shape no
  // longer matches the template's; the element must then be discarded.
  bool ResetTo(const TScLexemInfo& tmpl);

 protected:
  // Adds deep copies of the children to `dest` (complex elements only).
  virtual void CloneChildrenInto(TScLexemInfo& dest) const;
};

using TScLexemInfos = std::vector<std::unique_ptr<TScLexemInfo>>;

class TScOidLexemInfo : public TScLexemInfo {
 public:
  // A dotted identifier the schema fixes for this element; '' when free.
  std::string FixedValue;

  void CopyTo(TScLexemInfo& dest) const override;
  std::unique_ptr<TScLexemInfo> Create() const override;
  TScOidLexemInfo* AsOid() override { return this; }
  const TScOidLexemInfo* AsOid() const override { return this; }
};

class TScComplexLexemInfo : public TScLexemInfo {
 public:
  TScLexemInfos Children;
  // Selected alternative of a CHOICE, -1 while none.
  int32_t ChoiceIndex = -1;
  // The content is read element by element without a template.
  bool IsOpen = false;

  void CopyTo(TScLexemInfo& dest) const override;
  std::unique_ptr<TScLexemInfo> Create() const override;
  TScLexemInfo* GetChoiceValue() override;
  void SelectChoice(std::string_view name) override;
  TScLexemInfo* SearchLexem(std::string_view name) override;
  TScComplexLexemInfo* AsComplex() override { return this; }
  const TScComplexLexemInfo* AsComplex() const override { return this; }

  // Appends a new child: an array when isArray, else the class that the type
  // calls for. Returns it (owned by this element).
  TScLexemInfo* AddChild(TScASN1DataType type, bool isArray);

 protected:
  void CloneChildrenInto(TScLexemInfo& dest) const override;
};

// SEQUENCE OF / SET OF / ARRAY: Children are the template of one item.
class TScArrayLexemInfo : public TScComplexLexemInfo {
 public:
  // Spare items kept for reuse at most (per array).
  static constexpr size_t kMaxSpareItems = 64;

  std::vector<std::unique_ptr<TScComplexLexemInfo>> Items;

  // A new item: a copy of the item template (this element's children),
  // reusing a spare one where there is one.
  std::unique_ptr<TScComplexLexemInfo> NewItem();
  // Removes every item, keeping up to kMaxSpareItems of them for NewItem.
  void ClearItems();

  TScComplexLexemInfo* GetItem(int index) override;
  int GetCount() const override { return static_cast<int>(Items.size()); }
  void SetCount(int count) override;
  std::unique_ptr<TScLexemInfo> Create() const override;
  TScLexemInfo* SearchLexem(std::string_view name) override;
  TScArrayLexemInfo* AsArray() override { return this; }

 private:
  std::vector<std::unique_ptr<TScComplexLexemInfo>> spareItems_;
};

// Top of a tree; its children are the schema's top-level elements.
class TScRootLexemInfo : public TScArrayLexemInfo {
 public:
  // The decoded octets; not owned. nullptr for a template or a tree built
  // for encoding.
  const TBytes* Stream = nullptr;

  std::unique_ptr<TScLexemInfo> Create() const override;
  const TScRootLexemInfo* AsRoot() const override { return this; }
};

// Creates an element of the class a type calls for (not an array).
std::unique_ptr<TScLexemInfo> CreateLexemForType(TScASN1DataType type);

}  // namespace orvelle
