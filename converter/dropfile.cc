// The drop file's seven lines: five from the door information file, three of
// them changed by the switches, and "-1" on line 4 always.
#include "converter/dropfile.h"

#include "shared/doorinfo.h"

Switches switches_from(std::string_view command_string) {
  const Text upper = upper_case(command_string);
  return {search(upper, "/I") > 0, search(upper, "/B") > 0, search(upper, "/T") > 0};
}

DropLines drop_lines(const LineArray& door, const Switches& switches) {
  return {
      door_caller_name(door),
      door_graphics(door) ? "1" : "0",
      switches.keep_character_set ? "-1" : "1",
      "-1",
      switches.dte_rate ? door_dte_rate(door) : door_dce_rate(door),
      door_line6(door),
      switches.no_time_limit ? "-1" : door_time_limit(door),
  };
}
