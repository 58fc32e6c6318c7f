// svg_dump: loads an SVG picture with the engine's renderer and prints what
// it made of it, for reproducing SVG problems by hand.
//
//   svg_dump FILE               one JSON line: loaded, width, height,
//                               view_box, elements, max_depth, ids
//   svg_dump --transform TEXT   the six numbers of the transform list
//   svg_dump --path-data FILE   the primitives of FILE's path data, one a
//                               line: "M x y", "L x y", "C x1 y1 x2 y2 x y", "Z"
//   svg_dump --walk FILE        loads FILE, draws it on a recording surface and
//                               prints one JSON line of counts: loaded,
//                               elements_drawn, paths, segments, saves,
//                               restores, max_save_depth, clips,
//                               opacity_groups, masks, texts
//
// The exit status is 0 whenever the input was read (also when the picture
// did not load), 2 for usage errors and unreadable files.

#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "html/paint/svg/support/svg_recording_renderer.h"

namespace {

using namespace orvelle;

std::string Num(double v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.9g", v);
  return buf;
}

bool ReadFile(const char* path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// Element count and deepest level (the root alone is 1), without recursion.
void CountElements(const TDOMElement* root, long long& count, int& max_depth) {
  count = 0;
  max_depth = 0;
  if (!root) return;
  std::vector<std::pair<const TDOMElement*, int>> stack{{root, 1}};
  while (!stack.empty()) {
    const auto [e, depth] = stack.back();
    stack.pop_back();
    ++count;
    if (depth > max_depth) max_depth = depth;
    for (const TDOMNode* c = e->FirstChild.get(); c; c = c->NextSibling.get()) {
      if (const TDOMElement* child = c->AsElement()) stack.push_back({child, depth + 1});
    }
  }
}

int DumpFile(const char* path) {
  std::string text;
  if (!ReadFile(path, text)) {
    std::fprintf(stderr, "svg_dump: cannot read %s\n", path);
    return 2;
  }
  TSvgRecordingRenderer r;
  r.record = false;
  float w = 0, h = 0;
  const bool loaded = r.LoadFromString(text, w, h);
  long long elements = 0;
  int depth = 0;
  CountElements(r.Root(), elements, depth);
  std::printf(
      "{\"loaded\":%s,\"width\":%s,\"height\":%s,\"view_box\":[%s,%s,%s,%s],"
      "\"elements\":%lld,\"max_depth\":%d,\"ids\":%zu}\n",
      loaded ? "true" : "false", Num(w).c_str(), Num(h).c_str(), Num(r.ViewBoxX()).c_str(),
      Num(r.ViewBoxY()).c_str(), Num(r.ViewBoxWidth()).c_str(), Num(r.ViewBoxHeight()).c_str(),
      elements, depth, r.Ids().size());
  return 0;
}

int DumpTransform(const char* text) {
  const TVellumSvgMatrix m = TVellumSvgRendererBase::ParseTransform(text);
  std::printf("%s %s %s %s %s %s\n", Num(m.A).c_str(), Num(m.B).c_str(), Num(m.C).c_str(),
              Num(m.D).c_str(), Num(m.E).c_str(), Num(m.F).c_str());
  return 0;
}

int DumpPathData(const char* path) {
  std::string text;
  if (!ReadFile(path, text)) {
    std::fprintf(stderr, "svg_dump: cannot read %s\n", path);
    return 2;
  }
  // Lines are written as they come, so a huge path needs no log in memory.
  class Printer : public TSvgRecordingRenderer {
   public:
    void MoveTo(float x, float y) override { std::printf("M %s %s\n", N(x), N(y)); }
    void LineTo(float x, float y) override { std::printf("L %s %s\n", N(x), N(y)); }
    void CurveTo(float x1, float y1, float x2, float y2, float x3, float y3) override {
      std::printf("C %s %s %s %s %s %s\n", N(x1), N(y1), N(x2), N(y2), N(x3), N(y3));
    }
    void ClosePath() override { std::printf("Z\n"); }

   private:
    // Six numbers a line at most: a ring of buffers keeps each alive.
    const char* N(float v) {
      std::string& slot = ring_[next_++ % ring_.size()];
      slot = Num(v);
      return slot.c_str();
    }
    std::array<std::string, 6> ring_;
    size_t next_ = 0;
  };
  Printer printer;
  printer.record = false;
  printer.EmitPath(TVellumSvgRendererBase::ParsePathData(text));
  return 0;
}

int DumpWalk(const char* path) {
  std::string text;
  if (!ReadFile(path, text)) {
    std::fprintf(stderr, "svg_dump: cannot read %s\n", path);
    return 2;
  }
  TSvgRecordingRenderer r;
  r.record = false;
  float w = 0, h = 0;
  const bool loaded = r.LoadFromString(text, w, h);
  r.DrawRoot();
  std::printf(
      "{\"loaded\":%s,\"elements_drawn\":%d,\"paths\":%lld,\"segments\":%lld,\"saves\":%lld,"
      "\"restores\":%lld,\"max_save_depth\":%d,\"clips\":%lld,\"opacity_groups\":%lld,"
      "\"masks\":%lld,\"texts\":%lld}\n",
      loaded ? "true" : "false", r.ElementsDrawn(), r.paths, r.segments, r.saves, r.restores,
      r.max_save_depth, r.clips, r.opacity_groups, r.masks, r.texts);
  return 0;
}

int Usage() {
  std::fprintf(stderr,
               "usage: svg_dump FILE\n"
               "       svg_dump --transform TEXT\n"
               "       svg_dump --path-data FILE\n"
               "       svg_dump --walk FILE\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && argv[1][0] != '-') return DumpFile(argv[1]);
  if (argc == 3 && std::string_view(argv[1]) == "--transform") return DumpTransform(argv[2]);
  if (argc == 3 && std::string_view(argv[1]) == "--path-data") return DumpPathData(argv[2]);
  if (argc == 3 && std::string_view(argv[1]) == "--walk") return DumpWalk(argv[2]);
  return Usage();
}
