// The drop file's seven lines: five from the door information file, three of
// them changed by the switches, and "-1" on line 4 always.
#include "converter/dropfile.h"

#include "shared/longopts.h"

// The whole string must equal an option, case included, so "/? /I" falls through to kConvert.
Request request_of(std::string_view command_string) {
  if (command_string == kVersionOption) return kVersionLine;
  if (command_string == kHelpOption) return kLongHelp;
  if (command_string == kHelpSwitch) return kShortHelp;
  return kConvert;
}

Switches switches_from(std::string_view command_string) {
  // The names in kSwitchNames are capitals, so the text is raised first: "x/Tomorrow" becomes
  // "X/TOMORROW", and the "/T" inside it turns kNoTimeLimit on.
  const Text upper = upper_case(command_string);
  auto given = [&](Switch which) { return search(upper, kSwitchNames[which]) > 0; };
  return {given(kKeepCharacterSet), given(kDteRate), given(kNoTimeLimit)};
}

bool is_on(const Switches& switches, Switch which) {
  switch (which) {
    case kKeepCharacterSet:
      return switches.keep_character_set;
    case kDteRate:
      return switches.dte_rate;
    case kNoTimeLimit:
      return switches.no_time_limit;
    // Answers false, so a line that kChangedBy marks kNoSwitch counts as unchanged whatever the
    // switches say.
    case kNoSwitch:
      break;
  }
  return false;
}

DropLines drop_lines(const DoorLines& door, const Switches& switches) {
  // Lines count from 1 but kChangedBy from 0: on(3) reads kChangedBy[2], which is
  // kKeepCharacterSet.
  auto on = [&](int line) { return is_on(switches, kChangedBy[line - 1]); };
  return {
      door_caller_name(door),
      door_graphics(door) ? "1" : "0",
      on(3) ? "-1" : "1",
      "-1",
      on(5) ? door_dte_rate(door) : door_dce_rate(door),
      door_line6(door),
      on(7) ? "-1" : door_time_limit(door),
  };
}
