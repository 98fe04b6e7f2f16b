// libFuzzer target: the input is an archive file, opened and walked as each
// of the five formats, by the walk, the count and the listing. Any crash,
// read outside a buffer, hang or broken count is a fault. Seeded with the
// archives of archives/testdata: streamed and Zip64 ZIPs (the central
// directory read beside the walk) and LZH levels 2 and 3 among them.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "archives/byte_source.h"
#include "archives/catalogue.h"

namespace {

void walkAs(archives::MemoryFiles& files, const char* name, const char* wildcard) {
  archives::Catalogue catalogue(files);
  archives::WalkStatus status = 0;
  catalogue.openArchive(name, wildcard, status);
  while (status == archives::walkStatus::onMember) {
    if (catalogue.memberName().name.size() > archives::memberNameWidth) std::abort();
    catalogue.nextMember(status);
  }
  catalogue.closeArchive();

  int16_t count = 0;
  catalogue.countMembers(name, count, status);
  if (count < 0 || (status != 0 && count != 0)) std::abort();
  std::vector<std::string> names(static_cast<std::size_t>(count));
  catalogue.listMembers(name, names, count, status);
  for (const std::string& entry : names) {
    if (entry.size() != archives::memberNameWidth) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  archives::MemoryFiles files;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  for (const char* name : {"F.ARC", "F.LZH", "F.ZIP", "F.ZOO", "F.ARJ"}) {
    files.put(name, bytes);
    walkAs(files, name, "*.*");
  }
  walkAs(files, "F.ZIP", "?*.T?T");
  return 0;
}
