// The BBS's files for tests; see bbs.h.
#include "testing/bbs.h"

namespace bbs {

std::string lines(const std::vector<std::string>& all) {
  std::string text;
  for (const std::string& line : all) text += line + "\r\n";
  return text;
}

std::string repeated_lines(int n, const std::string& line) {
  std::string text;
  for (int i = 0; i < n; i++) text += line + "\r\n";
  return text;
}

std::string records(const std::vector<std::string>& names, char pad) {
  std::string bytes;
  // A name may have at most 512 bytes, because the pad count is unsigned; a 5-byte name gets 507
  // pad bytes.
  for (const std::string& name : names) bytes += name + std::string(512 - name.size(), pad);
  return bytes;
}

std::string door_file(const std::map<int, std::string>& values, int count, const std::string& filler, bool numbered) {
  std::string text;
  for (int k = 1; k <= count; k++) {
    // Keys outside 1 to count are never looked up, so their values are left out. With 2 given as
    // A, count 3 and numbered filler x, the lines are x1, A, x3.
    auto given = values.find(k);
    if (given != values.end())
      text += given->second;
    else
      text += numbered ? filler + std::to_string(k) : filler;
    text += "\r\n";
  }
  return text;
}

}  // namespace bbs
