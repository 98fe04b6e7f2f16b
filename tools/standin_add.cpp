#include "tools/standin_add.h"

#include <cstring>
#include <deque>
#include <optional>

#include "tools/standin_file.h"
#include "tools/standin_names.h"
#include "tools/standin_zip.h"
#include "tools/standin_zip_data.h"
#include "tools/standin_zip_write.h"

namespace standin {

namespace {

constexpr const char* program = "pkzip";

struct Addition {
  std::string name;  // as given
  InputFile file;
  std::optional<std::size_t> member;  // the member it replaces
};

// Whether the member holds exactly the file's bytes: the sizes agree, and
// the member unpacks, passing its CRC-32, to the file's content.
bool holdsSame(const InputFile& archive, const CentralDirectory& directory, const ZipMember& member,
               const InputFile& file) {
  if (member.uncompressedSize != file.size()) return false;
  uint64_t position = 0;
  std::string expected;
  std::string problem;
  const bool unpacked = unpackMember(
      archive, directory, member,
      [&](const char* bytes, std::size_t length) {
        expected.resize(length);
        if (!file.readAt(position, expected.data(), length) ||
            std::memcmp(expected.data(), bytes, length) != 0)
          return false;
        position += length;
        return true;
      },
      problem);
  return unpacked && position == file.size();
}

// Each addition opened; a deque, since an open file stays where it is.
bool openAdditions(const std::vector<std::string>& names, std::deque<Addition>& additions,
                   std::string& problem) {
  for (const std::string& name : names) {
    if (!isPlainName(name)) return fail(problem, name + ": not a plain file name");
    Addition& addition = additions.emplace_back();
    addition.name = name;
    std::string why;
    // O_NOFOLLOW: a link could bring any file of the host into the archive.
    // The name as written is opened first: the entry findEntry would find
    // whenever there is one of that name, and no lookup before the open.
    if (!addition.file.open(name, why)) {
      const NamedEntry entry = findEntry(name);
      if (entry.name == name || !addition.file.open(entry.name, why))
        return fail(problem, name + ": no such plain file");
    }
  }
  return true;
}

// Writes the new archive beside the old one and renames it into place.
bool rewrite(const std::string& hostArchive, const EntryStatus& existing, const InputFile& archive,
             const CentralDirectory& directory, const std::vector<MemberRecord>& records,
             const std::deque<Addition>& additions, std::string& problem) {
  OutputFile output;
  if (!output.create(directoryOf(hostArchive), program) ||
      (existing.kind == EntryKind::regularFile && !output.takeModeAndOwner(existing)))
    return fail(problem, "cannot create a temporary file");
  ZipWriter writer(output);
  std::vector<const Addition*> replacing(directory.members.size(), nullptr);
  for (const Addition& addition : additions)
    if (addition.member && !replacing[*addition.member]) replacing[*addition.member] = &addition;
  for (std::size_t index = 0; index < directory.members.size(); ++index) {
    // A replaced member keeps its place and its stored name.
    const bool done =
        replacing[index]
            ? writer.addFile(directory.members[index].name, replacing[index]->file, problem)
            : writer.copyMember(archive, directory, index, records[index], problem);
    if (!done) return false;
  }
  for (const Addition& addition : additions) {
    if (addition.member && replacing[*addition.member] == &addition) continue;
    if (!writer.addFile(addition.name, addition.file, problem)) return false;
  }
  if (!writer.finish(directory.comment, problem)) return false;
  if (!output.commit(hostArchive, true)) return fail(problem, "cannot put the archive in place");
  return true;
}

}  // namespace

int addFiles(const std::string& archiveName, const std::vector<std::string>& files) {
  const auto leftAsItIs = [&](const std::string& problem) {
    complain(program, archiveName + ": " + problem + ", left as it is");
    return 1;
  };
  const std::string hostArchive = archiveHostPath(archiveName);
  const EntryStatus existing = entryStatus(hostArchive);
  if (const std::string why = whyKept(existing); !why.empty()) return leftAsItIs(why);

  std::deque<Addition> additions;
  std::string problem;
  if (!openAdditions(files, additions, problem)) {
    complain(program, problem + "; " + archiveName + " left as it is");
    return 1;
  }
  InputFile archive;
  CentralDirectory directory;
  std::vector<MemberRecord> records;
  // An empty file is an archive of no members, as a new one is.
  if (existing.kind == EntryKind::regularFile && existing.size > 0 &&
      (!archive.open(hostArchive, problem) || !readDirectory(archive, directory, problem) ||
       !locateMembers(archive, directory, records, problem))) {
    return leftAsItIs(problem);
  }

  bool unchanged = existing.kind == EntryKind::regularFile;
  for (Addition& addition : additions) {
    addition.member = findMember(directory, addition.name);
    unchanged = unchanged && addition.member &&
                holdsSame(archive, directory, directory.members[*addition.member], addition.file);
  }
  if (unchanged) return 0;
  if (!rewrite(hostArchive, existing, archive, directory, records, additions, problem))
    return leftAsItIs(problem);
  // The new archive is in place now; only a power cut could still bring
  // back the old one, so this failure is said as it is.
  if (!flushDirectory(directoryOf(hostArchive))) {
    complain(program,
             archiveName + ": rewritten, but its directory could not be flushed to the disk");
    return 1;
  }
  return 0;
}

}  // namespace standin
