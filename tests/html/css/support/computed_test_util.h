/*
 * Builds a tree of styled nodes from CSS text and computes their properties from the root down,
 * against a host and a font provider that give fixed, predictable answers. ComputeTree resolves
 * the variables of a node's declared style, computes the node, then descends, so a child reads a
 * parent that is already computed. A child copies its parent's host pointer when it is built, so
 * SetHost on a parent has to come before Add.
 */
#pragma once

// A fake element tree, host and font cache for computed-value tests.

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "html/css/css_properties.h"
#include "html/css/style.h"
#include "html/css/style_element.h"

namespace orvelle::css_test {

class FakeHost : public TVellumStyleHost {
 public:
  float PtToPx(float pt) const override {
    // 10pt is 13.33 and gives 13px, while 12pt gives exactly 16px.
    return std::trunc(pt * 4 / 3);
  }  // truncates, as a real host may
  float GetDefaultFontSize() const override { return default_size; }
  std::string GetDefaultFontName() const override { return "Host Sans"; }
  void LoadImage(const std::string& url, const std::string& base, bool) override {
    loaded.push_back(base + url);
  }
  void GetMediaFeatures(TVellumMediaFeatures& f) const override {
    f.Init();
    f.MediaType = TVellumMediaType::Screen;
    f.Width = f.DeviceWidth = width;
    f.Height = f.DeviceHeight = height;
  }

  float default_size = 16;
  float width = 800, height = 600;
  std::vector<std::string> loaded;
};

class FakeFonts : public TVellumFontProvider {
 public:
  TVellumFontHandle GetFont(const TVellumFontDescription& d, TVellumFontMetrics& m) override {
    last = d;
    // Size 0 returns handle 0 and leaves the metrics as they were passed in, but the request is
    // already in last.
    if (d.Size == 0) return 0;
    m.FontSize = d.Size;
    m.Height = d.Size * 1.25f;
    m.Ascent = d.Size;
    m.Descent = d.Size / 4;
    m.XHeight = d.Size / 2;
    m.ChWidth = d.Size / 2;
    m.CalcShifts();
    // Handles start at 1 and are not shared between equal requests, so this also counts the fonts
    // handed out.
    return ++handles;
  }
  TVellumFontDescription last;
  TVellumFontHandle handles = 0;
};

class StyledNode : public TVellumStyleElement {
 public:
  explicit StyledNode(StyledNode* parent = nullptr, std::string_view css = {}) : parent_(parent) {
    if (parent != nullptr) host_ = parent->host_;
    if (!css.empty()) style.ParseText(css, "base/");
  }
  StyledNode& Add(std::string_view css = {}) {
    // The node lives on the heap, so the returned reference stays good when the vector grows.
    children_.push_back(std::make_unique<StyledNode>(this, css));
    return *children_.back();
  }
  void SetHost(TVellumStyleHost* host) { host_ = host; }
  // Computes this node and its subtree, parents first.
  void ComputeTree(TVellumFontProvider* fonts = nullptr) {
    style.ResolveVars(*this);
    css.Compute(*this, fonts);
    for (auto& c : children_) c->ComputeTree(fonts);
  }

  const TVellumStyleElement* StyleParent() const override { return parent_; }
  TVellumStyle* DeclaredStyle() const override { return &style; }
  bool IsReplaced() const override { return replaced; }
  const TVellumCssProperties* ComputedProperties() const override { return &css; }
  TVellumStyleHost* GetContainer() const override { return host_; }

  // Mutable because the const DeclaredStyle() hands out a writable pointer.
  mutable TVellumStyle style;
  TVellumCssProperties css;
  bool replaced = false;

 private:
  StyledNode* parent_;
  TVellumStyleHost* host_ = nullptr;
  std::vector<std::unique_ptr<StyledNode>> children_;
};

}  // namespace orvelle::css_test
