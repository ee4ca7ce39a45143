// The drop-file converter run in-process in a scratch directory, on a fuzzed
// SFDOORS.DAT and a fuzzed command line. Whatever the input, the run reports
// success exactly when the door information fits the converter's string space,
// and then DOORFILE.SR is exactly the seven CR LF-ended lines that the door
// information and the switches give, worked out again here from the bytes.
// SFDOORS.DAT is never changed, and a failed run leaves DOORFILE.SR as it was,
// as do /?, --help and --version.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "converter/veskar.h"
#include "fuzz/reference.h"
#include "fuzz/scratch.h"
#include "platform/console.h"
#include "platform/memory.h"

namespace {

constexpr uint32_t kConverterSpace = 16384;
constexpr size_t kTailLimit = 127;
const std::string kHelp =
    "\r\nUsage: VESKAR [options]\r\n\r\nCommand line options:\r\n\r\n"
    "   /?   Display this help\r\n   /I   Do not force IBM character set\r\n"
    "   /B   Use DTE baud rate instead of DCE rate\r\n   /T   Ignore time limit\r\n";
const std::string kLongOptions = "   --help      Display this help\r\n   --version   Display the version\r\n";
const std::string kCreated = "\r\nDOORFILE.SR created\r\n";
const std::string kFailed = "Error reading SFDOORS.DAT\r\n\r\nUnable to create DOORFILE.SR\r\n";
const std::string kOldDropFile = "an old drop file, longer than any new one would need to be\r\n";

int console_fd = -1;

std::string console_text() {
  std::string bytes;
  char chunk[4096];
  ssize_t n;
  for (off_t at = 0; (n = pread(console_fd, chunk, sizeof chunk, at)) > 0; at += n) bytes.append(chunk, n);
  return bytes;
}

// The command-line string from the arguments, as a DOS tail becomes it.
std::string command_string(const std::vector<std::string>& args) {
  std::string tail;
  for (size_t i = 0; i < args.size(); i++) tail += (i ? " " : "") + args[i];
  tail = tail.substr(0, tail.find('\r'));
  if (tail.size() > kTailLimit) tail.resize(kTailLimit);
  size_t first = tail.find_first_not_of(" \t");
  return first == std::string::npos ? "" : tail.substr(first);
}

bool ends_with(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  scratch_enter("veskar");
  console_fd = memfd_create("console", 0);
  console::set_fd(console_fd);
  dos::memory_init();
  return 0;
}

// Input: a flag byte (bit 0: an old DOORFILE.SR is in place), the length of
// the command-line part, the arguments separated by NULs, then SFDOORS.DAT.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const bool old_drop_file = data[0] & 1;
  const size_t tail_size = std::min<size_t>(data[1], size - 2);
  const std::string tail(reinterpret_cast<const char*>(data) + 2, tail_size);
  const std::string door(reinterpret_cast<const char*>(data) + 2 + tail_size, size - 2 - tail_size);

  std::vector<std::string> args;
  for (size_t at = 0; at <= tail.size() && !tail.empty();) {
    size_t end = std::min(tail.find('\0', at), tail.size());
    args.push_back(tail.substr(at, end - at));
    at = end + 1;
  }
  std::vector<const char*> argv = {"veskar"};
  for (const std::string& a : args) argv.push_back(a.c_str());
  argv.push_back(nullptr);

  scratch_put("SFDOORS.DAT", door);
  unlink("DOORFILE.SR");
  if (old_drop_file) scratch_put("DOORFILE.SR", kOldDropFile);
  ftruncate(console_fd, 0);
  lseek(console_fd, 0, SEEK_SET);

  int status = veskar_run(static_cast<int>(argv.size() - 1), argv.data());
  const std::string out = console_text();
  const std::string drop = scratch_get("DOORFILE.SR");
  const bool drop_exists = access("DOORFILE.SR", F_OK) == 0;

  FUZZ_CHECK(scratch_get("SFDOORS.DAT") == door);
  const std::string cmd = command_string(args);
  if (cmd == "--version") {
    FUZZ_CHECK(status == 0);
    FUZZ_CHECK(out == "VESKAR 1.0\r\n");
    FUZZ_CHECK(drop_exists == old_drop_file);
    if (old_drop_file) FUZZ_CHECK(drop == kOldDropFile);
    return 0;
  }
  FUZZ_CHECK(out.rfind("\r\nVESKAR 1.0  ", 0) == 0);
  if (cmd == "/?" || cmd == "--help") {
    FUZZ_CHECK(status == 0);
    FUZZ_CHECK(ends_with(out, cmd == "--help" ? kHelp + kLongOptions : kHelp));
    FUZZ_CHECK(drop_exists == old_drop_file);
    if (old_drop_file) FUZZ_CHECK(drop == kOldDropFile);
    return 0;
  }

  // Whether the door information fits the string space left beside the command line.
  const int64_t free_space = kConverterSpace - reference::text_charge(cmd.size());
  const int64_t s = static_cast<int64_t>(door.size());
  const long count = reference::line_count(door);
  const std::vector<reference::Piece> pieces = reference::cut(reference::buffer_text(reference::buffer_bytes(door)));
  bool fits = s >= 1 && s <= free_space - 1280 && count <= INT16_MAX;
  if (fits) {
    int64_t charged = reference::array_charge(count);
    for (const reference::Piece& p : pieces) charged += reference::text_charge(p.line.size());
    fits = charged <= free_space;
  }

  if (!fits) {
    FUZZ_CHECK(status == 1);
    FUZZ_CHECK(ends_with(out, kFailed));
    FUZZ_CHECK(drop_exists == old_drop_file);
    if (old_drop_file) FUZZ_CHECK(drop == kOldDropFile);
    return 0;
  }

  auto line = [&](size_t k) { return k <= pieces.size() ? pieces[k - 1].line : std::string(); };
  std::string upper = cmd;
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  auto on = [&](const char* sw) { return upper.find(sw) != std::string::npos; };
  const std::string expected[] = {
      line(2), line(10) == "TRUE" ? "1" : "0", on("/I") ? "-1" : "1", "-1", on("/B") ? line(20) : line(5),
      line(6), on("/T") ? "-1" : line(7),
  };
  std::string expected_file;
  for (const std::string& l : expected) expected_file += l + "\r\n";

  FUZZ_CHECK(status == 0);
  FUZZ_CHECK(ends_with(out, kCreated));
  FUZZ_CHECK(drop == expected_file);
  // Seven lines, each ended by CR LF, and no CR anywhere else.
  size_t crs = 0;
  for (size_t i = 0; i < drop.size(); i++)
    if (drop[i] == '\r') {
      crs++;
      FUZZ_CHECK(i + 1 < drop.size() && drop[i + 1] == '\n');
    }
  FUZZ_CHECK(crs == 7 && ends_with(drop, "\r\n"));
  return 0;
}
