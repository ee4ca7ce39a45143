// Console output: lines end with CR LF, as on DOS, and a line goes out in one
// write.
#include "shared/print.h"

#include <string>

#include "platform/dos/console.h"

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
