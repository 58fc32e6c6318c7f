#pragma once

#include <string>

#include "html/dom/html_tag.h"

namespace orvelle {

// table: width, height, cellspacing, border, bgcolor, align, frame and rules;
// the cells read its cellpadding, border and rules.
class TVellumElTable : public TVellumHtmlTag {
 public:
  using TVellumHtmlTag::TVellumHtmlTag;
  // Every child is accepted: white space, comments, style, script and forms
  // the parser leaves inside tables stay; display decides what takes part.
  bool AppendChild(TVellumElement* child) override { return TVellumHtmlTag::AppendChild(child); }
  void AddPresentationalHints() override;
  const TVellumElTable* AsTable() const override { return this; }

  const std::string& Rules() const { return rules_; }
  const std::string& CellPadding() const { return cell_padding_; }
  const std::string& Border() const { return border_; }
  bool HasCellPadding() const { return has_cell_padding_; }
  bool HasBorder() const { return has_border_; }

 protected:
  void ReadAttributeState() override;

 private:
  std::string rules_, cell_padding_, border_;
  bool has_cell_padding_ = false, has_border_ = false;
};

class TVellumElTr : public TVellumHtmlTag {
 public:
  using TVellumHtmlTag::TVellumHtmlTag;
  void AddPresentationalHints() override;
};

// td and th.
class TVellumElTd : public TVellumHtmlTag {
 public:
  using TVellumHtmlTag::TVellumHtmlTag;
  void AddPresentationalHints() override;
};

}  // namespace orvelle
