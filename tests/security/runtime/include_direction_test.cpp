// The layers include only what they build on. cmake/orvelle.cmake makes
// each layer a library of some folders and names the libraries it links
// (orvelle_layer(NAME DIRS folder... DEPS library... PUBLIC_LIBS ...)); a
// file of a layer includes its own library's files and those of the
// libraries it links, directly or through another, as the build links them.
// This test reads that graph from the file, so a branch of it holds as well
// as the order: the tree control builds on the runtime alone and never
// includes core, and no part of the HTML engine includes the tree control.
// Tests, benchmarks and fuzzers may include anything; a tool in
// tests/tools/<library>/ only its library and what that builds on, which is
// all it links.
//
// A header that starts with a line "// Internal to <folder>" belongs to that
// folder: only files under it (and tests and benchmarks) include it.
//
// Qt headers are included only by the libraries that link Qt or build on one
// that does: the security layers, core, and the HTML engine below its
// canvas on QPainter stay free of it.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace orvelle {
namespace {

namespace fs = std::filesystem;

struct TLayer {
  std::string library;
  std::vector<std::string> folders;
  std::vector<std::string> deps;
  bool linksQt = false;  // its own PUBLIC_LIBS name a Qt library
};

// The layers of a build file and what each may include.
class TLayerGraph {
 public:
  // Reads the orvelle_layer calls of the build file's text.
  static TLayerGraph Read(const std::string& text);
  static TLayerGraph ReadFile(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return Read(text.str());
  }

  const std::vector<TLayer>& Layers() const { return layers_; }
  // The layer a repository path belongs to: the one with the longest folder
  // that holds it (security/x509/asn1 is asn1, the rest of security/x509 is
  // x509).
  std::optional<size_t> LayerOf(const std::string& path) const;
  std::optional<size_t> Find(const std::string& library) const;
  // Whether files of layer From may include files of layer To.
  bool Reaches(size_t from, size_t to) const { return reach_[from].count(to) != 0; }
  // Whether files of the layer may include Qt headers.
  bool MayUseQt(size_t layer) const;

 private:
  void Close();

