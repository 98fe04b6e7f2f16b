#include "tools/standin_zip.h"

#include <algorithm>

#include "dos/text.h"
#include "tools/standin_names.h"
#include "tools/standin_zip_layout.h"

namespace standin {

namespace {

// The central directory is read whole; no upload comes near this.
constexpr uint64_t largestCentralDirectory = 64ull << 20;

bool readMembers(CentralDirectory& directory, uint64_t entries, std::string& problem) {
  const std::string& central = directory.central;
  std::size_t at = 0;
  for (uint64_t index = 0; index < entries; ++index) {
    ZipMember member;
    const uint8_t* record = bytesOf(central) + at;
    if (!zip::decodeCentralRecord(record, central.size() - at, member) ||
        member.length() > central.size() - at)
      return fail(problem, "damaged central directory");
    member.recordStart = at;
    member.name = central.substr(at + zip::centralRecordLength, member.nameLength);
    if (!zip::takeZip64Figures(record + member.extraOffset(), member.extraLength, member) ||
        member.pending != 0)
      return fail(problem, "damaged Zip64 field");
    if (member.localOffset >= directory.centralStart ||
        member.compressedSize > directory.centralStart - member.localOffset)
      return fail(problem, "member outside the archive");
    at += member.length();
    directory.members.push_back(std::move(member));
  }
  return true;
}

std::string withSlashes(std::string text) {
  std::replace(text.begin(), text.end(), '\\', '/');
  return text;
}

}  // namespace

bool readDirectory(InputFile& file, CentralDirectory& directory, std::string& problem) {
  directory = CentralDirectory();
  // What the end record is first looked for in (zip::locateEndRecord): the
  // whole of most uploads, so every later read comes from memory.
  file.keepTail(4096);
  std::string bytes;  // what was read outside the kept tail
  const auto read = [&](uint64_t offset, std::size_t size) -> const uint8_t* {
    if (const char* kept = file.kept(offset, size)) return reinterpret_cast<const uint8_t*>(kept);
    bytes.resize(size);
    return file.readAt(offset, bytes.data(), size) ? bytesOf(bytes) : nullptr;
  };
  zip::EndRecord end;
  uint64_t position = 0;
  const uint8_t* comment = nullptr;
  if (!zip::locateEndRecord(read, file.size(), position, end) ||
      (comment = read(position + zip::endRecordLength, end.commentLength)) == nullptr)
    return fail(problem, "not a zip archive");
  directory.comment.assign(reinterpret_cast<const char*>(comment), end.commentLength);
  uint64_t limit = position;  // where the central directory must end
  switch (zip::readZip64End(read, position, end, limit)) {
    case zip::Zip64End::taken:
      break;
    case zip::Zip64End::damaged:
      return fail(problem, "damaged Zip64 end record");
    case zip::Zip64End::absent:
      // Info-ZIP zip -fz writing to a pipe marks the directory offset as
      // "in the Zip64 record" but writes no such record; the directory
      // then ends where the end record begins, as unzip assumes too.
      if (end.directoryOffset == zip::saturated && end.directorySize <= position)
        end.directoryOffset = position - end.directorySize;
  }
  if (end.directoryOffset > limit || end.directorySize > limit - end.directoryOffset ||
      end.directorySize > largestCentralDirectory ||
      end.entries > end.directorySize / zip::centralRecordLength)
    return fail(problem, "damaged end record");
  directory.centralStart = end.directoryOffset;
  directory.central.resize(end.directorySize);
  if (!file.readAt(end.directoryOffset, directory.central.data(), directory.central.size()))
    return fail(problem, "cannot read the central directory");
  directory.members.reserve(end.entries);
  return readMembers(directory, end.entries, problem);
}

std::optional<std::size_t> findMember(const CentralDirectory& directory, const std::string& name) {
  const std::string wanted = withSlashes(name);
  std::optional<std::size_t> caseless;
  for (std::size_t index = 0; index < directory.members.size(); ++index) {
    const std::string stored = withSlashes(directory.members[index].name);
    if (stored == wanted) return index;
    if (!caseless && dos::equalsIgnoringCase(stored, wanted)) caseless = index;
  }
  return caseless;
}

std::string baseName(const std::string& stored) {
  const std::size_t separator = stored.find_last_of("/\\");
  return separator == std::string::npos ? stored : stored.substr(separator + 1);
}

}  // namespace standin
