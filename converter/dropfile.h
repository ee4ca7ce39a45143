// DOORFILE.SR, the door game's drop file: its name, the command lines that a
// run answers without converting, the switches that change three of its
// lines, and its seven lines as they come from the door information file. The
// converter writes them; its dry run shows them, by the same functions.
#pragma once
#include <array>
#include <cstdint>
#include <string_view>

#include "shared/doorinfo.h"
#include "shared/strspace.h"
#include "shared/text.h"

constexpr const char* kDropFile = "DOORFILE.SR";
// What a run that could not write the drop file says before its name.
constexpr const char* kUnableToCreate = "Unable to create ";

// What a command-line string asks for before any switch is looked at: the
// help (by "/?" or --help), the version, or the conversion.
enum Request : uint8_t { kConvert, kShortHelp, kLongHelp, kVersionLine };
constexpr const char* kHelpSwitch = "/?";
Request request_of(std::string_view command_string);

// The switches, and each one's name on the command line, indexed by Switch.
enum Switch : uint8_t { kNoSwitch, kKeepCharacterSet, kDteRate, kNoTimeLimit };
constexpr const char* kSwitchNames[] = {"", "/I", "/B", "/T"};
constexpr Switch kSwitches[] = {kKeepCharacterSet, kDteRate, kNoTimeLimit};

// What the switches ask for.
struct Switches {
  bool keep_character_set;  // /I
  bool dte_rate;            // /B
  bool no_time_limit;       // /T
};
// Each switch is on when it occurs anywhere in the text upper-cased.
Switches switches_from(std::string_view command_string);
bool is_on(const Switches& switches, Switch which);

constexpr int kDropLines = 7;
using DropLines = std::array<Text, kDropLines>;
// The switch that changes each of the seven lines, line 1 first; kNoSwitch
// where none does.
constexpr Switch kChangedBy[kDropLines] = {kNoSwitch, kNoSwitch, kKeepCharacterSet, kNoSwitch,
                                           kDteRate,  kNoSwitch, kNoTimeLimit};
// The seven lines, without their CR LF, from the door information file that
// door_read read and the switches.
DropLines drop_lines(const DoorLines& door, const Switches& switches);
