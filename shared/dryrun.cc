// The dry run's report: findings printed as console lines, the tables that
// word them (line-end shapes, load failures, kinds of file), and the door
// information file read as both programs read it.
#include "shared/dryrun.h"

#include <cstdlib>
#include <string>

#include "platform/dos/ascii.h"
#include "platform/dos/session.h"
#include "platform/host/com_setting.h"
#include "platform/pc/ibm_pc.h"
#include "shared/doorinfo.h"
#include "shared/errors.h"
#include "shared/fastfile.h"
#include "shared/files.h"
#include "shared/print.h"
#include "shared/text.h"

namespace {

// Indexed by the Finding value itself, so the order here must match the order of the enumerators,
// and a new kind of finding needs its prefix at the same place.
constexpr const char* kPrefixes[] = {"ok: ", "note: ", "fix: "};

// The report's state: report_start clears fixes, each fix: line sets it, and
// report_status reads it at the end of the check; report_gather and
// report_end_gathering set gathering, and while it is set the findings wait
// in gathered; from report_hold to report_held they wait in held.
struct ReportState {
  bool fixes = false;  // a fix: line was printed since report_start
  bool gathering = false;
  Text gathered;
  bool holding = false;
  Text held;
};
ReportState report_state;
// Gathered findings are printed whenever they reach this many bytes.
constexpr size_t kGatherBlock = 64 * 1024;

// The gathered text already holds prefixes and line ends, so it goes out as it stands. Clearing it
// keeps the next call from printing it twice; the gathering flag is left alone, so a flush in
// mid-gathering does not end the gathering.
void print_gathered() {
  print_text(report_state.gathered);
  report_state.gathered.clear();
}

// The one conversion that mends every line-end shape: each CR LF, CR alone
// and LF alone becomes CR LF, which both rules read as meant.
constexpr const char* kConvert = "perl -pi -e 's/\\r\\n?|\\n/\\r\\n/g' ";

// Line-end kinds, as bits of LineEndShape::kinds.
constexpr uint8_t kCrLf = 1, kLoneLf = 2, kLoneCr = 4;

constexpr LineEndShape kShapes[] = {
    {0, "no line end", nullptr, nullptr},
    {kCrLf, "CR LF line ends", nullptr, nullptr},
    {kLoneLf, "LF line ends", "an LF alone ends no line, so the whole file reads as one line", nullptr},
    {kCrLf | kLoneLf, "CR LF and LF line ends mixed",
     "an LF alone ends no line, so each line it ends runs on into the next", nullptr},
    {kLoneCr, "CR line ends",
     "the byte after each CR is dropped as if it were the LF, so every line after the first loses its first byte",
     "a line ends at its first CR and what follows up to an LF is dropped, so the whole file reads as its first "
     "line"},
    {kCrLf | kLoneCr, "CR LF and CR line ends mixed",
     "the byte after a CR alone is dropped as if it were the LF, so the next line loses its first byte",
     "a line ends at its first CR and what follows up to the next LF is dropped, so the lines after a CR alone "
     "are lost up to that LF"},
    {kLoneLf | kLoneCr, "LF and CR line ends mixed",
     "an LF alone ends no line and a CR alone drops the byte after it, so lines run together and lose bytes",
     "a line ends at its first CR and what follows up to the next LF is dropped, so the lines after a CR alone "
     "are lost up to that LF"},
    {kCrLf | kLoneLf | kLoneCr, "CR LF, LF and CR line ends mixed",
     "an LF alone ends no line and a CR alone drops the byte after it, so lines run together and lose bytes",
     "a line ends at its first CR and what follows up to the next LF is dropped, so the lines after a CR alone "
     "are lost up to that LF"},
};

// The kinds of file that are not a plain file, in a few words.
struct KindWords {
  dos::Kind kind;
  const char* words;
};
constexpr KindWords kKindWords[] = {
    {dos::Kind::kMissing, "missing"},
    {dos::Kind::kFile, "a file"},
    {dos::Kind::kDirectory, "a directory"},
    {dos::Kind::kCharacterDevice, "a character device"},
    {dos::Kind::kBlockDevice, "a block device"},
    {dos::Kind::kFifo, "a FIFO"},
    {dos::Kind::kSocket, "a socket"},
    {dos::Kind::kOther, "not a file"},
};

// Why a load failed, by the error number it left, and how to mend it; the
// first row that matches counts ({} in the mend stands for the host path).
struct LoadFailure {
  uint16_t number;
  bool read_only;  // matches only a read-only file
  const char* words;
  const char* mend;
};
// The read-only row must stay ahead of the other kAccessDenied row, which matches any entry and
// would otherwise hide it. A number with no row here gets the general message at the end of
// report_load_failure.
constexpr LoadFailure kLoadFailures[] = {
    {errors::kAccessDenied, true,
     "is read-only, and the programs open it for reading and writing (they write nothing to it)",
     "make it writable: chmod u+w {}"},
    {errors::kAccessDenied, false, "may not be opened for reading and writing by this user",
     "let the door's user read and write it: chmod u+rw {}, or chown it to that user"},
    {errors::kPastEndOfFile, false, "is empty", "write its lines into it"},
    {errors::kOutOfStringSpace, false, "is too large for the string space", "make it smaller"},
    {errors::kOutOfMemory, false, "is too large for the memory of the file buffer", "make it smaller"},
    {errors::kSharingViolation, false, "is held by another program (a sharing violation)",
     "find the program that holds it: fuser -v {}"},
    {errors::kTooManyOpenFiles, false, "could not be opened: no file handle is free", "raise the limit: ulimit -n"},
};

// The words of each error number the file operations and the loader give,
// as the host says them where it has words of its own.
struct ErrorWords {
  uint16_t number;
  const char* words;
};
// Searched by number, so the order is free. A number without a row is still reported, by
// error_words, as the bare number.
constexpr ErrorWords kErrorWords[] = {
    {errors::kOutOfMemory, "no memory for the file buffer"},
    {errors::kOutOfStringSpace, "no room in the string space"},
    {errors::kTooManyLines, "more lines than the line array holds"},
    {errors::kWriteFault, "write fault"},
    {errors::kOutOfPaper, "out of paper"},
    {errors::kDeviceError, "input/output error"},
    {errors::kUnknownUnit, "unknown unit"},
    {errors::kWriteProtected, "read-only file system"},
    {errors::kDriveNotReady, "no such device"},
    {errors::kUnknownMedia, "unknown medium"},
    {errors::kBadHandle, "bad file descriptor"},
    {errors::kFileNotFound, "no such file"},
    {errors::kDiskFull, "no space left on device"},
    {errors::kPastEndOfFile, "fewer bytes than asked for"},
    {errors::kBadFileName, "a name empty or longer than 64 characters"},
    {errors::kDirectoryFull, "the file cannot be created"},
    {errors::kNotSameDevice, "not the same device"},
    {errors::kAccessDenied, "permission denied"},
    {errors::kPathNotFound, "no such directory"},
    {errors::kInvalidDrive, "no such drive"},
    {errors::kTooManyOpenFiles, "too many open files"},
    {errors::kBadAccessMode, "bad access mode"},
    {errors::kNothingToMove, "nothing to read or write"},
    {errors::kLockViolation, "lock violation"},
    {errors::kSharingViolation, "file busy"},
    {errors::kReadOnlyFile, "read-only file"},
    {errors::kOtherFailure, "a failure the host gives no number of its own"},
};

// The mend of a byte-order mark: removes it where it is, and nothing where it
// is not, so it is safe to run twice.
constexpr const char* kDropMark = "sed -i '1s/^\\xEF\\xBB\\xBF//' ";

// What the report calls a file and, when the name rules found it by another
// spelling, its host path: "TORVANEK_DOOR_FILE=door32.sys (DOOR32.SYS)".
Text label_and_path(std::string_view label, std::string_view name, const dos::Entry& entry) {
  Text text(label);
  // Compared with the name as given, not with the label, which may carry the setting's name and
  // escaped bytes and so would differ from the path even when the spelling is the same.
  if (!entry.path.empty() && entry.path != name) text += " (" + shown(entry.path) + ")";
  return text;
}

// why: what decided the rule, before the effect, or empty.
bool report_shape_for(std::string_view name, const LineEndShape& shape, LineEnds rule, std::string_view where,
                      std::string_view why = {}) {
  const char* effect = rule == kLfLines ? shape.lf_effect : shape.cr_effect;
  if (effect == nullptr) return true;
  report(kFix, shown(name) + " has " + shape.words + ": " + Text(why) + effect + "; convert them to CR LF" +
                   Text(where) + ": " + kConvert + Text(name));
  return false;
}

// The most bytes of a dropped rest that a note shows.
constexpr size_t kDroppedShown = 64;

// One note for each line that the LF rule cut at a CR, with what it dropped:
// the bytes after its first CR, up to the CR LF or LF that ends it.
void report_cut_lines(const Text& shown_name, std::string_view bytes) {
  int k = 1;
  for (size_t at = 0; at < bytes.size(); k++) {
    size_t lf = std::min(bytes.find('\n', at), bytes.size());
    std::string_view line = bytes.substr(at, lf - at);
    at = lf + 1;
    size_t cr = line.find('\r');
    if (cr == std::string_view::npos) continue;
    std::string_view dropped = line.substr(cr + 1);
    if (lf < bytes.size() && !dropped.empty() && dropped.back() == '\r') dropped.remove_suffix(1);  // its CR LF
    if (dropped.empty()) continue;
    Text words = shown_name + " line " + std::to_string(k) + " holds a CR: the line ends there, and the ";
    words += counted(dropped.size(), "byte");
    words += " after it, ";
    words += quoted(dropped.substr(0, kDroppedShown));
    if (dropped.size() > kDroppedShown) words += "...";
    words += ", are dropped, so that no line of a drop file can hold a line end; it reads ";
    words += quoted(line.substr(0, cr));
    report(kNote, words);
  }
}

}  // namespace

