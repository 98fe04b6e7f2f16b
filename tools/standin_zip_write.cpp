/*
 * Builds a zip archive front to back in output_. addFile packs a host file and copyMember carries
 * over a member of an existing archive; both append the local record to output_ and, once that has
 * succeeded, its central record to central_ and one to members_. finish must come last, since it
 * writes the collected central records and the end record behind the members. After a false return
 * output_ may hold part of a record that central_ does not list, and nothing here commits or
 * removes the output.
 */
#include "tools/standin_zip_write.h"

#include <zlib.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <new>

#include "tools/standin_names.h"
#include "tools/standin_zip_layout.h"

namespace standin {

namespace {

constexpr std::size_t chunkSize = 16384;
// One below the value that marks a field as held in a Zip64 record, so a real size or offset is
// never taken for that marker.
constexpr uint64_t largest32 = zip::saturated - 1;
constexpr uint16_t versionNeeded = 20;
constexpr uint16_t madeByDos = 20;
constexpr uint32_t archiveAttribute = 0x20;
// Past what the fields this archiver writes can hold.
constexpr const char* tooLarge = "too large for this archiver";

// MS-DOS date and time of a host time, in local time; DOS dates begin in 1980.
void dosDateTime(long long seconds, uint16_t& date, uint16_t& time) {
  const std::time_t host = static_cast<std::time_t>(seconds);
  std::tm local{};
  if (localtime_r(&host, &local) == nullptr || local.tm_year < 80) {
    // 1 January 1980, also used when the host time cannot be converted.
    date = (1 << 5) | 1;
    time = 0;
    return;
  }
  // The year has seven bits, so anything after 2107 becomes 2107 with month and day kept.
  const int year = std::min(local.tm_year - 80, 127);
  // 15 March 2024 gives 44 << 9 | 3 << 5 | 15 = 22639.
  date = static_cast<uint16_t>(year << 9 | (local.tm_mon + 1) << 5 | local.tm_mday);
  // Seconds are kept in twos to fit five bits: 13:45:31 gives 13 << 11 | 45 << 5 | 15 = 28079.
  time = static_cast<uint16_t>(local.tm_hour << 11 | local.tm_min << 5 | local.tm_sec / 2);
}

struct Deflater {
  z_stream stream{};
  bool ready = false;
  Deflater() {
    // Negative window bits give raw deflate data without the zlib header and trailer, which is the
    // form zip members hold.
    ready = deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8,
                         Z_DEFAULT_STRATEGY) == Z_OK;
  }
  ~Deflater() {
    if (ready) deflateEnd(&stream);
  }
};

// The fields a local header and a central record share, from "needed" on:
// needed, flags, method, time, date, CRC-32, both sizes, name length.
std::string commonFields(uint16_t method, uint16_t date, uint16_t time, uint32_t crc,
                         uint64_t compressed, uint64_t size, std::size_t nameLength) {
  // Always 24 bytes, whatever the values, so the completed fields exactly cover the blank ones in
  // the local header.
  std::string fields;
  appendLittle(fields, versionNeeded, 2);
  appendLittle(fields, 0, 2);
  appendLittle(fields, method, 2);
  appendLittle(fields, time, 2);
  appendLittle(fields, date, 2);
  appendLittle(fields, crc, 4);
  appendLittle(fields, compressed, 4);
  appendLittle(fields, size, 4);
  appendLittle(fields, nameLength, 2);
  return fields;
}

}  // namespace

