// torvanek: the host process around one run of the game limiter, on the
// host's virtual PC.
#include "limiter/torvanek.h"
#include "platform/dos/console.h"
#include "platform/dos/process.h"
#include "platform/host/hostpc.h"
#include "platform/pc/pc.h"
#include "shared/doorinfo.h"
#include "shared/frame.h"

int main(int argc, char** argv) {
  // Reading the settings already allocates: out of memory from here on refuses
  // the caller, as in the run itself.
  on_no_memory(50, "");
  // Then: a COM port's inherited descriptor, standard output, and the
  // connection that a DOOR32.SYS names, are judged as the BBS left them. The dry run boots no
  // line and reads no door file here: it judges the settings by themselves.
  host::Lines lines;
  if (!torvanek_is_dry_run(argc, argv)) {
    const DoorConnection door = door_connection();
    lines = host::boot({door.setting, door.shown, door.link == kLocalHandle});
  }
  process::init();
  console::set_program("torvanek");         // starts every reason line on standard error
  process::set_host_release(pc::shutdown);  // the lines go back also when a signal ends the run
  process::exit(torvanek_run(argc, argv, lines));
}
