// pkzip: the stand-in for the DOS archiver. It never prompts and never
// reads standard input; it is quiet unless something goes wrong.

#include <string>
#include <vector>

#include "dos/text.h"
#include "tools/standin_add.h"
#include "tools/standin_file.h"
#include "tools/standin_names.h"

int main(int argc, char** argv) {
  standin::ignoreFileSizeSignal();
  if (argc < 4 ||
      !(dos::equalsIgnoringCase(argv[1], "-e") || dos::equalsIgnoringCase(argv[1], "-#e"))) {
    standin::complain("pkzip", "usage: pkzip -E|-#E ARCHIVE FILE...");
    return 2;
  }
  return standin::addFiles(argv[2], std::vector<std::string>(argv + 3, argv + argc));
}
