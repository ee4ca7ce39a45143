// The refusal notice shown to a caller who already plays in another game: the
// ".CLR" notice file for a caller with graphics when it exists, else the ".BBS"
// one, else one fallback line, between two empty lines, through caller output.
#pragma once
#include <string>
#include <string_view>

// What the notice's base name (configuration line 2) is followed by: the
// notice for a caller with graphics (ANSI colour), and the plain one.
constexpr const char* kColourNotice = ".CLR";
constexpr const char* kPlainNotice = ".BBS";

// The line shown in place of a notice file that cannot be loaded.
constexpr const char* kNoticeFallback = "Sorry, you are already active in another game!";

// The notice file that a caller with or without graphics is shown: the base
// name and ".CLR" when that file exists and the caller has graphics, else
// the base name and ".BBS".
std::string notice_file_name(std::string_view base_name, bool graphics);
void show_refusal_notice(std::string_view base_name, bool graphics);
