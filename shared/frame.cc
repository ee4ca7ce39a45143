// The program frame: the command-line string, console output, the error number
// and the file operations that set it, the text rules, and the clean-up
// handlers that end every run, also one that the host's memory ends.
#include "shared/frame.h"

#include <algorithm>
#include <new>
#include <vector>

#include "platform/ascii.h"
#include "platform/console.h"
#include "platform/dosfile.h"
#include "platform/process.h"
#include "shared/errors.h"
#include "shared/strspace.h"

namespace {

constexpr size_t kTailLimit = 127;  // a DOS command tail, without its CR
constexpr size_t kNameLimit = 64;
constexpr const char* kBlanks = " \t";  // what the frame drops before the string, and what ends a word

KeptText command_string;
uint16_t error = 0;
std::vector<void (*)()> handlers;
int no_memory_status = 1;
std::string_view no_memory_words;
bool out_of_memory = false;

// DOS's answers and the error numbers they give. Device failures and the same
// codes given directly map alike.
struct ErrorRow {
  uint16_t dos;
  uint16_t number;
};
constexpr ErrorRow kErrorTable[] = {
    {dos::kFileNotFound, errors::kFileNotFound},
    {dos::kPathNotFound, errors::kPathNotFound},
    {dos::kTooManyOpenFiles, errors::kTooManyOpenFiles},
    {dos::kAccessDenied, errors::kAccessDenied},
    {dos::kInvalidHandle, errors::kBadHandle},
    {dos::kInvalidDrive, errors::kInvalidDrive},
    {dos::kNotSameDevice, errors::kNotSameDevice},
    {dos::kWriteProtected, errors::kWriteProtected},
    {dos::kUnknownUnit, errors::kUnknownUnit},
    {dos::kDriveNotReady, errors::kDriveNotReady},
    {dos::kUnknownCommand, errors::kDeviceError},
    {dos::kDataError, errors::kDeviceError},
    {dos::kBadRequest, errors::kDeviceError},
    {dos::kSeekError, errors::kDeviceError},
    {dos::kUnknownMedia, errors::kUnknownMedia},
    {dos::kSectorNotFound, errors::kDeviceError},
    {dos::kOutOfPaper, errors::kOutOfPaper},
    {dos::kWriteFault, errors::kWriteFault},
    {dos::kReadFault, errors::kDeviceError},
    {dos::kGeneralFailure, errors::kDeviceError},
    {dos::kSharingViolation, errors::kSharingViolation},
    {dos::kLockViolation, errors::kLockViolation},
};

// Starts a file operation: the error number speaks of this one alone.
bool start(std::string_view name) {
  error = 0;
  if (name.empty() || name.size() > kNameLimit) {
    error = errors::kBadFileName;
    return false;
  }
  return true;
}

bool failed(dos::Status status) {
  if (status.ok()) return false;
  error = error_for(status.code);
  return true;
}

// The clean-up handlers, latest first; each is taken off before it runs, so a
// handler that ends the run again cannot run twice.
void run_handlers() {
  while (!handlers.empty()) {
    void (*handler)() = handlers.back();
    handlers.pop_back();
    handler();
  }
}

// The new-handler: a host allocation failed, and the run ends here instead of
// by an exception that nothing catches. An allocation that fails again inside a
// clean-up handler comes back here and runs the rest of them.
void no_memory_left() {
  if (!out_of_memory) {
    out_of_memory = true;
    console::write(no_memory_words.data(), no_memory_words.size());
  }
  process::hold_signals(true);  // a signal now ends the run after the clean-up, by itself
  run_handlers();
  process::exit(no_memory_status);
}

}  // namespace

Text command_string_of(int argc, const char* const* argv) {
  std::string tail;
  for (int i = 1; i < argc; i++) {
    if (i > 1) tail += ' ';
    tail += argv[i];
  }
  tail = tail.substr(0, tail.find('\r'));
  tail.resize(std::min(tail.size(), kTailLimit));
  size_t first = tail.find_first_not_of(kBlanks);
  return first == std::string::npos ? Text() : tail.substr(first);
}

void frame_start(int argc, const char* const* argv, uint32_t string_space) {
  command_string.assign("");  // a fresh string space charges nothing from before
  strspace_init(string_space);
  error = 0;
  handlers.clear();
  process::set_clean_up_on_signal(run_handlers);
  command_string.assign(command_string_of(argc, argv));
}

std::string_view command_line() { return command_string.str(); }

std::string_view first_word(std::string_view text) { return text.substr(0, text.find_first_of(kBlanks)); }

void drop_first_word() {
  std::string_view rest = command_line().substr(first_word(command_line()).size());
  size_t first = rest.find_first_not_of(kBlanks);
  Text kept(first == std::string_view::npos ? std::string_view() : rest.substr(first));
  command_string.assign(kept);  // shorter: it always fits
}

void print_text(std::string_view text) { console::write(text.data(), text.size()); }

