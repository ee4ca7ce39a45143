// veskar: the host process around one run of the drop-file converter.
#include "converter/veskar.h"
#include "platform/dos/console.h"
#include "platform/dos/process.h"

int main(int argc, char** argv) {
  process::init();
  console::set_program("veskar");  // starts every reason line on standard error
  process::exit(veskar_run(argc, argv));
}
