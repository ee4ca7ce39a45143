// torvanek: the host process around one run of the game limiter, on the
// host's virtual PC.
#include "limiter/torvanek.h"
#include "platform/hostpc.h"
#include "platform/pc.h"
#include "platform/process.h"

int main(int argc, char** argv) {
  process::init();
  pc::boot_host();
  process::set_host_release(pc::shutdown);  // the ttys go back also when a signal ends the run
  process::exit(torvanek_run(argc, argv));
}
