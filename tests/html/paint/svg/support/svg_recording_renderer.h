#pragma once

// A renderer that draws nothing and logs its primitives, for tests, the
// svg_dump tool and the fuzz targets. Header-only so tools and fuzzers can
// use it without linking test support code.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "html/paint/svg/svg_renderer_base.h"
#include "security/runtime/utf8.h"

namespace orvelle {

class TSvgRecordingRenderer : public TVellumSvgRendererBase {
 public:
  // One line per primitive ("M 1 2", "C ...", "Z", "save", "paint fill=...").
  // Switched off for big inputs, where only the counters matter.
  bool record = true;
  std::vector<std::string> log;
  std::vector<TVellumSvgState> paint_states;  // with record only
  bool mask_result = true;                    // what BeginMask answers

  long long paths = 0, segments = 0, saves = 0, restores = 0, clips = 0;
  long long opacity_groups = 0, opacity_ends = 0, masks = 0, mask_ends = 0, texts = 0;
  long long transforms = 0, images = 0;
  int save_depth = 0, max_save_depth = 0;
  // Invariant checks: every number finite, no segment after ClosePath
  // without a MoveTo, no segment before the first MoveTo of a path.
  long long non_finite = 0, segment_after_close = 0;

  ~TSvgRecordingRenderer() override { FreeImages(); }

  static std::string Num(float v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(v));
    return buf;
  }

  void MoveTo(float x, float y) override {
    Check({x, y});
    closed_ = false;
    ++segments;
    if (record) Log("M " + Num(x) + " " + Num(y));
  }
  void LineTo(float x, float y) override {
    Check({x, y});
    Segment();
    if (record) Log("L " + Num(x) + " " + Num(y));
  }
  void CurveTo(float x1, float y1, float x2, float y2, float x3, float y3) override {
    Check({x1, y1, x2, y2, x3, y3});
    Segment();
    if (record)
      Log("C " + Num(x1) + " " + Num(y1) + " " + Num(x2) + " " + Num(y2) + " " + Num(x3) + " " +
          Num(y3));
  }
  void ClosePath() override {
    closed_ = true;
    if (record) Log("Z");
  }
  void Save() override {
    ++saves;
    ++save_depth;
    if (save_depth > max_save_depth) max_save_depth = save_depth;
    if (record) Log("save");
  }
  void Restore() override {
    ++restores;
    --save_depth;
    if (record) Log("restore");
  }
  void Transform(const TVellumSvgMatrix& m) override {
    Check({m.A, m.B, m.C, m.D, m.E, m.F});
    ++transforms;
    if (record)
      Log("transform " + Num(m.A) + " " + Num(m.B) + " " + Num(m.C) + " " + Num(m.D) + " " +
          Num(m.E) + " " + Num(m.F));
  }
  void PaintPath(const TVellumSvgState& state) override {
    ++paths;
    closed_ = false;
    if (record) {
      paint_states.push_back(state);
      std::string line = "paint";
      if (state.HasFill)
        line += " fill=" + (state.FillUrl.empty() ? state.Fill.ToHex() : "#" + state.FillUrl);
      if (state.HasStroke) {
        line +=
            " stroke=" + (state.StrokeUrl.empty() ? state.Stroke.ToHex() : "#" + state.StrokeUrl);
      }
      Log(line);
    }
  }
  void BeginGroupOpacity(float opacity) override {
    ++opacity_groups;
    if (record) Log("opacity " + Num(opacity));
  }
  void EndGroupOpacity() override {
    ++opacity_ends;
    if (record) Log("end-opacity");
  }
  void ClipToPath() override {
    ++clips;
    closed_ = false;
    if (record) Log("clip");
  }
  bool BeginMask(const std::string& href, float x, float y, float w, float h) override {
    Check({x, y, w, h});
    if (record) Log("mask " + href + " " + Num(x) + " " + Num(y) + " " + Num(w) + " " + Num(h));
    if (mask_result) ++masks;
    return mask_result;
  }
  void EndMask() override {
    ++mask_ends;
    if (record) Log("end-mask");
  }
  void DrawText(const std::string& text, const TVellumSvgState&, float x, float y) override {
    Check({x, y});
    ++texts;
    if (record) Log("text '" + text + "' " + Num(x) + " " + Num(y));
  }
  // 0.6 × the font size for each code point.
  float MeasureText(const std::string& text, const TVellumSvgState& state) override {
    size_t count = 0, pos = 0;
    while (pos < text.size()) {
      DecodeUtf8(text, pos);
      ++count;
    }
    return 0.6f * state.FontSize * static_cast<float>(count);
  }
  void DrawImage(const std::string& href, float x, float y, float w, float h) override {
    Check({x, y, w, h});
    ++images;
    if (record) Log("image " + href + " " + Num(x) + " " + Num(y) + " " + Num(w) + " " + Num(h));
  }

  // The log joined with "|" for compact expectations.
  std::string Joined() const {
    std::string out;
    for (const std::string& line : log) {
      if (!out.empty()) out += "|";
      out += line;
    }
    return out;
  }
  void Reset() {
    log.clear();
    paint_states.clear();
    paths = segments = saves = restores = clips = opacity_groups = opacity_ends = masks = 0;
    mask_ends = texts = transforms = images = 0;
    save_depth = max_save_depth = 0;
    non_finite = segment_after_close = 0;
    closed_ = false;
  }

 private:
  void Log(std::string line) { log.push_back(std::move(line)); }
  void Check(std::initializer_list<float> values) {
    for (float v : values) {
      if (!std::isfinite(v)) ++non_finite;
    }
  }
  void Segment() {
    ++segments;
    if (closed_) ++segment_after_close;
  }

  bool closed_ = false;
};

// Loads Body inside an svg element, draws it with R and checks the balance
// every drawing must keep; the drawing's log lines joined.
inline std::string DrawSvgBody(TSvgRecordingRenderer& r, const std::string& body) {
  float w, h;
  EXPECT_TRUE(r.LoadFromString("<svg>" + body + "</svg>", w, h));
  r.Reset();
  r.DrawRoot();
  EXPECT_EQ(r.saves, r.restores);
  EXPECT_EQ(r.save_depth, 0);
  EXPECT_EQ(r.opacity_groups, r.opacity_ends);
  EXPECT_EQ(r.masks, r.mask_ends);
  EXPECT_EQ(r.UseDepth(), 0);
  EXPECT_LE(r.ElementsDrawn(), kSvgMaxDrawnElements);
  EXPECT_EQ(r.non_finite, 0);
  return r.Joined();
}

inline std::string DrawSvgBody(const std::string& body) {
  TSvgRecordingRenderer r;
  return DrawSvgBody(r, body);
}

}  // namespace orvelle
