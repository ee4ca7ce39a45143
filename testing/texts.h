// The texts the programs print that tests compare, each written out here
// once, byte for byte as the caller and the sysop see it. They are never
// taken from the programs' own constants: a test that compared a program with
// itself would prove nothing, and a text changed by mistake would pass.
#pragma once
#include <string>

namespace texts {

// What --version prints, and the first words of each banner.
const std::string kTorvanekVersion = "TORVANEK 1.0";
const std::string kVeskarVersion = "VESKAR 1.0";

// torvanek's greeting, up to the line that says the scan begins.
const std::string kTorvanekGreeting =
    "\r\nTORVANEK 1.0  Copyright (c) 2026 the TORVANEK authors\r\nFree for use on any BBS. No warranty.\r\n"
    "\r\n     Checking other games, one moment please...\r\n";
const std::string kVeskarBanner =
    "\r\nVESKAR 1.0  Copyright (c) 2026 the VESKAR authors\r\nFree for use on any BBS. No warranty.\r\n";

// The line a refused caller sees when no notice file can be read, and the
// whole notice it makes, between its two empty lines.
const std::string kFallbackLine = "Sorry, you are already active in another game!";
const std::string kFallbackNotice = "\r\n" + kFallbackLine + "\r\n\r\n";

// torvanek's usage line, and its stops for a configuration with too few
// game lines and for a game number that is none of them.
const std::string kUsage = "Usage: TORVANEK gamenumber";
const std::string kTooFewGames = "You must have at least two games!";
const std::string kInvalidGameNumber = "Invalid game number!";

// The one message that names a file, and the whole line it makes.
const std::string kErrorReading = "Error reading ";
inline std::string error_reading(const std::string& name) { return kErrorReading + name + "\r\n"; }

// veskar's last line when the drop file is written, and when it is not.
const std::string kCreated = "DOORFILE.SR created";
const std::string kUnableToCreate = "Unable to create DOORFILE.SR";

// The last line of a dry run, and of torvanek --players, when the host's
// memory runs out.
const std::string kNoMemoryInCheck = "fix: the host has no memory left for the check: free some\r\n";
const std::string kNoMemoryInPlayers =
    "fix: the host has no memory left for the players' index (about 60 bytes and the name a record): free some\r\n";

}  // namespace texts
