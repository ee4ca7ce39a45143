// The door information reader: the file that the setting names, loaded whole
// into a line array by its format's line ends, and the six values that each
// format gives. SFDOORS.DAT is cut by the CR rule of every DOS file, unless it
// holds no CR at all: a Linux BBS writes it for a native door with LF alone,
// and it is then cut as the other formats are. Those come from Linux BBSes
// and are cut at CR LF or LF alone, each line at its first CR. A DOOR32.SYS is
// also looked at once before the run, for the caller's connection.
#include "shared/doorinfo.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <string>

#include "platform/dos/console.h"
#include "shared/digits.h"
#include "shared/errors.h"
#include "shared/fastfile.h"
#include "shared/files.h"
#include "shared/strrest.h"
#include "shared/text.h"

namespace {

// The error number of a name of no known format: like a name that the file
// operations (files.h) refuse before the host is asked.
constexpr uint16_t kNoFormatError = errors::kBadFileName;

// DOOR32.SYS lines 1 and 2: the kind of connection (0 local, 1 serial, 2
// telnet) and the handle of the caller's socket.
constexpr int kConnectionLine = 1;
constexpr int kHandleLine = 2;
constexpr std::string_view kTelnetConnection = "2";
constexpr std::string_view kLocalConnection = "0";
// What a BBS writes on line 2 for a door it runs on its standard I/O, which
// has no socket of its own to hand over.
constexpr std::string_view kStandardIoHandles[] = {"-1", "0", "1", "2"};
// No string space takes a larger file, so it could never be door information.
constexpr int64_t kConnectionFileLimit = 65536;

// How a text value comes from the lines; a and b are line numbers.
enum TextRule : uint8_t {
  kLine,              // line a
  kLineElse,          // line a, or line b when line a is missing or blank
  kWithLastName,      // line a, a blank, line b; the blank and line b left out when line b is empty
  kLeadingDigits,     // the digits at the start of line a
  kFirstDigits,       // the first run of digits in line a (COM2: gives 2)
  kZeroElseOne,       // "0" when line a is "0", else "1"
  kSecondsAsMinutes,  // line a, a number of seconds (blank-padded, with a fraction), divided by 60 and rounded down
  kAsDceRate,         // the DCE rate
  kNumberElseDce,     // line a when it is a number, else the DCE rate
};

// How the graphics flag comes from line a.
enum FlagRule : uint8_t {
  kIsTrue,         // line a is "TRUE"
  kNonZeroNumber,  // line a is a number other than 0
  kGraphicsMode,   // line a starts with "G" or is "RIP"
  kIsOne,          // line a is "1"
};

struct TextValue {
  TextRule rule;
  int a = 0;
  int b = 0;
};

struct FlagValue {
  FlagRule rule;
  int a;
};

struct Format {
  DoorFormat format;
  const char* name;  // the file name, upper case; '?' stands for any one byte
  LineEnds ends;
  TextValue caller_name, dce_rate, line6, time_limit;
  FlagValue graphics;
  TextValue dte_rate;
};

// One row per format, its columns the six values.
constexpr Format kFormats[] = {
    {kSfdoorsDat,
     "SFDOORS.DAT",
     kCrUnlessNoCr,
     {kLine, 2},
     {kLine, 5},
     {kLine, 6},
     {kLine, 7},
     {kIsTrue, 10},
     {kLine, 20}},
    {kDoor32Sys,
     "DOOR32.SYS",
     kLfLines,
     {kLineElse, 7, 6},
     {kLine, 3},
     {kZeroElseOne, 1},
     {kLine, 9},
     {kNonZeroNumber, 10},
     {kAsDceRate}},
    {kDoorSys,
     "DOOR.SYS",
     kLfLines,
     {kLine, 10},
     {kLine, 2},
     {kFirstDigits, 1},
     {kLine, 19},
     {kGraphicsMode, 20},
     {kNumberElseDce, 5}},
    {kDorinfoDef,
     "DORINFO?.DEF",
     kLfLines,
     {kWithLastName, 7, 8},
     {kLeadingDigits, 5},
     {kFirstDigits, 4},
     {kLine, 12},
     {kNonZeroNumber, 10},
     {kAsDceRate}},
    {kChainTxt,
     "CHAIN.TXT",
     kLfLines,
     {kLineElse, 2, 3},
     {kLine, 20},
     {kLine, 21},
     {kSecondsAsMinutes, 16},
     {kIsOne, 14},
     {kAsDceRate}},
};

// The formats that carry both an alias and a real name, and the rule of
// each choice; every other format gives its one name whatever the choice.
struct TwoNames {
  DoorFormat format;
  TextValue alias, real;
};
constexpr TwoNames kTwoNames[] = {
    {kDoor32Sys, {kLineElse, 7, 6}, {kLineElse, 6, 7}},
    {kDoorSys, {kLineElse, 36, 10}, {kLineElse, 10, 36}},
    {kChainTxt, {kLineElse, 2, 3}, {kLineElse, 3, 2}},
};

// The formats whose time limit line is minutes as written.
constexpr DoorFormat kTimeInMinutes[] = {kDoor32Sys, kDoorSys, kDorinfoDef};

// The settings' values and the choice each makes.
struct NameValue {
  std::string_view value;
  NameChoice choice;
};
constexpr NameValue kNameValues[] = {{"alias", kAliasName}, {"real", kRealName}};

bool matches(std::string_view upper_name, std::string_view pattern) {
  if (upper_name.size() != pattern.size()) return false;
  for (size_t i = 0; i < pattern.size(); i++)
    if (pattern[i] != '?' && pattern[i] != upper_name[i]) return false;
  return true;
}

// The row that the last part of the name matches, ignoring case; none, nullptr.
const Format* format_of(std::string_view name) {
  size_t separator = name.find_last_of("/\\");
  Text file = upper_case(separator == std::string_view::npos ? name : name.substr(separator + 1));
  for (const Format& f : kFormats)
    if (matches(file, f.name)) return &f;
  return nullptr;
}

bool is_standard_io_handle(std::string_view handle) {
  return std::find(std::begin(kStandardIoHandles), std::end(kStandardIoHandles), handle) !=
         std::end(kStandardIoHandles);
}

bool blank(std::string_view text) { return text.find_first_not_of(' ') == std::string_view::npos; }

// CHAIN.TXT's seconds as WWIV writes them: blanks, one or more digits, and
// a fraction of one or more digits after a ".", which is dropped ("   15278.00"
// is 15278); the empty view for any other text.
std::string_view whole_seconds(std::string_view text) {
  text.remove_prefix(std::min(text.find_first_not_of(' '), text.size()));
  const size_t point = text.find('.');
  if (point == std::string_view::npos) return is_number(text) ? text : std::string_view();
  if (!is_number(text.substr(0, point)) || !is_number(text.substr(point + 1))) return {};
  return text.substr(0, point);
}

// Long division of the whole seconds by 60, so that no count of seconds can
// overflow; the empty text when the line holds none.
Text seconds_as_minutes(std::string_view line) {
  const std::string_view seconds = whole_seconds(line);
  if (seconds.empty()) return "";
  Text minutes;
  unsigned remainder = 0;
  for (char c : seconds) {
    remainder = remainder * 10 + static_cast<unsigned>(c - '0');
    if (!minutes.empty() || remainder >= 60) minutes += static_cast<char>('0' + remainder / 60);
    remainder %= 60;
  }
  return minutes.empty() ? "0" : minutes;
}

// The row of a format; SFDOORS.DAT's for a name of none, whose values no
// caller takes.
const Format& row_of(DoorFormat format) {
  for (const Format& f : kFormats)
    if (f.format == format) return f;
  return kFormats[0];
}

// The rule of the caller's name in a format, by the name chosen.
const TextValue& name_rule(DoorFormat format, NameChoice choice) {
  for (const TwoNames& two : kTwoNames)
    if (two.format == format && choice != kEachFormatsOwn) return choice == kAliasName ? two.alias : two.real;
  return row_of(format).caller_name;
}

// A value by a rule that reads its own lines; the rules that fall back on the
// DCE rate are text_value's.
Text rule_value(const TextValue& v, const LineArray& lines) {
  const std::string& a = lines[v.a];
  switch (v.rule) {
    case kLine:
      return a;
    case kLineElse:
      return blank(a) ? lines[v.b] : a;
    case kWithLastName:
      return lines[v.b].empty() ? a : a + " " + lines[v.b];
    case kLeadingDigits:
      return digits_from(a, 0);
    case kFirstDigits:
      return first_digits(a);
    case kZeroElseOne:
      return a == "0" ? "0" : "1";
    case kSecondsAsMinutes:
      return seconds_as_minutes(a);
    case kAsDceRate:
    case kNumberElseDce:
      break;
  }
  return "";
}

// A format's DCE rate has a rule of its own, so the fallback ends there.
Text text_value(const TextValue& v, const Format& format, const LineArray& lines) {
  if (v.rule == kAsDceRate) return rule_value(format.dce_rate, lines);
  if (v.rule == kNumberElseDce && !is_number(lines[v.a])) return rule_value(format.dce_rate, lines);
  if (v.rule == kNumberElseDce) return lines[v.a];
  return rule_value(v, lines);
}

// One of a format's text values, from the door file's lines.
Text value_of(const DoorLines& door, TextValue Format::*value) {
  const Format& format = row_of(door.format);
  return text_value(format.*value, format, door.lines);
}

bool flag_value(const FlagValue& v, const LineArray& lines) {
  const std::string& a = lines[v.a];
  switch (v.rule) {
    case kIsTrue:
      return a == "TRUE";
    case kNonZeroNumber:
      return is_number(a) && a.find_first_not_of('0') != std::string::npos;
    case kGraphicsMode:
      return (!a.empty() && a[0] == 'G') || a == "RIP";
    case kIsOne:
      return a == "1";
  }
  return false;
}

}  // namespace

