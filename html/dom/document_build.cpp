#include <array>
#include <functional>
#include <memory>
#include <string_view>

#include "html/base/text_helpers.h"
#include "html/css/string_id.h"
#include "html/dom/default_style_sheet.h"
#include "html/dom/document.h"
#include "html/dom/element_anchor.h"
#include "html/dom/element_details.h"
#include "html/dom/element_image.h"
#include "html/dom/element_input.h"
#include "html/dom/element_misc.h"
#include "html/dom/element_table.h"
#include "html/dom/element_text.h"
#include "html/dom/element_text_input.h"
#include "html/dom/html_parser.h"
#include "html/dom/html_tag.h"
#include "html/dom/html_tag_names.h"

namespace orvelle {
namespace {

using TMaker = std::unique_ptr<TVellumElement> (*)(TVellumDocument*);

template <typename T>
std::unique_ptr<TVellumElement> Make(TVellumDocument* document) {
  return std::make_unique<T>(document);
}

struct KindRow {
  std::string_view tag;
  TMaker make;
};

// The element kinds by exact tag name; any other tag is a plain tag element.
constexpr KindRow kKinds[] = {
    {"br", &Make<TVellumElBreak>},
    {"p", &Make<TVellumElPara>},
    {"table", &Make<TVellumElTable>},
    {"td", &Make<TVellumElTd>},
    {"th", &Make<TVellumElTd>},
    {"link", &Make<TVellumElLink>},
    {"title", &Make<TVellumElTitle>},
    {"a", &Make<TVellumElAnchor>},
    {"tr", &Make<TVellumElTr>},
    {"style", &Make<TVellumElStyle>},
    {"base", &Make<TVellumElBase>},
    {"body", &Make<TVellumElBody>},
    {"hr", &Make<TVellumElHr>},
    {"div", &Make<TVellumElDiv>},
    {"script", &Make<TVellumElScript>},
    {"font", &Make<TVellumElFont>},
    {"ol", &Make<TVellumElOl>},
    {"ul", &Make<TVellumElUl>},
    {"details", &Make<TVellumElDetails>},
    {"summary", &Make<TVellumElSummary>},
    {"button", &Make<TVellumElButton>},
    {"label", &Make<TVellumElLabel>},
    {"textarea", &Make<TVellumElTextArea>},
    {"img", &Make<TVellumElImage>},
};

// The kind of an input element by its type attribute (ASCII case ignored);
// null for the types without a control of their own.
TMaker InputKind(const TVellumAttributeMap* attributes) {
  std::string type = "text";
  if (attributes != nullptr) {
    const auto it = attributes->find("type");
    if (it != attributes->end() && !it->second.empty()) type = LowerCaseAscii(it->second);
  }
  if (type == "checkbox") return &Make<TVellumElCheckbox>;
  if (type == "radio") return &Make<TVellumElRadio>;
  if (type == "submit" || type == "button" || type == "reset") return &Make<TVellumElInputButton>;
  if (type == "text" || type == "password") return &Make<TVellumElTextInput>;
  return nullptr;
}

// What a tag name with a compact id needs at build time: the kind's maker
// (null: a plain tag element) and the name's string id (-1 until first
// asked). One table per thread, as string ids are interned per process.
struct TagFacts {
  TMaker make = nullptr;
  int32_t name_id = -1;
};

TagFacts& FactsOf(THtmlTag tag) {
  thread_local std::array<TagFacts, static_cast<size_t>(THtmlTag::Count)> facts = [] {
    std::array<TagFacts, static_cast<size_t>(THtmlTag::Count)> table{};
    for (const KindRow& row : kKinds) {
      const THtmlTag known = LookupHtmlTag(row.tag);
      if (known != THtmlTag::Unknown) table[static_cast<size_t>(known)].make = row.make;
    }
    return table;
  }();
  return facts[static_cast<size_t>(tag)];
}

// CreateElement for a tag whose compact id is known (THtmlTag::Unknown for
// a name outside the table).
TVellumElement* CreateElementWithId(TVellumDocument& document, std::string_view tag, THtmlTag known,
                                    TVellumAttributeMap&& attributes) {
  if (TVellumContainer* container = document.Container()) {
    if (TVellumElement* custom =
            container->CreateElement(std::string(tag), &attributes, &document)) {
      return custom;
    }
  }
  TVellumDocument* const self = &document;
  std::unique_ptr<TVellumElement> element;
  TagFacts* facts = known != THtmlTag::Unknown ? &FactsOf(known) : nullptr;
  if (known == THtmlTag::input) {
    if (const TMaker make = InputKind(&attributes)) element = make(self);
  }
  if (!element && facts != nullptr && facts->make != nullptr) element = facts->make(self);
  if (!element && facts == nullptr) {
    // A name the parser has no id for ("label" is one) is compared by text.
    for (const KindRow& row : kKinds) {
      if (row.tag == tag) {
        element = row.make(self);
        break;
      }
    }
  }
  if (!element) element = std::make_unique<TVellumHtmlTag>(self);
  if (facts != nullptr) {
    if (facts->name_id < 0) facts->name_id = InternStringId(tag);
    element->SetTagNameId(tag, facts->name_id);
  } else {
    element->SetTagName(tag);
  }
  element->SetAttributes(std::move(attributes));
  return document.RegisterElement(std::move(element));
}

}  // namespace

TVellumElement* TVellumDocument::CreateElement(std::string_view tag,
                                               const TVellumAttributeMap* attributes) {
  return CreateElement(
      tag, attributes != nullptr ? TVellumAttributeMap(*attributes) : TVellumAttributeMap());
}

TVellumElement* TVellumDocument::CreateElement(std::string_view tag,
                                               TVellumAttributeMap&& attributes) {
  return CreateElementWithId(*this, tag, LookupHtmlTag(tag), std::move(attributes));
}

std::vector<TVellumElement*> TVellumDocument::CreateTextRuns(std::string_view text, bool split) {
  std::vector<TVellumElement*> runs;
  AppendTextRuns(text, split, runs);
  return runs;
}

void TVellumDocument::AppendTextRuns(std::string_view text, bool split,
                                     std::vector<TVellumElement*>& runs) {
  if (split && container_ != nullptr) {
    container_->SplitText(text, [&](std::string_view piece, TVellumTextPiece kind) {
      if (kind == TVellumTextPiece::tpSpace) {
        runs.push_back(Register(std::make_unique<TVellumElSpace>(piece, this)));
      } else {
        runs.push_back(Register(std::make_unique<TVellumElText>(piece, this, kind)));
      }
    });
  } else {
    runs.push_back(Register(std::make_unique<TVellumElText>(text, this)));
  }
}

std::vector<TVellumElement*> TVellumDocument::CreateSpaceRuns(std::string_view text) {
  if (container_ != nullptr) return CreateTextRuns(text, true);
  return {Register(std::make_unique<TVellumElSpace>(text, this))};
}

TVellumElement* TVellumDocument::CreateComment(std::string_view data) {
  TVellumElement* comment = Register(std::make_unique<TVellumElComment>(this));
  comment->AppendData(data);
  return comment;
}

TVellumElement* TVellumDocument::CreateCData(std::string_view data) {
  TVellumElement* cdata = Register(std::make_unique<TVellumElCData>(this));
  cdata->AppendData(data);
  return cdata;
}

}  // namespace orvelle

