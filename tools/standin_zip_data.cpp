#include "tools/standin_zip_data.h"

#include <zlib.h>

#include <algorithm>
#include <numeric>

#include "tools/standin_zip_layout.h"

namespace standin {

namespace {

constexpr uint32_t descriptorSignature = 0x08074b50;  // PK 07 08
constexpr std::size_t chunkSize = 16384;

// A data descriptor (flag 3) follows the data: an optional signature, the
// CRC-32, then both sizes, 8 bytes each when the local header carries a
// Zip64 field, else 4.
bool hasZip64Field(const std::string& extra) {
  for (std::size_t at = 0; at + 4 <= extra.size();) {
    if (readLittle16(extra, at) == zip64ExtraId) return true;
    at += 4 + readLittle16(extra, at + 2);
  }
  return false;
}

struct Inflater {
  z_stream stream{};
  bool ready = false;
  Inflater() { ready = inflateInit2(&stream, -MAX_WBITS) == Z_OK; }
  ~Inflater() {
    if (ready) inflateEnd(&stream);
  }
};

}  // namespace

bool locateMember(const InputFile& file, const ZipDirectory& directory, const ZipMember& member,
                  MemberRecord& record, std::string& problem) {
  problem = "damaged member header";
  std::string header(localHeaderLength, '\0');
  if (member.localOffset > directory.centralStart ||
      directory.centralStart - member.localOffset < localHeaderLength ||
      !file.readAt(member.localOffset, header.data(), header.size()) ||
      readLittle32(header, 0) != localSignature)
    return false;
  const uint64_t nameLength = readLittle16(header, 26);
  const uint64_t extraLength = readLittle16(header, 28);
  record.dataStart = member.localOffset + localHeaderLength + nameLength + extraLength;
  if (record.dataStart > directory.centralStart ||
      member.compressedSize > directory.centralStart - record.dataStart)
    return false;
  record.end = record.dataStart + member.compressedSize;
  if ((readLittle16(header, 6) & flagDataDescriptor) == 0) return true;

  std::string extra(extraLength, '\0');
  if (!file.readAt(member.localOffset + localHeaderLength + nameLength, extra.data(), extra.size()))
    return false;
  const uint64_t sizeWidth = hasZip64Field(extra) ? 8 : 4;
  std::string signature(4, '\0');
  const bool signed_ = directory.centralStart - record.end >= 4 &&
                       file.readAt(record.end, signature.data(), 4) &&
                       readLittle32(signature, 0) == descriptorSignature;
  const uint64_t descriptorLength = (signed_ ? 4 : 0) + 4 + 2 * sizeWidth;
  if (descriptorLength > directory.centralStart - record.end) return false;
  record.end += descriptorLength;
  return true;
}

bool locateMembers(const InputFile& file, const ZipDirectory& directory,
                   std::vector<MemberRecord>& records, std::string& problem) {
  const std::vector<ZipMember>& members = directory.members;
  records.assign(members.size(), MemberRecord());
  for (std::size_t index = 0; index < members.size(); ++index) {
    if (!locateMember(file, directory, members[index], records[index], problem)) {
      problem = "member " + std::to_string(index + 1) + ": " + problem;
      return false;
    }
  }
  // In file order, each record must end before the next begins.
  std::vector<std::size_t> order(members.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return members[a].localOffset < members[b].localOffset;
  });
  for (std::size_t at = 1; at < order.size(); ++at) {
    const std::size_t before = order[at - 1], after = order[at];
    if (records[before].end > members[after].localOffset) {
      problem = "the records of members " + std::to_string(std::min(before, after) + 1) + " and " +
                std::to_string(std::max(before, after) + 1) + " overlap";
      return false;
    }
  }
  return true;
}

UnpackStatus unpackMember(const InputFile& file, const ZipDirectory& directory,
                          const ZipMember& member, uint64_t limit, const ByteSink& sink,
                          std::string& problem) {
  if (member.flags & flagEncrypted) {
    problem = "encrypted";
    return UnpackStatus::unsupported;
  }
  if (member.method != methodStored && member.method != methodDeflated) {
    problem = "compression method " + std::to_string(member.method) + " not supported";
    return UnpackStatus::unsupported;
  }
  if (member.size > limit) {
    problem = "larger than 1 MiB, not extracted";
    return UnpackStatus::tooLarge;
  }
  MemberRecord record;
  if (!locateMember(file, directory, member, record, problem)) return UnpackStatus::damaged;
  if (member.method == methodStored && member.compressedSize != member.size) {
    problem = "damaged (stored sizes differ)";
    return UnpackStatus::damaged;
  }

  Inflater inflater;
  if (member.method == methodDeflated && !inflater.ready) {
    problem = "out of memory";
    return UnpackStatus::damaged;
  }
  char input[chunkSize];
  char output[chunkSize];
  uint64_t position = record.dataStart;
  uint64_t remaining = member.compressedSize;
  uint64_t produced = 0;
  uLong crc = crc32(0, nullptr, 0);
  bool finished = member.method == methodStored && remaining == 0;
  problem = "damaged data";
  while (!finished) {
    if (member.method == methodDeflated && inflater.stream.avail_in == 0) {
      if (remaining == 0) return UnpackStatus::damaged;  // the stream never ended
      const std::size_t length = static_cast<std::size_t>(std::min<uint64_t>(remaining, chunkSize));
      if (!file.readAt(position, input, length)) return UnpackStatus::damaged;
      position += length;
      remaining -= length;
      inflater.stream.next_in = reinterpret_cast<Bytef*>(input);
      inflater.stream.avail_in = static_cast<uInt>(length);
    }
    std::size_t length = 0;
    if (member.method == methodStored) {
      length = static_cast<std::size_t>(std::min<uint64_t>(remaining, chunkSize));
      if (!file.readAt(position, output, length)) return UnpackStatus::damaged;
      position += length;
      remaining -= length;
      finished = remaining == 0;
    } else {
      inflater.stream.next_out = reinterpret_cast<Bytef*>(output);
      inflater.stream.avail_out = sizeof output;
      const int result = inflate(&inflater.stream, Z_NO_FLUSH);
      if (result != Z_OK && result != Z_STREAM_END) return UnpackStatus::damaged;
      length = sizeof output - inflater.stream.avail_out;
      finished = result == Z_STREAM_END;
      if (result == Z_OK && length == 0 && inflater.stream.avail_in != 0)
        return UnpackStatus::damaged;
    }
    // The declared size bounds the output, so a lying header cannot make
    // the sink take more than the limit.
    if (length > member.size - produced) return UnpackStatus::damaged;
    produced += length;
    crc = crc32(crc, reinterpret_cast<const Bytef*>(output), static_cast<uInt>(length));
    if (length > 0 && !sink(output, length)) return UnpackStatus::refusedBySink;
  }
  if (produced != member.size || crc != member.crc) {
    problem = produced != member.size ? "damaged data (size)" : "damaged data (CRC-32)";
    return UnpackStatus::damaged;
  }
  return UnpackStatus::done;
}

}  // namespace standin
