#include "html/layout/render_block.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "html/css/css_properties.h"
#include "html/dom/document.h"
#include "html/dom/element.h"
#include "html/dom/html_tag.h"
#include "html/layout/float_registry.h"
#include "html/layout/layout_values.h"

namespace orvelle {
namespace {

struct TClassReferences {
  TVellumBlockClass BlockContext = nullptr;
  TVellumBlockClass InlineContext = nullptr;
  TVellumBlockClass Grid = nullptr;
};

TClassReferences& References() {
  static TClassReferences references;
  return references;
}

std::unique_ptr<TVellumRenderBlock> Make(TVellumBlockClass make, TVellumElement* element) {
  if (make != nullptr) {
    if (auto block = make(element)) return block;
  }
  return std::make_unique<TVellumRenderBlock>(element);
}

// Whether the children of an inline box hold no block-level box that Init
// would cut it around (what SplitInline looks for). Deep nests answer no:
// the answer is only a guess that saves a box, and Init checks it.
bool InlineOnlyInside(const TVellumElement* inline_box, int32_t depth) {
  if (depth > 8) return false;
  for (const TVellumElement* c : inline_box->Children()) {
    const TVellumCssDisplay display = c->Css().Display;
    if (display == TVellumCssDisplay::Inline) {
      if (!c->Children().empty() && !InlineOnlyInside(c, depth + 1)) return false;
    } else if (c->IsBlockLevel() && !c->IsFloated()) {
      return false;
    }
  }
  return true;
}

// Whether Init is certain to find only inline content among the boxes of
// Element's children (step 3 of Init, after the cuts of step 2).
bool InlineContentOnly(const TVellumElement* element) {
  for (const TVellumElement* c : element->Children()) {
    const TVellumCssDisplay display = c->Css().Display;
    if (display == TVellumCssDisplay::Inline) {
      if (!c->Children().empty() && !InlineOnlyInside(c, 0)) return false;
      continue;
    }
    if (c->IsFloated()) continue;
    if (c->IsBlockLevel()) return false;
  }
  return true;
}

// The list numbering of the last list counted: siblings are numbered in
// order, so each list item continues from its previous sibling instead of
// counting the list from its start again.
struct TListCount {
  const TVellumElement* Parent = nullptr;
  size_t Index = 0;   // the siblings before this index are counted
  int64_t Count = 0;  // list items among them
};

TListCount& ListCount() {
  static TListCount count;
  return count;
}

void NumberListItem(TVellumElement* element) {
  TVellumElement* parent = element->Parent();
  const std::ptrdiff_t at = element->IndexInParent();
  if (parent == nullptr || at < 0) return;
  const auto index = static_cast<size_t>(at);
  TListCount& memo = ListCount();
  if (memo.Parent != parent || memo.Index > index) memo = TListCount{parent, 0, 0};
  const auto& siblings = parent->Children();
  for (size_t i = memo.Index; i < index && i < siblings.size(); ++i) {
    if (siblings[i]->Css().Display == TVellumCssDisplay::ListItem) ++memo.Count;
  }
  memo.Index = index;
  int32_t start = 1;
  if (!ReadWholeNumber(parent->GetAttr("start", "1"), start)) start = 1;
  // Saturates at the 32-bit limits.
  const int64_t n =
      std::clamp<int64_t>(int64_t{start} + memo.Count, std::numeric_limits<int32_t>::min(),
                          std::numeric_limits<int32_t>::max());
  element->SetAttr("list_index", std::to_string(n));
}

// Asks for the lines of [p, p + size) ahead of use.
void PrefetchRange(const void* p, size_t size) {
  const char* c = static_cast<const char*>(p);
  for (size_t at = 0; at < size; at += 64) __builtin_prefetch(c + at);
}

// The lines of computed values that the layout of every box reads: display,
// float, position and the sizes; flex-basis; margins, paddings and border
// widths. The rest (colours, fonts, backgrounds) is left to painting.
void PrefetchCss(const TVellumCssProperties& css) {
  __builtin_prefetch(&css);
  __builtin_prefetch(&css.MaxHeight);
  __builtin_prefetch(&css.FlexBasis);
  __builtin_prefetch(&css.Margins);
  __builtin_prefetch(&css.Paddings);
  __builtin_prefetch(&css.Borders.Left);
  __builtin_prefetch(&css.Borders.Bottom);
}

}  // namespace

void PrefetchChildrenAhead(const TVellumRenderItem& parent, size_t index) {
  const size_t n = parent.ChildCount();
  if (index + 8 < n) PrefetchRange(parent.Child(index + 8), sizeof(TVellumRenderBox));
  if (index + 4 < n) {
    if (const TVellumElement* e = parent.Child(index + 4)->Element()) {
      PrefetchRange(e, sizeof(TVellumElement));
    }
  }
  if (index + 2 < n) {
    if (const TVellumElement* e = parent.Child(index + 2)->Element()) PrefetchCss(e->Css());
  }
}

void SetBlockContextClass(TVellumBlockClass make) {
  References().BlockContext = make;
}
void SetInlineContextClass(TVellumBlockClass make) {
  References().InlineContext = make;
}
void SetGridClass(TVellumBlockClass make) {
  References().Grid = make;
}
std::unique_ptr<TVellumRenderBlock> NewBlockContext(TVellumElement* element) {
  return Make(References().BlockContext, element);
}
std::unique_ptr<TVellumRenderBlock> NewInlineContext(TVellumElement* element) {
  std::unique_ptr<TVellumRenderBlock> box = Make(References().InlineContext, element);
  box->inline_context_ = References().InlineContext != nullptr;
  return box;
}
std::unique_ptr<TVellumRenderBlock> NewBlockBox(TVellumElement* element) {
  if (element != nullptr && References().InlineContext != nullptr && InlineContentOnly(element)) {
    return NewInlineContext(element);
  }
  return std::make_unique<TVellumRenderBlock>(element);
}
std::unique_ptr<TVellumRenderBlock> NewGrid(TVellumElement* element) {
  return Make(References().Grid, element);
}

void ResetListNumbering() {
  ListCount() = TListCount{};
}

std::unique_ptr<TVellumRenderItem> TVellumRenderBlock::Clone() const {
  return std::make_unique<TVellumRenderBlock>(Element());
}

float TVellumRenderBlock::LayoutContent(bool, const TVellumContainingBlockContext&,
                                        TVellumFloatRegistry*, float, float) {
  return 0;
}

void TVellumRenderBlock::ReflowAfterFloat(TVellumElementFloat, const TVellumContainingBlockContext&,
                                          TVellumFloatRegistry*) {}

float TVellumRenderBlock::DoLayout(const TVellumContainingBlockContext& cb,
                                   TVellumFloatRegistry* fmt, float x, float y, bool second_pass) {
  // The box's style copy: the computed values are read for list items only.
  const TBoxStyle& style = Style();
  // Floats added from here on belong to this block's first pass.
  const uint64_t mark = fmt != nullptr ? fmt->FloatMark() : 0;
  const TVellumContainingBlockContext own = CalcContainingBlock(cb);
  float w = LayoutContent(second_pass, own, fmt, x, y);
  if (style.Display == TVellumCssDisplay::ListItem && Pos.Height == 0) {
    Pos.Height = ClampLength(Css().ComputedLineHeight);
  }
  // Width.
  if (!cb.SizeMode.contains(TVellumSizeModeFlag::smMeasureContent)) {
    if (own.Width.ValueType == TVellumValueType::cbAbsolute) w = own.RenderWidth.Value;
    Pos.Width = own.RenderWidth.Value;
  } else {
    Pos.Width = w;
    if (own.Width.ValueType == TVellumValueType::cbAbsolute && own.Width.Value < w)
      w = own.Width.Value;
  }
  bool changed = false;
  if (own.MaxWidth.ValueType != TVellumValueType::cbNone && own.MaxWidth.Value < Pos.Width) {
    Pos.Width = own.MaxWidth.Value;
    changed = true;
  }
  if (own.MinWidth.ValueType != TVellumValueType::cbNone) {
    if (own.MinWidth.Value > Pos.Width) {
      Pos.Width = own.MinWidth.Value;
      changed = true;
    }
  } else if (Pos.Width < 0) {
    Pos.Width = 0;
  }
  if (changed && !second_pass && Parent() != nullptr) {
    // Only the floats of the first pass go: those placed before this block
    // by earlier siblings still apply to it and everything after it.
    if (fmt != nullptr) fmt->RemoveFloatsSince(mark);
    LayoutContent(true, own.NewWidth(Pos.Width, own.SizeMode), fmt, x, y);
  }
  // Height.
  const bool measuring = cb.SizeMode.contains(TVellumSizeModeFlag::smMeasureContent);
  if (own.Height.ValueType != TVellumValueType::cbAuto && !measuring) {
    bool set = true;
    if (own.Height.ValueType == TVellumValueType::cbPercentage) {
      set = own.Height.Value > 0;
      if (set) Pos.Height = own.Height.Value;
    } else {
      Pos.Height = own.Height.Value;
    }
    if (set && style.BoxSizing == TVellumCssBoxSizing::BorderBox) {
      Pos.Height -= Borders.Top + Padding.Top + Borders.Bottom + Padding.Bottom;
    }
  } else if (fmt != nullptr && style.OwnContext) {
    // The box encloses its floats.
    Pos.Height = std::max(Pos.Height, fmt->FloatsHeight(TVellumElementFloat::efNone));
  }
  if (measuring && own.Height.ValueType == TVellumValueType::cbAbsolute &&
      own.Height.Value < Pos.Height) {
    Pos.Height = own.Height.Value;
  }
  if (own.MinHeight.ValueType != TVellumValueType::cbNone) {
    if (own.MinHeight.Value > Pos.Height) Pos.Height = own.MinHeight.Value;
  } else if (Pos.Height < 0) {
    Pos.Height = 0;
  }
  if (own.MaxHeight.ValueType != TVellumValueType::cbNone && own.MaxHeight.Value < Pos.Height) {
    Pos.Height = own.MaxHeight.Value;
  }
  Pos.X = x + LeftOutline();
  Pos.Y = y + TopOutline();
  if (style.Display == TVellumCssDisplay::ListItem) {
    const TVellumCssProperties& css = Css();
    const TVellumElement* element = Element();
    if (!css.ListStyleImage.empty() && element != nullptr && element->Document() != nullptr &&
        element->Document()->Container() != nullptr) {
      TVellumSize size;
      element->Document()->Container()->GetImageSize(css.ListStyleImage, css.ListStyleImageBaseUrl,
                                                     size);
      Pos.Height = std::max(Pos.Height, ClampLength(size.Height));
    }
  }
  return LeftOutline() + RightOutline() + w;
}

TVellumRenderItem* TVellumRenderBlock::Init() {
  TVellumElement* element = Element();
  if (Parent() == nullptr) ResetListNumbering();
  if (element == nullptr) return TVellumRenderBox::Init();
  const TVellumCssProperties& css = element->Css();
  // 1. List numbering.
  if (css.Display == TVellumCssDisplay::ListItem &&
      css.ListStyleType > TVellumCssListStyleType::Square && element->Parent() != nullptr) {
    NumberListItem(element);
  }
  // 2. Inline boxes holding block-level boxes are cut around them; the after
  // piece is cut again at its next block. One pass builds the new list, so
  // a long child list is not shifted once per cut.
  bool any_split = false;
  for (const auto& child : Children()) {
    if (DisplayOf(child.get()) == TVellumCssDisplay::Inline && child->ChildCount() > 0)
      any_split = true;
  }
  if (any_split) {
    TChildren old = TakeChildren(0, ChildCount());
    TChildren cut;
    cut.reserve(old.size());
    for (auto& child : old) {
      std::unique_ptr<TVellumRenderItem> rest = std::move(child);
      for (;;) {
        std::unique_ptr<TVellumRenderItem> before, after;
        TVellumRenderItem* block = nullptr;
        if (DisplayOf(rest.get()) != TVellumCssDisplay::Inline || rest->ChildCount() == 0 ||
            !rest->SplitInline(before, block, after)) {
          break;
        }
        rest.reset();  // its children now belong to the pieces
        cut.push_back(std::move(before));
        cut.push_back(std::unique_ptr<TVellumRenderItem>(block));
        rest = std::move(after);
      }
      cut.push_back(std::move(rest));
    }
    for (auto& child : cut) AddChild(std::move(child));
  }
  // 3. Classification of the children in flow.
  bool has_block = false, has_inline = false;
  for (const auto& child : Children()) {
    const TVellumElement* e = child->Element();
    if (e == nullptr || e->IsFloated()) continue;
    if (e->IsBlockLevel()) has_block = true;
    if (e->IsInlineLevel()) has_inline = true;
    if (has_block && has_inline) break;
  }
  if (!has_block && inline_context_) {
    // 5. Only inline content, and this box was made for it: it stays, and
    // sets its children up as a replacement would (6).
    element->AddRenderItem(this);
    for (size_t i = 0; i < ChildCount(); ++i) {
      TVellumRenderItem* child = Child(i);
      TVellumRenderItem* replacement = child->Init();
      if (replacement != child) ReplaceChild(i, std::unique_ptr<TVellumRenderItem>(replacement));
    }
    return this;
  }
  std::unique_ptr<TVellumRenderBlock> r;
  TChildren children = TakeChildren(0, ChildCount());
  if (has_block) {
    // 4. Runs of inline children go into anonymous blocks; white space
    // between blocks disappears.
    r = NewBlockContext(element);
    r->SetParent(Parent());
    TChildren run;
    bool content = false;
    const auto flush = [&]() {
      if (!run.empty() && content) {
        TVellumHtmlTag* anonymous =
            TVellumHtmlTag::CreateAnonymous<TVellumHtmlTag>(element, "display: block");
        if (anonymous != nullptr) {
          auto box = std::make_unique<TVellumRenderBlock>(anonymous);
          for (auto& m : run) box->AddChild(std::move(m));
          r->AddChild(std::move(box));
        }
      }
      run.clear();
      content = false;
    };
    for (auto& child : children) {
      const TVellumElement* e = child->Element();
      if (e != nullptr && e->IsInlineLevel() && !e->IsFloated()) {
        if (!e->IsWhiteSpace()) content = true;
        run.push_back(std::move(child));
        continue;
      }
      flush();
      r->AddChild(std::move(child));
    }
    flush();
  } else {
    // 5. Only inline content.
    r = NewInlineContext(element);
    r->SetParent(Parent());
    r->ReserveChildren(children.size());
    for (auto& child : children) r->AddChild(std::move(child));
  }
  // 6. The replacement registers itself and sets its children up.
  element->AddRenderItem(r.get());
  for (size_t i = 0; i < r->ChildCount(); ++i) {
    TVellumRenderItem* child = r->Child(i);
    TVellumRenderItem* replacement = child->Init();
    if (replacement != child) r->ReplaceChild(i, std::unique_ptr<TVellumRenderItem>(replacement));
  }
  return r.release();
}

float TVellumRenderBlock::PlaceFloat(TVellumRenderItem* child,
                                     const TVellumContainingBlockContext& cb,
                                     TVellumFloatRegistry* fmt, float y) {
  const TVellumCssProperties& ccss = CssOf(child);
  const TVellumElementFloat side = ccss.Float;
  if (side != TVellumElementFloat::efLeft && side != TVellumElementFloat::efRight) return 0;
  const float width = cb.RenderWidth.Value;
  const float top = fmt->ClearY(ccss.Clear, side, y);
  float left = 0, right = width;
  fmt->GetLineBounds(left, right, width, top);
  const float w = child->Layout(cb.NewWidth(right, cb.SizeMode), fmt, left, top, false);
  if (w < child->MarginBoxWidth() && IsAutoLength(ccss.Width)) {
    // Shrink to fit: once more at the width the content asked for.
    child->Layout(cb.NewWidth(w, cb.SizeMode), fmt, left, top, false);
  }
  TVellumPosition box = child->MarginBox();
  if (side == TVellumElementFloat::efLeft) {
    if (right < box.Right()) {
      const float n = fmt->FindSpace(width, box.Width, box.Y);
      const float l = fmt->GetLeftEdge(n);
      child->Pos.X = child->LeftOutline() + l;
      child->Pos.Y = child->TopOutline() + n;
      box = child->MarginBox();
    }
  } else {
    if (right >= left + box.Width) {
      child->Pos.X = right - box.Width + child->LeftOutline();
    } else {
      const float n = fmt->FindSpace(width, box.Width, box.Y);
      const float r = fmt->GetRightEdge(width, n);
      child->Pos.X = r - box.Width + child->LeftOutline();
      child->Pos.Y = child->TopOutline() + n;
    }
    box = child->MarginBox();
  }
  TVellumFloatedBox floated;
  floated.Pos = box;
  floated.FloatSide = side;
  floated.Clear = ccss.Clear;
  floated.Item = child;
  floated.Context = cb.ContextIndex;
  floated.Width = w;
  fmt->AddFloat(floated);
  ReflowAfterFloat(side, cb, fmt);
  if (side == TVellumElementFloat::efLeft) return fmt->LeftFloatsWidth(cb.ContextIndex, top);
  return width - fmt->RightFloatsLimit(cb.ContextIndex, width, top);
}

}  // namespace orvelle
