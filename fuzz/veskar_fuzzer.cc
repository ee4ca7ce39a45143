// The drop-file converter run in-process in a scratch directory, on a fuzzed
// door information file and a fuzzed command line: SFDOORS.DAT, or a file of
// another format named in TORVANEK_DOOR_FILE. Whatever the input, the run
// reports success exactly when the door information fits the converter's
// string space, and then DOORFILE.SR is exactly the seven CR LF-ended lines
// that the door information and the switches give, worked out again here from
// the bytes. The door file is never changed, and a failed run leaves
// DOORFILE.SR as it was, as do /?, --help and --version.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "converter/veskar.h"
#include "fuzz/door_reference.h"
#include "fuzz/reference.h"
#include "fuzz/scratch.h"
#include "platform/dos/console.h"
#include "platform/dos/memory.h"
#include "testing/texts.h"

namespace {

using reference::kNamed;
using reference::kUnknown;
using reference::kUnset;
using reference::Named;

constexpr uint32_t kConverterSpace = 16384;
constexpr size_t kTailLimit = 127;
const std::string kHelp =
    "\r\nUsage: VESKAR [options]\r\n\r\nCommand line options:\r\n\r\n"
    "   /?   Display this help\r\n   /I   Do not force IBM character set\r\n"
    "   /B   Use DTE baud rate instead of DCE rate\r\n   /T   Ignore time limit\r\n";
// What --help prints after the switches: the long options, what veskar does,
// its files and statuses, the setting and the manual page.
const std::string kLongHelpEnd =
    "   --help      Display this help\r\n   --version   Display the version\r\n"
    "   --check     Check the set-up here; change nothing\r\n"
    "\r\nWrites a door game's drop file DOORFILE.SR, seven lines, from the BBS's door\r\n"
    "information file; /I, /B and /T change three of the lines.\r\n"
    "\r\nReads SFDOORS.DAT and writes DOORFILE.SR, both in the current directory.\r\n"
    "\r\nExit status: 0 DOORFILE.SR written; 1 \"Unable to create DOORFILE.SR\": the game\r\n"
    "must not start. --check: 1 when it shows a fix:, else 0.\r\n"
    "\r\nSettings read from the environment:\r\n"
    "   TORVANEK_DOOR_FILE     the door information file, when it is not SFDOORS.DAT\r\n"
    "   TORVANEK_CALLER_NAME   alias or real: which of a door file's two names is the caller's\r\n"
    "\r\nSee veskar(1).\r\n";
const std::string kCreated = "\r\n" + texts::kCreated + "\r\n";
const std::string kFailed = "\r\n" + texts::kUnableToCreate + "\r\n";  // after the Error reading line
const std::string kOldDropFile = "an old drop file, longer than any new one would need to be\r\n";

int console_fd = -1;
int error_fd = -1;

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
  error_fd = memfd_create("stderr", 0);
  console::set_error_fd(error_fd);
  dos::memory_init();
  return 0;
}

