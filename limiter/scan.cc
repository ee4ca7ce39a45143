// The active-player scan. Only the L bytes that are compared are read at each
// record start, one positioned read per record, and the scan ends at the first
// find. No lock is taken: the games may be running for other callers.
#include "limiter/scan.h"

#include <algorithm>
#include <string>

#include "platform/ascii.h"
#include "shared/frame.h"

namespace {

constexpr int kFirstGameLine = 3;
constexpr int64_t kRecordSize = 512;

bool blank(const std::string& line) {
  return line.find_first_not_of(std::string_view(" \0", 2)) == std::string::npos;
}

// Whether the open player file holds the name at a record start, ignoring
// case; wanted is the name upper-cased. One buffer serves every record.
bool holds_player(int handle, int64_t size, const Text& wanted) {
  Text bytes(wanted.size(), ' ');
  for (int64_t record = 0; record < size; record += kRecordSize) {
    uint32_t got =
        file_read_at(handle, static_cast<uint64_t>(record), bytes.data(), static_cast<uint32_t>(bytes.size()));
    std::fill(bytes.begin() + got, bytes.end(), ' ');  // what a short read does not reach is blank
    if (ascii::equal_ignoring_case(bytes, wanted)) return true;
  }
  return false;
}

}  // namespace

bool scan_for_player(const LineArray& config, int current, std::string_view name) {
  const Text wanted = upper_case(name);
  for (int line = kFirstGameLine; line <= config.count(); line++) {
    if (line == current || blank(config[line])) continue;
    Text directory = config[line];
    if (directory.back() != '\\') directory += '\\';
    Text path = upper_case(directory) + "USER.SR";

    int64_t size = file_size_by_name(path);  // taken just before the open
    int handle = file_open_read(path);
    if (error_number() != 0) {
      print_read_error(path);
      continue;
    }
    bool found = holds_player(handle, size, wanted);
    file_close(handle);
    if (found) return true;
  }
  return false;
}
