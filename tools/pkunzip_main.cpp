// pkunzip: the stand-in for the DOS extractor. It never prompts and never
// reads standard input; it is quiet unless something goes wrong.

#include <string>
#include <vector>

#include "dos/text.h"
#include "tools/standin_extract.h"
#include "tools/standin_file.h"
#include "tools/standin_names.h"

int main(int argc, char** argv) {
  standin::ignoreFileSizeSignal();
  if (argc < 4 || !dos::equalsIgnoringCase(argv[1], "-e")) {
    standin::complain("pkunzip", "usage: pkunzip -e ARCHIVE MEMBER...");
    return standin::extractUsage;
  }
  return standin::extractMembers(argv[2], std::vector<std::string>(argv + 3, argv + argc));
}
