#include "security/runtime/mask.h"

#include "security/runtime/exceptions.h"

namespace orvelle {
namespace {

constexpr const char* kInvalidMask = "'%s' is an invalid mask at (%d)";

unsigned char Upper(unsigned char c) {
  return c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c;
}

[[noreturn]] void InvalidMask(std::string_view mask, size_t index) {
  throw Exception(
      FormatMessage(kInvalidMask, {std::string(mask), static_cast<long long>(index) + 1}));
}

}  // namespace

TScMask::TScMask(std::string_view mask) {
  bool skipTo = false;
  int cards = 0;
  // `i` is the index of the character being read; at the end it equals the
  // length, which reports as "just past the end".
  auto append = [&](State s, size_t i) {
    s.skipTo = skipTo;
    if (skipTo && ++cards > kMaxCards) InvalidMask(mask, i);
    states_.push_back(s);
    skipTo = false;
  };
  size_t i = 0;
  while (i < mask.size()) {
    const auto c = static_cast<unsigned char>(mask[i]);
    if (c == '*') {
      skipTo = true;
    } else if (c == '?') {
      if (!skipTo) append(State{false, Kind::Any, 0, false, {}}, i);
    } else if (c == '[') {
      State s;
      s.kind = Kind::Set;
      ++i;
      if (i < mask.size() && mask[i] == '!') {
        s.negate = true;
        ++i;
      }
      int last = -1;  // no character added yet
      while (i < mask.size() && mask[i] != ']') {
        const auto m = static_cast<unsigned char>(mask[i]);
        if (m == '-') {
          if (last < 0) InvalidMask(mask, i);
          ++i;
          if (i >= mask.size()) InvalidMask(mask, i);  // the set is not closed
          const int to = Upper(static_cast<unsigned char>(mask[i]));
          for (int ch = last; ch <= to; ++ch) s.set.set(static_cast<size_t>(ch));
        } else {
          last = Upper(m);
          s.set.set(static_cast<size_t>(last));
        }
        ++i;
      }
      if (i >= mask.size() || s.set.none()) InvalidMask(mask, i);
      append(s, i);
    } else {
      append(State{false, Kind::Literal, Upper(c), false, {}}, i);
    }
    ++i;
  }
  append(State{false, Kind::Literal, 0, false, {}}, mask.size());
}

bool TScMask::StateAccepts(const State& s, std::string_view name, size_t p) const {
  const bool atEnd = p >= name.size();
  switch (s.kind) {
    case Kind::Any:
      return !atEnd;
    case Kind::Set:
      return !atEnd && (s.set.test(Upper(static_cast<unsigned char>(name[p]))) != s.negate);
    case Kind::Literal:
      if (s.literal == 0) return atEnd;
      return !atEnd && Upper(static_cast<unsigned char>(name[p])) == s.literal;
  }
  return false;
}

bool TScMask::Matches(std::string_view name) const {
  // Backtracking over the star states. A (position, state) pair reached a
  // second time can only repeat what the first visit did, and everything
  // that visit could lead to is already on the stack or done, so it is cut
  // off: the answer is the same and the work stays polynomial whatever the
  // mask.
  const size_t columns = states_.size();
  std::vector<bool> visited((name.size() + 1) * columns, false);
  struct Retry {
    size_t p;
    size_t i;
  };
  std::vector<Retry> stack;
  auto attempt = [&](size_t p, size_t start) {
    for (size_t i = start; i < states_.size(); ++i) {
      const State& s = states_[i];
      if (s.skipTo) {
        while (p < name.size() && !StateAccepts(s, name, p)) ++p;
        if (p < name.size()) stack.push_back({p + 1, i});
      }
      const size_t key = p * columns + i;
      if (visited[key]) return false;
      visited[key] = true;
      if (!StateAccepts(s, name, p)) return false;
      ++p;
    }
    return true;
  };
  Retry next{0, 0};
  for (;;) {
    if (attempt(next.p, next.i)) return true;
    if (stack.empty()) return false;
    next = stack.back();
    stack.pop_back();
  }
}

bool MatchesMask(std::string_view name, std::string_view mask) {
  return TScMask(mask).Matches(name);
}

void ExtractDelimitedParts(std::vector<std::string>& list, std::string_view text, char delimiter,
                           bool trim) {
  list.clear();
  auto isBlank = [](char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; };
  size_t start = 0;
  for (size_t pos = 0; pos <= text.size(); ++pos) {
    if (pos < text.size() && text[pos] != delimiter) continue;
    std::string_view part = text.substr(start, pos - start);
    if (trim) {
      while (!part.empty() && isBlank(part.front())) part.remove_prefix(1);
      while (!part.empty() && isBlank(part.back())) part.remove_suffix(1);
    }
    if (!part.empty()) list.emplace_back(part);
    start = pos + 1;
  }
}

std::vector<std::string> ExtractDelimitedParts(std::string_view text, char delimiter, bool trim) {
  std::vector<std::string> list;
  ExtractDelimitedParts(list, text, delimiter, trim);
  return list;
}

}  // namespace orvelle
