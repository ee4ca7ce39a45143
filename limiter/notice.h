// The refusal notice shown to a caller who already plays in another game: the
// ".CLR" notice file for a caller with graphics when it exists, else the ".BBS"
// one, else one fallback line, between two empty lines, through caller output.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "shared/fastfile.h"
#include "shared/strspace.h"

// What the notice's base name (configuration line 2) is followed by: the
// notice for a caller with graphics (ANSI colour), and the plain one.
constexpr const char* kColourNotice = ".CLR";
constexpr const char* kPlainNotice = ".BBS";

// The line shown in place of a notice file that cannot be loaded.
constexpr const char* kNoticeFallback = "Sorry, you are already active in another game!";

// The notice file that a caller with or without graphics is shown: the base
// name and ".CLR" when that file exists and the caller has graphics, else
// the base name and ".BBS".
std::string notice_file_name(std::string_view base_name, bool graphics);

// A notice as a refusal reads it: the file chosen, how it loaded (its lines
// in the array the caller handed over), and whether the fallback line is
// shown in its place.
struct NoticeRead {
  std::string name;
  LinesRead read;
  bool fallback = false;
};
// Whether a notice read opens a notice file that is a character device. A
// refusal does: a device's length is never above 0, so it never loads, and
// the fallback line is shown. The check opens plain files only, and gives the
// same fallback without opening it.
enum class NoticeDevices : uint8_t { kOpened, kNotOpened };
// The notice for a caller with or without graphics: the file of
// notice_file_name loaded into lines as a refusal loads it (with its bytes
// copied when asked for). A notice that does not load, or whose lines the
// string space could not take all of, gives way to the fallback line.
NoticeRead read_notice(std::string_view base_name, bool graphics, LineArray& lines, HeldCopy copy = kNoCopy,
                       NoticeDevices devices = NoticeDevices::kOpened);
// Shows a notice read into lines: an empty line, its lines or the fallback
// line, and an empty line, through caller output; nothing else is printed.
void show_refusal_notice(const NoticeRead& notice, const LineArray& lines);
