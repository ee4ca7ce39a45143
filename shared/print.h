// Console output, the programs' one way to the screen: never fails, never
// touches the error number.
#pragma once
#include <string_view>

void print_line(std::string_view text);  // text, then CR LF
void print_text(std::string_view text);  // text alone; the line goes on
// The one message that names a file: "Error reading ", the name, CR LF.
void print_read_error(std::string_view name);
