// The long options that the host adds to both programs' command lines, the
// convention a Linux user tries first. --help and --version are requests only
// as the whole command-line string, as VESKAR's /? is: "--help " with a blank
// after it is an ordinary run. --check asks for the dry run of the set-up as
// the string's first word; what follows it is the run's own arguments.
#pragma once
#include <cstdint>
#include <string_view>

constexpr std::string_view kHelpOption = "--help";
constexpr std::string_view kVersionOption = "--version";
constexpr std::string_view kCheckOption = "--check";
constexpr std::string_view kPlayersOption = "--players";
constexpr std::string_view kGameDirOption = "--game-dir";
constexpr std::string_view kConsoleOption = "--console";

// The program whose help is printed: --players, --game-dir and --console are
// the limiter's alone.
enum Program : uint8_t { kLimiter, kConverter };

// Whether the command-line string asks for the dry run: --check as its first
// word, ended by a blank, a tab or the end.
bool asks_for_check(std::string_view command_string);
// The same for torvanek --players, the verdict for every player of every game.
bool asks_for_players(std::string_view command_string);
// The same for torvanek --game-dir, the directory of a game as the scan finds it.
bool asks_for_game_dir(std::string_view command_string);
// The same for torvanek --console, whether a run's console lines would go to
// standard output.
bool asks_for_console(std::string_view command_string);

// The help's lines for the long options, one each, after a program's own usage.
void print_long_options(Program program);
