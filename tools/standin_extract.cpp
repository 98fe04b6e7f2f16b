/*
 * Opens the archive and reads its directory once, then extracts the named members one by one. Each
 * passes its name, size and target checks before a temporary file exists; unpackMember then
 * streams its bytes into that file, which is renamed into place. A failed member does not stop the
 * rest: the messages are joined into one line, and their kinds decide the exit status.
 */
#include "tools/standin_extract.h"

#include "tools/standin_file.h"
#include "tools/standin_names.h"
#include "tools/standin_zip.h"
#include "tools/standin_zip_data.h"

namespace standin {

namespace {

constexpr const char* program = "pkunzip";

struct Failure {
  std::string text;  // empty: extracted
  bool forSize = false;
};

Failure extractOne(const InputFile& file, const CentralDirectory& directory,
                   const std::string& name) {
  if (name.empty() || name.find('\0') != std::string::npos) return {name + ": not a member name"};
  const std::optional<std::size_t> index = findMember(directory, name);
  if (!index) return {name + ": no such member"};
  const ZipMember& member = directory.members[*index];
  if (member.uncompressedSize > largestExtractedMember)
    return {name + ": larger than 1 MiB, not extracted", true};
  const std::string target = baseName(member.name);
  if (!isPlainName(target)) return {name + ": not a plain file name"};

  // An entry differing only in case may be found; committing to its name replaces it instead of
  // adding a second one beside it.
  const NamedEntry existing = findEntry(target);
  if (const std::string why = whyKept(existing.status); !why.empty())
    return {name + ": " + why + ", left as it is"};

  // On every early return below, the destructor unlinks the temporary file.
  OutputFile output;
  if (!output.create("", program)) return {name + ": cannot create a temporary file"};
  std::string problem;
  // Tells a failed write from a fault in the archive, since unpackMember returns false for both.
  bool written = true;
  if (!unpackMember(
          file, directory, member,
          [&](const char* bytes, std::size_t length) {
            written = output.write(bytes, length);
            return written;
          },
          problem))
    return {name + ": " + (written ? problem : "cannot write the file")};
  if (!output.commit(existing.name, false)) return {name + ": cannot put the file in place"};
  return {};
}

}  // namespace

int extractMembers(const std::string& archiveName, const std::vector<std::string>& members) {
  std::string problem;
  InputFile file;
  CentralDirectory directory;
  if (!file.open(archiveHostPath(archiveName), problem) ||
      !readDirectory(file, directory, problem)) {
    complain(program, archiveName + ": " + problem);
    return extractFailed;
  }
  std::string problems;
  bool onlySize = true;
  for (const std::string& name : members) {
    const Failure failure = extractOne(file, directory, name);
    if (failure.text.empty()) continue;
    problems += (problems.empty() ? "" : "; ") + failure.text;
    // One oversized and one missing member give extractFailed; two oversized ones give
    // extractRefusedForSize.
    onlySize = onlySize && failure.forSize;
  }
  if (problems.empty()) return extractedAll;
  complain(program, problems);
  return onlySize ? extractRefusedForSize : extractFailed;
}

}  // namespace standin
