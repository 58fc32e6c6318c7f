// The layers include downwards only: a file of a layer includes its own
// layer and the layers built before it (runtime, asn1, crypto, x509, tls,
// core, widgets base, tree, base, css, dom, layout, paint, ui), as cmake/orvelle.cmake builds and
// links them. Tests, benchmarks and fuzzers may include anything; a tool in
// tests/tools/<library>/ only its library and below, which is all it links.
//
// A header that starts with a line "// Internal to <folder>" belongs to that
// folder: only files under it (and tests and benchmarks) include it.
//
// Qt stays out of the security layers, core, and the base, style,
// element-tree and layout layers of the HTML engine: none of their files
// includes a Qt header.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace orvelle {
namespace {

namespace fs = std::filesystem;

struct TLayer {
  const char* name;
  const char* library;
  std::vector<std::string> folders;
  bool qt;  // its files may include Qt headers
};

// In build order; a folder belongs to the layer with the longest matching
// prefix (security/x509/asn1 is asn1, the rest of security/x509 is x509).
const std::vector<TLayer>& Layers() {
  static const std::vector<TLayer> layers = {
      {"runtime", "security_runtime", {"security/runtime"}, false},
      {"asn1", "security_asn1", {"security/x509/asn1"}, false},
      {"crypto", "security_crypto", {"security/crypto"}, false},
      {"x509", "security_x509", {"security/x509"}, false},
      {"tls", "security_tls", {"security/tls"}, false},
      {"core", "core", {"core"}, false},
      {"widgets base", "widgets_base", {"widgets/base"}, true},
      {"tree", "widgets_tree", {"widgets/tree"}, true},
      {"base", "html_base", {"html/base"}, false},
      {"css", "html_css", {"html/css", "html/seams"}, false},
      {"dom", "html_dom", {"html/dom"}, false},
      {"layout", "html_layout", {"html/layout"}, false},
      {"paint", "html_paint", {"html/paint"}, true},
      {"ui", "ui", {"ui"}, true},
  };
  return layers;
}

bool UnderFolder(const std::string& path, const std::string& folder) {
  return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
         path[folder.size()] == '/';
}

// The index of the layer a repository path belongs to.
std::optional<size_t> LayerOf(const std::string& path) {
  std::optional<size_t> best;
  size_t bestLength = 0;
  const auto& layers = Layers();
  for (size_t i = 0; i < layers.size(); ++i) {
    for (const std::string& folder : layers[i].folders) {
      if (UnderFolder(path, folder) && folder.size() > bestLength) {
        best = i;
        bestLength = folder.size();
      }
    }
  }
  return best;
}

// The highest layer a file may include: its own, a tool's library, or none
// (no limit) for tests, benchmarks and fuzzers.
std::optional<size_t> Ceiling(const std::string& path) {
  const std::string tools = "tests/tools/";
  if (path.compare(0, tools.size(), tools) == 0) {
    const std::string library =
        path.substr(tools.size(), path.find('/', tools.size()) - tools.size());
    const auto& layers = Layers();
    for (size_t i = 0; i < layers.size(); ++i) {
      // The Qt half of a layer's library (html_paint_qt) shares its ceiling.
      if (library == layers[i].library || library == std::string(layers[i].library) + "_qt") {
        return i;
      }
    }
    return std::nullopt;
  }
  return LayerOf(path);
}

bool MayIncludeInternals(const std::string& path) {
  for (const char* top : {"tests/", "bench/", "fuzz/"}) {
    if (path.rfind(top, 0) == 0) return true;
  }
  return false;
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

// Every include of a layer file that goes upwards, reaches another folder's
// internal header, or brings Qt into a layer without it, as "file: includes
// target (why)".
std::vector<std::string> FindViolations(const fs::path& root) {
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
      const std::optional<size_t> ceiling = Ceiling(path);
      const bool limited = !MayIncludeInternals(path) || path.rfind("tests/tools/", 0) == 0;
      const std::optional<size_t> own = LayerOf(path);
      const bool qtFree = own && !Layers()[*own].qt;
      std::ifstream in(entry.path());
      std::string line;
      while (std::getline(in, line)) {
        std::smatch m;
        if (qtFree && std::regex_search(line, m, qtInclude)) {
          found.push_back(path + ": includes <" + std::string(m[1]) + "> (no Qt in layer " +
                          Layers()[*own].name + ")");
          continue;
        }
        if (!std::regex_search(line, m, include)) continue;
        const std::string target = m[1];
        // Repository paths only; generated and folder-relative test headers
        // are not layers.
        if (!fs::is_regular_file(root / target)) continue;
        const std::optional<size_t> layer = LayerOf(target);
        if (!layer) continue;
        if (limited && (!ceiling || *layer > *ceiling)) {
          found.push_back(path + ": includes " + target + " (layer " + Layers()[*layer].name +
                          " is above " + (ceiling ? Layers()[*ceiling].name : "any layer") + ")");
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

TEST(IncludeDirection, TheLayersIncludeOnlyDownwards) {
  const std::vector<std::string> found = FindViolations(fs::path(ORVELLE_SOURCE_DIR));
  for (const std::string& v : found) ADD_FAILURE() << v;
}

// The check itself, on a small tree with one fault of each kind.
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

TEST_F(IncludeDirectionFixture, ReportsUpwardIncludesAndForeignInternals) {
  Write("security/runtime/bytes.h", "#pragma once\n");
  Write("security/crypto/limbs.h", "#pragma once\n// Internal to security/crypto: words.\n");
  Write("security/tls/record.h", "#pragma once\n#include \"security/crypto/limbs.h\"\n");
  Write("security/crypto/hash.cpp",
        "#include \"security/runtime/bytes.h\"\n#include \"security/crypto/limbs.h\"\n"
        "#include \"security/tls/record.h\"\n");
  Write("security/x509/asn1/der.cpp", "#include \"security/x509/cert.h\"\n");
  Write("security/x509/cert.h", "#include \"security/x509/asn1/der.h\"\n");
  Write("security/x509/asn1/der.h", "#pragma once\n");
  Write("tests/security/crypto/limbs_test.cpp",
        "#include \"security/crypto/limbs.h\"\n#include \"security/tls/record.h\"\n");
  Write("tests/tools/security_crypto/probe.cpp", "#include \"security/tls/record.h\"\n");
  Write("tests/tools/security_tls/probe2.cpp", "#include \"security/tls/record.h\"\n");
  Write("html/css/sheet.cpp", "#include <QString>\n#include <string>\n");
  Write("html/paint/qt/canvas.cpp", "#include <QPainter>\n");
  Write("tests/html/css/sheet_test.cpp", "#include <QString>\n");
  Write("html/seams/canvas.h", "#pragma once\n#include \"html/base/pool.h\"\n");
  Write("html/base/pool.h", "#pragma once\n#include \"html/seams/canvas.h\"\n");
  const std::vector<std::string> found = FindViolations(root_);
  const std::vector<std::string> expected = {
      "security/crypto/hash.cpp: includes security/tls/record.h",
      "security/tls/record.h: includes security/crypto/limbs.h (internal",
      "security/x509/asn1/der.cpp: includes security/x509/cert.h",
      "tests/tools/security_crypto/probe.cpp: includes security/tls/record.h",
      "html/css/sheet.cpp: includes <QString> (no Qt in layer css)",
      "html/base/pool.h: includes html/seams/canvas.h (layer css is above base)",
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