// One write for the text and its CR LF, put together without the heap, so that
// a line is printed whole also when memory has run out. A longer line than the
// buffer takes goes in two writes.
void print_line(std::string_view text) {
  char line[512];
  if (text.size() + 2 > sizeof line) {
    console::write(text.data(), text.size());
    console::write("\r\n", 2);
    return;
  }
  text.copy(line, text.size());
  line[text.size()] = '\r';
  line[text.size() + 1] = '\n';
  console::write(line, text.size() + 2);
}

void print_read_error(std::string_view name) {
  std::string line = "Error reading ";
  line += name;
  print_line(line);
}

uint16_t error_number() { return error; }
void set_error_number(uint16_t number) { error = number; }

uint16_t error_for(uint16_t dos_code) {
  for (const ErrorRow& row : kErrorTable)
    if (row.dos == dos_code) return row.number;
  return errors::kOtherFailure;
}

int file_open_read_write(std::string_view name) {
  int handle = -1;
  if (!start(name) || failed(dos::open(name, dos::kReadWriteAccess, &handle))) return -1;
  return handle;
}

int file_open_read(std::string_view name) {
  int handle = -1;
  if (!start(name) || failed(dos::open(name, dos::kReadAccess, &handle))) return -1;
  return handle;
}

void file_create(std::string_view name) {
  if (!start(name)) return;
  int handle = -1;
  dos::Status status = dos::create(name, &handle);
  if (status.code == dos::kAccessDenied && !status.device) {
    // A refused create says why only through the file's attributes.
    uint8_t attributes = 0;
    if (!dos::attributes(name, &attributes).ok())
      error = errors::kDirectoryFull;
    else if (attributes & dos::kReadOnly)
      error = errors::kReadOnlyFile;
    else
      error = errors::kAccessDenied;
    return;
  }
  if (failed(status)) return;
  failed(dos::close(handle));
}

uint32_t file_read(int handle, void* buffer, uint32_t n) {
  error = 0;
  uint32_t got = 0;
  if (n == 0) {
    error = errors::kNothingToMove;
    return 0;
  }
  if (failed(dos::read(handle, buffer, n, &got))) return got;
  if (got < n) error = errors::kPastEndOfFile;
  return got;
}

uint32_t file_read_at(int handle, uint64_t offset, void* buffer, uint32_t n) {
  error = 0;
  uint32_t got = 0;
  if (n == 0) {
    if (!failed(dos::seek(handle, offset))) error = errors::kNothingToMove;
    return 0;
  }
  if (failed(dos::read_at(handle, offset, buffer, n, &got))) return got;
  if (got < n) error = errors::kPastEndOfFile;
  return got;
}

void file_next_data(int handle, uint64_t offset, uint64_t* start, uint64_t* end) {
  error = 0;
  if (failed(dos::next_data(handle, offset, start, end))) *start = *end = offset;
}

void file_write(int handle, std::string_view bytes) {
  error = 0;
  uint32_t put = 0;
  if (bytes.empty()) {
    error = errors::kNothingToMove;
    return;
  }
  if (failed(dos::write(handle, bytes.data(), static_cast<uint32_t>(bytes.size()), &put))) return;
  if (put < bytes.size()) error = errors::kDiskFull;
}

void file_close(int handle) {
  error = 0;
  failed(dos::close(handle));
}

int64_t file_length(int handle) {
  error = 0;
  uint64_t size = 0;
  if (failed(dos::length(handle, &size))) return -1;
  return static_cast<int64_t>(std::min<uint64_t>(size, INT64_MAX));
}

int64_t file_size_by_name(std::string_view name) {
  uint64_t size = 0;
  if (!start(name) || failed(dos::size_by_name(name, &size))) return -1;
  return static_cast<int64_t>(std::min<uint64_t>(size, INT64_MAX));
}

bool file_exists(std::string_view name) {
  if (name.empty() || name.size() > kNameLimit) return false;
  uint64_t size = 0;
  return dos::size_by_name(name, &size).ok();
}

bool file_look_up(std::string_view name, dos::Entry* entry) {
  *entry = dos::Entry{};
  return start(name) && !failed(dos::look_up(name, entry));
}

Text upper_case(std::string_view text) {
  Text result(text);
  for (char& c : result) c = ascii::upper(c);
  return result;
}

int search(std::string_view text, std::string_view wanted) {
  size_t at = text.find(wanted);
  return at == std::string_view::npos ? 0 : static_cast<int>(at + 1);
}

void add_clean_up_handler(void (*handler)()) { handlers.push_back(handler); }

void on_no_memory(int status, std::string_view words) {
  no_memory_status = status;
  no_memory_words = words;
  out_of_memory = false;
  std::set_new_handler(no_memory_left);
}

int frame_end(int status) {
  // A signal that arrives now waits until every handler has run whole; then
  // the run ends by it rather than with the status.
  process::hold_signals(true);
  run_handlers();
  process::hold_signals(false);
  process::safe_point();
  return status;
}
