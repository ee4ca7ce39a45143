// The door information reader: loads SFDOORS.DAT from the current directory
// and gives its named lines. A line that the file does not have reads as the
// empty text.
#pragma once
#include <string>

#include "shared/strspace.h"

constexpr const char* kDoorInfoFile = "SFDOORS.DAT";

// True when loaded; otherwise the error number is left nonzero.
bool door_read(LineArray& lines);
const std::string& door_caller_name(const LineArray& lines);  // line 2
bool door_graphics(const LineArray& lines);                  // line 10 is exactly "TRUE"
const std::string& door_dce_rate(const LineArray& lines);    // line 5
const std::string& door_line6(const LineArray& lines);       // line 6
const std::string& door_time_limit(const LineArray& lines);  // line 7
const std::string& door_dte_rate(const LineArray& lines);    // line 20
