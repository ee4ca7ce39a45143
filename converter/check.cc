// veskar --check: the switches, the door information file, the seven lines
// from drop_lines() with what each one is for, and DOORFILE.SR as it is now.
#include "converter/check.h"

#include <algorithm>
#include <string>

#include "converter/dropfile.h"
#include "shared/command_line.h"
#include "shared/digits.h"
#include "shared/doorinfo.h"
#include "shared/dryrun.h"
#include "shared/errors.h"
#include "shared/files.h"
#include "shared/longopts.h"
#include "shared/text.h"

namespace {

// What a normal run does for a request it answers without converting,
// indexed by Request.
constexpr const char* kAnswers[] = {"", "prints its help", "prints its help", "prints its version"};

// What each drop-file line holds, and whether the game reads it as a number
// that the door information file gives (with its switch off, and on); which
// switch changes a line is drop_lines' own (kChangedBy).
struct DropRow {
  const char* words;
  const char* with_switch;  // when its switch is on, before the switch's name; null where kChangedBy has none
  bool number, number_with_switch;
  const char* mend;  // for a line that does not read as it should; {} stands for its switch
};
constexpr DropRow kDropRows[kDropLines] = {
    {"the caller's name", nullptr, false, false, "have the BBS write the caller's name in the door information file"},
    {"the graphics flag (1 yes, 0 no)", nullptr, false, false, ""},
    {"force the IBM character set", "do not force the IBM character set", false, false, ""},
    {"always -1", nullptr, false, false, ""},
    {"the DCE rate", "the DTE rate", true, true, "have the BBS write the rate as digits"},
    {"passed on as it stands", nullptr, false, false, ""},
    {"the time limit", "no time limit", true, false,
     "have the BBS write the time limit as digits, or give {} to ignore it"},
};

// A line has words for its switch exactly when kChangedBy names one for it.
constexpr bool rows_follow_switches() {
  for (int k = 0; k < kDropLines; k++)
    if ((kDropRows[k].with_switch != nullptr) != (kChangedBy[k] != kNoSwitch)) return false;
  return true;
}
static_assert(rows_follow_switches(), "kDropRows' with_switch must follow kChangedBy");

// One or more digits, after an optional minus sign.
bool is_signed_number(std::string_view text) {
  if (!text.empty() && text[0] == '-') text.remove_prefix(1);
  return is_number(text);
}

bool check_switches(const Switches& switches) {
  const std::string_view rest = command_line();
  const Request request = request_of(rest);
  if (request != kConvert) {
    report(kNote, "with " + quoted(rest) + " veskar " + kAnswers[request] +
                      " and writes nothing; give switches to see the "
                      "lines it would write");
    return false;
  }
  Text on;
  for (Switch s : kSwitches)
    if (is_on(switches, s)) on += Text(" ") + kSwitchNames[s];
  if (rest.empty())
    report(kOk, "no switches");
  else if (on.empty())
    report(kNote, "switches " + quoted(rest) + ": none of " + kSwitchNames[kKeepCharacterSet] + ", " +
                      kSwitchNames[kDteRate] + " and " + kSwitchNames[kNoTimeLimit] +
                      " is in them, so they change nothing");
  else
    report(kOk, "switches " + quoted(rest) + ":" + on);
  return true;
}

// A day in minutes: a time limit above it is plainly seconds.
constexpr int kMinutesADay = 1440;

// Whether a number (digits only) is above a day, at any length.
bool above_a_day(std::string_view digits) {
  digits.remove_prefix(std::min(digits.find_first_not_of('0'), digits.size()));
  const Text day = std::to_string(kMinutesADay);
  return digits.size() > day.size() || (digits.size() == day.size() && digits > std::string_view(day));
}

// The time limit that a format gives in minutes, when it is a number above a
// day: true after the note that names the writer known to put seconds there.
bool report_seconds_as_minutes(const DoorLines& door, const Text& head, const Text& line) {
  const int from = door_minutes_line(door.format);
  if (from == 0 || !is_number(line) || !above_a_day(line)) return false;
  report(kNote, head + "the time limit, " + door_format_name(door.format) + " line " + std::to_string(from) +
                    ", is more than a day (" + std::to_string(kMinutesADay) +
                    " minutes), so it is plainly seconds, as WWIV writes DOOR32.SYS line 9: give " +
                    kSwitchNames[kNoTimeLimit] +
                    " to ignore it, or have the door script turn the line into minutes before veskar runs (the README "
                    "shows how)");
  return true;
}

void check_drop_lines(const DoorLines& door, const Switches& switches) {
  const DropLines lines = drop_lines(door, switches);
  for (int k = 0; k < kDropLines; k++) {
    const DropRow& row = kDropRows[k];
    const Switch by = kChangedBy[k];
    const bool switched = is_on(switches, by);
    const Text& line = lines[static_cast<size_t>(k)];
    const Text head = Text(kDropFile) + " line " + std::to_string(k + 1) + " " + quoted(line) + ": ";
    const Text words = switched ? Text(row.with_switch) + " (" + kSwitchNames[by] + ")" : Text(row.words);
    const bool number = switched ? row.number_with_switch : row.number;
    if (k == 0 && line.empty())
      report(kFix, Text(kDropFile) + " line 1, the caller's name, would be empty: " + Text(row.mend));
    else if (k == 0 && has_hidden_bytes(line))
      report(kNote, Text(kDropFile) + " line 1 " + described(line) + ": the caller's name, every byte of it");
    else if (number && !is_signed_number(line))
      report(kFix, head + words + ", but not a number: " + filled_in(row.mend, kSwitchNames[by]));
    else if (by == kNoTimeLimit && !switched && report_seconds_as_minutes(door, head, line))
      continue;
    else
      report(kOk, head + words);
  }
}

// Whether a run can lock DOORFILE.SR while it writes it: where the file
// system takes no locks, two runs at the same moment may mix their files.
void check_drop_file_lock() {
  bool takes = false;
  if (!dos::takes_locks(kDropFile, &takes).ok() || takes) return;
  report(kNote, Text(kDropFile) +
                    ": this file system takes no locks, so veskar writes it without one, and two runs at the "
                    "same moment may leave a mixture of both files: let one door run at a time write it (flock(1), as "
                    "examples/door.sh shows)");
}

// A DOORFILE.SR that is there but no plain file a run can write: a link that
// leads to no file or loops, a directory, a device. False when it is a file.
bool report_not_a_file(const dos::Entry& entry, const Text& unable) {
  if (entry.kind == dos::Kind::kMissing) {  // a link that leads to no file, or loops
    report(kFix, Text(kDropFile) + " is " + what_it_is(entry) + " (or loops): veskar creates no file through a link, " +
                     unable + ": create the node's file that it leads to (a node's file must exist before its link " +
                     "is used), or remove the link");
    return true;
  }
  if (entry.kind == dos::Kind::kFile) return false;
  report(kFix, Text(kDropFile) + " is " + what_it_is(entry) + ", not a plain file: veskar would write the drop file " +
                   "into it or fail: remove it, and veskar creates a plain one");
  return true;
}

// DOORFILE.SR as it is now: whether a run can create it or write it anew.
void check_drop_file() {
  dos::Entry entry;
  if (!file_look_up(kDropFile, &entry)) {
    report(kFix, Text(kDropFile) + " cannot be looked up here (" + error_words(error_number()) +
                     "): let the door's user into this directory");
    return;
  }
  const Text unable = Text("so each run ends with \"") + kUnableToCreate + kDropFile + "\"";
  if (entry.kind == dos::Kind::kMissing && !entry.link) {
    if (entry.directory_writable) {
      report(kOk, Text(kDropFile) + ": not here yet; veskar creates it");
      check_drop_file_lock();
    } else
      report(kFix, Text(kDropFile) + ": not here, and this user may not create files in this directory, " + unable +
                       ": let the door's user write the directory");
    return;
  }
  if (report_not_a_file(entry, unable)) return;
  if (entry.read_only) {
    report(kFix, Text(kDropFile) + " is read-only, " + unable + ": make it writable: chmod u+w " + entry.path +
                     ", or remove it");
    return;
  }
  if (!entry.read_write_allowed) {
    report(kFix, Text(kDropFile) + " may not be opened for reading and writing by this user, " + unable +
                     ": let the door's user read and write it, or remove it");
    return;
  }
  report(kOk, Text(kDropFile) + ": here (" + counted(entry.size, "byte") + "); veskar writes it anew");
  check_drop_file_lock();
}

}  // namespace

int check_converter() {
  report_start();
  report_where();
  const Switches switches = switches_from(command_line());
  if (check_switches(switches)) {
    DoorLines door;
    if (report_door_file(door, switches.dte_rate)) check_drop_lines(door, switches);
    check_drop_file();
  }
  return report_status();
}
