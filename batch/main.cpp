// kelpra CONFIG: processes the "*.zip" uploads of the current directory.

#include <exception>
#include <iostream>

#include "batch/batch_run.h"
#include "batch/host_parts.h"
#include "dos/environment.h"
#include "dos/screen.h"

int main(int argc, char** argv) {
  dos::prepareProcess();
  dos::Screen screen = dos::Screen::forTerminal();
  batch::HostParts parts;
  try {
    return batch::runBatch(batch::commandTail(argc, argv), screen, std::cout, parts);
  } catch (const std::exception& failure) {
    screen.showCursor();
    // Not one of the run's own conditions, but a run still ends with 0.
    std::cerr << "kelpra: " << failure.what() << '\n';
    return 0;
  }
}
