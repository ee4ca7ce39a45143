// The run's start and end: the clean-up handlers that end every run, also one
// that the host's memory ends.
#include "shared/frame.h"

#include <new>
#include <vector>

#include "platform/dos/console.h"
#include "platform/dos/process.h"
#include "shared/command_line.h"
#include "shared/errors.h"
#include "shared/strspace.h"

namespace {

// The run's end. frame_start clears the handlers, add_clean_up_handler adds
// them and the run's end takes them off; on_no_memory sets the rest, valid
// from then on for the process.
struct RunEnd {
  std::vector<void (*)()> handlers;
  int no_memory_status = 1;
  std::string_view no_memory_words;
  bool out_of_memory = false;
};
RunEnd run_end;

// The clean-up handlers, latest first; each is taken off before it runs, so a
// handler that ends the run again cannot run twice.
void run_handlers() {
  while (!run_end.handlers.empty()) {
    void (*handler)() = run_end.handlers.back();
    run_end.handlers.pop_back();
    handler();
  }
}

// The new-handler: a host allocation failed, and the run ends here instead of
// by an exception that nothing catches. An allocation that fails again inside a
// clean-up handler comes back here and runs the rest of them.
void no_memory_left() {
  if (!run_end.out_of_memory) {
    run_end.out_of_memory = true;
    console::write(run_end.no_memory_words.data(), run_end.no_memory_words.size());
  }
  process::hold_signals(true);  // a signal now ends the run after the clean-up, by itself
  run_handlers();
  process::exit(run_end.no_memory_status);
}

}  // namespace

void frame_start(int argc, const char* const* argv, uint32_t string_space) {
  forget_command_line();  // a fresh string space charges nothing from before
  strspace_init(string_space);
  set_error_number(0);
  run_end.handlers.clear();
  process::set_clean_up_on_signal(run_handlers);
  fix_command_line(argc, argv);
}

void add_clean_up_handler(void (*handler)()) { run_end.handlers.push_back(handler); }

void on_no_memory(int status, std::string_view words) {
  run_end.no_memory_status = status;
  run_end.no_memory_words = words;
  run_end.out_of_memory = false;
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
