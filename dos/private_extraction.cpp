/*
 * Has PKUNZIP extract one member into a fresh temporary directory and reads the file back into
 * memory. The result fills up in steps: program found, exit status, then the member's bytes; an
 * early return leaves the later ones at their defaults. The directory object must outlive the
 * read, because its destructor deletes what was extracted.
 */
#include "dos/private_extraction.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "dos/exec.h"
#include "dos/host_spawn.h"
#include "dos/path.h"
#include "dos/text.h"

namespace dos {
namespace {

namespace fs = std::filesystem;

// Removed with all it holds when the look is over.
class PrivateDirectory {
 public:
  PrivateDirectory() {
    std::error_code failed;
    std::string pattern = (fs::temp_directory_path(failed) / "kelpra-check-XXXXXX").string();
    // mkdtemp writes the final name over the X's in place. An empty path_ therefore means that no
    // directory was made, and the destructor removes nothing.
    if (!failed && ::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~PrivateDirectory() {
    std::error_code ignored;
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }
  // A copy would delete the directory while the other object still used it.
  PrivateDirectory(const PrivateDirectory&) = delete;
  PrivateDirectory& operator=(const PrivateDirectory&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace

PrivateExtraction extractPrivately(std::string_view dosArchiveName, std::string_view memberName) {
  PrivateExtraction result;
  const std::string pkunzip = programLocation("PKUNZIP");
  if (pkunzip.empty()) return result;
  result.pkunzipFound = true;
  PrivateDirectory directory;
  if (directory.path().empty()) return result;

  std::error_code failed;
  // PKUNZIP runs inside the private directory, where a relative archive name would lead elsewhere.
  const fs::path archive = fs::absolute(hostPath(dosArchiveName), failed);
  if (failed) return result;
  result.exitStatus =
      spawnAndWait(pkunzip, {pkunzip, "-e", archive.string(), std::string(memberName)},
                   {.outputToNull = true,
                    .errorToNull = true,
                    .workingDirectory = directory.path(),
                    .freeNames = std::string(memberName)});

  for (const fs::directory_entry& entry : fs::directory_iterator(directory.path(), failed)) {
    if (!equalsIgnoringCase(entry.path().filename().string(), memberName)) continue;
    if (!entry.is_regular_file(failed)) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    result.member = std::string(std::istreambuf_iterator<char>(in), {});
    break;
  }
  return result;
}

}  // namespace dos
