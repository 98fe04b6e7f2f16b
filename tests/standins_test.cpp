// The stand-in archivers run as real processes in a scratch directory.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace standins {
namespace {

namespace fs = std::filesystem;

const std::string pkunzip = KELPRA_BINARY_DIR "/bin/pkunzip";
const std::string pkzip = KELPRA_BINARY_DIR "/bin/pkzip";
const fs::path testData = KELPRA_SOURCE_DIR "/archives/testdata";

std::string contentOf(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void put(const fs::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

uint32_t crc32(const std::string& bytes) {
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char byte : bytes) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

void appendLittleEndian(std::string& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// A zip of stored members under exactly the names given, which no real
// archiver would write for names like "../x".
std::string storedZip(const std::vector<std::pair<std::string, std::string>>& members) {
  std::string local, central;
  for (const auto& [name, data] : members) {
    const uint32_t offset = static_cast<uint32_t>(local.size());
    const uint32_t crc = crc32(data), size = static_cast<uint32_t>(data.size());
    const uint32_t nameLength = static_cast<uint32_t>(name.size());
    appendLittleEndian(local, 0x04034b50, 4);
    for (uint32_t field : {20u, 0u, 0u, 0u, 0x2821u}) appendLittleEndian(local, field, 2);
    for (uint32_t field : {crc, size, size}) appendLittleEndian(local, field, 4);
    appendLittleEndian(local, nameLength, 2);
    appendLittleEndian(local, 0, 2);
    local += name + data;
    appendLittleEndian(central, 0x02014b50, 4);
    for (uint32_t field : {20u, 20u, 0u, 0u, 0u, 0x2821u}) appendLittleEndian(central, field, 2);
    for (uint32_t field : {crc, size, size}) appendLittleEndian(central, field, 4);
    for (uint32_t field : {nameLength, 0u, 0u, 0u, 0u}) appendLittleEndian(central, field, 2);
    appendLittleEndian(central, 0, 4);
    appendLittleEndian(central, offset, 4);
    central += name;
  }
  std::string end;
  appendLittleEndian(end, 0x06054b50, 4);
  const uint32_t count = static_cast<uint32_t>(members.size());
  for (uint32_t field : {0u, 0u, count, count}) appendLittleEndian(end, field, 2);
  appendLittleEndian(end, static_cast<uint32_t>(central.size()), 4);
  appendLittleEndian(end, static_cast<uint32_t>(local.size()), 4);
  appendLittleEndian(end, 0, 2);
  return local + central + end;
}

// The number of members the end record of a zip counts.
int memberCount(const std::string& zip) {
  const std::size_t end = zip.rfind("PK\x05\x06");
  if (end == std::string::npos || end + 12 > zip.size()) return -1;
  return static_cast<unsigned char>(zip[end + 10]) | static_cast<unsigned char>(zip[end + 11]) << 8;
}

struct Outcome {
  int status = -1;
  std::string messages;  // standard output and error
};

class StandinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/kelpra-standins-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    fs::create_directories(work());
    fs::create_directories(outside());
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path work() const { return root_ / "work"; }
  fs::path outside() const { return root_ / "outside"; }

  // Runs a program in work/ with the null device as standard input.
  Outcome run(const std::string& program, const std::vector<std::string>& arguments) {
    const std::string log = (root_ / "log").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, work().c_str());
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments)
      argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    Outcome outcome;
    pid_t child = -1;
    if (posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
      int status = 0;
      waitpid(child, &status, 0);
      outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    outcome.messages = contentOf(log);
    return outcome;
  }

  // The entries of work/, so a test can see that nothing else appeared.
  std::vector<std::string> workEntries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(work()))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path root_;
};

using Names = std::vector<std::string>;

TEST_F(StandinTest, PkunzipExtractsANamedMemberUnderItsName) {
  fs::copy_file(testData / "DIZ.ZIP", work() / "diz.zip");
  put(work() / "FILE_ID.DIZ", "an older description");
  const Outcome outcome = run(pkunzip, {"-e", "DIZ.ZIP", "file_id.diz"});
  EXPECT_EQ(outcome.status, 0) << outcome.messages;
  EXPECT_EQ(outcome.messages, "");
  EXPECT_EQ(workEntries(), (Names{"FILE_ID.DIZ", "diz.zip"}));
  const std::string archive = contentOf(testData / "DIZ.ZIP");
  // The member is stored at offset 0: a 30-byte header, the 11-byte name,
  // 28 bytes of extra fields, then its 87 bytes.
  EXPECT_EQ(contentOf(work() / "FILE_ID.DIZ"), archive.substr(30 + 11 + 28, 87));
}

TEST_F(StandinTest, PkunzipWritesNothingOutsideTheCurrentDirectory) {
  const std::string escape = (outside() / "FILE_ID.DIZ").string();
  put(work() / "HOSTILE.ZIP", storedZip({{"../FILE_ID.DIZ", "up"},
                                         {escape, "absolute"},
                                         {"a\\..\\x", "backslash"},
                                         {"sub/..", "no name at all"}}));
  // Each request names a whole stored name; whatever its folders, the member
  // lands in the current directory under its base name, or nowhere.
  const struct {
    std::string member;
    bool extracted;
    std::string written;
  } cases[] = {
      {"FILE_ID.DIZ", false, ""},      {"../FILE_ID.DIZ", true, "up"}, {escape, true, "absolute"},
      {"a\\..\\x", true, "backslash"}, {"sub/..", false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.member);
    fs::remove(work() / "FILE_ID.DIZ");
    fs::remove(work() / "x");
    const Outcome outcome = run(pkunzip, {"-e", "HOSTILE.ZIP", c.member});
    EXPECT_EQ(outcome.status == 0, c.extracted) << outcome.messages;
    if (c.extracted) {
      const fs::path written = work() / (c.member.back() == 'x' ? "x" : "FILE_ID.DIZ");
      EXPECT_EQ(contentOf(written), c.written);
    } else {
      EXPECT_EQ(std::count(outcome.messages.begin(), outcome.messages.end(), '\n'), 1)
          << outcome.messages;
    }
  }
  EXPECT_TRUE(fs::is_empty(outside()));
  EXPECT_FALSE(fs::exists(root_ / "FILE_ID.DIZ"));
  EXPECT_FALSE(fs::exists(root_ / "x"));
}

TEST_F(StandinTest, PkunzipTakesAMemberInAFolderByItsWholeName) {
  fs::copy_file(testData / "FOLDER.ZIP", work() / "FOLDER.ZIP");
  const Outcome plain = run(pkunzip, {"-e", "FOLDER.ZIP", "FILE_ID.DIZ", "NOPE.TXT"});
  EXPECT_NE(plain.status, 0) << "a base name alone names no member in a folder";
  EXPECT_EQ(std::count(plain.messages.begin(), plain.messages.end(), '\n'), 1) << plain.messages;
  EXPECT_EQ(workEntries(), (Names{"FOLDER.ZIP"}));
  const Outcome whole = run(pkunzip, {"-e", "FOLDER.ZIP", "gamedocs\\file_id.diz", "play.exe"});
  EXPECT_EQ(whole.status, 0) << whole.messages;
  EXPECT_EQ(workEntries(), (Names{"FILE_ID.DIZ", "FOLDER.ZIP", "PLAY.EXE"}));
}

TEST_F(StandinTest, PkunzipNeverWritesThroughALink) {
  fs::copy_file(testData / "DIZ.ZIP", work() / "DIZ.ZIP");
  put(outside() / "target", "precious");
  fs::create_symlink(outside() / "target", work() / "FILE_ID.DIZ");
  const Outcome outcome = run(pkunzip, {"-e", "DIZ.ZIP", "FILE_ID.DIZ"});
  EXPECT_NE(outcome.status, 0);
  EXPECT_EQ(contentOf(outside() / "target"), "precious");
  EXPECT_TRUE(fs::is_symlink(work() / "FILE_ID.DIZ"));
}

TEST_F(StandinTest, PkunzipLeavesMembersOver1MiBInTheArchive) {
  const std::size_t mebibyte = 1024 * 1024;
  struct Case {
    const char* name;
    std::size_t size;
    uint32_t declaredSize;  // 0: as written
    bool extracted;
  };
  const Case cases[] = {
      {"exactly 1 MiB", mebibyte, 0, true},
      {"one byte more", mebibyte + 1, 0, false},
      {"declared small, inflates to 2 MiB", 2 * mebibyte, 100, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    put(work() / "FILE_ID.DIZ", std::string(c.size, 'D'));
    ASSERT_EQ(run(pkzip, {"-E", "BIG.ZIP", "FILE_ID.DIZ"}).status, 0);
    fs::remove(work() / "FILE_ID.DIZ");
    if (c.declaredSize != 0) {
      // The uncompressed size sits at offset 22 of the local header and 24
      // of the central directory entry.
      std::string zip = contentOf(work() / "BIG.ZIP");
      std::string size;
      appendLittleEndian(size, c.declaredSize, 4);
      ASSERT_EQ(zip.compare(0, 4, "PK\x03\x04"), 0);
      zip.replace(22, 4, size);
      const std::size_t central = zip.find("PK\x01\x02");
      ASSERT_NE(central, std::string::npos);
      zip.replace(central + 24, 4, size);
      put(work() / "BIG.ZIP", zip);
    }
    const Outcome outcome = run(pkunzip, {"-e", "BIG.ZIP", "FILE_ID.DIZ"});
    EXPECT_EQ(outcome.status == 0, c.extracted) << outcome.messages;
    EXPECT_EQ(fs::exists(work() / "FILE_ID.DIZ"), c.extracted);
    if (c.extracted) {
      EXPECT_EQ(fs::file_size(work() / "FILE_ID.DIZ"), c.size);
    }
    EXPECT_EQ(workEntries().size(), c.extracted ? 2u : 1u);  // no temporary file left
    fs::remove(work() / "FILE_ID.DIZ");
    fs::remove(work() / "BIG.ZIP");
  }
}

TEST_F(StandinTest, PkzipReplacesTheMemberAndKeepsTheRest) {
  const std::string original = contentOf(testData / "DIZ.ZIP");
  put(work() / "diz.zip", original);
  fs::permissions(work() / "diz.zip", fs::perms(0640));
  put(work() / "file_id.diz", "A new description\r\n");
  put(work() / "NOTE.TXT", "added");

  for (const char* option : {"-#E", "-E"}) {
    SCOPED_TRACE(option);
    const Outcome outcome = run(pkzip, {option, "DIZ.ZIP", "FILE_ID.DIZ"});
    EXPECT_EQ(outcome.status, 0) << outcome.messages;
    EXPECT_EQ(outcome.messages, "");
  }
  ASSERT_EQ(run(pkzip, {"-e", "DIZ.ZIP", "NOTE.TXT"}).status, 0);
  const std::string rewritten = contentOf(work() / "diz.zip");
  EXPECT_EQ(memberCount(rewritten), 4);
  EXPECT_EQ(fs::status(work() / "diz.zip").permissions(), fs::perms(0640));
  // The stored bytes of README.TXT (582 at 224) and SETUP.EXE (1200 at 873).
  EXPECT_NE(rewritten.find(original.substr(224, 582)), std::string::npos);
  EXPECT_NE(rewritten.find(original.substr(873, 1200)), std::string::npos);
  EXPECT_EQ(workEntries(), (Names{"NOTE.TXT", "diz.zip", "file_id.diz"}));

  fs::remove(work() / "file_id.diz");
  fs::remove(work() / "NOTE.TXT");
  ASSERT_EQ(run(pkunzip, {"-E", "DIZ.ZIP", "FILE_ID.DIZ", "note.txt"}).status, 0);
  EXPECT_EQ(contentOf(work() / "FILE_ID.DIZ"), "A new description\r\n");
  EXPECT_EQ(contentOf(work() / "NOTE.TXT"), "added");
}

TEST_F(StandinTest, PkzipLeavesTheArchiveAloneWhenItCannotDoItAll) {
  const std::string original = contentOf(testData / "DIZ.ZIP");
  put(work() / "FILE_ID.DIZ", "new");
  put(outside() / "secret", "not for the archive");
  fs::create_symlink(outside() / "secret", work() / "LINK.TXT");
  put(work() / "NOTZIP.ZIP", "plain text, no archive");
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    fs::perms mode;
  };
  const Case cases[] = {
      {"read-only archive", {"-E", "DIZ.ZIP", "FILE_ID.DIZ"}, fs::perms(0444)},
      {"a file is missing", {"-E", "DIZ.ZIP", "FILE_ID.DIZ", "GONE.TXT"}, fs::perms(0644)},
      {"a file is a link", {"-E", "DIZ.ZIP", "LINK.TXT"}, fs::perms(0644)},
      {"a name with a path", {"-E", "DIZ.ZIP", "../outside/secret"}, fs::perms(0644)},
      {"not an archive", {"-E", "NOTZIP.ZIP", "FILE_ID.DIZ"}, fs::perms(0644)},
      {"unknown option", {"-a", "DIZ.ZIP", "FILE_ID.DIZ"}, fs::perms(0644)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(work() / "DIZ.ZIP");
    put(work() / "DIZ.ZIP", original);
    fs::permissions(work() / "DIZ.ZIP", c.mode);
    const Outcome outcome = run(pkzip, c.arguments);
    EXPECT_NE(outcome.status, 0);
    EXPECT_EQ(std::count(outcome.messages.begin(), outcome.messages.end(), '\n'), 1)
        << outcome.messages;
    EXPECT_EQ(contentOf(work() / "DIZ.ZIP"), original);
    EXPECT_EQ(fs::status(work() / "DIZ.ZIP").permissions(), c.mode);
  }
  EXPECT_EQ(contentOf(work() / "NOTZIP.ZIP"), "plain text, no archive");
  EXPECT_EQ(workEntries(), (Names{"DIZ.ZIP", "FILE_ID.DIZ", "LINK.TXT", "NOTZIP.ZIP"}));
}

}  // namespace
}  // namespace standins
