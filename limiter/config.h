// The layout of TORVANEK.CFG, which the driver, the scan and the dry run read
// by the same line numbers (from 1, as in its line array): the caller's COM
// port, the notice files' name, then one game a line, game 1 on line 3.
#pragma once

constexpr const char* kConfigFile = "TORVANEK.CFG";
constexpr int kPortNumberLine = 1;
constexpr int kNoticeNameLine = 2;
constexpr int kLinesBeforeGames = 2;
constexpr int kFirstGameLine = kLinesBeforeGames + 1;
// The port and the notice name, and at least two games.
constexpr int kLeastConfigLines = kLinesBeforeGames + 2;
