// The door information reader: SFDOORS.DAT loaded whole into a line array, and
// the lines that the programs take from it.
#include "shared/doorinfo.h"

#include "shared/errors.h"
#include "shared/fastfile.h"
#include "shared/frame.h"

bool door_read(LineArray& lines) {
  int16_t count = Load(kDoorInfoFile);
  if (error_number() != 0) return false;
  if (!lines.create(count)) {
    set_error_number(errors::kOutOfStringSpace);
    return false;
  }
  Fill(lines);
  return error_number() == 0;
}

const std::string& door_caller_name(const LineArray& lines) { return lines[2]; }
bool door_graphics(const LineArray& lines) { return lines[10] == "TRUE"; }
const std::string& door_dce_rate(const LineArray& lines) { return lines[5]; }
const std::string& door_line6(const LineArray& lines) { return lines[6]; }
const std::string& door_time_limit(const LineArray& lines) { return lines[7]; }
const std::string& door_dte_rate(const LineArray& lines) { return lines[20]; }
