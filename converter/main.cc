// veskar: the host process around one run of the drop-file converter.
#include "converter/veskar.h"
#include "platform/process.h"

int main(int argc, char** argv) {
  process::init();
  process::exit(veskar_run(argc, argv));
}
