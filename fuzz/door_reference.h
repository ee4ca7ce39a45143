// What the fuzzers hold the door information reader to: the door file named
// by each value of a fuzzed byte, and the six values of each format worked
// out again from its lines in the plainest way (the lines cut by
// reference::cut or reference::cut_lf).
#pragma once
#include <string>
#include <vector>

#include "fuzz/reference.h"

namespace reference {

// The door file each value of the flag byte's bits 1 to 3 names; none for
// SFDOORS.DAT with the setting unset.
enum Kind { kUnset, kDoor32, kDoorSys, kDorinfo, kChain, kNamedSfdoors, kUnknown };
struct Named {
  Kind kind;
  const char* name;
};
constexpr Named kNamed[] = {{kUnset, "SFDOORS.DAT"},    {kDoor32, "DOOR32.SYS"},    {kDoorSys, "door.sys"},
                            {kDorinfo, "DORINFO1.DEF"}, {kChain, "chain.txt"},      {kNamedSfdoors, "sfdoors.dat"},
                            {kUnknown, "DOOR.TXT"},     {kUnknown, "DORINFO10.DEF"}};

inline bool blank(const std::string& s) { return s.find_first_not_of(' ') == std::string::npos; }
inline bool number(const std::string& s) {
  return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
}
inline std::string digits(const std::string& s, size_t from) {
  size_t end = s.find_first_not_of("0123456789", from);
  return s.substr(from, (end == std::string::npos ? s.size() : end) - from);
}
inline std::string first_digits(const std::string& s) {
  size_t at = s.find_first_of("0123456789");
  return at == std::string::npos ? "" : digits(s, at);
}

struct Six {
  std::string name;
  bool graphics;
  std::string dce, line6, time, dte;
};

// The six values of each format, straight from the lines.
inline Six six(Kind kind, const std::vector<Piece>& pieces, bool* time_checked) {
  auto l = [&](size_t k) { return k <= pieces.size() ? pieces[k - 1].line : std::string(); };
  *time_checked = true;
  switch (kind) {
    case kDoor32:
      return {blank(l(7)) ? l(6) : l(7),
              number(l(10)) && l(10).find_first_not_of('0') != std::string::npos,
              l(3),
              l(1) == "0" ? "0" : "1",
              l(9),
              l(3)};
    case kDoorSys:
      return {l(10), l(20).rfind('G', 0) == 0 || l(20) == "RIP",
              l(2),  first_digits(l(1)),
              l(19), number(l(5)) ? l(5) : l(2)};
    case kDorinfo:
      return {l(8).empty() ? l(7) : l(7) + " " + l(8),
              number(l(10)) && l(10).find_first_not_of('0') != std::string::npos,
              digits(l(5), 0),
              first_digits(l(4)),
              l(12),
              digits(l(5), 0)};
    case kChain: {
      // Seconds as WWIV writes them too: blanks first, a fraction dropped.
      std::string seconds = l(16).substr(std::min(l(16).find_first_not_of(' '), l(16).size()));
      const size_t point = seconds.find('.');
      if (point != std::string::npos) seconds = number(seconds.substr(point + 1)) ? seconds.substr(0, point) : "";
      std::string minutes;
      if (number(seconds)) {
        std::string n = seconds.substr(std::min(seconds.find_first_not_of('0'), seconds.size()));
        if (n.size() <= 36) {
          unsigned __int128 value = 0;
          for (char c : n) value = value * 10 + static_cast<unsigned>(c - '0');
          value /= 60;
          do {
            minutes.insert(minutes.begin(), static_cast<char>('0' + static_cast<int>(value % 10)));
            value /= 10;
          } while (value > 0);
        } else {
          *time_checked = false;  // too long to work out here: only its digits are held to
        }
      }
      return {blank(l(2)) ? l(3) : l(2), l(14) == "1", l(20), l(21), minutes, l(20)};
    }
    default:
      return {l(2), l(10) == "TRUE", l(5), l(6), l(7), l(20)};
  }
}

// Whether a door file is cut by the CR rule: SFDOORS.DAT with a CR in it.
inline bool door_cr_lines(Kind kind, const std::string& door) {
  return (kind == kUnset || kind == kNamedSfdoors) && cr_rule_for(door);
}

}  // namespace reference
