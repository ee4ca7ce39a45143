// DOORFILE.SR, the door game's drop file: its name, the switches that change
// three of its lines, and its seven lines as they come from the door
// information file. The converter writes them; its dry run shows them.
#pragma once
#include <array>
#include <string_view>

#include "shared/strspace.h"
#include "shared/text.h"

constexpr const char* kDropFile = "DOORFILE.SR";

// What the switches ask for.
struct Switches {
  bool keep_character_set;  // /I
  bool dte_rate;            // /B
  bool no_time_limit;       // /T
};
// Each switch is on when it occurs anywhere in the text upper-cased.
Switches switches_from(std::string_view command_string);

constexpr int kDropLines = 7;
using DropLines = std::array<Text, kDropLines>;
// The seven lines, without their CR LF, from the door information lines read
// last (door_read) and the switches.
DropLines drop_lines(const LineArray& door, const Switches& switches);
