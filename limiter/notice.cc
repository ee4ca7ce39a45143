// The refusal notice: the operator's notice file, chosen by the caller's
// graphics flag, shown line by line exactly as written; a notice that cannot
// be read gives way to one fixed line, so a refused caller always learns why.
#include "limiter/notice.h"

#include <string>

#include "limiter/serial.h"
#include "shared/files.h"

std::string notice_file_name(std::string_view base_name, bool graphics) {
  std::string name = std::string(base_name) + kColourNotice;
  if (!graphics || !file_exists(name)) name = std::string(base_name) + kPlainNotice;
  return name;
}

NoticeRead read_notice(std::string_view base_name, bool graphics, LineArray& lines, HeldCopy copy,
                       NoticeDevices devices) {
  NoticeRead notice;
  notice.name = notice_file_name(base_name, graphics);
  dos::Entry entry;
  if (devices == NoticeDevices::kNotOpened && file_look_up(notice.name, &entry) &&
      entry.kind == dos::Kind::kCharacterDevice) {
    notice.fallback = true;
    return notice;
  }
  notice.read = read_lines(notice.name, lines, 1, kCrLines, copy);
  notice.fallback = notice.read.outcome != LinesOutcome::kRead;
  return notice;
}

// The fallback line comes in silence: no message says why.
void show_refusal_notice(const NoticeRead& notice, const LineArray& lines) {
  caller_output("");
  if (notice.fallback)
    caller_output(kNoticeFallback);
  else
    for (int k = 1; k <= notice.read.count; k++) caller_output(lines[k]);
  caller_output("");
}
