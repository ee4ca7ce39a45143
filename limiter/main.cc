// torvanek: the host process around one run of the game limiter, on the
// host's virtual PC.
#include "limiter/torvanek.h"
#include "platform/console.h"
#include "platform/hostpc.h"
#include "platform/pc.h"
#include "platform/process.h"

int main(int argc, char** argv) {
  pc::boot_host();  // first: a COM port's inherited descriptor is judged as the BBS left it
  process::init();
  console::set_program("torvanek");  // starts every reason line on standard error
  process::set_host_release(pc::shutdown);  // the lines go back also when a signal ends the run
  process::exit(torvanek_run(argc, argv));
}
