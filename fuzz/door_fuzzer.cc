// The door-file values that torvanek takes, on a fuzzed door information file
// of every format: the caller's name, the graphics flag, and the caller's
// telnet handle that a DOOR32.SYS names before the run. Each is held to the
// same value worked out again from the lines (fuzz/door_reference.h), with
// the limiter's string space: a file that fits loads, one that does not fails
// with an error number and takes nothing; no name holds a CR, and one from a
// file cut by the LF rule holds no LF either.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/door_reference.h"
#include "fuzz/reference.h"
#include "fuzz/scratch.h"
#include "platform/dos/memory.h"
#include "shared/doorinfo.h"
#include "shared/errors.h"
#include "shared/strspace.h"

namespace {

constexpr uint32_t kLimiterSpace = 49152;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  scratch_enter("door");
  dos::memory_init();
  return 0;
}

// Input: a flag byte (bits 0 to 2: the door file, reference::kNamed), then the
// door file.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const reference::Named named = reference::kNamed[data[0] & 7];
  const std::string door(reinterpret_cast<const char*>(data) + 1, size - 1);
  scratch_put(named.name, door);
  if (named.kind == reference::kUnset)
    FUZZ_SYSCALL(unsetenv("TORVANEK_DOOR_FILE"));
  else
    FUZZ_SYSCALL(setenv("TORVANEK_DOOR_FILE", named.name, 1));
  FUZZ_SYSCALL(unsetenv("TORVANEK_CALLER_NAME"));  // each format's own name, as the reference takes it

  const bool cr_lines = reference::door_cr_lines(named.kind, door);
  const std::string text = reference::buffer_text(reference::buffer_bytes(door));
  const std::vector<reference::Piece> pieces = cr_lines ? reference::cut(text) : reference::cut_lf(text);

  // The connection is looked at before anything is charged, and takes nothing.
  strspace_init(kLimiterSpace);
  const DoorConnection connection = door_connection();
  FUZZ_CHECK(strspace_free() == kLimiterSpace);
  // Line 1 2 (telnet) or 0 (local) names a connection by line 2: the door's
  // standard I/O for a telnet line 2 of exactly -1 to 2, else a handle.
  const std::string line1 = !pieces.empty() ? pieces[0].line : "";
  const bool linked = named.kind == reference::kDoor32 && !pieces.empty() && (line1 == "2" || line1 == "0");
  if (linked) {
    const std::string handle = pieces.size() > 1 ? pieces[1].line : "";
    const std::string shown = std::string("TORVANEK_DOOR_FILE=") + named.name + " line 2 \"" + handle + "\"";
    const bool standard_io = line1 == "2" && (handle == "-1" || handle == "0" || handle == "1" || handle == "2");
    FUZZ_CHECK(connection.link == (line1 == "0" ? kLocalHandle : standard_io ? kStandardIo : kTelnetHandle));
    FUZZ_CHECK(connection.setting == (standard_io ? "stdio" : "telnet:" + handle));
    FUZZ_CHECK(connection.shown == (standard_io ? shown + " (standard I/O)" : shown));
    FUZZ_CHECK(connection.handle == handle);
  } else {
    FUZZ_CHECK(connection.link == kNoLink && connection.setting.empty() && connection.shown.empty());
  }

  const int64_t s = static_cast<int64_t>(door.size());
  const long count = cr_lines ? reference::line_count(door) : reference::lf_line_count(door);
  bool fits = named.kind != reference::kUnknown && s >= 1 && s <= kLimiterSpace - 1280 && count <= INT16_MAX;
  if (fits) {
    int64_t charged = reference::array_charge(count);
    for (const reference::Piece& p : pieces) charged += reference::text_charge(p.line.size());
    fits = charged <= kLimiterSpace;
  }
  DoorLines lines;
  const bool read = door_read(lines);
  FUZZ_CHECK(read == fits);
  if (!read) {
    FUZZ_CHECK(lines.read.error != 0 && error_number() != 0);
    lines.lines.release();
    FUZZ_CHECK(strspace_free() == kLimiterSpace);
    return 0;
  }
  FUZZ_CHECK(lines.read.ends == (named.kind == reference::kUnknown ? kCrLines : cr_lines ? kCrLines : kLfLines));
  bool time_checked = true;
  const reference::Six v = reference::six(named.kind, pieces, &time_checked);
  const Text name = door_caller_name(lines);
  FUZZ_CHECK(name == v.name);
  FUZZ_CHECK(door_graphics(lines) == v.graphics);
  FUZZ_CHECK(name.find('\r') == Text::npos);
  if (!cr_lines) FUZZ_CHECK(name.find('\n') == Text::npos);
  lines.lines.release();
  FUZZ_CHECK(strspace_free() == kLimiterSpace);
  return 0;
}
