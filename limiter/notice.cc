// The refusal notice: the operator's notice file, chosen by the caller's
// graphics flag, shown line by line exactly as written; a notice that cannot
// be read gives way to one fixed line, so a refused caller always learns why.
#include "limiter/notice.h"

#include <string>

#include "limiter/serial.h"
#include "shared/fastfile.h"
#include "shared/files.h"
#include "shared/strspace.h"

std::string notice_file_name(std::string_view base_name, bool graphics) {
  std::string name = std::string(base_name) + kColourNotice;
  if (!graphics || !file_exists(name)) name = std::string(base_name) + kPlainNotice;
  return name;
}

void show_refusal_notice(std::string_view base_name, bool graphics) {
  LineArray lines;
  // A notice that does not load, or whose lines the string space could not
  // take all of, is not shown: the fallback line is, in silence.
  const LinesRead read = read_lines(notice_file_name(base_name, graphics), lines);
  caller_output("");
  if (read.outcome == LinesOutcome::kRead)
    for (int k = 1; k <= read.count; k++) caller_output(lines[k]);
  else
    caller_output(kNoticeFallback);
  caller_output("");
}
