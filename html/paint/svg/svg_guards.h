#pragma once

#include <utility>

#include "html/paint/svg/svg_renderer_base.h"

namespace orvelle {

// Scope guards that close what a drawing step opened, on every path out of
// the step, early returns and exceptions included.

class SvgSaveGuard {
 public:
  explicit SvgSaveGuard(TVellumSvgRendererBase& r) : r_(r) { r_.Save(); }
  ~SvgSaveGuard() { r_.Restore(); }
  SvgSaveGuard(const SvgSaveGuard&) = delete;
  SvgSaveGuard& operator=(const SvgSaveGuard&) = delete;

 private:
  TVellumSvgRendererBase& r_;
};

class SvgOpacityGuard {
 public:
  SvgOpacityGuard(TVellumSvgRendererBase& r, bool begun) : r_(r), begun_(begun) {}
  ~SvgOpacityGuard() {
    if (begun_) r_.EndGroupOpacity();
  }
  SvgOpacityGuard(const SvgOpacityGuard&) = delete;
  SvgOpacityGuard& operator=(const SvgOpacityGuard&) = delete;

 private:
  TVellumSvgRendererBase& r_;
  bool begun_;
};

class SvgMaskGuard {
 public:
  SvgMaskGuard(TVellumSvgRendererBase& r, bool begun) : r_(r), begun_(begun) {}
  ~SvgMaskGuard() {
    if (begun_) r_.EndMask();
  }
  SvgMaskGuard(const SvgMaskGuard&) = delete;
  SvgMaskGuard& operator=(const SvgMaskGuard&) = delete;

 private:
  TVellumSvgRendererBase& r_;
  bool begun_;
};

// Runs a closing action when the scope ends, on every path out of it.
template <typename F>
class SvgScopeExit {
 public:
  explicit SvgScopeExit(F f) : f_(std::move(f)) {}
  ~SvgScopeExit() { f_(); }
  SvgScopeExit(const SvgScopeExit&) = delete;
  SvgScopeExit& operator=(const SvgScopeExit&) = delete;

 private:
  F f_;
};

}  // namespace orvelle