const char* door_file_name() {
  const char* setting = std::getenv(kDoorFileSetting);
  return setting != nullptr && setting[0] != '\0' ? setting : kDoorInfoFile;
}

DoorFormat door_file_format(std::string_view name) {
  const Format* f = format_of(name);
  return f == nullptr ? kNoDoorFormat : f->format;
}

DoorConnection door_connection() {
  const char* name = door_file_name();
  const Format* read = format_of(name);
  if (read == nullptr || read->format != kDoor32Sys) return {};
  int file = file_open_read(name);
  if (error_number() != 0) return {};
  int64_t size = file_length(file);
  Text bytes;
  if (size > 0 && size <= kConnectionFileLimit) {
    bytes.resize(static_cast<size_t>(size));
    bytes.resize(file_read(file, bytes.data(), static_cast<uint32_t>(size)));
  }
  file_close(file);
  const uint8_t* text = reinterpret_cast<const uint8_t*>(bytes.data());
  uint32_t length = static_cast<uint32_t>(bytes.size());
  const std::string_view connection = line_at(text, length, kConnectionLine, read->ends);
  DoorConnection door;
  door.handle = Text(line_at(text, length, kHandleLine, read->ends));
  door.shown =
      Text(kDoorFileSetting) + "=" + name + " line " + std::to_string(kHandleLine) + " \"" + door.handle + "\"";
  door.setting = "telnet:" + door.handle;
  if (connection == kLocalConnection) {
    door.link = kLocalHandle;
  } else if (connection != kTelnetConnection) {
    return {};
  } else if (is_standard_io_handle(door.handle)) {
    door.link = kStandardIo;
    door.setting = "stdio";
    door.shown += " (standard I/O)";
  } else {
    door.link = kTelnetHandle;
  }
  return door;
}