bool ZipWriter::addFile(const std::string& name, const InputFile& file, std::string& problem) {
  const uint64_t offset = output_.written();
  if (offset > largest32 || file.size() > largest32 || name.size() > 0xFFFF)
    return fail(problem, tooLarge);
  // Deflate would emit a few bytes even for empty input; stored keeps both sizes at 0.
  const uint16_t method = file.size() == 0 ? methodStored : methodDeflated;
  uint16_t date = 0, time = 0;
  dosDateTime(file.modificationTime(), date, time);
  // The header is written first with blank CRC and sizes, then completed.
  std::string header;
  appendLittle(header, localSignature, 4);
  header += commonFields(method, date, time, 0, 0, 0, name.size());
  appendLittle(header, 0, 2);  // extra field length
  header += name;
  // Set ahead for the bare false returns below.
  problem = "cannot write the archive";
  if (!output_.write(header.data(), header.size())) return false;

  Deflater deflater;
  if (!deflater.ready) return false;
  // Buffers no larger than the file and its packed bound: every page of a
  // buffer is one more page the process must touch.
  const std::size_t inputSize =
      static_cast<std::size_t>(std::clamp<uint64_t>(file.size(), 1, chunkSize));
  const std::size_t packedSize = static_cast<std::size_t>(
      std::clamp<uint64_t>(deflateBound(&deflater.stream, file.size()), 1, chunkSize));
  const std::unique_ptr<char[]> input(new (std::nothrow) char[inputSize]);
  const std::unique_ptr<char[]> packed(new (std::nothrow) char[packedSize]);
  if (!input || !packed) return fail(problem, "out of memory");
  uLong crc = crc32(0, nullptr, 0);
  // An empty file is stored: no data at all.
  for (uint64_t position = 0; position < file.size();) {
    const std::size_t length =
        static_cast<std::size_t>(std::min<uint64_t>(file.size() - position, inputSize));
    if (!file.readAt(position, input.get(), length))
      return fail(problem, name + " changed while it was read");
    position += length;
    crc = crc32(crc, reinterpret_cast<const Bytef*>(input.get()), static_cast<uInt>(length));
    // Only the last chunk finishes the stream: 40000 bytes go in as 16384, 16384 and 7232, the
    // last with Z_FINISH.
    const int flush = position == file.size() ? Z_FINISH : Z_NO_FLUSH;
    deflater.stream.next_in = reinterpret_cast<Bytef*>(input.get());
    deflater.stream.avail_in = static_cast<uInt>(length);
    // A full output buffer may mean more is pending, so deflate runs again until it leaves room.
    // If nothing was pending, that extra call yields no bytes and its Z_BUF_ERROR is harmless.
    do {
      deflater.stream.next_out = reinterpret_cast<Bytef*>(packed.get());
      deflater.stream.avail_out = static_cast<uInt>(packedSize);
      if (deflate(&deflater.stream, flush) == Z_STREAM_ERROR) return false;
      if (!output_.write(packed.get(), packedSize - deflater.stream.avail_out)) return false;
    } while (deflater.stream.avail_out == 0);
  }
  const uint64_t compressed = output_.written() - offset - header.size();
  if (compressed > largest32) return fail(problem, tooLarge);
  const std::string fields = commonFields(method, date, time, static_cast<uint32_t>(crc),
                                          compressed, file.size(), name.size());
  // Skips the 4-byte signature; name length is rewritten with the same value.
  if (!output_.writeAt(offset + 4, fields.data(), fields.size())) return false;

  appendLittle(central_, zip::centralRecordSignature, 4);
  appendLittle(central_, madeByDos, 2);
  central_ += fields;
  for (uint32_t none : {0u, 0u, 0u, 0u}) appendLittle(central_, none, 2);  // extra .. internal
  appendLittle(central_, archiveAttribute, 4);
  appendLittle(central_, offset, 4);
  central_ += name;
  ++members_;
  return true;
}

bool ZipWriter::copyMember(const InputFile& from, const CentralDirectory& directory,
                           std::size_t index, const MemberRecord& record, std::string& problem) {
  const ZipMember& member = directory.members[index];
  const uint64_t offset = output_.written();
  // An 8-byte offset field, from a Zip64 extra, can take any position.
  if (member.offsetWidth == 4 && offset > largest32) return fail(problem, tooLarge);
  const std::size_t bufferSize =
      static_cast<std::size_t>(std::clamp<uint64_t>(record.end - member.localOffset, 1, chunkSize));
  const std::unique_ptr<char[]> buffer(new (std::nothrow) char[bufferSize]);
  if (!buffer) return fail(problem, "out of memory");
  // Copies header, data and any descriptor as they are, so members that unpackMember refuses, such
  // as encrypted ones, can still be carried over. `record` must be the one located for this same
  // `index`.
  for (uint64_t position = member.localOffset; position < record.end;) {
    const std::size_t length =
        static_cast<std::size_t>(std::min<uint64_t>(record.end - position, bufferSize));
    if (!from.readAt(position, buffer.get(), length) || !output_.write(buffer.get(), length))
      return fail(problem, "cannot copy a member");
    position += length;
  }
  std::string entry = directory.central.substr(member.recordStart, member.length());
  // Only the offset changes, since the member may now start elsewhere; offsetField counts from the
  // start of the central record.
  writeLittle(entry, member.offsetField, offset, member.offsetWidth);
  central_ += entry;
  ++members_;
  return true;
}

bool ZipWriter::finish(const std::string& comment, std::string& problem) {
  const uint64_t start = output_.written();
  // The end record has two bytes for the member count and four each for directory size and start,
  // and no Zip64 record is written to hold more.
  if (members_ > 0xFFFF || start > largest32 || central_.size() > largest32)
    return fail(problem, tooLarge);
  std::string end;
  appendLittle(end, zip::endRecordSignature, 4);
  appendLittle(end, 0, 2);
  appendLittle(end, 0, 2);
  appendLittle(end, members_, 2);
  appendLittle(end, members_, 2);
  appendLittle(end, central_.size(), 4);
  appendLittle(end, start, 4);
  appendLittle(end, comment.size(), 2);
  end += comment;
  problem = "cannot write the archive";
  return output_.write(central_.data(), central_.size()) && output_.write(end.data(), end.size());
}

}  // namespace standin