// Only the fix flag is reset. Findings still gathered, and the gathering itself, carry over.
void report_start() { report_state.fixes = false; }

void report(Finding finding, std::string_view text) {
  if (finding == kFix) report_state.fixes = true;
  if (report_state.holding) {
    report_state.held.append(kPrefixes[finding]).append(text).append("\r\n");
    return;
  }
  if (report_state.gathering) {
    report_state.gathered.append(kPrefixes[finding]).append(text).append("\r\n");
    if (report_state.gathered.size() >= kGatherBlock) print_gathered();
    return;
  }
  print_text(kPrefixes[finding]);
  print_line(text);
}

void report_hold() { report_state.holding = true; }

Text report_held() {
  report_state.holding = false;
  Text held;
  held.swap(report_state.held);
  return held;
}

void report_put_held(std::string_view held) {
  if (!report_state.gathering) {
    print_text(held);
    return;
  }
  report_state.gathered.append(held);
  if (report_state.gathered.size() >= kGatherBlock) print_gathered();
}

void report_gather() { report_state.gathering = true; }

// Must follow each report_gather: findings below the block size are printed nowhere else, and
// would be left waiting in memory.
void report_end_gathering() {
  print_gathered();
  report_state.gathering = false;
}

// Meant as an exit status: one fix gives 1, however many ok and note lines came with it, and the
// flag stays set until report_start.
int report_status() { return report_state.fixes ? 1 : 0; }

