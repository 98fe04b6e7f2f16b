// ZIP members whose local header lacks its size, walked through the central
// directory; archives in memory, with the opener counting what is read.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archives/byte_source.h"
#include "archives/catalogue.h"
#include "testing/walked_names.h"
#include "testing/test_archives.h"

namespace archives {
namespace {

using namespace archives::testing;

// Counts the length queries: the directory is looked for through the
// file's length, once per read of it.
class CountingFiles final : public FileOpener {
 public:
  explicit CountingFiles(MemoryFiles& files) : files_(files) {}
  int open(std::string_view name, std::unique_ptr<ByteSource>& source) override {
    std::unique_ptr<ByteSource> inner;
    const int status = files_.open(name, inner);
    if (status == 0) source = std::make_unique<Counted>(std::move(inner), sizeQueries);
    return status;
  }
  int sizeQueries = 0;

 private:
  class Counted final : public ByteSource {
   public:
    Counted(std::unique_ptr<ByteSource> inner, int& queries)
        : inner_(std::move(inner)), queries_(queries) {}
    int readAt(int64_t offset, char* buffer, std::size_t size, std::size_t& got) override {
      return inner_->readAt(offset, buffer, size, got);
    }
    int size(int64_t& bytes) override {
      ++queries_;
      return inner_->size(bytes);
    }

   private:
    std::unique_ptr<ByteSource> inner_;
    int& queries_;
  };
  MemoryFiles& files_;
};

class ZipDirectoryTest : public ::testing::Test {
 protected:
  Names walk(const std::string& bytes) {
    memory_.put("T.ZIP", bytes);
    WalkStatus status = 0;
    return walkedNames(catalogue_, "T.ZIP", "*.*", 1000, status);
  }

