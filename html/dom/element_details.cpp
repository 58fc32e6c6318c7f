#include "html/dom/element_details.h"

#include "html/css/string_id.h"
#include "html/dom/document.h"

namespace orvelle {

void TVellumElDetails::ComputeStyles(Recurse recurse) {
  TVellumHtmlTag::ComputeStyles(Recurse::No);
  if (recurse == Recurse::No) return;
  for (size_t i = 0; i < Children().size(); ++i) {
    TVellumElement* child = Children()[i];
    const bool summary =
        dynamic_cast<TVellumHtmlTag*>(child) != nullptr && child->GetTagId() == vsid_summary;
    if (summary || open_) {
      child->ComputeStyles(Recurse::Yes);
    } else {
      child->CssWritable().Display = TVellumCssDisplay::None;
    }
  }
}

void TVellumElDetails::Toggle() {
  open_ = !open_;
  if (open_) {
    SetAttr("open", "");
  } else {
    RemoveAttr("open");
  }
}

bool TVellumElSummary::OnClick() {
  auto* details = dynamic_cast<TVellumElDetails*>(Parent());
  if (details == nullptr) return TVellumHtmlTag::OnClick();
  details->Toggle();
  // Under an input operation's guard this is only recorded: the rebuild runs
  // when the operation returns, so this element is not freed under us.
  if (Document() != nullptr) Document()->RequestRebuild();
  return true;
}

}  // namespace orvelle