// Input: a flag byte (bit 0: an old DOORFILE.SR is in place; bits 1 to 3: the
// door file, kNamed), the length of the command-line part, the arguments
// separated by NULs, then the door file.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const bool old_drop_file = data[0] & 1;
  const Named named = kNamed[(data[0] >> 1) & 7];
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

  scratch_put(named.name, door);
  if (named.kind == kUnset)
    unsetenv("TORVANEK_DOOR_FILE");
  else
    setenv("TORVANEK_DOOR_FILE", named.name, 1);
  unsetenv("TORVANEK_CALLER_NAME");  // each format's own name, as the reference takes it
  unlink("DOORFILE.SR");
  if (old_drop_file) scratch_put("DOORFILE.SR", kOldDropFile);
  ftruncate(console_fd, 0);
  lseek(console_fd, 0, SEEK_SET);
  ftruncate(error_fd, 0);
  lseek(error_fd, 0, SEEK_SET);

  int status = veskar_run(static_cast<int>(argv.size() - 1), argv.data());
  const std::string out = console_text();
  const std::string drop = scratch_get("DOORFILE.SR");
  const bool drop_exists = access("DOORFILE.SR", F_OK) == 0;

  FUZZ_CHECK(scratch_get(named.name) == door);
  const std::string cmd = command_string(args);
  if (cmd.substr(0, cmd.find_first_of(" \t")) == "--check") {
    // The dry run: findings only, 1 exactly when one is a fix:, no file
    // touched, nothing on standard error.
    bool fix = false;
    for (size_t at = 0; at < out.size();) {
      size_t end = out.find("\r\n", at);
      FUZZ_CHECK(end != std::string::npos);
      const std::string line = out.substr(at, end - at);
      FUZZ_CHECK(line.rfind("ok: ", 0) == 0 || line.rfind("note: ", 0) == 0 || line.rfind("fix: ", 0) == 0);
      fix = fix || line.rfind("fix: ", 0) == 0;
      at = end + 2;
    }
    FUZZ_CHECK(status == (fix ? 1 : 0));
    FUZZ_CHECK(lseek(error_fd, 0, SEEK_END) == 0);
    FUZZ_CHECK(drop_exists == old_drop_file);
    if (old_drop_file) FUZZ_CHECK(drop == kOldDropFile);
    return 0;
  }
  const bool long_option = cmd == "--help" || cmd == "--version";
  // A reason on standard error exactly when the name is of no known format and a conversion ran.
  FUZZ_CHECK((lseek(error_fd, 0, SEEK_END) > 0) == (named.kind == kUnknown && cmd != "/?" && !long_option));
  if (cmd == "--version") {
    FUZZ_CHECK(status == 0);
    FUZZ_CHECK(out == texts::kVeskarVersion + "\r\n");
    FUZZ_CHECK(drop_exists == old_drop_file);
    if (old_drop_file) FUZZ_CHECK(drop == kOldDropFile);
    return 0;
  }
  FUZZ_CHECK(out.rfind("\r\n" + texts::kVeskarVersion + "  ", 0) == 0);
  if (cmd == "/?" || cmd == "--help") {
    FUZZ_CHECK(status == 0);
    FUZZ_CHECK(ends_with(out, cmd == "--help" ? kHelp + kLongHelpEnd : kHelp));
    FUZZ_CHECK(drop_exists == old_drop_file);
    if (old_drop_file) FUZZ_CHECK(drop == kOldDropFile);
    return 0;
  }

  // Whether the door information fits the string space left beside the command line.
  const int64_t free_space = kConverterSpace - reference::text_charge(cmd.size());
  const int64_t s = static_cast<int64_t>(door.size());
  const bool cr_lines = reference::door_cr_lines(named.kind, door);
  const long count = cr_lines ? reference::line_count(door) : reference::lf_line_count(door);
  const std::string text = reference::buffer_text(reference::buffer_bytes(door));
  const std::vector<reference::Piece> pieces = cr_lines ? reference::cut(text) : reference::cut_lf(text);
  bool fits = named.kind != kUnknown && s >= 1 && s <= free_space - 1280 && count <= INT16_MAX;
  if (fits) {
    int64_t charged = reference::array_charge(count);
    for (const reference::Piece& p : pieces) charged += reference::text_charge(p.line.size());
    fits = charged <= free_space;
  }

  if (!fits) {
    FUZZ_CHECK(status == 1);
    FUZZ_CHECK(ends_with(out, texts::error_reading(named.name) + kFailed));
    FUZZ_CHECK(drop_exists == old_drop_file);
    if (old_drop_file) FUZZ_CHECK(drop == kOldDropFile);
    return 0;
  }

  bool time_checked = true;
  const reference::Six v = reference::six(named.kind, pieces, &time_checked);
  std::string upper = cmd;
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  auto on = [&](const char* sw) { return upper.find(sw) != std::string::npos; };
  std::string expected_file;
  for (const std::string& l : {v.name, std::string(v.graphics ? "1" : "0"), std::string(on("/I") ? "-1" : "1"),
                               std::string("-1"), on("/B") ? v.dte : v.dce, v.line6})
    expected_file += l + "\r\n";

  FUZZ_CHECK(status == 0);
  FUZZ_CHECK(ends_with(out, kCreated));
  FUZZ_CHECK(drop.compare(0, expected_file.size(), expected_file) == 0);
  const std::string time = drop.substr(std::min(expected_file.size(), drop.size()));
  if (on("/T"))
    FUZZ_CHECK(time == "-1\r\n");
  else if (time_checked)
    FUZZ_CHECK(time == v.time + "\r\n");
  else
    FUZZ_CHECK(time.size() > 2 && reference::number(time.substr(0, time.size() - 2)) && time[0] != '0');
  // Seven lines, each ended by CR LF, and no CR anywhere else: neither rule
  // leaves one in a line. The LF rule leaves no LF in one either.
  size_t crs = 0, lfs = 0;
  for (size_t i = 0; i < drop.size(); i++) {
    lfs += drop[i] == '\n';
    if (drop[i] == '\r') {
      crs++;
      FUZZ_CHECK(i + 1 < drop.size() && drop[i + 1] == '\n');
    }
  }
  FUZZ_CHECK(crs == 7 && ends_with(drop, "\r\n"));
  if (!cr_lines) FUZZ_CHECK(lfs == 7);
  return 0;
}
