// What the fuzzers hold the shared base to: the buffer text, the line count and
// the cutting rule worked out again from the bytes in the plainest way, so that
// a fault in the loader or the splitter cannot hide in a copy of itself.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace reference {

// The file's bytes as the file buffer holds them: a pad byte 0 when the size is odd.
inline std::string buffer_bytes(const std::string& file) {
  std::string bytes = file;
  if (bytes.size() % 2 == 1) bytes.push_back('\0');
  return bytes;
}

// The buffer text: the buffer without its trailing NULs, then without one end-of-file mark.
inline std::string buffer_text(const std::string& buffer) {
  std::string text = buffer;
  while (!text.empty() && text.back() == '\0') text.pop_back();
  if (!text.empty() && text.back() == '\x1a') text.pop_back();
  return text;
}

// 1 + the CRs among the first S - 1 bytes, less 1 for a closing CR LF.
inline long line_count(const std::string& file) {
  long count = 1;
  for (size_t i = 0; i + 1 < file.size(); i++) count += file[i] == '\r';
  if (file.size() >= 2 && file[file.size() - 2] == '\r' && file.back() == '\n') count--;
  return count;
}

// The LF rule's count: 1 + the LFs among the first S - 1 bytes.
inline long lf_line_count(const std::string& file) {
  long count = 1;
  for (size_t i = 0; i + 1 < file.size(); i++) count += file[i] == '\n';
  return count;
}

// A line and the bytes that end it: the CR and the skipped byte, or fewer at
// the end of the text.
struct Piece {
  std::string line;
  std::string separator;
};

// The cutting rule, byte by byte: a CR ends a line and swallows the byte after it.
inline std::vector<Piece> cut(const std::string& text) {
  std::vector<Piece> pieces;
  size_t at = 0;
  while (at < text.size()) {
    Piece piece;
    while (at < text.size() && text[at] != '\r') piece.line.push_back(text[at++]);
    for (int n = 0; n < 2 && at < text.size(); n++) piece.separator.push_back(text[at++]);
    pieces.push_back(piece);
  }
  return pieces;
}

// The LF rule, byte by byte: an LF ends a line, and the line's first CR ends
// what it holds; the rest, from that CR up to and with the LF, is what
// separates it from the next.
inline std::vector<Piece> cut_lf(const std::string& text) {
  std::vector<Piece> pieces;
  size_t at = 0;
  while (at < text.size()) {
    Piece piece;
    bool cut = false;
    for (; at < text.size() && text[at] != '\n'; at++) {
      cut = cut || text[at] == '\r';
      (cut ? piece.separator : piece.line).push_back(text[at]);
    }
    if (at < text.size()) piece.separator.push_back(text[at++]);
    pieces.push_back(piece);
  }
  return pieces;
}

// SFDOORS.DAT's rule: the CR rule where the file holds a CR, else the LF rule.
inline bool cr_rule_for(const std::string& file) { return file.find('\r') != std::string::npos; }

inline uint32_t text_charge(size_t n) { return n == 0 ? 0 : static_cast<uint32_t>(n + 2); }
inline uint32_t array_charge(long n) { return static_cast<uint32_t>(4 * n + 2); }

}  // namespace reference
