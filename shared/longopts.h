// The long options that the host adds to both programs' command lines, the
// convention a Linux user tries first. Each is a request only when it is the
// whole command-line string, as VESKAR's /? is: "--help " with a blank after
// it is an ordinary run.
#pragma once
#include <string_view>

constexpr std::string_view kHelpOption = "--help";
constexpr std::string_view kVersionOption = "--version";

// The help's lines for the long options, one each, after a program's own usage.
void print_long_options();
