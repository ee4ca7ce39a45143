// The dry run's report, shared by both programs' checks: one finding a line,
// "ok: ", "note: " or "fix: " and its text, where a fix: says how to mend
// what it found; the texts shown as the sysop can read them; what a name leads
// to and why a file did not load; and the door information file, which both
// programs read. The report's texts are its own: none is charged to the
// string space, so every load is measured as a normal run measures it.
#pragma once
#include <cstdint>
#include <string_view>

#include "platform/dos/dosfile.h"
#include "shared/doorinfo.h"
#include "shared/strrest.h"
#include "shared/strspace.h"
#include "shared/text.h"

enum Finding : uint8_t { kOk, kNote, kFix };

// The dry run's last line when the host's memory runs out, whole: nothing
// may be put together any more (on_no_memory prints it as it is).
constexpr std::string_view kNoMemoryInCheck = "fix: the host has no memory left for the check: free some\r\n";

// Starts a report: no fix printed yet.
void report_start();
void report(Finding finding, std::string_view text);
// A report of thousands of findings gathers them from report_gather() on and
// prints them in blocks of up to 64 KiB, whole lines, not one write a line,
// until report_end_gathering() prints the rest.
void report_gather();
void report_end_gathering();
// A check whose report shows findings before others that it can make only
// later holds these back: from report_hold() on they wait, and
// report_held() ends the wait and hands them back, whole lines, for
// report_put_held to print where they belong.
void report_hold();
Text report_held();
void report_put_held(std::string_view held);
// The dry run's exit status: 1 when a fix: line was printed since
// report_start, else 0.
int report_status();

// The first line: where and as whom the check runs, and that the settings it
// sees are this shell's; then a note when it runs as root, for whom every
// permission passes.
void report_where();

// A text as the report shows it: every control byte and every byte above 7Eh
// as \xNN; quoted, the same in double quotes.
Text shown(std::string_view text);
void append_shown(Text& out, std::string_view text);  // shown(text) after out
Text quoted(std::string_view text);
// Whether described() has more to say of a text than its length: blanks at
// either end, or control bytes.
bool has_hidden_bytes(std::string_view text);
// The text quoted, with its length and what would not show: blanks at either
// end and control bytes, e.g. "\"ANN \" (4 bytes, 1 trailing blank)".
Text described(std::string_view text);
// What a looked-up entry is, in a few words ("a directory", "a symbolic link
// to /dev/tty1, a character device").
Text what_it_is(const dos::Entry& entry);
// "1 record", "3 records": a count and its noun.
Text counted(uint64_t n, std::string_view noun);
// The words of a table row with value in place of their "{}", if any.
Text filled_in(std::string_view words, std::string_view value);

// How a file's lines end, by the rule that cuts them: one row of a table of
// the CR LF, LF-alone and CR-alone ends that the bytes hold.
struct LineEndShape {
  uint8_t kinds;          // bits: CR LF 1, LF alone 2, CR alone 4
  const char* words;      // "CR LF line ends"
  const char* cr_effect;  // what the CR rule makes of them; null when they read as meant
  const char* lf_effect;  // the same for the LF rule
};
const LineEndShape& line_end_shape(std::string_view bytes);
// One fix: line when the shape does not read as meant by rule, with the
// command that converts name; true when it reads as meant.
bool report_line_ends(std::string_view name, const LineEndShape& shape, LineEnds rule);

// An error number in words, the number beside them: "permission denied
// (error number 75)".
Text error_words(uint16_t number);

// A UTF-8 byte-order mark (EF BB BF) at the start of the text file name,
// which the programs read as three bytes of line 1: one finding with effect
// (what becomes of them) and the mend, a fix: where they change a value read,
// a note: elsewhere. False, and nothing printed, when bytes begin with no mark.
bool report_byte_order_mark(std::string_view name, std::string_view bytes, Finding finding, std::string_view effect);

// Why name did not load, from the error number that its Load left (error):
// one fix: line.
void report_load_failure(std::string_view name, const dos::Entry& entry, uint16_t error);
// Why name's count lines did not fit once loaded (kOutOfStringSpace from the
// line array or Fill): one fix: line.
void report_fill_failure(std::string_view name, int count);
// What read_lines gave for name, a file with this look-up entry, when it did
// not read: the fix: line of a load or a fill that failed. Null after such a
// line, else the shape of the held bytes' line ends (read with kCopyHeld).
const LineEndShape* report_read(std::string_view name, const dos::Entry& entry, const LinesRead& read);

// The door information file as both programs read it: which file (the
// setting's or SFDOORS.DAT), its format, whether it is there and loads, its
// line ends, and a note when it has fewer lines than its values come from
// (up to the DTE rate's with_dte_rate). Loaded by door_read, as a normal run
// loads it; door holds its lines afterwards. False, after the finding that
// says why, when it is not there or did not load.
bool report_door_file(DoorLines& door, bool with_dte_rate);
