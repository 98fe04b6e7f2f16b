#include "tools/standin_zip.h"

#include <algorithm>

#include "dos/text.h"
#include "tools/standin_zip_layout.h"

namespace standin {

namespace {

// End of central directory record (22 bytes + comment):
//   0 signature 50 4B 05 06   4 this disk (2)   6 directory's disk (2)
//   8 entries on this disk (2)  10 entries (2)  12 directory size (4)
//  16 directory offset (4)  20 comment length (2)  22 comment
//
// Zip64 end locator (20 bytes, just before the end record):
//   0 signature 50 4B 06 07   4 disk (4)   8 Zip64 end record offset (8)  16 disks (4)
//
// Zip64 end record (56 bytes and more):
//   0 signature 50 4B 06 06   4 record size (8)  12 made by (2)  14 needed (2)
//  16 disk (4)  20 directory's disk (4)  24 entries on this disk (8)
//  32 entries (8)  40 directory size (8)  48 directory offset (8)
constexpr std::size_t endRecordLength = 22;
constexpr std::size_t longestComment = 0xFFFF;
constexpr std::size_t zip64LocatorLength = 20;
constexpr std::size_t zip64EndLength = 56;
// The central directory is read whole; no upload comes near this.
constexpr uint64_t largestCentralDirectory = 64ull << 20;

struct EndRecord {
  uint64_t position = 0;  // in the file
  uint64_t entries = 0;
  uint64_t centralSize = 0;
  uint64_t centralStart = 0;
  uint64_t limit = 0;  // where the central directory must end
};

bool findEndRecord(const InputFile& file, EndRecord& end, std::string& comment) {
  if (file.size() < endRecordLength) return false;
  const uint64_t tail = std::min<uint64_t>(file.size(), endRecordLength + longestComment);
  std::string bytes(tail, '\0');
  if (!file.readAt(file.size() - tail, bytes.data(), bytes.size())) return false;
  // The last signature whose comment fits in the file.
  for (std::size_t at = bytes.size() - endRecordLength + 1; at-- > 0;) {
    if (readLittle32(bytes, at) != endSignature) continue;
    const std::size_t commentLength = readLittle16(bytes, at + 20);
    if (at + endRecordLength + commentLength > bytes.size()) continue;
    end.position = file.size() - tail + at;
    end.entries = readLittle16(bytes, at + 10);
    end.centralSize = readLittle32(bytes, at + 12);
    end.centralStart = readLittle32(bytes, at + 16);
    end.limit = end.position;
    comment = bytes.substr(at + endRecordLength, commentLength);
    return true;
  }
  return false;
}

// Info-ZIP zip -fz writing to a pipe marks the directory offset as "in the
// Zip64 record" but writes no such record; the directory then ends where
// the end record begins, as unzip assumes too.
void inferStreamedOffset(EndRecord& end) {
  if (end.centralStart == inZip64Field && end.centralSize <= end.position)
    end.centralStart = end.position - end.centralSize;
}

// Takes the Zip64 end record's figures when a locator precedes the end record.
bool readZip64End(const InputFile& file, EndRecord& end) {
  std::string locator(zip64LocatorLength, '\0');
  if (end.position < zip64LocatorLength ||
      !file.readAt(end.position - zip64LocatorLength, locator.data(), locator.size()) ||
      readLittle32(locator, 0) != zip64LocatorSignature) {
    inferStreamedOffset(end);
    return true;
  }
  const uint64_t recordAt = readLittle64(locator, 8);
  if (recordAt > end.position - zip64LocatorLength ||
      end.position - zip64LocatorLength - recordAt < zip64EndLength)
    return false;
  std::string record(zip64EndLength, '\0');
  if (!file.readAt(recordAt, record.data(), record.size()) ||
      readLittle32(record, 0) != zip64EndSignature)
    return false;
  end.entries = readLittle64(record, 32);
  end.centralSize = readLittle64(record, 40);
  end.centralStart = readLittle64(record, 48);
  end.limit = recordAt;
  return true;
}

// Zip64 extended information (id 0x0001) holds, in this order, only the
// fields whose 32-bit value in the record is all ones.
bool applyZip64Field(const std::string& central, std::size_t extraStart, std::size_t extraLength,
                     ZipMember& member, bool sizeMissing, bool compressedMissing,
                     bool offsetMissing) {
  std::size_t at = extraStart;
  const std::size_t end = extraStart + extraLength;
  while (at + 4 <= end) {
    const uint16_t id = readLittle16(central, at);
    const std::size_t length = readLittle16(central, at + 2);
    if (at + 4 + length > end) return false;
    if (id == zip64ExtraId) {
      std::size_t field = at + 4;
      const std::size_t fieldEnd = field + length;
      auto take = [&](uint64_t& value) {
        if (field + 8 > fieldEnd) return false;
        value = readLittle64(central, field);
        field += 8;
        return true;
      };
      if (sizeMissing && !take(member.size)) return false;
      if (compressedMissing && !take(member.compressedSize)) return false;
      if (offsetMissing) {
        member.offsetField = field - member.recordStart;
        member.offsetIs64 = true;
        if (!take(member.localOffset)) return false;
      }
      return true;
    }
    at += 4 + length;
  }
  return !(sizeMissing || compressedMissing || offsetMissing);
}

bool readMembers(ZipDirectory& directory, uint64_t entries, std::string& problem) {
  const std::string& central = directory.central;
  std::size_t at = 0;
  for (uint64_t index = 0; index < entries; ++index) {
    if (central.size() - at < centralHeaderLength ||
        readLittle32(central, at) != centralSignature) {
      problem = "damaged central directory";
      return false;
    }
    ZipMember member;
    member.recordStart = at;
    member.flags = readLittle16(central, at + 8);
    member.method = readLittle16(central, at + 10);
    member.crc = readLittle32(central, at + 16);
    member.compressedSize = readLittle32(central, at + 20);
    member.size = readLittle32(central, at + 24);
    const std::size_t nameLength = readLittle16(central, at + 28);
    const std::size_t extraLength = readLittle16(central, at + 30);
    const std::size_t commentLength = readLittle16(central, at + 32);
    member.localOffset = readLittle32(central, at + 42);
    member.offsetField = 42;
    member.recordLength = centralHeaderLength + nameLength + extraLength + commentLength;
    if (central.size() - at < member.recordLength) {
      problem = "damaged central directory";
      return false;
    }
    member.name = central.substr(at + centralHeaderLength, nameLength);
    if (!applyZip64Field(central, at + centralHeaderLength + nameLength, extraLength, member,
                         member.size == inZip64Field, member.compressedSize == inZip64Field,
                         member.localOffset == inZip64Field)) {
      problem = "damaged Zip64 field";
      return false;
    }
    if (member.localOffset >= directory.centralStart ||
        member.compressedSize > directory.centralStart - member.localOffset) {
      problem = "member outside the archive";
      return false;
    }
    directory.members.push_back(std::move(member));
    at += directory.members.back().recordLength;
  }
  return true;
}

std::string withSlashes(std::string text) {
  std::replace(text.begin(), text.end(), '\\', '/');
  return text;
}

}  // namespace

bool readDirectory(const InputFile& file, ZipDirectory& directory, std::string& problem) {
  directory = ZipDirectory();
  EndRecord end;
  if (!findEndRecord(file, end, directory.comment)) {
    problem = "not a zip archive";
    return false;
  }
  if (!readZip64End(file, end)) {
    problem = "damaged Zip64 end record";
    return false;
  }
  if (end.centralStart > end.limit || end.centralSize > end.limit - end.centralStart ||
      end.centralSize > largestCentralDirectory ||
      end.entries > end.centralSize / centralHeaderLength) {
    problem = "damaged end record";
    return false;
  }
  directory.centralStart = end.centralStart;
  directory.central.resize(end.centralSize);
  if (!file.readAt(end.centralStart, directory.central.data(), directory.central.size())) {
    problem = "cannot read the central directory";
    return false;
  }
  directory.members.reserve(end.entries);
  return readMembers(directory, end.entries, problem);
}

std::optional<std::size_t> findMember(const ZipDirectory& directory, const std::string& name) {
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
