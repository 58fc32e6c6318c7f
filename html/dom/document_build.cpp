#include <functional>
#include <memory>
#include <string_view>

#include "html/css/text_helpers.h"
#include "html/dom/document.h"
#include "html/dom/element_anchor.h"
#include "html/dom/element_details.h"
#include "html/dom/element_misc.h"
#include "html/dom/element_table.h"
#include "html/dom/element_text.h"
#include "html/dom/html_tag.h"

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
    {"br", &Make<TVellumElBreak>},        {"p", &Make<TVellumElPara>},
    {"table", &Make<TVellumElTable>},     {"td", &Make<TVellumElTd>},
    {"th", &Make<TVellumElTd>},           {"link", &Make<TVellumElLink>},
    {"title", &Make<TVellumElTitle>},     {"a", &Make<TVellumElAnchor>},
    {"tr", &Make<TVellumElTr>},           {"style", &Make<TVellumElStyle>},
    {"base", &Make<TVellumElBase>},       {"body", &Make<TVellumElBody>},
    {"hr", &Make<TVellumElHr>},           {"div", &Make<TVellumElDiv>},
    {"script", &Make<TVellumElScript>},   {"font", &Make<TVellumElFont>},
    {"ol", &Make<TVellumElOl>},           {"ul", &Make<TVellumElUl>},
    {"details", &Make<TVellumElDetails>}, {"summary", &Make<TVellumElSummary>},
};

}  // namespace

TVellumElement* TVellumDocument::CreateElement(std::string_view tag,
                                               const TVellumAttributeMap* attributes) {
  if (container_ != nullptr) {
    if (TVellumElement* custom = container_->CreateElement(std::string(tag), attributes, this)) {
      return custom;
    }
  }
  std::unique_ptr<TVellumElement> element;
  for (const KindRow& row : kKinds) {
    if (row.tag == tag) {
      element = row.make(this);
      break;
    }
  }
  if (!element) element = std::make_unique<TVellumHtmlTag>(this);
  element->SetTagName(tag);
  if (attributes != nullptr) {
    for (const auto& [name, value] : *attributes) element->SetAttr(name, value);
  }
  return RegisterElement(std::move(element));
}

std::vector<TVellumElement*> TVellumDocument::CreateTextRuns(std::string_view text, bool split) {
  std::vector<TVellumElement*> runs;
  if (split && container_ != nullptr) {
    container_->SplitText(text, [&](std::string_view piece, TVellumTextPiece kind) {
      if (kind == TVellumTextPiece::tpWord) {
        runs.push_back(Register(std::make_unique<TVellumElText>(piece, this)));
      } else {
        runs.push_back(Register(std::make_unique<TVellumElSpace>(piece, this)));
      }
    });
  } else {
    runs.push_back(Register(std::make_unique<TVellumElText>(text, this)));
  }
  return runs;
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
