// The string space: the fixed pool that holds a program's kept texts and line
// arrays (49152 bytes in the limiter, 16384 in the converter). A kept text of n
// > 0 bytes is charged n + 2 and an empty one nothing; a line array of n
// elements is charged 4n + 2. Whatever is not charged (literals, short-lived
// paths and upper-cased copies) costs nothing. What does not fit is not stored.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The charges: each kept text, and each array as one string, takes
// kStringHeader bytes beside its own; an array's own are kArrayBytesPerLine
// an element.
constexpr uint32_t kStringHeader = 2;
constexpr uint32_t kArrayBytesPerLine = 4;

void strspace_init(uint32_t capacity);
uint32_t strspace_free();

// A text held in the string space; its charge goes back when it changes or dies.
struct KeptText {
  KeptText() = default;
  KeptText(const KeptText&) = delete;
  KeptText& operator=(const KeptText&) = delete;
  KeptText(KeptText&& other) noexcept;
  KeptText& operator=(KeptText&& other) noexcept;
  ~KeptText();

  // Replaces the text; false, and the text unchanged, when it does not fit.
  bool assign(std::string_view text);
  const std::string& str() const { return bytes; }
  char* data() { return bytes.data(); }

 private:
  std::string bytes;
};

// A one-based line array of kept texts.
struct LineArray {
  LineArray() = default;
  LineArray(const LineArray&) = delete;
  LineArray& operator=(const LineArray&) = delete;
  ~LineArray();

  // Elements 1..n, all empty, in place of what the array held; false, and the
  // array empty, when 4n + 2 does not fit.
  bool create(int n);
  void release();
  int count() const { return static_cast<int>(lines.size()); }
  // Element k; the empty text for any k outside 1..count.
  const std::string& operator[](int k) const;
  // Stores text into element k (1..count); false when it does not fit.
  bool store(int k, std::string_view text);
  char* data(int k) { return lines[k - 1].data(); }

 private:
  std::vector<KeptText> lines;
  bool charged = false;
};