NameSetting caller_name_setting() {
  NameSetting setting;
  setting.value = std::getenv(kCallerNameSetting);
  if (setting.value == nullptr || setting.value[0] == '\0') return setting;
  setting.usable = false;
  for (const NameValue& v : kNameValues)
    if (v.value == setting.value) {
      setting.choice = v.choice;
      setting.usable = true;
    }
  return setting;
}

bool door_load(DoorLines& door, HeldCopy copy) {
  const char* name = door_file_name();
  door.format = door_file_format(name);
  door.name = caller_name_setting().choice;
  door.read = LinesRead{};
  if (door.format == kNoDoorFormat) {
    set_error_number(kNoFormatError);
    door.read.error = kNoFormatError;
    return false;
  }
  door.read = read_lines(name, door.lines, 1, row_of(door.format).ends, copy);
  return door.read.outcome == LinesOutcome::kRead;
}

bool door_read(DoorLines& door) {
  const char* name = door_file_name();
  const NameSetting setting = caller_name_setting();
  if (!setting.usable)
    console::reason(Text(kCallerNameSetting) + "=" + setting.value + ": neither alias nor real, so taken as unset");
  if (door_file_format(name) == kNoDoorFormat)
    console::reason(Text(kDoorFileSetting) + "=" + name + ": unknown door file format; the file name must be " +
                    door_format_names() + " (in any case)");
  return door_load(door, kNoCopy);
}

