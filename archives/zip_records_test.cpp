// The ZIP record decoders on bytes built here, at the edges of their
// bounds: what each may read, and which Zip64 figures a field supplies.

#include "archives/zip_records.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/test_archives.h"

namespace archives::zip {
namespace {

using archives::testing::le16;
using archives::testing::le32;

// Casts without copying, so the pointer holds only while `text` lives. A string built inside a
// call lasts until that full expression ends, long enough for one decoder call.
const uint8_t* bytesOf(const std::string& text) {
  return reinterpret_cast<const uint8_t*>(text.data());
}

// Low half first: 0x100000000 becomes four zero bytes, then 01 00 00 00.
std::string le64(uint64_t v) {
  return le32(static_cast<uint32_t>(v)) + le32(static_cast<uint32_t>(v >> 32));
}

// The 22 fixed bytes: 4 of signature, 8 in four short fields, 8 in the two 32-bit fields and 2 of
// comment length. The comment is left to the caller, so a test can state a length that the bytes
// do not honour.
std::string endRecord(uint16_t entries, uint32_t size, uint32_t offset, uint16_t commentLength) {
  return "PK\x05\x06" + le16(0) + le16(0) + le16(entries) + le16(entries) + le32(size) +
         le32(offset) + le16(commentLength);
}

// `read` over bytes held in memory, as the decoders' callers give it.
struct Bytes {
  std::string file;
  const uint8_t* operator()(uint64_t offset, std::size_t size) const {
    // `size` is compared with what remains, since offset + size would wrap for an offset near
    // UINT64_MAX. An offset equal to the file's size passes for a read of 0 bytes only.
    return offset <= file.size() && size <= file.size() - offset ? bytesOf(file) + offset : nullptr;
  }
};

TEST(ZipRecords, TheEndRecordIsTheLastWhoseCommentEndsWithTheFile) {
  // A comment that itself holds an end record whose comment would run past
  // the file: the outer record is the one.
  const std::string inner = endRecord(9, 9, 9, 200);
  // The outer record lies at 4 and its 22-byte comment is the inner record, so it ends at 4 + 22 +
  // 22 = 48, the file's end. The inner one at 26 would need 26 + 22 + 200 = 248 bytes.
  const Bytes read{"junk" + endRecord(3, 138, 1000, inner.size()) + inner};
  uint64_t offset = 0;
  EndRecord end;
  ASSERT_TRUE(locateEndRecord(read, read.file.size(), offset, end));
  EXPECT_EQ(offset, 4u);
  EXPECT_EQ(end.entries, 3u);
  EXPECT_EQ(end.directorySize, 138u);
  EXPECT_EQ(end.directoryOffset, 1000u);
  EXPECT_EQ(end.commentLength, inner.size());

  // Behind a comment longer than the first look reaches.
  const std::string comment(5000, 'c');
  // The figures agree with the layout: a directory of 46 bytes at 54 ends at 100, where the record
  // begins.
  const Bytes commented{std::string(100, 'd') + endRecord(1, 46, 54, comment.size()) + comment};
  ASSERT_TRUE(locateEndRecord(commented, commented.file.size(), offset, end));
  EXPECT_EQ(offset, 100u);
  EXPECT_EQ(end.directoryOffset, 54u);

  // One byte of comment missing, a file that cannot be read, or fewer than
  // 22 bytes: none.
  const Bytes cut{endRecord(1, 46, 0, 5) + "abcd"};
  // The record promises 22 + 5 = 27 bytes and the file has 26.
  EXPECT_FALSE(locateEndRecord(cut, cut.file.size(), offset, end));
  // The stated size is one more than the bytes held, so a read up to that end gives null.
  EXPECT_FALSE(locateEndRecord(commented, commented.file.size() + 1, offset, end));
  EXPECT_FALSE(locateEndRecord(Bytes{cut.file.substr(0, 21)}, 21, offset, end));
}

TEST(ZipRecords, Zip64EndRecordIsTakenOnlyWhereItLies) {
  // 56 bytes in all. The size field counts what follows it: 20 + 3 * 8 = 44. None of the three
  // figures would fit the plain end record, whose entry count has 16 bits and whose size and
  // offset have 32.
  const std::string record = "PK\x06\x06" + le64(44) + std::string(20, '\0') + le64(70000) +
                             le64(0x100000000) + le64(0x200000000);
  // 20 bytes: signature, disk number, the offset of the Zip64 end record and the disk count.
  const auto locator = [](uint64_t at) { return "PK\x06\x07" + le32(0) + le64(at) + le32(1); };
  struct Case {
    const char* what;
    std::string file;  // ending where the end record would begin
    Zip64End result;
  };
  // The leading "x" puts the record at 1 and the locator at 57. A locator naming 2 would have the
  // record end at 58, inside the locator. UINT64_MAX - 10 would wrap if the 56 bytes were added to
  // it. The last case drops the first byte and adds one at the end, so the length is right and
  // only the signature is wrong.
  const Case cases[] = {
      {"in place", "x" + record + locator(1), Zip64End::taken},
      {"no locator", "x" + record + std::string(20, 'y'), Zip64End::absent},
      {"too short for a locator", locator(0).substr(1), Zip64End::absent},
      {"beyond every file", "x" + record + locator(UINT64_MAX - 10), Zip64End::damaged},
      {"reaching into the locator", "x" + record + locator(2), Zip64End::damaged},
      {"not a Zip64 end record", "x" + record.substr(1) + "x" + locator(1), Zip64End::damaged},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EndRecord end;
    // A mark that shows whether a refused read wrote to `end`.
    end.directorySize = 7;
    uint64_t at = 0;
    EXPECT_EQ(readZip64End(Bytes{c.file}, c.file.size(), end, at), c.result);
    if (c.result == Zip64End::taken) {
      EXPECT_EQ(at, 1u);
      EXPECT_EQ(end.entries, 70000u);
      EXPECT_EQ(end.directorySize, 0x100000000u);
      EXPECT_EQ(end.directoryOffset, 0x200000000u);
    } else {
      EXPECT_EQ(end.directorySize, 7u);
    }
  }
}

// A locator pointing so close before itself that a whole Zip64 end record
// there would run over the locator: the bytes after it (the end record)
// would let it be read, yet it is not one.
TEST(ZipRecords, Zip64EndRecordOverlappingItsLocatorIsDamaged) {
  const std::string file = "x" + ("PK\x06\x06" + std::string(16, 'r')) + "PK\x06\x07" + le32(0) +
                           le64(1) + le32(1) + "PK\x05\x06" + std::string(60, 'e');
  const uint64_t endOffset = 1 + 20 + zip64LocatorLength;
  EndRecord end;
  end.directorySize = 7;
  uint64_t at = 0;
  EXPECT_EQ(readZip64End(Bytes{file}, endOffset, end, at), Zip64End::damaged);
  EXPECT_EQ(end.directorySize, 7u);
}

// 46 fixed bytes, with the local offset in the last four at 42, then the 5-byte name, the extra
// area and a 3-byte comment.
std::string centralRecord(uint32_t compressed, uint32_t uncompressed, uint32_t offset,
                          const std::string& extra) {
  return "PK\x01\x02" + le16(45) + le16(45) + le16(8) + le16(8) + le32(0) + le32(0xCAFEF00D) +
         le32(compressed) + le32(uncompressed) + le16(5) + le16(extra.size()) + le16(3) +
         std::string(8, '\0') + le32(offset) + "A.TXT" + extra + "abc";
}

TEST(ZipRecords, CentralRecordIsBoundedByWhatIsAvailable) {
  const std::string record = centralRecord(10, 20, 30, "");
  CentralRecord decoded;
  ASSERT_TRUE(decodeCentralRecord(bytesOf(record), record.size(), decoded));
  EXPECT_EQ(decoded.flags, 8);
  EXPECT_EQ(decoded.method, 8);
  EXPECT_EQ(decoded.crc, 0xCAFEF00Du);
  EXPECT_EQ(decoded.compressedSize, 10u);
  EXPECT_EQ(decoded.uncompressedSize, 20u);
  EXPECT_EQ(decoded.localOffset, 30u);
  EXPECT_EQ(decoded.pending, 0);
  // 46 + 5 + 0 + 3 = 54: the length takes in the name, the extra area and the comment.
  EXPECT_EQ(decoded.length(), record.size());
  // One byte short of the fixed part.
  EXPECT_FALSE(decodeCentralRecord(bytesOf(record), 45, decoded));
  EXPECT_FALSE(decodeCentralRecord(nullptr, record.size(), decoded));
  // Enough bytes are offered, so only the signature can refuse it.
  EXPECT_FALSE(decodeCentralRecord(bytesOf("PK\x03\x04" + record.substr(4)), 46, decoded));
}

TEST(ZipRecords, Zip64FieldSuppliesTheSaturatedFiguresInOrder) {
  // 9 bytes with its 4-byte header, which is how far it pushes back a Zip64 field placed after it.
  const std::string other = le16(0x5455) + le16(5) + std::string(5, 't');  // a time stamp
  // The length written here is the true one; a field that runs past its area is made by cutting
  // the result.
  const auto zip64 = [](const std::string& data) {
    return le16(1) + le16(static_cast<uint16_t>(data.size())) + data;
  };
  // A 32-bit figure with this value has its real value in the Zip64 field.
  const uint32_t s = saturated;
  struct Case {
    const char* what;
    uint32_t compressed, uncompressed, offset;
    std::string extra;
    bool intact;
    uint8_t pending;
    uint64_t compressedAfter, uncompressedAfter, offsetAfter;
    std::size_t offsetField;
  };
  // The field holds uncompressed, compressed, offset in that order and leaves out those not
  // saturated, so 1, 2, 3 give uncompressed 1 and compressed 2. With all three the offset lies at
  // 46 + 5 + 4 + 16, written as 46 + 5 + 20; with one figure before it, at 46 + 5 + 12. An offset
  // that was not supplied keeps its place at 42.
  const Case cases[] = {
      {"all three", s, s, s, zip64(le64(1) + le64(2) + le64(3)), true, 0, 2, 1, 3, 46 + 5 + 20},
      {"after another field", s, s, s, other + zip64(le64(1) + le64(2) + le64(3)), true, 0, 2, 1, 3,
       46 + 5 + 9 + 20},
      {"only those saturated", s, 20, s, zip64(le64(2) + le64(3)), true, 0, 2, 20, 3, 46 + 5 + 12},
      {"the offset missing", s, s, s, zip64(le64(1) + le64(2)), true, pendingLocalOffset, 2, 1, s,
       42},
      {"none there", s, 20, 30, other, true, pendingCompressedSize, s, 20, 30, 42},
      {"a field running past", s, 20, 30, other.substr(0, 8), false, pendingCompressedSize, s, 20,
       30, 42},
      {"nothing saturated, no field", 10, 20, 30, "", true, 0, 10, 20, 30, 42},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string bytes = centralRecord(c.compressed, c.uncompressed, c.offset, c.extra);
    CentralRecord record;
    ASSERT_TRUE(decodeCentralRecord(bytesOf(bytes), bytes.size(), record));
    // The result tells only whether the extra area could be walked. A saturated figure that no
    // field supplies still gives true and stays in `pending`.
    EXPECT_EQ(takeZip64Figures(bytesOf(bytes) + record.extraOffset(), record.extraLength, record),
              c.intact);
    EXPECT_EQ(record.pending, c.pending);
    EXPECT_EQ(record.compressedSize, c.compressedAfter);
    EXPECT_EQ(record.uncompressedSize, c.uncompressedAfter);
    EXPECT_EQ(record.localOffset, c.offsetAfter);
    EXPECT_EQ(record.offsetField, c.offsetField);
    // At 42 the offset is the 4-byte field of the fixed part; elsewhere it is an 8-byte figure in
    // the Zip64 field.
    EXPECT_EQ(record.offsetWidth, c.offsetField == 42 ? 4 : 8);
  }

  // A Zip64 field whose data runs past the area is there, but not intact.
  const std::string cut = zip64(le64(1)).substr(0, 8);
  // The header states 8 bytes of data, but the cut leaves 8 - 4 = 4.
  const ExtraField field = findExtraField(bytesOf(cut), cut.size(), zip64ExtraId);
  EXPECT_TRUE(field.found);
  EXPECT_FALSE(field.intact);
}

}  // namespace
}  // namespace archives::zip