namespace orvelle {

void TVellumDocument::CreateNodes(TVellumHtmlNode& node, std::vector<TVellumElement*>& out,
                                  bool create, bool split, size_t max_depth) {
  // One frame per element whose children are being converted: they are
  // collected first and appended in order once the element is complete.
  struct Frame {
    TVellumHtmlNode* node;
    size_t next = 0;
    TVellumElement* element;  // nullptr: the children go to Out
    bool split;
    std::vector<TVellumElement*> children;
  };
  // The children lists of finished frames, kept for the next ones: one
  // buffer per depth instead of one per element.
  std::vector<std::vector<TVellumElement*>> spare;
  const auto take_spare = [&spare]() {
    if (spare.empty()) return std::vector<TVellumElement*>();
    std::vector<TVellumElement*> list = std::move(spare.back());
    spare.pop_back();
    return list;
  };
  std::vector<Frame> stack;
  size_t depth = 0;  // frames that make an element
  const auto convert_leaf = [&](const TVellumHtmlNode& n, bool split_text,
                                std::vector<TVellumElement*>& into) {
    switch (n.Kind) {
      case TVellumNodeKind::nkText:
        AppendTextRuns(n.Data, split_text, into);
        break;
      case TVellumNodeKind::nkWhitespace:
        if (container_ != nullptr) {
          AppendTextRuns(n.Data, true, into);  // what CreateSpaceRuns does
        } else {
          for (TVellumElement* run : CreateSpaceRuns(n.Data)) into.push_back(run);
        }
        break;
      case TVellumNodeKind::nkComment:
        into.push_back(CreateComment(n.Data));
        break;
      case TVellumNodeKind::nkCData:
        into.push_back(CreateCData(n.Data));
        break;
      default:
        break;
    }
  };
  const auto open_element = [&](TVellumHtmlNode& n, bool split_text) {
    TVellumAttributeMap attributes;
    for (TVellumHtmlAttribute& a : n.Attributes) {
      attributes.insert_or_assign(std::move(a.Name), std::move(a.Value));
    }
    n.Attributes.clear();
    // A parser node carries its name's id; a node made by hand may not.
    const THtmlTag known =
        n.Tag != THtmlTag::Unknown && HtmlTagName(n.Tag) == n.Name ? n.Tag : LookupHtmlTag(n.Name);
    TVellumElement* e = CreateElementWithId(*this, n.Name, known, std::move(attributes));
    if (e == nullptr) return false;  // the subtree is dropped
    const bool split_children = split_text && n.Name != "script";
    if (depth >= max_depth && !stack.empty()) {
      // Too deep: the element stays empty and its children follow it.
      stack.back().children.push_back(e);
      stack.push_back({&n, 0, nullptr, split_children, take_spare()});
      return true;
    }
    stack.push_back({&n, 0, e, split_children, take_spare()});
    ++depth;
    return true;
  };

  if (node.Kind != TVellumNodeKind::nkElement && node.Kind != TVellumNodeKind::nkDocument) {
    convert_leaf(node, split, out);
    return;
  }
  if (create && node.Kind == TVellumNodeKind::nkElement) {
    if (!open_element(node, split)) return;
  } else {
    stack.push_back({&node, 0, nullptr, split, {}});
  }
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next < top.node->Children.size()) {
      TVellumHtmlNode& child = *top.node->Children[top.next++];
      if (child.Kind == TVellumNodeKind::nkElement) {
        open_element(child, top.split);  // may reallocate the stack: top is not used after
      } else {
        convert_leaf(child, top.split, top.children);
      }
      continue;
    }
    Frame done = std::move(top);
    stack.pop_back();
    if (done.element != nullptr) --depth;
    std::vector<TVellumElement*>& parent_list = stack.empty() ? out : stack.back().children;
    if (done.element == nullptr) {
      parent_list.insert(parent_list.end(), done.children.begin(), done.children.end());
    } else {
      done.element->ReserveChildren(done.children.size());
      for (TVellumElement* child : done.children) done.element->AppendChild(child);
      parent_list.push_back(done.element);
    }
    done.children.clear();
    spare.push_back(std::move(done.children));
  }
}

void TVellumDocument::LoadNodeTree(TVellumHtmlNode& tree) {
  quirks_mode_ = tree.QuirksMode;
  std::vector<TVellumElement*> top;
  for (const auto& child : tree.Children) {
    if (child->Kind == TVellumNodeKind::nkElement) CreateNodes(*child, top, true, true);
  }
  if (!top.empty()) root_ = top.back();
}

std::unique_ptr<TVellumDocument> TVellumDocument::CreateFromHtml(std::string_view html,
                                                                 TVellumContainer* container,
                                                                 std::string_view master_css,
                                                                 std::string_view user_css) {
  try {
    auto document = std::make_unique<TVellumDocument>(container);
    {
      TVellumHtmlNodePtr tree = ParseHtmlDocument(html);
      if (!tree) return nullptr;
      document->LoadNodeTree(*tree);
    }
    document->SetMasterCss(master_css.empty() ? kDefaultStyleSheet : master_css);
    document->SetUserCss(user_css);
    if (document->root_ != nullptr) document->StyleAndRender();
    return document;
  } catch (const std::exception&) {
    // Out of memory, most likely: the half-built document is gone with the pointer.
    return nullptr;
  }
}

}  // namespace orvelle