  std::vector<TLayer> layers_;
  std::vector<std::set<size_t>> reach_;  // each layer and everything it links
};

// Text without the comments of a CMake file.
std::string WithoutComments(const std::string& text) {
  std::string out;
  bool comment = false;
  for (char c : text) {
    if (c == '#') comment = true;
    if (c == '\n') comment = false;
    if (!comment) out += c;
  }
  return out;
}

std::vector<std::string> Words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

TLayerGraph TLayerGraph::Read(const std::string& file) {
  const std::string text = WithoutComments(file);
  // Variables set in the file, such as the list of Qt libraries.
  std::map<std::string, std::vector<std::string>> vars;
  static const std::regex set(R"(\bset\(\s*([A-Za-z0-9_]+)([^)]*)\))");
  for (std::sregex_iterator it(text.begin(), text.end(), set), end; it != end; ++it) {
    vars[(*it)[1]] = Words((*it)[2]);
  }
  TLayerGraph graph;
  static const std::regex call(R"(\borvelle_layer\(([^)]*)\))");
  for (std::sregex_iterator it(text.begin(), text.end(), call), end; it != end; ++it) {
    const std::vector<std::string> words = Words((*it)[1]);
    if (words.empty()) continue;
    TLayer layer;
    layer.library = words[0];
    std::vector<std::string>* into = nullptr;
    std::vector<std::string> libs;
    for (size_t i = 1; i < words.size(); ++i) {
      const std::string& w = words[i];
      if (w == "DIRS") {
        into = &layer.folders;
      } else if (w == "DEPS") {
        into = &layer.deps;
      } else if (w == "PUBLIC_LIBS") {
        into = &libs;
      } else if (into != nullptr) {
        if (w.size() > 3 && w.compare(0, 2, "${") == 0 && w.back() == '}') {
          const auto var = vars.find(w.substr(2, w.size() - 3));
          if (var != vars.end()) into->insert(into->end(), var->second.begin(), var->second.end());
        } else {
          into->push_back(w);
        }
      }
    }
    layer.linksQt = std::any_of(libs.begin(), libs.end(),
                                [](const std::string& l) { return l.rfind("Qt", 0) == 0; });
    graph.layers_.push_back(std::move(layer));
  }
  graph.Close();
  return graph;
}

void TLayerGraph::Close() {
  reach_.assign(layers_.size(), {});
  for (size_t i = 0; i < layers_.size(); ++i) {
    std::vector<size_t> todo = {i};
    while (!todo.empty()) {
      const size_t at = todo.back();
      todo.pop_back();
      if (!reach_[i].insert(at).second) continue;
      for (const std::string& dep : layers_[at].deps) {
        if (const std::optional<size_t> d = Find(dep)) todo.push_back(*d);
      }
    }
  }
}

std::optional<size_t> TLayerGraph::Find(const std::string& library) const {
  for (size_t i = 0; i < layers_.size(); ++i) {
    if (layers_[i].library == library) return i;
  }
  return std::nullopt;
}

bool UnderFolder(const std::string& path, const std::string& folder) {
  return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
         path[folder.size()] == '/';
}

std::optional<size_t> TLayerGraph::LayerOf(const std::string& path) const {
  std::optional<size_t> best;
  size_t bestLength = 0;
  for (size_t i = 0; i < layers_.size(); ++i) {
    for (const std::string& folder : layers_[i].folders) {
      if (UnderFolder(path, folder) && folder.size() > bestLength) {
        best = i;
        bestLength = folder.size();
      }
    }
  }
  return best;
}

bool TLayerGraph::MayUseQt(size_t layer) const {
  return std::any_of(reach_[layer].begin(), reach_[layer].end(),
                     [&](size_t l) { return layers_[l].linksQt; });
}

bool UnderTop(const std::string& path, const char* top) {
  return path.rfind(top, 0) == 0;
}

bool MayIncludeInternals(const std::string& path) {
  for (const char* top : {"tests/", "bench/", "fuzz/"}) {
    if (UnderTop(path, top)) return true;
  }
  return false;
}

// The layer whose view a file takes: a tool's library, its own layer, or
// none (no limit, for tests, benchmarks and fuzzers; nothing to include for
// a tool of no library).
std::optional<size_t> IncludingLayer(const TLayerGraph& graph, const std::string& path) {
  const std::string tools = "tests/tools/";
  if (UnderTop(path, tools.c_str())) {
    return graph.Find(path.substr(tools.size(), path.find('/', tools.size()) - tools.size()));
  }
  return graph.LayerOf(path);
}

// The folder named by a header's "// Internal to <folder>" line, if any.
std::string InternalFolder(const fs::path& header) {
  std::ifstream in(header);
  std::string line;
  static const std::regex marker(R"(^//\s*Internal to ([A-Za-z0-9_/]+))");
  for (int n = 0; n < 20 && std::getline(in, line); ++n) {
    std::smatch m;
    if (std::regex_search(line, m, marker)) return m[1];
  }
  return "";
}

// Every include of a layer file that reaches a library its layer does not
// build on, another folder's internal header, or Qt in a layer without it,
// as "file: includes target (why)". The graph is read from Root's
// cmake/orvelle.cmake.
std::vector<std::string> FindViolations(const fs::path& root) {
  const TLayerGraph graph = TLayerGraph::ReadFile(root / "cmake" / "orvelle.cmake");
  const auto& layers = graph.Layers();
  static const std::regex include(R"re(^\s*#\s*include\s*"([^"]+)")re");
  static const std::regex qtInclude(R"re(^\s*#\s*include\s*<(Q[^>]*)>)re");
  std::vector<std::string> found;
  for (const char* top : {"security", "core", "widgets", "html", "ui", "tests", "bench", "fuzz"}) {
    if (!fs::is_directory(root / top)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(root / top)) {
      if (!entry.is_regular_file()) continue;
      const std::string ext = entry.path().extension().string();
      if (ext != ".h" && ext != ".cpp" && ext != ".c" && ext != ".hpp") continue;
      const std::string path = fs::relative(entry.path(), root).generic_string();
      const std::optional<size_t> from = IncludingLayer(graph, path);
      const bool limited = !MayIncludeInternals(path) || UnderTop(path, "tests/tools/");
      const std::optional<size_t> own = graph.LayerOf(path);
      const bool qtFree = own && !graph.MayUseQt(*own);
      std::ifstream in(entry.path());
      std::string line;
      while (std::getline(in, line)) {
        std::smatch m;
        if (qtFree && std::regex_search(line, m, qtInclude)) {
          found.push_back(path + ": includes <" + std::string(m[1]) + "> (no Qt in " +
                          layers[*own].library + ")");
          continue;
        }
        if (!std::regex_search(line, m, include)) continue;
        const std::string target = m[1];
        // Repository paths only; generated and folder-relative test headers
        // are not layers.
        if (!fs::is_regular_file(root / target)) continue;
        const std::optional<size_t> to = graph.LayerOf(target);
        if (!to) continue;
        if (limited && (!from || !graph.Reaches(*from, *to))) {
          found.push_back(path + ": includes " + target + " (" +
                          (from ? layers[*from].library : std::string("no library")) +
                          " does not build on " + layers[*to].library + ")");
          continue;
        }
        const std::string owner = InternalFolder(root / target);
        if (!owner.empty() && !MayIncludeInternals(path) && !UnderFolder(path, owner)) {
          found.push_back(path + ": includes " + target + " (internal to " + owner + ")");
        }
      }
    }
  }
  return found;
}

TEST(IncludeDirection, TheLayersIncludeOnlyWhatTheyBuildOn) {
  const std::vector<std::string> found = FindViolations(fs::path(ORVELLE_SOURCE_DIR));
  for (const std::string& v : found) ADD_FAILURE() << v;
}

// The graph of the real build file: its branches, and Qt where it is linked.
TEST(IncludeDirection, ReadsTheBuildGraph) {
  const TLayerGraph graph =
      TLayerGraph::ReadFile(fs::path(ORVELLE_SOURCE_DIR) / "cmake" / "orvelle.cmake");
  const auto layer = [&](const char* library) {
    const std::optional<size_t> found = graph.Find(library);
    EXPECT_TRUE(found) << library;
    return found.value_or(0);
  };
  struct Link {
    const char* from;
    const char* to;
    bool buildsOn;
  };
  const Link kLinks[] = {
      {"security_crypto", "security_asn1", true},
      {"core", "security_runtime", true},
      {"ui", "core", true},
      {"ui", "widgets_tree", true},
      {"widgets_tree", "widgets_base", true},
      {"html_paint_qt", "widgets_base", true},
      {"widgets_base", "widgets_tree", false},
      {"html_paint_qt", "html_css", true},
      {"html_seams", "html_css", true},
      {"html_dom", "html_seams", true},
      {"widgets_tree", "core", false},
      {"html_base", "widgets_tree", false},
      {"html_paint_qt", "core", false},
      {"html_css", "html_seams", false},
      {"security_runtime", "security_crypto", false},
  };
  for (const Link& l : kLinks) {
    EXPECT_EQ(graph.Reaches(layer(l.from), layer(l.to)), l.buildsOn) << l.from << " -> " << l.to;
  }
  const std::pair<const char*, bool> kQt[] = {
      {"widgets_base", true}, {"widgets_tree", true},  {"html_paint_qt", true},
      {"ui", true},           {"security_tls", false}, {"core", false},
      {"html_css", false},    {"html_seams", false},   {"html_layout", false},
      {"html_paint", false},
  };
  for (const auto& [library, qt] : kQt) EXPECT_EQ(graph.MayUseQt(layer(library)), qt) << library;
  EXPECT_EQ(graph.LayerOf("security/x509/asn1/der.h"), graph.Find("security_asn1"));
  EXPECT_EQ(graph.LayerOf("security/x509/stores/store.h"), graph.Find("security_x509"));
  EXPECT_EQ(graph.LayerOf("html/paint/qt/qt_canvas.h"), graph.Find("html_paint_qt"));
  EXPECT_EQ(graph.LayerOf("html/paint/svg/svg.h"), graph.Find("html_paint"));
}

// The check itself, on a small tree with a build file of its own and one
// fault of each kind.
class IncludeDirectionFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("orvelle_include_direction_" +
             std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
             std::to_string(reinterpret_cast<uintptr_t>(this)));
    fs::create_directories(root_);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  void Write(const std::string& path, const std::string& text) {
    fs::create_directories((root_ / path).parent_path());
    std::ofstream(root_ / path) << text;
  }
  fs::path root_;
};

constexpr const char* kSmallBuild = R"(# Layers of a small tree.
set(QT_LIBS Qt6::Core Qt6::Widgets)
orvelle_layer(security_runtime DIRS security/runtime)
orvelle_layer(security_asn1 DIRS security/x509/asn1 DEPS security_runtime)
orvelle_layer(security_crypto DIRS security/crypto DEPS security_asn1)
orvelle_layer(security_x509 DIRS security/x509 DEPS security_crypto)
orvelle_layer(security_tls DIRS security/tls DEPS security_x509)
orvelle_layer(core DIRS core DEPS security_tls)
orvelle_layer(widgets_tree DIRS widgets/tree DEPS security_runtime
              PUBLIC_LIBS ${QT_LIBS})  # orvelle_layer(ignored DIRS html)
orvelle_layer(html_base DIRS html/base DEPS security_runtime)
orvelle_layer(html_css DIRS html/css DEPS html_base)
orvelle_layer(html_seams DIRS html/seams DEPS html_css)
orvelle_layer(html_paint DIRS html/paint DEPS html_seams)
orvelle_layer(html_paint_qt DIRS html/paint/qt DEPS html_paint PUBLIC_LIBS ${QT_LIBS})
orvelle_layer(ui DIRS ui DEPS html_paint_qt widgets_tree core PUBLIC_LIBS ${QT_LIBS})
)";

TEST_F(IncludeDirectionFixture, ReportsIncludesOutsideTheGraphAndForeignInternals) {
  Write("cmake/orvelle.cmake", kSmallBuild);
  Write("security/runtime/bytes.h", "#pragma once\n");
  Write("security/crypto/limbs.h", "#pragma once\n// Internal to security/crypto: words.\n");
  Write("security/tls/record.h", "#pragma once\n#include \"security/crypto/limbs.h\"\n");
  Write("security/crypto/hash.cpp",
        "#include \"security/runtime/bytes.h\"\n#include \"security/crypto/limbs.h\"\n"
        "#include \"security/tls/record.h\"\n");
  Write("security/x509/asn1/der.cpp", "#include \"security/x509/cert.h\"\n");
  Write("security/x509/cert.h", "#include \"security/x509/asn1/der.h\"\n");
  Write("security/x509/asn1/der.h", "#pragma once\n");
  Write("core/host.h", "#pragma once\n#include \"security/tls/record.h\"\n");
  Write("widgets/tree/grid.h", "#pragma once\n#include <QWidget>\n#include \"core/host.h\"\n");
  Write("tests/security/crypto/limbs_test.cpp",
        "#include \"security/crypto/limbs.h\"\n#include \"security/tls/record.h\"\n");
  Write("tests/tools/security_crypto/probe.cpp", "#include \"security/tls/record.h\"\n");
  Write("tests/tools/security_tls/probe2.cpp", "#include \"security/tls/record.h\"\n");
  Write("tests/tools/html_paint_qt/render.cpp",
        "#include \"html/paint/qt/canvas.h\"\n#include \"html/base/pool.h\"\n");
  Write("tests/tools/html_css/style_probe.cpp", "#include \"html/seams/canvas.h\"\n");
  Write("html/base/pool.h", "#pragma once\n#include \"html/seams/canvas.h\"\n");
  Write("html/css/sheet.cpp",
        "#include <QString>\n#include <string>\n#include \"html/seams/canvas.h\"\n"
        "#include \"widgets/tree/grid.h\"\n");
  Write("html/seams/canvas.h", "#pragma once\n#include \"html/base/pool.h\"\n");
  Write("html/paint/view.cpp", "#include <QPainter>\n#include \"html/seams/canvas.h\"\n");
  Write("html/paint/qt/canvas.h", "#pragma once\n#include <QPainter>\n");
  Write("ui/main.cpp",
        "#include <QApplication>\n#include \"core/host.h\"\n#include \"widgets/tree/grid.h\"\n"
        "#include \"html/paint/qt/canvas.h\"\n");
  Write("tests/html/css/sheet_test.cpp", "#include <QString>\n#include \"ui/main.cpp\"\n");
  const std::vector<std::string> found = FindViolations(root_);
  const std::vector<std::string> expected = {
      "security/crypto/hash.cpp: includes security/tls/record.h (security_crypto does not build "
      "on security_tls)",
      "security/tls/record.h: includes security/crypto/limbs.h (internal",
      "security/x509/asn1/der.cpp: includes security/x509/cert.h",
      "widgets/tree/grid.h: includes core/host.h (widgets_tree does not build on core)",
      "tests/tools/security_crypto/probe.cpp: includes security/tls/record.h",
      "tests/tools/html_css/style_probe.cpp: includes html/seams/canvas.h",
      "html/base/pool.h: includes html/seams/canvas.h (html_base does not build on html_seams)",
      "html/css/sheet.cpp: includes <QString> (no Qt in html_css)",
      "html/css/sheet.cpp: includes html/seams/canvas.h (html_css does not build on html_seams)",
      "html/css/sheet.cpp: includes widgets/tree/grid.h",
      "html/paint/view.cpp: includes <QPainter> (no Qt in html_paint)",
  };
  ASSERT_EQ(found.size(), expected.size()) << ::testing::PrintToString(found);
  for (const std::string& e : expected) {
    bool hit = false;
    for (const std::string& f : found) hit = hit || f.rfind(e, 0) == 0;
    EXPECT_TRUE(hit) << e << " not reported in " << ::testing::PrintToString(found);
  }
}

}  // namespace
}  // namespace orvelle