void report_where() {
  unsigned user = session::user_id();
  Text directory = session::directory();
  report(kOk, "checking " + shown(directory.empty() ? Text("the current directory") : directory) + " as user ID " +
                  std::to_string(user) + "; the environment (" + com::variable(ibm_pc::kFirstCom) + " to " +
                  com::variable(ibm_pc::kLastCom) + ", " + kDoorFileSetting + ", " + kCallerNameSetting +
                  ") is this shell's, the door script's may differ");
  if (user == 0)
    report(kNote,
           "running as root, for whom every file opens: run the check as the BBS's user to see its permission "
           "problems");
}

void append_shown(Text& out, std::string_view text) { ascii::append_escaped(out, text, ascii::kControlAndHighBytes); }

Text shown(std::string_view text) {
  Text out;
  append_shown(out, text);
  return out;
}

bool has_hidden_bytes(std::string_view text) {
  if (!text.empty() && (text.front() == ' ' || text.back() == ' ')) return true;
  for (char c : text)
    if (ascii::escaped_byte(static_cast<unsigned char>(c), ascii::kControlBytes)) return true;
  return false;
}

Text quoted(std::string_view text) {
  Text q(1, '"');  // built up: GCC 12 sees a false overlap in "\"" + text
  q += shown(text);
  q += '"';
  return q;
}

