/*
 * Gives the handlers and the runner their shared tools: a registry that maps an algorithm and
 * schema to a handler, conversions for verdicts and hex text, and a check that repeats a test on
 * portable and hardware code. Handlers are added first and later looked up by the exact pair of
 * names. Bad vector text raises standard exceptions, not the library's own, so that RunFile does
 * not mistake a broken file for a refused input.
 */
#include "wycheproof/wycheproof.h"

#include "security/crypto/cpu_features.h"
#include "security/runtime/exceptions.h"

namespace orvelle::wycheproof {

TVerdict ParseVerdict(const std::string& result) {
  if (result == "valid") return TVerdict::Valid;
  if (result == "invalid") return TVerdict::Invalid;
  if (result == "acceptable") return TVerdict::Acceptable;
  throw std::invalid_argument("unknown result \"" + result + "\"");
}

const char* VerdictName(TVerdict verdict) {
  switch (verdict) {
    case TVerdict::Valid:
      return "valid";
    case TVerdict::Invalid:
      return "invalid";
    case TVerdict::Acceptable:
      return "acceptable";
  }
  return "?";
}

void WycheproofRegistry::Add(THandler handler) {
  if (!handler.forGroup) {
    throw std::logic_error("handler for " + handler.algorithm + " has no forGroup");
  }
  // Copies both names, because handler itself is moved from below.
  auto key = std::make_pair(handler.algorithm, handler.schema);
  if (handlers_.count(key) != 0) {
    throw std::logic_error("two handlers for algorithm " + handler.algorithm + " schema " +
                           handler.schema);
  }
  handlers_.emplace(std::move(key), std::move(handler));
}

// Gives a pointer into the registry, which keeps ownership, or null if the pair is unknown.
const THandler* WycheproofRegistry::Find(const std::string& algorithm,
                                         const std::string& schema) const {
  auto it = handlers_.find({algorithm, schema});
  return it == handlers_.end() ? nullptr : &it->second;
}

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

TBytes FromHex(const std::string& hex) {
  if (hex.size() % 2 != 0) throw std::invalid_argument("odd-length hex \"" + hex + "\"");
  TBytes out(hex.size() / 2);
  for (size_t i = 0; i < out.size(); ++i) {
    int hi = HexDigit(hex[2 * i]), lo = HexDigit(hex[2 * i + 1]);
    if (hi < 0 || lo < 0) throw std::invalid_argument("bad hex \"" + hex + "\"");
    // For "a7", hi = 10 and lo = 7 give 10 * 16 + 7 = 167.
    out[i] = static_cast<uint8_t>(hi * 16 + lo);
  }
  return out;
}

std::string ToHex(const TBytes& bytes) {
  static const char* kDigits = "0123456789abcdef";
  std::string s;
  s.reserve(bytes.size() * 2);
  for (uint8_t b : bytes) {
    s += kDigits[b >> 4];
    s += kDigits[b & 15];
  }
  return s;
}

TBytes HexField(const json& obj, const char* name) {
  return FromHex(obj.at(name).get<std::string>());
}

bool HasFlag(const json& test, const std::string& flag) {
  auto it = test.find("flags");
  if (it == test.end() || !it->is_array()) return false;
  for (const auto& f : *it) {
    if (f.is_string() && f.get<std::string>() == flag) return true;
  }
  return false;
}

// Runs check with portable code forced, then again with the switch off if hardware() reports
// support. The result is Valid only if each run was Valid; Acceptable or a library exception makes
// it Invalid. The switch outlives this call, so its previous setting is restored on both the
// normal and the throwing way out.
TVerdict OnEveryPath(bool (*hardware)(), const std::function<TVerdict()>& check) {
  const bool previous = PortableCryptoOnly();
  TVerdict verdict = TVerdict::Valid;
  try {
    for (bool portable : {true, false}) {
      SetPortableCryptoOnly(portable);
      // Asked only after the switch is off, so that the forced portable mode cannot influence the
      // answer.
      if (!portable && !hardware()) break;
      TVerdict v;
      try {
        v = check();
      } catch (const Exception&) {
        v = TVerdict::Invalid;
      }
      if (v != TVerdict::Valid) verdict = TVerdict::Invalid;
    }
  } catch (...) {
    SetPortableCryptoOnly(previous);
    throw;
  }
  SetPortableCryptoOnly(previous);
  return verdict;
}

}  // namespace orvelle::wycheproof
