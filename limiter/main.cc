// torvanek: the host process around one run of the game limiter, on the
// host's virtual PC.
#include "limiter/torvanek.h"
#include "platform/pc.h"
#include "platform/process.h"

int main(int argc, char** argv) {
  process_init();
  pc_boot_host();
  process_at_exit(pc_shutdown);  // the ttys go back also when a signal ends the run
  process_exit(torvanek_run(argc, argv));
}