  MemoryFiles memory_;
  CountingFiles files_{memory_};
  Catalogue catalogue_{files_};
};

// Three streamed members with descriptors of both forms, and the directory.
struct Streamed {
  std::string members;
  std::vector<ZipRecord> records;
};
Streamed threeStreamed() {
  Streamed s;
  const std::pair<const char*, const char*> members[] = {
      {"ONE.TXT", "first data"}, {"TWO.TXT", "PK\x03\x04 looks like a header"}, {"THREE.TXT", "x"}};
  bool signature = true;
  for (const auto& [name, data] : members) {
    s.records.push_back({name, static_cast<uint32_t>(s.members.size()),
                         static_cast<uint32_t>(std::string_view(data).size())});
    s.members += zipStreamedMember(name, data, signature);
    signature = !signature;
  }
  return s;
}

TEST_F(ZipDirectoryTest, StreamedMembersStepOnThroughTheDirectory) {
  const Streamed s = threeStreamed();
  const auto at = static_cast<uint32_t>(s.members.size());
  const Names all{"ONE.TXT", "TWO.TXT", "THREE.TXT"};
  EXPECT_EQ(walk(s.members + zipDirectory(s.records, at)), all);
  EXPECT_EQ(walk(s.members + zipDirectory(s.records, at, "an archive comment")), all);
  // A stated offset that is wrong: the directory ends where its end starts.
  EXPECT_EQ(walk(s.members + zipDirectory(s.records, 0xFFFFFFFF)), all);
  EXPECT_EQ(walk(s.members + zipDirectory(s.records, 3)), all);
  // A Zip64 locator whose end-record offset lies beyond every file (the
  // largest offset, where a sum would wrap) is passed over.
  std::string withLocator = s.members + zipDirectory(s.records, at);
  withLocator.insert(withLocator.size() - 22,
                     "PK\x06\x07" + le32(0) + le32(0xFFFFFFFF) + le32(0xFFFFFFFF) + le32(1));
  EXPECT_EQ(walk(withLocator), all);
  // A directory in another order than the local headers.
  const std::vector<ZipRecord> reversed(s.records.rbegin(), s.records.rend());
  EXPECT_EQ(walk(s.members + zipDirectory(reversed, at)), all);
}

TEST_F(ZipDirectoryTest, OnlyTheLaterMembersStreamed) {
  const std::string first = zipMember("PLAIN.TXT", "plain");
  const std::string second = zipStreamedMember("LATE.TXT", "late data", false);
  const std::string third = zipStreamedMember("LAST.TXT", "z");
  const auto secondAt = static_cast<uint32_t>(first.size());
  const auto thirdAt = static_cast<uint32_t>(first.size() + second.size());
  const std::vector<ZipRecord> records{
      {"PLAIN.TXT", 0, 5}, {"LATE.TXT", secondAt, 9}, {"LAST.TXT", thirdAt, 1}};
  const std::string members = first + second + third;
  EXPECT_EQ(walk(members + zipDirectory(records, static_cast<uint32_t>(members.size()))),
            (Names{"PLAIN.TXT", "LATE.TXT", "LAST.TXT"}));
}

TEST_F(ZipDirectoryTest, WithoutDirectoryOrRecordTheWalkEndsAfterTheMemberAsBefore) {
  const Streamed s = threeStreamed();
  const auto at = static_cast<uint32_t>(s.members.size());
  std::vector<ZipRecord> noSecond = s.records;
  noSecond.erase(noSecond.begin() + 1);
  std::vector<ZipRecord> shifted = s.records;
  shifted[0].localOffset = 1;
  std::string badComment = s.members + zipDirectory(s.records, at);
  badComment[badComment.size() - 2] = '\x10';  // comment longer than the file
  struct Case {
    const char* what;
    std::string bytes;
    Names names;
  };
  const Case cases[] = {
      {"cut off", s.members, {"ONE.TXT"}},
      {"no record for the second", s.members + zipDirectory(noSecond, at), {"ONE.TXT", "TWO.TXT"}},
      {"no record at the first offset", s.members + zipDirectory(shifted, at), {"ONE.TXT"}},
      {"end record unreadable", badComment, {"ONE.TXT"}},
      {"directory larger than the file",
       s.members + zipDirectory(s.records, at).substr(0, 46 * 3) + "PK\x05\x06" +
           std::string(6, '\0') + le32(1u << 30) + le32(0) + le16(0),
       {"ONE.TXT"}},
  };
  for (const Case& c : cases) EXPECT_EQ(walk(c.bytes), c.names) << c.what;
}

TEST_F(ZipDirectoryTest, Zip64SizesAndOffsetsComeFromTheExtraField) {
  // Local sizes saturated (no descriptor); the record saturates its size and
  // offset too and keeps them in a Zip64 extra field.
  std::string local = zipMember("BIG.TXT", "abcdef");
  local.replace(18, 8, le32(0xFFFFFFFF) + le32(0xFFFFFFFF));
  const std::string second = zipMember("NEXT.TXT", "z");
  const auto at = static_cast<uint32_t>(local.size() + second.size());
  const std::string zip64 = le16(1) + le16(24) + std::string(8, '\0') + le32(6) + le32(0) +
                            le32(0) + le32(0);  // uncompressed, compressed, offset
  const std::vector<ZipRecord> records{{"BIG.TXT", 0xFFFFFFFF, 0xFFFFFFFF, zip64, 0xFFFFFFFF},
                                       {"NEXT.TXT", static_cast<uint32_t>(local.size()), 1}};
  EXPECT_EQ(walk(local + second + zipDirectory(records, at)), (Names{"BIG.TXT", "NEXT.TXT"}));

  // An extra field that lacks the saturated size: the record is not used.
  std::vector<ZipRecord> shortExtra = records;
  shortExtra[0].extra = le16(1) + le16(8) + std::string(8, '\0');
  EXPECT_EQ(walk(local + second + zipDirectory(shortExtra, at)), Names{"BIG.TXT"});
}

TEST_F(ZipDirectoryTest, DirectoryReadOnlyForMembersWithoutSizesOncePerOpen) {
  const std::string plain = zipMember("A.TXT", "1") + zipMember("B.TXT", "2");
  const std::vector<ZipRecord> plainRecords{{"A.TXT", 0, 1}, {"B.TXT", 36, 1}};
  EXPECT_EQ(walk(plain + zipDirectory(plainRecords, static_cast<uint32_t>(plain.size()))),
            (Names{"A.TXT", "B.TXT"}));
  EXPECT_EQ(files_.sizeQueries, 0);

  const Streamed s = threeStreamed();
  memory_.put("S.ZIP",
              s.members + zipDirectory(s.records, static_cast<uint32_t>(s.members.size())));
  int16_t count = 0;
  WalkStatus status = 1;
  catalogue_.countMembers("S.ZIP", count, status);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(files_.sizeQueries, 1);
  Names names(3);
  catalogue_.listMembers("S.ZIP", names, count, status);
  EXPECT_EQ(names[2], "THREE.TXT   ");
  EXPECT_EQ(files_.sizeQueries, 2);
}

}  // namespace
}  // namespace archives
