#pragma once

#include <bitset>
#include <string>
#include <string_view>
#include <vector>

namespace orvelle {

// A compiled file-name style mask: "*" any run of characters, "?" one
// character, "[...]" a set ("[!...]" its complement, "a-z" ranges), other
// characters literal. ASCII letters compare without regard to case; other
// bytes compare as they are (every byte is one character here).
class TScMask {
 public:
  // Raises Exception "'<mask>' is an invalid mask at (<position>)" for a set
  // without "]", an empty set, a "-" with nothing before it in a set, or
  // more than 30 states after stars. Position is 1-based.
  explicit TScMask(std::string_view mask);

  bool Matches(std::string_view name) const;

  static constexpr int kMaxCards = 30;

 private:
  enum class Kind { Literal, Any, Set };
  struct State {
    bool skipTo = false;
    Kind kind = Kind::Literal;
    unsigned char literal = 0;  // upper-cased; 0 is the end of the name
    bool negate = false;
    std::bitset<256> set;
  };

  bool StateAccepts(const State& s, std::string_view name, size_t p) const;

  std::vector<State> states_;
};

// Whether Name matches Mask; raises as TScMask does for an invalid mask.
bool MatchesMask(std::string_view name, std::string_view mask);

// Clears List and appends the parts of Text between Delimiter characters, in
// order. Empty parts are dropped (also after trimming); Trim removes tab, line
// feed, carriage return and space from both ends of each part.
void ExtractDelimitedParts(std::vector<std::string>& list, std::string_view text, char delimiter,
                           bool trim);
std::vector<std::string> ExtractDelimitedParts(std::string_view text, char delimiter, bool trim);

}  // namespace orvelle
