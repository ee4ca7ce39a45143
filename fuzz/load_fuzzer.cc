// Load and Fill on a file of fuzzed bytes, with a fuzzed string space, by the
// CR rule, by the LF rule and by SFDOORS.DAT's rule (the CR rule, the LF rule
// for a file with no CR). Holds them to the line count rule, the cutting rule
// and the charges of the string space, each worked out again from the bytes.
#include <cstdint>
#include <string>

#include "fuzz/reference.h"
#include "fuzz/scratch.h"
#include "platform/dos/memory.h"
#include "shared/errors.h"
#include "shared/fastfile.h"
#include "shared/strspace.h"

namespace {

constexpr uint32_t kLimiterSpace = 49152;

// The string space the input asks for: the limiter's, or a smaller one.
uint32_t space_from(const uint8_t* data) {
  if ((data[0] & 0x80) == 0) return kLimiterSpace;
  return 1024 + ((static_cast<uint32_t>(data[0] & 0x7f) << 8) | data[1]);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  scratch_enter("load");
  dos::memory_init();
  return 0;
}

namespace {

void check(const std::string& file, uint32_t capacity, LineEnds asked) {
  strspace_init(capacity);
  const LineEnds ends = asked != kCrUnlessNoCr ? asked : reference::cr_rule_for(file) ? kCrLines : kLfLines;
  const int64_t s = static_cast<int64_t>(file.size());
  const long expected_count = ends == kLfLines ? reference::lf_line_count(file) : reference::line_count(file);
  int16_t count = Load("F", asked);
  uint16_t error = error_number();
  if (static_cast<int64_t>(capacity) - kLoadMargin < s) {
    FUZZ_CHECK(error == 14);
    return;
  }
  if (s < 1) {
    FUZZ_CHECK(error == 62);
    return;
  }
  if (expected_count > INT16_MAX) {
    FUZZ_CHECK(error != 0);  // no count fits it: never a line array from it
    return;
  }
  FUZZ_CHECK(error == 0);
  FUZZ_CHECK(count == expected_count);
  FUZZ_CHECK(strspace_free() == capacity);  // loading charges nothing

  LineArray lines;
  if (!lines.create(count)) {
    FUZZ_CHECK(reference::array_charge(count) > capacity);
    return;
  }
  Fill(lines);
  error = error_number();
  FUZZ_CHECK(error != 100);
  FUZZ_CHECK(error == 0 || error == 14);

  const std::string text = reference::buffer_text(reference::buffer_bytes(file));
  const std::vector<reference::Piece> pieces = ends == kLfLines ? reference::cut_lf(text) : reference::cut(text);
  FUZZ_CHECK(static_cast<long>(pieces.size()) <= count);

  // The lines stored before the string space ran out, if it did.
  uint64_t charged = reference::array_charge(count);
  size_t fit = 0;
  while (fit < pieces.size() && charged + reference::text_charge(pieces[fit].line.size()) <= capacity)
    charged += reference::text_charge(pieces[fit++].line.size());
  FUZZ_CHECK((error == 14) == (fit < pieces.size()));

  std::string rebuilt;
  for (size_t k = 0; k < fit; k++) {
    const std::string& line = lines[static_cast<int>(k + 1)];
    FUZZ_CHECK(line.find('\r') == std::string::npos);
    if (ends == kLfLines) FUZZ_CHECK(line.find('\n') == std::string::npos);
    FUZZ_CHECK(line == pieces[k].line);
    rebuilt += line + pieces[k].separator;
  }
  if (error == 0) FUZZ_CHECK(rebuilt == text);
  for (int k = static_cast<int>(fit) + 1; k <= count; k++) FUZZ_CHECK(lines[k].empty());
  for (int k : {0, -1, count + 1}) FUZZ_CHECK(lines[k].empty());
  FUZZ_CHECK(strspace_free() == capacity - charged);

  // The buffer went with the Fill: a second one stores nothing.
  Fill(lines);
  for (size_t k = 0; k < fit; k++) FUZZ_CHECK(lines[static_cast<int>(k + 1)] == pieces[k].line);

  lines.release();
  FUZZ_CHECK(strspace_free() == capacity);
  FUZZ_CHECK(dos::largest_free_block() == kConventionalFree);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint32_t capacity = space_from(data);
  const std::string file(reinterpret_cast<const char*>(data) + 2, size - 2);
  scratch_put("F", file);
  check(file, capacity, kCrLines);
  check(file, capacity, kLfLines);
  check(file, capacity, kCrUnlessNoCr);
  return 0;
}
