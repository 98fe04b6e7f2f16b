#include "tools/standin_zip_data.h"

#include <zlib.h>

#include <algorithm>
#include <memory>
#include <new>
#include <numeric>

#include "tools/standin_names.h"
#include "tools/standin_zip_layout.h"

namespace standin {

namespace {

constexpr uint32_t descriptorSignature = 0x08074b50;  // PK 07 08
constexpr std::size_t chunkSize = 16384;

struct Inflater {
  z_stream stream{};
  bool ready = false;
  Inflater() { ready = inflateInit2(&stream, -MAX_WBITS) == Z_OK; }
  ~Inflater() {
    if (ready) inflateEnd(&stream);
  }
};

// The `length` bytes of data at `start`, handed to `take` a chunk at a
// time: as stored, or inflated. What the member declares of its size and
// CRC-32 is for `take` to hold it to; `produced` (that size) only bounds the
// output buffer. False when the data cannot be read or unpacked, or `take`
// stops; `problem` is set only when memory runs out.
bool readData(const InputFile& file, uint64_t start, uint64_t length, bool deflated,
              uint64_t produced, const ByteSink& take, std::string& problem) {
  // Buffers no larger than the data: most members are a few hundred bytes,
  // and every page of a buffer is one more page the process must touch.
  const std::size_t inputSize =
      static_cast<std::size_t>(std::clamp<uint64_t>(length, 1, chunkSize));
  // The next chunk of the stored bytes into `into`, its length to `size`.
  const auto readChunk = [&](char* into, std::size_t& size) {
    size = static_cast<std::size_t>(std::min<uint64_t>(length, inputSize));
    if (!file.readAt(start, into, size)) return false;
    start += size;
    length -= size;
    return true;
  };
  std::size_t size = 0;
  const std::unique_ptr<char[]> input(new (std::nothrow) char[inputSize]);
  if (!input) return fail(problem, "out of memory");
  if (!deflated) {
    while (length > 0) {
      if (!readChunk(input.get(), size) || !take(input.get(), size)) return false;
    }
    return true;
  }
  Inflater inflater;
  if (!inflater.ready) return fail(problem, "out of memory");
  z_stream& stream = inflater.stream;
  // A byte more than declared: a sound member never fills the buffer.
  const std::size_t outputSize =
      static_cast<std::size_t>(std::clamp<uint64_t>(produced + 1, 1, chunkSize));
  const std::unique_ptr<char[]> output(new (std::nothrow) char[outputSize]);
  if (!output) return fail(problem, "out of memory");
  for (;;) {
    if (stream.avail_in == 0) {
      // With nothing left to read, the stream never ended.
      if (length == 0 || !readChunk(input.get(), size)) return false;
      stream.next_in = reinterpret_cast<Bytef*>(input.get());
      stream.avail_in = static_cast<uInt>(size);
    }
    stream.next_out = reinterpret_cast<Bytef*>(output.get());
    stream.avail_out = static_cast<uInt>(outputSize);
    // With the rest of the data given and room for all it declares, the
    // stream ends in this call: zlib then sets up no window (32 KiB more to
    // touch) for calls that will not come. A stream that cannot end in it
    // fails, as it would on the next call.
    const int result =
        inflate(&stream, length == 0 && outputSize > produced ? Z_FINISH : Z_NO_FLUSH);
    size = outputSize - stream.avail_out;
    if ((result != Z_OK && result != Z_STREAM_END) ||
        (result == Z_OK && size == 0 && stream.avail_in != 0)) {
      return false;
    }
    if (size > 0 && !take(output.get(), size)) return false;
    if (result == Z_STREAM_END) return true;
  }
}

}  // namespace

bool locateMember(const InputFile& file, const CentralDirectory& directory, const ZipMember& member,
                  MemberRecord& record, std::string& problem) {
  problem = "damaged member header";
  std::string header(localHeaderLength, '\0');
  if (member.localOffset > directory.centralStart ||
      directory.centralStart - member.localOffset < localHeaderLength ||
      !file.readAt(member.localOffset, header.data(), header.size()) ||
      archives::littleEndian32(bytesOf(header)) != localSignature)
    return false;
  const uint8_t* fields = bytesOf(header);
  const uint64_t nameLength = archives::littleEndian16(fields + localNameLengthOffset);
  const uint64_t extraLength = archives::littleEndian16(fields + localExtraLengthOffset);
  record.dataStart = member.localOffset + localHeaderLength + nameLength + extraLength;
  if (record.dataStart > directory.centralStart ||
      member.compressedSize > directory.centralStart - record.dataStart)
    return false;
  record.end = record.dataStart + member.compressedSize;
  if ((archives::littleEndian16(fields + localFlagsOffset) & flagDataDescriptor) == 0) return true;

  // A data descriptor follows the data: an optional signature, the CRC-32,
  // then both sizes, 8 bytes each when the local header carries a Zip64
  // field, else 4.
  std::string extra(extraLength, '\0');
  if (!file.readAt(member.localOffset + localHeaderLength + nameLength, extra.data(), extra.size()))
    return false;
  const uint64_t sizeWidth =
      zip::findExtraField(bytesOf(extra), extra.size(), zip::zip64ExtraId).found ? 8 : 4;
  std::string signature(4, '\0');
  const bool signed_ = directory.centralStart - record.end >= 4 &&
                       file.readAt(record.end, signature.data(), 4) &&
                       archives::littleEndian32(bytesOf(signature)) == descriptorSignature;
  const uint64_t descriptorLength = (signed_ ? 4 : 0) + 4 + 2 * sizeWidth;
  if (descriptorLength > directory.centralStart - record.end) return false;
  record.end += descriptorLength;
  return true;
}

bool locateMembers(const InputFile& file, const CentralDirectory& directory,
                   std::vector<MemberRecord>& records, std::string& problem) {
  const std::vector<ZipMember>& members = directory.members;
  records.assign(members.size(), MemberRecord());
  for (std::size_t index = 0; index < members.size(); ++index) {
    if (!locateMember(file, directory, members[index], records[index], problem))
      return fail(problem, "member " + std::to_string(index + 1) + ": " + problem);
  }
  // In file order, each record must end before the next begins.
  std::vector<std::size_t> order(members.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return members[a].localOffset < members[b].localOffset;
  });
  for (std::size_t at = 1; at < order.size(); ++at) {
    const std::size_t before = order[at - 1], after = order[at];
    if (records[before].end > members[after].localOffset)
      return fail(problem, "the records of members " + std::to_string(std::min(before, after) + 1) +
                               " and " + std::to_string(std::max(before, after) + 1) + " overlap");
  }
  return true;
}

