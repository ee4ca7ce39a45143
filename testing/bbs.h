// The files of a small BBS as tests write them: text lines, player files and
// door information files, built byte for byte from a few values.
#pragma once
#include <map>
#include <string>
#include <vector>

namespace bbs {

// Each line followed by CR LF.
std::string lines(const std::vector<std::string>& all);

// n lines, each the given text followed by CR LF.
std::string repeated_lines(int n, const std::string& line = "");

// A player file: each name at the start of a 512-byte record, the rest of the
// record filled with pad.
std::string records(const std::vector<std::string>& names, char pad = '\0');

// A door information file of count lines: the values given by line number,
// and filler on every other line, followed by the line's number when numbered.
std::string door_file(const std::map<int, std::string>& values, int count, const std::string& filler = "x",
                      bool numbered = false);

}  // namespace bbs
