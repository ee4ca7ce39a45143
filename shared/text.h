// The text rules the programs compare and change texts by: a text is a byte
// string, equality is ==, upper-casing changes a to z only, and a search
// counts from 1.
#pragma once
#include <string>
#include <string_view>

// A text: a byte string, any byte value, 0 included.
using Text = std::string;

// Upper-casing changes a to z only; search counts from 1 and gives 0 when not
// found.
Text upper_case(std::string_view text);
int search(std::string_view text, std::string_view wanted);