bool door_reads_line(DoorFormat format, int line) {
  const Format& f = row_of(format);
  if (f.graphics.a == line) return true;
  for (const TextValue* v : {&f.caller_name, &f.dce_rate, &f.line6, &f.time_limit, &f.dte_rate})
    if (v->a == line || v->b == line) return true;
  return false;
}

int door_highest_line(const DoorLines& door, bool with_dte_rate) {
  const Format& format = row_of(door.format);
  const TextValue* values[] = {&name_rule(door.format, door.name), &format.dce_rate, &format.line6, &format.time_limit,
                               with_dte_rate ? &format.dte_rate : &format.dce_rate};
  int highest = format.graphics.a;
  for (const TextValue* v : values) {
    // The DCE rate stands where a format gives no DTE rate of its own.
    const TextValue& dce = format.dce_rate;
    bool as_dce = v->rule == kAsDceRate || v->rule == kNumberElseDce;
    highest = std::max({highest, v->a, v->b, as_dce ? std::max(dce.a, dce.b) : 0});
  }
  return highest;
}

Text door_caller_name(const DoorLines& door) {
  return text_value(name_rule(door.format, door.name), row_of(door.format), door.lines);
}
bool door_graphics(const DoorLines& door) { return flag_value(row_of(door.format).graphics, door.lines); }
Text door_dce_rate(const DoorLines& door) { return value_of(door, &Format::dce_rate); }
Text door_line6(const DoorLines& door) { return value_of(door, &Format::line6); }
Text door_time_limit(const DoorLines& door) { return value_of(door, &Format::time_limit); }
Text door_dte_rate(const DoorLines& door) { return value_of(door, &Format::dte_rate); }

Text door_format_name(DoorFormat format) {
  Text name = row_of(format).name;
  for (char& c : name)
    if (c == '?') c = 'x';
  return name;
}

Text door_format_names() {
  Text names;
  for (size_t k = 0; k < std::size(kFormats); k++) {
    if (k > 0) names += k + 1 < std::size(kFormats) ? ", " : " or ";
    names += door_format_name(kFormats[k].format);
  }
  return names;
}

LineEnds door_line_ends(DoorFormat format) { return row_of(format).ends; }

Text door_name_lines(const DoorLines& door) {
  if (door.format == kNoDoorFormat) return "a door file of no known format";
  const Format& f = row_of(door.format);
  const NameLines two = door_two_names(door.format);
  const TextValue& v = name_rule(door.format, door.name);
  const Text a = std::to_string(v.a), b = std::to_string(v.b);
  Text where = "line " + a;
  if (v.rule == kLineElse) where += (v.a == two.alias ? ", the alias, or line " : ", the real name, or line ") + b;
  if (v.rule == kWithLastName) where = "lines " + a + " and " + b + ", the first and last name";
  // A DOS file's lines end with CR LF (a Linux BBS's, for a native door, may
  // end them with LF alone throughout); the others' ends are as the BBS writes them.
  if (f.ends == kCrUnlessNoCr) where += ", lines ended with CR LF, or all with LF alone";
  return door_format_name(door.format) + ": " + where;
}

NameLines door_two_names(DoorFormat format) {
  for (const TwoNames& two : kTwoNames)
    if (two.format == format) return {two.alias.a, two.real.a};
  return {};
}

int door_name_line(const DoorLines& door) {
  const TextValue& v = name_rule(door.format, door.name);
  return v.rule == kLineElse && blank(door.lines[v.a]) ? v.b : v.a;
}

int door_minutes_line(DoorFormat format) {
  for (DoorFormat f : kTimeInMinutes)
    if (f == format) return row_of(format).time_limit.a;
  return 0;
}
