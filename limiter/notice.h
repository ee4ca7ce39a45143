// The refusal notice shown to a caller who already plays in another game: the
// ".CLR" notice file for a caller with graphics when it exists, else the ".BBS"
// one, else one fallback line, between two empty lines, through caller output.
#pragma once
#include <string_view>

void show_refusal_notice(std::string_view base_name, bool graphics);