bool unpackMember(const InputFile& file, const CentralDirectory& directory, const ZipMember& member,
                  const ByteSink& sink, std::string& problem) {
  if (member.flags & flagEncrypted) return fail(problem, "encrypted");
  if (member.method != methodStored && member.method != methodDeflated)
    return fail(problem, "compression method " + std::to_string(member.method) + " not supported");
  MemberRecord record;
  if (!locateMember(file, directory, member, record, problem)) return false;
  if (member.method == methodStored && member.compressedSize != member.uncompressedSize)
    return fail(problem, "damaged (stored sizes differ)");

  uint64_t produced = 0;
  uLong crc = crc32(0, nullptr, 0);
  problem = "damaged data";
  if (!readData(
          file, record.dataStart, member.compressedSize, member.method == methodDeflated,
          member.uncompressedSize,
          [&](const char* bytes, std::size_t length) {
            // The declared size bounds the output, so a lying header
            // cannot make the sink take more than its caller allowed.
            if (length > member.uncompressedSize - produced) return false;
            produced += length;
            crc = crc32(crc, reinterpret_cast<const Bytef*>(bytes), static_cast<uInt>(length));
            return sink(bytes, length);
          },
          problem))
    return false;
  if (produced != member.uncompressedSize || crc != member.crc)
    return fail(problem, produced != member.uncompressedSize ? "damaged data (size)"
                                                             : "damaged data (CRC-32)");
  return true;
}

}  // namespace standin
