// torvanek: the host process around one run of the game limiter, on the
// host's virtual PC.
#include "limiter/torvanek.h"
#include "platform/console.h"
#include "platform/hostpc.h"
#include "platform/pc.h"
#include "platform/process.h"

int main(int argc, char** argv) {
  // First: a COM port's inherited descriptor is judged as the BBS left it. The
  // dry run boots no line: it judges the settings by themselves.
  if (!torvanek_is_dry_run(argc, argv)) pc::boot_host();
  process::init();
  console::set_program("torvanek");  // starts every reason line on standard error
  process::set_host_release(pc::shutdown);  // the lines go back also when a signal ends the run
  process::exit(torvanek_run(argc, argv));
}
