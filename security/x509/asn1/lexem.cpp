/*
 * Keeps the tree of elements behind a schema, a decoded value or a value being encoded, and moves
 * content in and out of it. Getters climb the Parent links to the root and read from the octets
 * its Stream points to, while setters put pending content in Data.Value and clear lfEmpty up to
 * the root, so a getter does not see what a setter has just stored. A tree is made by cloning a
 * template, and ResetTo brings a used one back to the template's state. Arrays keep the template
 * of one item in Children and the real items in Items, with a small store of spares for reuse.
 */
#include "security/x509/asn1/lexem.h"

#include "security/runtime/exceptions.h"
#include "security/x509/asn1/asn1_conversions.h"

namespace orvelle {

// Picks only the class; the new element's Data.DataType is still dtAny, and the caller must set
// it, as AddChild does. Even dtImplicitArray gives a plain complex element here, because AddChild
// makes arrays itself when isArray is set.
std::unique_ptr<TScLexemInfo> CreateLexemForType(TScASN1DataType type) {
  using enum TScASN1DataType;
  switch (type) {
    case dtAny:
    case dtImplicitArray:
    case dtChoice:
    case dtBit:
    case dtOctetString:
    case dtSequence:
    case dtSet:
      return std::make_unique<TScComplexLexemInfo>();
    case dtObjectIdentifier:
      return std::make_unique<TScOidLexemInfo>();
    default:
      return std::make_unique<TScLexemInfo>();
  }
}

// ---- TScLexemInfo ----------------------------------------------------------

TScComplexLexemInfo* TScLexemInfo::GetItem(int) {
  RaiseScError(TScErrorCode::seInvalidInputArgs);
}

void TScLexemInfo::SetCount(int) {
  RaiseScError(TScErrorCode::seCannotConvert);
}

// Data.Indefinite is left out as well, so ResetTo and NewItem set it themselves. The method is
// virtual and the subclasses add their own fields, which is how Clone copies an element correctly
// without knowing its class.
void TScLexemInfo::CopyTo(TScLexemInfo& dest) const {
  dest.Data.Offset = Data.Offset;
  dest.Data.Size = Data.Size;
  dest.Data.HeaderSize = Data.HeaderSize;
  dest.Data.DataType = Data.DataType;
  dest.Name = Name;
  dest.Tag = Tag;
  dest.Flags = Flags;
  dest.AllowedTypes = AllowedTypes;
}

// Create and CopyTo are both virtual, so the copy gets the class and fields of the real element.
// Children follow through CloneChildrenInto, which calls Clone again for each child, down to the
// leaves.
std::unique_ptr<TScLexemInfo> TScLexemInfo::Clone() const {
  auto copy = Create();
  CopyTo(*copy);
  copy->Parent = const_cast<TScLexemInfo*>(this);
  CloneChildrenInto(*copy);
  return copy;
}

// Create is bypassed on purpose: an item of an array has the array's name, tag, type and child
// template but must not be an array itself. When an array calls this for a new item, Parent is
// already right, since the array is the item's enclosing element.
std::unique_ptr<TScComplexLexemInfo> TScLexemInfo::CloneAsComplex() const {
  auto copy = std::make_unique<TScComplexLexemInfo>();
  CopyTo(*copy);
  copy->Parent = const_cast<TScLexemInfo*>(this);
  CloneChildrenInto(*copy);
  return copy;
}

void TScLexemInfo::CloneChildrenInto(TScLexemInfo&) const {}

// The lookup is done by the virtual SearchLexem; this adds the error for a missing name, so
// callers can use the result without a null check.
TScLexemInfo* TScLexemInfo::FindLexem(std::string_view name) {
  TScLexemInfo* found = SearchLexem(name);
  if (found == nullptr) RaiseScError(TScErrorCode::seLexemNotFound, {std::string(name)});
  return found;
}

// An element without children has nothing below it. Its own name is not compared, here or in the
// overrides, since the search covers descendants.
TScLexemInfo* TScLexemInfo::SearchLexem(std::string_view) {
  return nullptr;
}

std::unique_ptr<TScLexemInfo> TScLexemInfo::Create() const {
  return std::make_unique<TScLexemInfo>();
}

void TScLexemInfo::SelectChoice(std::string_view) {
  RaiseScError(TScErrorCode::seInvalidInputArgs);
}

// Works once per element, because the type is no longer dtAny after a real one is set. ResetTo
// copies the template's type back and so makes an ANY open for a new type again.
void TScLexemInfo::SetDataType(TScASN1DataType type) {
  if (Data.DataType != TScASN1DataType::dtAny) RaiseScError(TScErrorCode::seDataTypeIsSet);
  Data.DataType = type;
}

void TScLexemInfo::MarkPresent() {
  for (TScLexemInfo* p = this; p != nullptr; p = p->Parent) p->Flags.erase(TScLexemFlag::lfEmpty);
}

// The result is a view into the root's octets, not a copy, so it must not outlive them or be used
// after they change.
std::span<const uint8_t> TScLexemInfo::GetContent() const {
  const TScLexemInfo* top = this;
  while (top->Parent != nullptr) top = top->Parent;
  const auto* root = top->AsRoot();
  if (root == nullptr || root->Stream == nullptr) RaiseScError(TScErrorCode::seInvalidInputArgs);
  // Each test subtracts only what the tests before it have already bounded, so the unsigned
  // differences cannot wrap. With 10 octets, Offset 4 and HeaderSize 2, a Size of 4 passes (4 <=
  // 10 - 4 - 2) and a Size of 5 raises.
  const TBytes& s = *root->Stream;
  // The decoder keeps every element inside its parent; this guards trees
  // whose positions were set by other means.
  if (Data.Offset < 0 || Data.HeaderSize < 0 || Data.Size < 0 ||
      static_cast<uint64_t>(Data.Offset) > s.size() ||
      static_cast<uint64_t>(Data.HeaderSize) > s.size() - static_cast<uint64_t>(Data.Offset) ||
      static_cast<uint64_t>(Data.Size) >
          s.size() - static_cast<uint64_t>(Data.Offset) - static_cast<uint64_t>(Data.HeaderSize)) {
    RaiseScError(TScErrorCode::seWrongDataFormat);
  }
  return std::span<const uint8_t>(s).subspan(static_cast<size_t>(Data.Offset + Data.HeaderSize),
                                             static_cast<size_t>(Data.Size));
}

// Steps back from the content by HeaderSize, which GetContent has already checked to lie inside
// the source. With Offset 4, HeaderSize 2 and Size 3 the result is the five octets at positions 4
// to 8.
TBytes TScLexemInfo::GetEncodedData() const {
  std::span<const uint8_t> content = GetContent();
  const uint8_t* start = content.data() - Data.HeaderSize;
  return TBytes(start, content.data() + content.size());
}

// lfEncoded marks that Value already includes the header, unlike the other setters, which store
// content alone.
void TScLexemInfo::SetEncodedData(TBytes bytes) {
  Data.Value = std::move(bytes);
  Flags.insert(TScLexemFlag::lfEncoded);
  MarkPresent();
}

TBytes TScLexemInfo::GetAsBytes() const {
  std::span<const uint8_t> content = GetContent();
  // The first content octet of a BIT STRING counts the unused bits in the last octet and is not
  // part of the data. It is dropped without being looked at, so any unused bits stay in the
  // result.
  if (Data.DataType == TScASN1DataType::dtBit) {
    if (content.empty()) return {};
    content = content.subspan(1);
  }
  return TBytes(content.begin(), content.end());
}

// The element's type must be set before this call, since it decides the layout: for a BIT STRING a
// leading 0 says that no bits are unused, so A0 01 is stored as 00 A0 01. The bytes must not be a
// view into Data.Value, which is emptied first.
void TScLexemInfo::SetAsBytes(std::span<const uint8_t> bytes) {
  Data.Value.clear();
  if (Data.DataType == TScASN1DataType::dtBit) Data.Value.push_back(0);
  Data.Value.insert(Data.Value.end(), bytes.begin(), bytes.end());
  MarkPresent();
}

// Has no type check of its own, unlike the getters below; the type goes to the reader along with
// the octets.
std::string TScLexemInfo::GetAsString() const {
  return TScASN1Reader::AsString(Data.DataType, GetContent());
}

bool TScLexemInfo::GetAsBoolean() const {
  if (Data.DataType != TScASN1DataType::dtBoolean) RaiseScError(TScErrorCode::seCannotConvert);
  return TScASN1Reader::AsBoolean(Data.DataType, GetContent());
}

// ENUMERATED is accepted because its content is encoded just like that of an INTEGER. The unsigned
// variants below take INTEGER only.
int64_t TScLexemInfo::GetAsInteger() const {
  if (Data.DataType != TScASN1DataType::dtInteger &&
      Data.DataType != TScASN1DataType::dtEnumerated) {
    RaiseScError(TScErrorCode::seCannotConvert);
  }
  return TScASN1Reader::AsInteger(Data.DataType, GetContent());
}

void TScLexemInfo::SetAsInteger(int64_t value) {
  if (Data.DataType != TScASN1DataType::dtInteger &&
      Data.DataType != TScASN1DataType::dtEnumerated) {
    RaiseScError(TScErrorCode::seCannotConvert);
  }
  Data.Value = TScASN1Writer::FromInteger(value);
  MarkPresent();
}

TBytes TScLexemInfo::GetAsUnsignedInteger() const {
  if (Data.DataType != TScASN1DataType::dtInteger) RaiseScError(TScErrorCode::seCannotConvert);
  return TScASN1Reader::AsUnsignedInteger(Data.DataType, GetContent());
}

void TScLexemInfo::SetAsUnsignedInteger(std::span<const uint8_t> bytes) {
  if (Data.DataType != TScASN1DataType::dtInteger) RaiseScError(TScErrorCode::seCannotConvert);
  Data.Value = TScASN1Writer::FromUnsignedInteger(bytes);
  MarkPresent();
}

std::string TScLexemInfo::GetAsOIdText() const {
  if (Data.DataType != TScASN1DataType::dtObjectIdentifier)
    RaiseScError(TScErrorCode::seCannotConvert);
  return TScASN1Reader::AsOIdText(Data.DataType, GetContent());
}

void TScLexemInfo::SetAsOIdText(std::string_view text) {
  if (Data.DataType != TScASN1DataType::dtObjectIdentifier)
    RaiseScError(TScErrorCode::seCannotConvert);
  Data.Value = TScASN1Writer::FromOIdText(text);
  MarkPresent();
}

TDateTime TScLexemInfo::GetAsDateTime() const {
  if (Data.DataType != TScASN1DataType::dtUTCTime &&
      Data.DataType != TScASN1DataType::dtGeneralizedTime) {
    RaiseScError(TScErrorCode::seCannotConvert);
  }
  return TScASN1Reader::AsDateTime(Data.DataType, GetContent());
}

TDateTime TScLexemInfo::GetAsUtcDateTime() const {
  if (Data.DataType != TScASN1DataType::dtUTCTime &&
      Data.DataType != TScASN1DataType::dtGeneralizedTime) {
    RaiseScError(TScErrorCode::seCannotConvert);
  }
  return TScASN1Reader::AsUtcDateTime(Data.DataType, GetContent());
}

// Only the element that was found is resolved, and by one level: if the chosen alternative is
// itself a CHOICE, that CHOICE is returned.
TScLexemInfo* TScLexemInfo::GetLexemByName(std::string_view name) {
  return FindLexem(name)->GetChoiceValue();
}

// Fields are overwritten before the shapes are compared, so a false result can leave the element
// half reset. CopyTo also restores the flags and, for complex elements, the choice index.
bool TScLexemInfo::ResetTo(const TScLexemInfo& tmpl) {
  tmpl.CopyTo(*this);
  Data.Value.clear();
  Data.Indefinite = tmpl.Data.Indefinite;
  TScComplexLexemInfo* c = AsComplex();
  const TScComplexLexemInfo* tc = tmpl.AsComplex();
  // Both sides must agree on being complex and on being an identifier element. The array test
  // comes further down, once both are known to be complex.
  if ((c == nullptr) != (tc == nullptr) || (AsOid() == nullptr) != (tmpl.AsOid() == nullptr)) {
    return false;
  }
  if (c == nullptr) return true;
  c->IsOpen = tc->IsOpen;
  if (tc->Children.empty()) {
    // Open content read into an element of no template.
    c->Children.clear();
  } else if (c->Children.size() != tc->Children.size()) {
    return false;
  }
  for (size_t i = 0; i < tc->Children.size(); ++i) {
    TScLexemInfo& child = *c->Children[i];
    // A child that does not point back to this element would send MarkPresent and GetContent up
    // the wrong path, so it counts as a changed shape.
    if (child.Parent != c || !child.ResetTo(*tc->Children[i])) return false;
  }
  // The const_cast is needed because AsArray has no const overload; the template is not changed.
  TScArrayLexemInfo* array = c->AsArray();
  if ((array == nullptr) != (const_cast<TScComplexLexemInfo*>(tc)->AsArray() == nullptr)) {
    return false;
  }
  // Spares keep their old contents for now; NewItem resets them when it takes them out.
  if (array != nullptr) array->ClearItems();
  return true;
}

// ---- TScOidLexemInfo -------------------------------------------------------

void TScOidLexemInfo::CopyTo(TScLexemInfo& dest) const {
  TScLexemInfo::CopyTo(dest);
  // The destination can be of another class, as when CloneAsComplex is used on this element, and
  // then there is no FixedValue to fill.
  if (auto* oid = dest.AsOid()) oid->FixedValue = FixedValue;
}

std::unique_ptr<TScLexemInfo> TScOidLexemInfo::Create() const {
  return std::make_unique<TScOidLexemInfo>();
}

// ---- TScComplexLexemInfo ---------------------------------------------------

void TScComplexLexemInfo::CopyTo(TScLexemInfo& dest) const {
  TScLexemInfo::CopyTo(dest);
  // IsOpen is not carried over here; ResetTo takes it from the template and NewItem clears it.
  if (auto* c = dest.AsComplex()) c->ChoiceIndex = ChoiceIndex;
}

std::unique_ptr<TScLexemInfo> TScComplexLexemInfo::Create() const {
  return std::make_unique<TScComplexLexemInfo>();
}

// Copies Children but not an array's Items, so a cloned array starts with its item template and no
// items.
void TScComplexLexemInfo::CloneChildrenInto(TScLexemInfo& dest) const {
  auto* c = dest.AsComplex();
  if (c == nullptr) return;
  c->Children.reserve(Children.size());
  for (const auto& child : Children) {
    auto copy = child->Clone();
    // Clone left Parent pointing at the source child. Without this line the copy would climb
    // through the source tree when it looks for its root or marks itself present.
    copy->Parent = c;
    c->Children.push_back(std::move(copy));
  }
}

// A CHOICE with no valid selection returns itself, so callers get a usable element either way.
TScLexemInfo* TScComplexLexemInfo::GetChoiceValue() {
  if (Data.DataType == TScASN1DataType::dtChoice && ChoiceIndex >= 0 &&
      static_cast<size_t>(ChoiceIndex) < Children.size()) {
    return Children[static_cast<size_t>(ChoiceIndex)].get();
  }
  return this;
}

// Alternatives are matched by exact name, and an unknown name raises with the earlier selection
// unchanged. Selecting does not clear lfEmpty; setting a value on the alternative does, through
// MarkPresent.
void TScComplexLexemInfo::SelectChoice(std::string_view name) {
  if (Data.DataType != TScASN1DataType::dtChoice) RaiseScError(TScErrorCode::seInvalidInputArgs);
  for (size_t i = 0; i < Children.size(); ++i) {
    if (Children[i]->Name == name) {
      ChoiceIndex = static_cast<int32_t>(i);
      return;
    }
  }
  RaiseScError(TScErrorCode::seInvalidInputArgs);
}

// A direct child wins over a deeper element of the same name: with children A, which contains X,
// and X itself, a search for X returns the direct child even though A comes first.
TScLexemInfo* TScComplexLexemInfo::SearchLexem(std::string_view name) {
  // Direct children first, then depth-first below them.
  for (const auto& child : Children) {
    if (child->Name == name) return child.get();
  }
  for (const auto& child : Children) {
    auto* complex = child->AsComplex();
    if (complex == nullptr) continue;
    TScLexemInfo* found = nullptr;
    // Once a CHOICE is decided, only its selected alternative and what lies below it are searched,
    // so a name from another alternative is not found there. While it is undecided, the branch
    // below searches all alternatives.
    if (complex->Data.DataType == TScASN1DataType::dtChoice && complex->ChoiceIndex >= 0 &&
        static_cast<size_t>(complex->ChoiceIndex) < complex->Children.size()) {
      TScLexemInfo* alt = complex->Children[static_cast<size_t>(complex->ChoiceIndex)].get();
      if (alt->Name == name) return alt;
      found = alt->SearchLexem(name);
    } else if (!complex->Children.empty()) {
      found = complex->SearchLexem(name);
    }
    if (found != nullptr) return found;
  }
  return nullptr;
}

// The returned pointer stays valid when more children are added, because the vector holds owning
// pointers and the elements themselves do not move.
TScLexemInfo* TScComplexLexemInfo::AddChild(TScASN1DataType type, bool isArray) {
  std::unique_ptr<TScLexemInfo> child;
  if (isArray) {
    child = std::make_unique<TScArrayLexemInfo>();
  } else {
    child = CreateLexemForType(type);
  }
  child->Data.DataType = type;
  child->Parent = this;
  Children.push_back(std::move(child));
  return Children.back().get();
}

// ---- TScArrayLexemInfo -----------------------------------------------------

TScComplexLexemInfo* TScArrayLexemInfo::GetItem(int index) {
  // With no items every index raises seInvalidInputArgs, as in the base class; with items, an
  // index outside 0 to size - 1 throws ArgumentException instead.
  if (Items.empty()) RaiseScError(TScErrorCode::seInvalidInputArgs);
  if (index < 0 || static_cast<size_t>(index) >= Items.size()) {
    throw ArgumentException(FormatMessage(sc_messages::kListIndexError, {index}));
  }
  return Items[static_cast<size_t>(index)].get();
}

// Existing items keep their contents: going from 3 to 5 appends two template copies, and going
// from 3 to 2 drops the last one. Spares are neither used nor filled here.
void TScArrayLexemInfo::SetCount(int count) {
  if (Data.DataType != TScASN1DataType::dtImplicitArray &&
      Data.DataType != TScASN1DataType::dtSequence && Data.DataType != TScASN1DataType::dtSet) {
    RaiseScError(TScErrorCode::seCannotConvert);
  }
  if (count <= 0) {
    Items.clear();
    return;
  }
  while (Items.size() > static_cast<size_t>(count)) Items.pop_back();
  while (Items.size() < static_cast<size_t>(count)) Items.push_back(CloneAsComplex());
}

// The item is not added to Items; the caller owns it and must do that. A spare whose shape no
// longer fits is destroyed at the end of its pass and the next one is tried, with a fresh copy as
// the last resort.
std::unique_ptr<TScComplexLexemInfo> TScArrayLexemInfo::NewItem() {
  while (!spareItems_.empty()) {
    std::unique_ptr<TScComplexLexemInfo> item = std::move(spareItems_.back());
    spareItems_.pop_back();
    // An item is a TScComplexLexemInfo copy of this element: reset it
    // against this element's own fields and children.
    TScComplexLexemInfo::CopyTo(*item);
    item->Parent = this;
    item->Data.Value.clear();
    item->Data.Indefinite = Data.Indefinite;
    item->IsOpen = false;
    bool fits = item->Children.size() == Children.size();
    for (size_t i = 0; fits && i < Children.size(); ++i) {
      fits = item->Children[i]->Parent == item.get() && item->Children[i]->ResetTo(*Children[i]);
    }
    if (fits) return item;
  }
  return CloneAsComplex();
}

void TScArrayLexemInfo::ClearItems() {
  for (auto& item : Items) {
    // The limit counts spares already held. Clearing 100 items with none held keeps the first 64
    // and destroys 36; with 10 held, 54 more are kept.
    if (spareItems_.size() >= kMaxSpareItems) break;
    spareItems_.push_back(std::move(item));
  }
  Items.clear();
}

std::unique_ptr<TScLexemInfo> TScArrayLexemInfo::Create() const {
  return std::make_unique<TScArrayLexemInfo>();
}

TScLexemInfo* TScArrayLexemInfo::SearchLexem(std::string_view name) {
  // Without items the search runs over the item template, so schema names can still be found. With
  // items it returns the match from the first item that has one; reach the same name in a later
  // item through GetItem.
  if (Items.empty()) return TScComplexLexemInfo::SearchLexem(name);
  for (const auto& item : Items) {
    if (TScLexemInfo* found = item->SearchLexem(name)) return found;
  }
  return nullptr;
}

// ---- TScRootLexemInfo ------------------------------------------------------

std::unique_ptr<TScLexemInfo> TScRootLexemInfo::Create() const {
  // Stream starts as nullptr and no CopyTo carries it over, so a copy of a root has no octets of
  // its own.
  return std::make_unique<TScRootLexemInfo>();
}

}  // namespace orvelle