Text described(std::string_view text) {
  if (text.empty()) return "\"\" (empty)";
  size_t leading = text.find_first_not_of(' ');
  if (leading == std::string_view::npos) return quoted(text) + " (" + counted(text.size(), "blank") + " only)";
  size_t trailing = text.size() - 1 - text.find_last_not_of(' ');
  uint64_t controls = 0;
  for (char c : text) controls += ascii::escaped_byte(static_cast<unsigned char>(c), ascii::kControlBytes) ? 1 : 0;
  Text details = counted(text.size(), "byte");
  if (leading > 0) details += ", " + counted(leading, "leading blank");
  if (trailing > 0) details += ", " + counted(trailing, "trailing blank");
  if (controls > 0) details += ", " + counted(controls, "control byte");
  return quoted(text) + " (" + details + ")";
}

// For a link, the entry's kind is that of what the link leads to, so kMissing together with link
// means a dangling link. A kind without a row reads as "not a file".
Text what_it_is(const dos::Entry& entry) {
  Text kind = "not a file";
  for (const KindWords& row : kKindWords)
    if (row.kind == entry.kind) kind = row.words;
  if (!entry.link) return kind;
  if (entry.kind == dos::Kind::kMissing) return "a symbolic link to " + shown(entry.target) + ", which leads nowhere";
  return "a symbolic link to " + shown(entry.target) + ", " + kind;
}

// The plural is just an added "s", so the noun must be one that forms it that way; 0 takes the
// plural too.
Text counted(uint64_t n, std::string_view noun) { return std::to_string(n) + " " + Text(noun) + (n == 1 ? "" : "s"); }

// Replaces the first {} only, and does not look for another inside the value put in. Words without
// one, such as "make it smaller", come back unchanged.
Text filled_in(std::string_view words, std::string_view value) {
  Text text(words);
  size_t at = text.find("{}");
  if (at != Text::npos) text.replace(at, 2, value);
  return text;
}

// Sets one bit for each kind of line end met, however often: "a\r\nb\rc\n" gives 1 | 4 | 2 = 7.
// The result refers to the constant table, so it outlives the bytes passed in.
const LineEndShape& line_end_shape(std::string_view bytes) {
  uint8_t kinds = 0;
  for (size_t i = 0; i < bytes.size(); i++) {
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
      kinds |= kCrLf;
      // Steps over the LF of the pair, which would otherwise be counted as an LF alone.
      i++;
    } else if (bytes[i] == '\r') {
      kinds |= kLoneCr;
    } else if (bytes[i] == '\n') {
      kinds |= kLoneLf;
    }
  }
  return kShapes[kinds];
}

// For a file that can be converted where it lies, so the advice names no special time or place for
// it.
bool report_line_ends(std::string_view name, const LineEndShape& shape, LineEnds rule) {
  return report_shape_for(name, shape, rule, "");
}

Text error_words(uint16_t number) {
  Text beside = "error number " + std::to_string(number);
  for (const ErrorWords& row : kErrorWords)
    if (row.number == number) return Text(row.words) + " (" + beside + ")";
  return beside;
}

