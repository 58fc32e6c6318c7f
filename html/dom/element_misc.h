#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "html/dom/html_tag.h"
#include "html/dom/render_item.h"

namespace orvelle {

class TVellumElBody : public TVellumHtmlTag {
 public:
  using TVellumHtmlTag::TVellumHtmlTag;
  bool IsBody() const override { return true; }
};

class TVellumElBreak : public TVellumHtmlTag {
 public:
  using TVellumHtmlTag::TVellumHtmlTag;
  bool IsBreak() const override { return true; }
};

// div and p: align.
class TVellumElDiv : public TVellumHtmlTag {
 public:
  using TVellumHtmlTag::TVellumHtmlTag;
  void AddPresentationalHints() override;
};

class TVellumElPara : public TVellumHtmlTag {
 public:
  using TVellumHtmlTag::TVellumHtmlTag;
  void AddPresentationalHints() override;
};

// font: color, face, size.
class TVellumElFont : public TVellumHtmlTag {
 public:
  using TVellumHtmlTag::TVellumHtmlTag;
  void AddPresentationalHints() override;
};

// A style sheet link is imported through the container; any other link is
// handed to it.
class TVellumElLink : public TVellumHtmlTag {
 public:
  using TVellumHtmlTag::TVellumHtmlTag;

 protected:
  void ReadAttributeState() override;
};

// Its text becomes the container's caption.
class TVellumElTitle : public TVellumHtmlTag {
 public:
  using TVellumHtmlTag::TVellumHtmlTag;

 protected:
  void ReadAttributeState() override;
};

class TVellumElOl : public TVellumHtmlTag {
 public:
  using TVellumHtmlTag::TVellumHtmlTag;
  void AddPresentationalHints() override;
};

class TVellumElUl : public TVellumHtmlTag {
 public:
  using TVellumHtmlTag::TVellumHtmlTag;
  void AddPresentationalHints() override;
};

class TVellumElHr : public TVellumHtmlTag {
 public:
  using TVellumHtmlTag::TVellumHtmlTag;
  void AddPresentationalHints() override;
};

// Its href becomes the container's base URL.
class TVellumElBase : public TVellumHtmlTag {
 public:
  using TVellumHtmlTag::TVellumHtmlTag;

 protected:
  void ReadAttributeState() override;
};

// Script text is kept, never shown, never part of an ancestor's text.
class TVellumElScript : public TVellumElement {
 public:
  using TVellumElement::TVellumElement;
  bool AppendChild(TVellumElement* child) override;
  int32_t GetTagId() const override;
  std::string GetTagName() const override { return "script"; }
  // Never shown: display none, as the default style sheet says.
  void ComputeStyles(Recurse) override { CssWritable().Display = TVellumCssDisplay::None; }
  std::unique_ptr<TVellumRenderItem> CreateRenderItem(TVellumRenderItem*) override {
    return nullptr;
  }
  const std::string& Content() const { return content_; }

 private:
  std::string content_;
};

// Keeps its text runs and hands their CSS to the document once per build.
class TVellumElStyle : public TVellumElement {
 public:
  using TVellumElement::TVellumElement;
  bool AppendChild(TVellumElement* child) override;
  int32_t GetTagId() const override;
  std::string GetTagName() const override { return "style"; }
  void ComputeStyles(Recurse recurse) override;
  void ParseAttributes() override;
  const std::vector<TVellumElement*>& Texts() const { return texts_; }

 private:
  std::vector<TVellumElement*> texts_;  // registered with the document, which frees them
};

class TVellumElCData : public TVellumElement {
 public:
  using TVellumElement::TVellumElement;
  void AppendData(std::string_view data) override { data_ += data; }
  void CollectText(std::string& text) const override { text += data_; }
  const std::string& Data() const { return data_; }

 private:
  std::string data_;
};

class TVellumElComment : public TVellumElement {
 public:
  using TVellumElement::TVellumElement;
  bool IsComment() const override { return true; }
  void AppendData(std::string_view data) override { data_ += data; }
  void CollectText(std::string& text) const override { text += data_; }
  std::unique_ptr<TVellumRenderItem> CreateRenderItem(TVellumRenderItem*) override {
    return nullptr;
  }
  std::string GetDebugName() const override { return "comment"; }
  const std::string& Data() const { return data_; }

 private:
  std::string data_;
};

}  // namespace orvelle