bool report_byte_order_mark(std::string_view name, std::string_view bytes, Finding finding, std::string_view effect) {
  // substr shortens the view when there are fewer than three bytes, so short and empty files
  // simply compare unequal.
  if (bytes.substr(0, 3) != "\xEF\xBB\xBF") return false;
  report(finding, shown(name) + " begins with a UTF-8 byte-order mark (EF BB BF, as some editors save a file), " +
                      "which the programs read as three bytes of line 1: " + Text(effect) +
                      "; remove it: " + kDropMark + Text(name));
  return true;
}

void report_load_failure(std::string_view name, const dos::Entry& entry, uint16_t error) {
  const uint16_t number = error;
  for (const LoadFailure& row : kLoadFailures) {
    if (row.number != number || (row.read_only && !entry.read_only)) continue;
    Text words = row.words;
    if (number == errors::kOutOfStringSpace) {
      int64_t room = static_cast<int64_t>(strspace_free()) - kLoadMargin;
      words += " (" + counted(entry.size, "byte") + "; a file loads here only up to " +
               std::to_string(room < 0 ? 0 : room) + ")";
    }
    report(kFix, shown(name) + " " + words + ": " + filled_in(row.mend, entry.path));
    return;
  }
  report(kFix, shown(name) + " cannot be read (" + error_words(number) + "): see what the system says of it: ls -l " +
                   entry.path);
}

void report_fill_failure(std::string_view name, int count) {
  report(kFix, shown(name) + ": its " + counted(static_cast<uint64_t>(count), "line") +
                   " do not fit the string space (the list takes " + std::to_string(kArrayBytesPerLine) +
                   " bytes a line and each line its length + " + std::to_string(kStringHeader) + "): make it shorter");
}

const LineEndShape* report_read(std::string_view name, const dos::Entry& entry, const LinesRead& read) {
  if (read.outcome == LinesOutcome::kNotLoaded) {
    report_load_failure(name, entry, read.error);
    return nullptr;
  }
  if (read.outcome != LinesOutcome::kRead) {
    report_fill_failure(name, read.count);
    return nullptr;
  }
  return &line_end_shape(read.bytes);
}

namespace {

// The door information file as the check finds it before it loads it:
// false, after the finding that says why, when it has no known format, is not
// there or is not a plain file.
bool report_door_file_there(const char* name, bool named, const Text& shown_name, dos::Entry* entry) {
  if (door_file_format(name) == kNoDoorFormat) {
    report(kFix, shown_name +
                     ": no door file format has that name, so each run reads nothing and fails with \"Error reading " +
                     shown(name) + "\": name a file called " + door_format_names() + " (in any case)");
    return false;
  }
  if (!file_look_up(name, entry)) {
    const bool too_long = error_number() == errors::kBadFileName;
    report(kFix, shown_name + (too_long ? ": the name is longer than " + std::to_string(kNameLimit) +
                                              " characters, so it never opens: name it by a shorter path"
                                        : Text(": its directory is not there: create it, or correct the name")));
    return false;
  }
  if (entry->kind == dos::Kind::kMissing && !entry->link) {
    report(kNote, shown_name + ": not here; the BBS writes it for each caller: to check a caller's, put one here" +
                      (named ? "" : ", or name one in TORVANEK_DOOR_FILE"));
    return false;
  }
  if (entry->kind != dos::Kind::kFile) {
    report(kFix, shown_name + " is " + what_it_is(*entry) + ", not a plain file: not opened here; have the BBS " +
                     "write a plain file there");
    return false;
  }
  return true;
}

// TORVANEK_CALLER_NAME when it cannot be used: each run says so on standard
// error and goes on as unset.
void report_name_setting() {
  const NameSetting setting = caller_name_setting();
  if (setting.usable) return;
  report(kFix, Text(kCallerNameSetting) + "=" + quoted(setting.value) +
                   " is neither alias nor real, so each run says so on standard error and takes the name as unset: "
                   "write alias or real, or unset it");
}

// "line 7, the alias".
Text name_line_words(int line, const NameLines& two) {
  return "line " + std::to_string(line) + (line == two.alias ? ", the alias" : ", the real name");
}

// The name that the caller's name comes from and the other name that the
// file carries, when its format carries two; for one, only that the setting
// changes nothing there.
void report_caller_names(const DoorLines& door) {
  const NameSetting setting = caller_name_setting();
  const NameLines two = door_two_names(door.format);
  const bool chosen = setting.usable && setting.choice != kEachFormatsOwn;
  const Text by = chosen ? Text(" (") + kCallerNameSetting + "=" + setting.value + ")" : Text();
  if (two.alias == 0) {
    if (chosen)
      report(kOk, door_format_name(door.format) + " carries one name, so " + kCallerNameSetting + "=" + setting.value +
                      " changes nothing here");
    return;
  }
  const int used = door_name_line(door);
  const int other = used == two.alias ? two.real : two.alias;
  const std::string& other_name = door.lines[other];
  // An empty name has its own finding.
  if (door.lines[used].empty() && other_name.empty()) return;
  Text words = "the caller's name comes from " + door_format_name(door.format) + " " + name_line_words(used, two) + by +
               "; " + name_line_words(other, two) + ", is ";
  const bool blank = other_name.find_first_not_of(' ') == std::string::npos;
  if (other_name == door.lines[used] || blank) {
    report(kOk, words + (other_name.empty() ? "empty" : blank ? "blank" : "the same"));
    return;
  }
  words += described(other_name) + ", which differs";
  if (chosen) {
    report(kOk, words);
    return;
  }
  report(kNote, words + ": with " + kCallerNameSetting +
                    " unset each drop-file type gives its own name (DOOR32.SYS and CHAIN.TXT the alias, DOOR.SYS the "
                    "real name), so a board that changes its drop-file type makes its players new players; " +
                    kCallerNameSetting + "=alias or real makes every drop-file type give one name");
}

}  // namespace

bool report_door_file(DoorLines& door, bool with_dte_rate) {
  const char* name = door_file_name();
  const char* setting = std::getenv(kDoorFileSetting);
  const bool named = setting != nullptr && setting[0] != '\0';
  const Text shown_name = named ? Text(kDoorFileSetting) + "=" + shown(name) : shown(name);
  report_name_setting();
  dos::Entry entry;
  if (!report_door_file_there(name, named, shown_name, &entry)) return false;

  door_load(door, kCopyHeld);
  const int16_t count = door.read.count;
  const LineEndShape* read = report_read(shown_name, entry, door.read);
  if (read == nullptr) return false;
  const LineEndShape& shape = *read;
  report(kOk, label_and_path(shown_name, name, entry) + ": the door information file, format " +
                  door_format_name(door.format) + ", " + counted(static_cast<uint64_t>(count), "line") + ", " +
                  shape.words);
  if (door_reads_line(door.format, 1))
    report_byte_order_mark(name, door.read.bytes, kFix,
                           "line 1 is a value the programs read, and it then begins with them");
  else
    report_byte_order_mark(name, door.read.bytes, kNote,
                           "line 1 is no value the programs read, so nothing changes yet");
  const bool decided = door_line_ends(door.format) == kCrUnlessNoCr;
  if (decided && door.read.ends == kLfLines && shape.kinds == kLoneLf)
    report(kNote, shown_name + " has " + shape.words + " and no CR, as a Linux BBS writes it for a native door: " +
                      "read by the LF rule of the Linux door files (a file with any CR in it keeps the CR LF rule)");
  report_shape_for(name, shape, door.read.ends,
                   " in the door script before the programs run, since the BBS writes the file anew for each caller "
                   "(or have the BBS write CR LF)",
                   decided ? "a file with any CR in it is read by the CR LF rule of DOS files, where " : "");
  if (door.read.ends == kLfLines) report_cut_lines(shown_name, door.read.bytes);
  int highest = door_highest_line(door, with_dte_rate);
  if (count < highest)
    report(kNote, shown_name + " has " + counted(static_cast<uint64_t>(count), "line") + ", but its values come from " +
                      "lines up to " + std::to_string(highest) + ": those it does not have read as empty");
  report_caller_names(door);
  return true;
}
