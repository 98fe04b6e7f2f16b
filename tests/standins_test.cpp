// The stand-in archivers run as real processes in a scratch directory.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "dos/environment.h"
#include "testing/scoped_temp_dir.h"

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

// Whether a program is on PATH, for tests that need a real tool.
bool have(const std::string& program) {
  return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

timespec modificationTime(const fs::path& file) {
  struct stat info {};
  stat(file.c_str(), &info);
  return info.st_mtim;
}

struct Outcome {
  int status = -1;
  std::string messages;  // standard output and error
};

class StandinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(work());
    fs::create_directories(outside());
  }

  fs::path work() const { return root_ / "work"; }
  fs::path outside() const { return root_ / "outside"; }

  // Runs a program in work/ with the null device as standard input and
  // SIGXFSZ at its default, under a file size limit when one is given.
  Outcome run(const std::string& program, const std::vector<std::string>& arguments,
              rlim_t fileSizeLimit = RLIM_INFINITY) {
    const std::string log = (root_ / "log").string();
    const std::string directory = work().string();
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments)
      argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    char** environment = dos::environmentBlock();
    const rlimit limit{fileSizeLimit, fileSizeLimit};
    const pid_t child = fork();
    if (child == 0) {
      // Only async-signal-safe calls between fork and exec.
      const int input = open("/dev/null", O_RDONLY);
      const int output = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (input < 0 || output < 0 || dup2(input, 0) < 0 || dup2(output, 1) < 0 ||
          dup2(output, 2) < 0 || chdir(directory.c_str()) != 0 ||
          signal(SIGXFSZ, SIG_DFL) == SIG_ERR ||
          (fileSizeLimit != RLIM_INFINITY && setrlimit(RLIMIT_FSIZE, &limit) != 0))
        _exit(127);
      execve(program.c_str(), argv.data(), environment);
      _exit(127);
    }
    Outcome outcome;
    int status = 0;
    if (child > 0 && waitpid(child, &status, 0) == child)
      outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    outcome.messages = contentOf(log);
    if (WIFSIGNALED(status))
      outcome.messages += "killed by signal " + std::to_string(WTERMSIG(status));
    return outcome;
  }

  // A shell command line in work/, for pipelines of real tools.
  int shell(const std::string& command) {
    return std::system(("cd '" + work().string() + "' && " + command).c_str());
  }

  // The entries of a folder, so a test can see that nothing else appeared.
  static std::vector<std::string> entriesOf(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  std::vector<std::string> workEntries() const { return entriesOf(work()); }

  testing_support::ScopedTempDir scratch_{"kelpra-standins"};
  const fs::path root_ = scratch_.path();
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

// The member's name means an entry of the current directory as every DOS
// name does: the entry of exactly that name, else its first case twin in
// byte order, of whatever type; a new file only when there is none.
TEST_F(StandinTest, PkunzipWritesOverTheEntryItsNameMeans) {
  const std::string extracted = contentOf(testData / "DIZ.ZIP").substr(30 + 11 + 28, 87);
  const struct {
    const char* name;
    Names before;
    const char* written;  // nullptr: nothing written, a message
  } cases[] = {
      {"a case twin", {"file_id.diz"}, "file_id.diz"},
      {"the first twin in byte order", {"file_id.diz", "File_Id.Diz"}, "File_Id.Diz"},
      {"the exact name before its twins", {"File_Id.Diz", "FILE_ID.DIZ"}, "FILE_ID.DIZ"},
      {"a folder as the twin", {"file_id.diz/"}, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(work());
    fs::create_directories(work());
    fs::copy_file(testData / "DIZ.ZIP", work() / "DIZ.ZIP");
    Names expected{"DIZ.ZIP"};
    for (std::string entry : c.before) {
      if (entry.back() == '/') {
        entry.pop_back();
        fs::create_directory(work() / entry);
      } else {
        put(work() / entry, "older");
      }
      expected.push_back(entry);
    }
    std::sort(expected.begin(), expected.end());
    const Outcome outcome = run(pkunzip, {"-e", "DIZ.ZIP", "FILE_ID.DIZ"});
    EXPECT_EQ(workEntries(), expected);
    if (c.written == nullptr) {
      EXPECT_NE(outcome.status, 0);
      EXPECT_EQ(outcome.messages, "pkunzip: FILE_ID.DIZ: not a plain file, left as it is\n");
      continue;
    }
    EXPECT_EQ(outcome.status, 0) << outcome.messages;
    for (const std::string& entry : c.before)
      EXPECT_EQ(contentOf(work() / entry), entry == c.written ? extracted : "older") << entry;
  }
}

// kelpra names the archive by its absolute host path and runs both programs
// in a directory of their own. Such a path is taken as it is, whatever its
// bytes: a blank, bytes past ASCII, a "\\" or a "NUL" that a DOS name would
// read otherwise.
TEST_F(StandinTest, AnArchiveNamedByItsHostPathIsTakenAsItIs) {
  const std::string original = contentOf(testData / "DIZ.ZIP");
  const struct {
    const char* name;
    std::string folder;
    std::string archive;
  } cases[] = {
      {"blanks", "an upload area", "my upload.zip"},
      {"UTF-8",
       "t\xC3\xA9l\xC3\xA9"
       "chargements",
       "\xC3\xBC.zip"},
      {"Latin-1 bytes", "\xE9t\xE9", "caf\xE9.zip"},
      {"a backslash", "up\\loads", "a\\b.zip"},
      {"the DOS device name", "nul", "NUL.ZIP"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = outside() / c.folder;
    const fs::path archive = folder / c.archive;
    fs::create_directories(folder);
    put(archive, original);
    Outcome outcome = run(pkunzip, {"-e", archive.string(), "FILE_ID.DIZ"});
    EXPECT_EQ(outcome.status, 0) << outcome.messages;
    EXPECT_EQ(workEntries(), (Names{"FILE_ID.DIZ"}));
    EXPECT_EQ(contentOf(work() / "FILE_ID.DIZ"), original.substr(30 + 11 + 28, 87));

    put(work() / "FILE_ID.DIZ", "A new description\r\n");
    for (const char* option : {"-E", "-#E"}) {
      outcome = run(pkzip, {option, archive.string(), "FILE_ID.DIZ"});
      EXPECT_EQ(outcome.status, 0) << outcome.messages;
    }
    EXPECT_EQ(memberCount(contentOf(archive)), 3);
    EXPECT_EQ(workEntries(), (Names{"FILE_ID.DIZ"}));
    EXPECT_EQ(entriesOf(folder), (Names{c.archive}));
    fs::remove(work() / "FILE_ID.DIZ");
    EXPECT_EQ(run(pkunzip, {"-e", archive.string(), "FILE_ID.DIZ"}).status, 0);
    EXPECT_EQ(contentOf(work() / "FILE_ID.DIZ"), "A new description\r\n");
    fs::remove(work() / "FILE_ID.DIZ");
    fs::remove_all(folder);
  }
}

TEST_F(StandinTest, PkunzipLeavesMembersOver1MiBInTheArchive) {
  const std::size_t mebibyte = 1024 * 1024;
  struct Case {
    const char* name;
    std::size_t size;
    uint32_t declaredSize;  // 0: as written
    int status;             // 3: refused for its size alone
  };
  const Case cases[] = {
      {"exactly 1 MiB", mebibyte, 0, 0},
      {"one byte more", mebibyte + 1, 0, 3},
      {"declared small, inflates to 2 MiB", 2 * mebibyte, 100, 1},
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
    const bool extracted = c.status == 0;
    EXPECT_EQ(outcome.status, c.status) << outcome.messages;
    EXPECT_EQ(fs::exists(work() / "FILE_ID.DIZ"), extracted);
    if (extracted) {
      EXPECT_EQ(fs::file_size(work() / "FILE_ID.DIZ"), c.size);
    } else {
      // Another failure beside the size makes it an ordinary failure.
      put(work() / "NOTE.TXT", "n");
      ASSERT_EQ(run(pkzip, {"-E", "BIG.ZIP", "NOTE.TXT"}).status, 0);
      fs::remove(work() / "NOTE.TXT");
      EXPECT_EQ(run(pkunzip, {"-e", "BIG.ZIP", "FILE_ID.DIZ", "GONE.TXT"}).status, 1);
      EXPECT_EQ(run(pkunzip, {"-e", "BIG.ZIP", "NOTE.TXT", "FILE_ID.DIZ"}).status, c.status);
      fs::remove(work() / "NOTE.TXT");
    }
    EXPECT_EQ(workEntries().size(), extracted ? 2u : 1u);  // no temporary file left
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

// Member records that share bytes are refused before anything is written,
// whether the archive would be rewritten or already holds the file: a
// rewrite would copy the shared bytes once for every record naming them.
TEST_F(StandinTest, PkzipRefusesAnArchiveWhoseMemberRecordsOverlap) {
  // A.TXT at 0 (data at 35, 4 bytes), FILE_ID.DIZ at 39 (data at 80, 3
  // bytes); the central directory at 83: A.TXT's record, then at 134
  // FILE_ID.DIZ's.
  const std::string good = storedZip({{"A.TXT", "aaaa"}, {"FILE_ID.DIZ", "old"}});
  auto with = [&](std::size_t at, uint32_t value, int bytes) {
    std::string changed = good;
    std::string field;
    appendLittleEndian(field, value, bytes);
    std::copy(field.begin(), field.end(), changed.begin() + static_cast<std::ptrdiff_t>(at));
    return changed;
  };
  const uint32_t copies = 3000;
  std::string oneHeader = good.substr(0, 83);
  for (uint32_t copy = 0; copy < copies; ++copy) oneHeader += good.substr(83, 51);
  appendLittleEndian(oneHeader, 0x06054b50, 4);
  for (uint32_t field : {0u, 0u, copies, copies}) appendLittleEndian(oneHeader, field, 2);
  appendLittleEndian(oneHeader, copies * 51, 4);
  appendLittleEndian(oneHeader, 83, 4);
  appendLittleEndian(oneHeader, 0, 2);
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"3,000 directory records naming one local header", oneHeader},
      {"a second record naming the first header", with(134 + 42, 0, 4)},
      {"data reaching into the next header", with(83 + 20, 4 + 10, 4)},
      {"an extra field reaching into the next header", with(28, 10, 2)},
      {"a data descriptor reaching into the next header", with(6, 8, 2)},
      {"data reaching into the central directory", with(134 + 20, 3 + 10, 4)},
      {"a local header past the directory start", with(134 + 42, 100, 4)},
  };
  const fs::path archive = outside() / "ODD.ZIP";
  for (const auto& c : cases) {
    for (const char* description : {"old", "new"}) {
      SCOPED_TRACE(std::string(c.name) + ", FILE_ID.DIZ " + description);
      put(archive, c.bytes);
      put(work() / "FILE_ID.DIZ", description);
      const Outcome outcome = run(pkzip, {"-E", archive.string(), "FILE_ID.DIZ"});
      EXPECT_EQ(outcome.status, 1) << outcome.messages;
      EXPECT_EQ(std::count(outcome.messages.begin(), outcome.messages.end(), '\n'), 1)
          << outcome.messages;
      EXPECT_TRUE(contentOf(archive) == c.bytes);
      EXPECT_EQ(entriesOf(outside()), (Names{"ODD.ZIP"}));
    }
  }
  put(archive, good);
  EXPECT_EQ(run(pkzip, {"-E", archive.string(), "FILE_ID.DIZ"}).status, 0);
  EXPECT_EQ(memberCount(contentOf(archive)), 2);
}

// The archives real archivers write, data descriptors and Zip64 fields
// included, take a new member and keep the others readable.
TEST_F(StandinTest, PkzipAddsToEveryZipFixture) {
  put(work() / "NOTE.TXT", "a note\r\n");
  for (const fs::path& folder : {testData, fs::path(KELPRA_SOURCE_DIR "/tests/testdata")}) {
    for (const auto& entry : fs::directory_iterator(folder)) {
      if (entry.path().extension() != ".ZIP") continue;
      SCOPED_TRACE(entry.path().string());
      const fs::path archive = outside() / entry.path().filename();
      fs::copy_file(entry.path(), archive, fs::copy_options::overwrite_existing);
      const Outcome outcome = run(pkzip, {"-E", archive.string(), "NOTE.TXT"});
      // Without its central directory, the cut archive is none.
      if (entry.path().filename() == "STREAMCUT.ZIP") {
        EXPECT_EQ(outcome.status, 1) << outcome.messages;
        continue;
      }
      EXPECT_EQ(outcome.status, 0) << outcome.messages;
      if (have("unzip")) {
        EXPECT_EQ(std::system(("unzip -tqq '" + archive.string() + "' >/dev/null").c_str()), 0);
      }
      fs::remove(work() / "NOTE.TXT");
      EXPECT_EQ(run(pkunzip, {"-e", archive.string(), "NOTE.TXT"}).status, 0);
      EXPECT_EQ(contentOf(work() / "NOTE.TXT"), "a note\r\n");
    }
  }
}

TEST_F(StandinTest, PkzipLeavesAnArchiveHoldingTheSameBytesUntouched) {
  struct Case {
    const char* archive;
    std::string option;
    std::string file;  // as the caller names it
    std::string member;
  };
  const Case cases[] = {
      {"DIZ.ZIP", "-E", "FILE_ID.DIZ", "FILE_ID.DIZ"},
      {"DIZ.ZIP", "-#E", "FILE_ID.DIZ", "FILE_ID.DIZ"},
      {"LOWDIZ.ZIP", "-E", "FILE_ID.DIZ", "file_id.diz"},   // any letter case
      {"STREAM.ZIP", "-#E", "FILE_ID.DIZ", "FILE_ID.DIZ"},  // data descriptors
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.archive) + " " + c.option);
    fs::remove_all(work());
    fs::create_directories(work());
    const std::string original = contentOf(testData / c.archive);
    put(work() / c.archive, original);
    ASSERT_EQ(run(pkunzip, {"-e", c.archive, c.member}).status, 0);
    // An old date, to the nanosecond, that a rewrite could not keep.
    const timespec old[2] = {{820454400, 123456789}, {820454400, 123456789}};
    ASSERT_EQ(utimensat(AT_FDCWD, (work() / c.archive).c_str(), old, 0), 0);
    const Outcome outcome = run(pkzip, {c.option, c.archive, c.file});
    EXPECT_EQ(outcome.status, 0) << outcome.messages;
    EXPECT_EQ(outcome.messages, "");
    EXPECT_EQ(contentOf(work() / c.archive), original);
    const timespec after = modificationTime(work() / c.archive);
    EXPECT_EQ(after.tv_sec, old[1].tv_sec);
    EXPECT_EQ(after.tv_nsec, old[1].tv_nsec);
    EXPECT_EQ(workEntries().size(), 2u);  // no temporary file left
  }
}

TEST_F(StandinTest, PkzipRewritesWhenTheBytesDifferInAnyWay) {
  const std::string original = contentOf(testData / "DIZ.ZIP");
  put(work() / "DIZ.ZIP", original);
  ASSERT_EQ(run(pkunzip, {"-e", "DIZ.ZIP", "FILE_ID.DIZ"}).status, 0);
  const std::string description = contentOf(work() / "FILE_ID.DIZ");
  std::string sameSizeOtherByte = description;
  sameSizeOtherByte[40] ^= 0x20;
  for (const std::string& bytes :
       {sameSizeOtherByte, description + "x", description.substr(1), std::string()}) {
    SCOPED_TRACE(bytes.size());
    put(work() / "DIZ.ZIP", original);
    put(work() / "FILE_ID.DIZ", bytes);
    ASSERT_EQ(run(pkzip, {"-E", "DIZ.ZIP", "FILE_ID.DIZ"}).status, 0);
    EXPECT_NE(contentOf(work() / "DIZ.ZIP"), original);
    EXPECT_EQ(memberCount(contentOf(work() / "DIZ.ZIP")), 3);
    fs::remove(work() / "FILE_ID.DIZ");
    ASSERT_EQ(run(pkunzip, {"-e", "DIZ.ZIP", "FILE_ID.DIZ"}).status, 0);
    EXPECT_EQ(contentOf(work() / "FILE_ID.DIZ"), bytes);
    if (have("unzip")) {
      EXPECT_EQ(shell("unzip -tqq DIZ.ZIP >/dev/null"), 0);
    }
  }
}

// A write that fails part way (the file size limit standing in for a full
// disk, SIGXFSZ at its default as a shell's ulimit leaves it) ends in one
// line and an ordinary failure: the old file as it was, no temporary file.
TEST_F(StandinTest, AWriteStoppedByTheFileSizeLimitLeavesNothingBehind) {
  const std::string original = contentOf(testData / "DIZ.ZIP");
  const fs::path archive = outside() / "DIZ.ZIP";
  put(archive, original);
  put(work() / "FILE_ID.DIZ", std::string(3000, 'n'));
  // 2048 bytes: less than the new archive.
  Outcome outcome = run(pkzip, {"-E", archive.string(), "FILE_ID.DIZ"}, 2048);
  EXPECT_EQ(outcome.status, 1) << outcome.messages;
  EXPECT_EQ(std::count(outcome.messages.begin(), outcome.messages.end(), '\n'), 1)
      << outcome.messages;
  EXPECT_EQ(contentOf(archive), original);
  EXPECT_EQ(entriesOf(outside()), (Names{"DIZ.ZIP"}));

  // A 1 MiB member against a limit of 64 KiB: the description already
  // there stays.
  put(work() / "FILE_ID.DIZ", std::string(1024 * 1024, 'D'));
  ASSERT_EQ(run(pkzip, {"-E", archive.string(), "FILE_ID.DIZ"}).status, 0);
  put(work() / "FILE_ID.DIZ", "an older description");
  outcome = run(pkunzip, {"-e", archive.string(), "FILE_ID.DIZ"}, 64 * 1024);
  EXPECT_EQ(outcome.status, 1) << outcome.messages;
  EXPECT_EQ(std::count(outcome.messages.begin(), outcome.messages.end(), '\n'), 1)
      << outcome.messages;
  EXPECT_EQ(contentOf(work() / "FILE_ID.DIZ"), "an older description");
  EXPECT_EQ(workEntries(), (Names{"FILE_ID.DIZ"}));
}

// What a batch asks of each program on a small upload, in system calls: the
// archive is read by one call, its directory, headers and data all from
// that; FILE_ID.DIZ is looked up once by pkunzip, and opened by pkzip with
// no lookup before.
TEST_F(StandinTest, ASmallUploadIsReadByOneCall) {
  if (!have("strace")) GTEST_SKIP() << "strace is not installed; the calls are uncounted";
  fs::copy_file(testData / "DIZ.ZIP", work() / "DIZ.ZIP");
  const struct {
    std::string program, option;
    int reads;    // pread64 of the archive and of FILE_ID.DIZ
    int lookups;  // the stat family on the name FILE_ID.DIZ
  } cases[] = {
      {pkunzip, "-e", 1, 1},
      // Given the bytes just extracted: the archive stays as it is.
      {pkzip, "-E", 2, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    const std::string trace = (root_ / "trace").string();
    ASSERT_EQ(shell("ASAN_OPTIONS=detect_leaks=0 strace -f -qq -o '" + trace +
                    "' -e trace=openat,pread64,%stat,%lstat,%fstat " + c.program + " " + c.option +
                    " DIZ.ZIP FILE_ID.DIZ"),
              0);
    // Reads counted on the descriptors of the two files only: a dynamic
    // loader (the sanitizers' builds) reads the libraries by pread64 too.
    const std::regex opened(R"re(openat\(AT_FDCWD, "([^"]*)".* = (\d+))re");
    const std::regex read(R"re(pread64\((\d+),)re");
    std::set<std::string> descriptors;
    int reads = 0, lookups = 0;
    std::istringstream lines(contentOf(trace));
    std::smatch match;
    for (std::string line; std::getline(lines, line);) {
      if (std::regex_search(line, match, opened)) {
        if (match[1] == "DIZ.ZIP" || match[1] == "FILE_ID.DIZ")
          descriptors.insert(match[2]);
        else
          descriptors.erase(match[2]);
      } else if (std::regex_search(line, match, read)) {
        reads += static_cast<int>(descriptors.count(match[1]));
      } else if (line.find("stat") != std::string::npos &&
                 line.find("\"FILE_ID.DIZ\"") != std::string::npos) {
        ++lookups;
      }
    }
    EXPECT_EQ(reads, c.reads);
    EXPECT_EQ(lookups, c.lookups);
  }
  EXPECT_EQ(contentOf(work() / "DIZ.ZIP"), contentOf(testData / "DIZ.ZIP"));
}

// The rewrite's system calls: the temporary file is created beside the
// archive, flushed, renamed over it, and then the directory is flushed;
// for an archive named by a DOS name and by its absolute host path.
TEST_F(StandinTest, PkzipRewriteIsFlushedBeforeAndAfterTheRename) {
  if (!have("strace")) GTEST_SKIP() << "strace is not installed; the order of calls is unchecked";
  const std::string areaFolder = (outside() / "sub dir").string();
  const struct {
    std::string archive;  // as pkzip is given it
    std::string folder;   // as pkzip names it to the host
  } cases[] = {
      {"SUB DIR\\DIZ.ZIP", "sub dir"},
      {areaFolder + "/diz.zip", areaFolder},
  };
  fs::create_directories(work() / "sub dir");
  fs::create_directories(areaFolder);
  const std::regex created(R"re(openat\(.*"([^"]+)".*O_CREAT.*= (\d+))re");
  const std::regex openedDirectory(R"re(openat\(.*"([^"]+)".*O_DIRECTORY.*= (\d+))re");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.archive);
    const std::string archive = c.folder + "/diz.zip";
    put(work() / archive, contentOf(testData / "DIZ.ZIP"));
    put(work() / "FILE_ID.DIZ", "A new description\r\n");
    const std::string trace = (root_ / "trace").string();
    // The leak checker of a sanitizer build cannot run under ptrace.
    ASSERT_EQ(shell("ASAN_OPTIONS=detect_leaks=0 strace -f -qq -s 4096 -o '" + trace +
                    "' -e trace=openat,fsync,fdatasync,rename,renameat,renameat2 " + pkzip +
                    " -E '" + c.archive + "' FILE_ID.DIZ"),
              0);
    std::vector<std::string> calls;
    std::istringstream lines(contentOf(trace));
    for (std::string line; std::getline(lines, line);) calls.push_back(line);

    std::smatch match;
    std::string temporary, fileDescriptor, directoryDescriptor;
    enum { createdBeside, fileFlushed, renamed, directoryOpened, directoryFlushed, steps };
    int at[steps] = {-1, -1, -1, -1, -1};
    for (int index = 0; index < static_cast<int>(calls.size()); ++index) {
      const std::string& call = calls[index];
      if (at[createdBeside] < 0 && std::regex_search(call, match, created) &&
          match[1].str().starts_with(c.folder + "/.pkzip-")) {
        temporary = match[1];
        fileDescriptor = match[2];
        at[createdBeside] = index;
      } else if (at[createdBeside] >= 0 && at[fileFlushed] < 0 &&
                 call.find("fsync(" + fileDescriptor + ")") != std::string::npos) {
        at[fileFlushed] = index;
      } else if (!temporary.empty() && call.find("rename") != std::string::npos &&
                 call.find("\"" + temporary + "\"") != std::string::npos &&
                 call.find("\"" + archive + "\"") != std::string::npos) {
        at[renamed] = index;
      } else if (at[renamed] >= 0 && std::regex_search(call, match, openedDirectory) &&
                 match[1] == c.folder) {
        directoryDescriptor = match[2];
        at[directoryOpened] = index;
      } else if (at[directoryOpened] >= 0 &&
                 call.find("fsync(" + directoryDescriptor + ")") != std::string::npos) {
        at[directoryFlushed] = index;
      }
    }
    for (int step = 0; step < steps; ++step) {
      EXPECT_GE(at[step], 0) << "step " << step << " missing in:\n" << contentOf(trace);
      if (step > 0) {
        EXPECT_GT(at[step], at[step - 1]) << contentOf(trace);
      }
    }
    EXPECT_EQ(fs::directory_iterator(work() / c.folder)->path().filename(), "diz.zip");
    fs::remove(work() / "FILE_ID.DIZ");
    ASSERT_EQ(run(pkunzip, {"-e", archive, "FILE_ID.DIZ"}).status, 0);
    EXPECT_EQ(contentOf(work() / "FILE_ID.DIZ"), "A new description\r\n");
    fs::remove(work() / archive);
  }
}

// Archives as streaming writers and Zip64 writers leave them: sizes after
// the data in descriptors, or in Zip64 fields. Both stand-ins read them,
// and a rewrite keeps the other members readable.
TEST_F(StandinTest, StreamedAndZip64ArchivesAreRead) {
  const std::string description = "Streamed upload\r\nsecond line\r\n";
  const std::string readme(5000, 'r');
  put(work() / "FILE_ID.DIZ", description);
  put(work() / "README.TXT", readme);
  struct Case {
    const char* archive;
    const char* tool;
    std::string command;
  };
  const std::string python =
      "python3 -c 'import sys, zipfile\n"
      "with zipfile.ZipFile(sys.stdout.buffer, \"w\", %s) as z:\n"
      "  for n in (\"FILE_ID.DIZ\", \"README.TXT\"):\n"
      "    with z.open(n, \"w\", force_zip64=%s) as m, open(n, \"rb\") as f:\n"
      "      m.write(f.read())\n' | cat > %s";
  auto pythonCommand = [&](const char* method, const char* zip64, const char* archive) {
    char text[1024];
    std::snprintf(text, sizeof text, python.c_str(), method, zip64, archive);
    return std::string(text);
  };
  const Case cases[] = {
      {"PYDEFL.ZIP", "python3", pythonCommand("zipfile.ZIP_DEFLATED", "False", "PYDEFL.ZIP")},
      {"PYSTORE.ZIP", "python3", pythonCommand("zipfile.ZIP_STORED", "False", "PYSTORE.ZIP")},
      {"PY64.ZIP", "python3", pythonCommand("zipfile.ZIP_DEFLATED", "True", "PY64.ZIP")},
      {"ZIP64.ZIP", "zip", "zip -q -fz ZIP64.ZIP FILE_ID.DIZ README.TXT"},
      {"ZIP64S.ZIP", "zip", "zip -q -fz - FILE_ID.DIZ README.TXT | cat > ZIP64S.ZIP"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.archive);
    if (!have(c.tool)) {
      std::cout << "[ SKIPPED  ] " << c.archive << ": " << c.tool << " is not installed\n";
      continue;
    }
    ASSERT_EQ(shell(c.command), 0);
    fs::rename(work() / "FILE_ID.DIZ", root_ / "FILE_ID.DIZ");
    fs::rename(work() / "README.TXT", root_ / "README.TXT");
    Outcome outcome = run(pkunzip, {"-e", c.archive, "FILE_ID.DIZ", "README.TXT"});
    EXPECT_EQ(outcome.status, 0) << outcome.messages;
    EXPECT_EQ(contentOf(work() / "FILE_ID.DIZ"), description);
    EXPECT_TRUE(contentOf(work() / "README.TXT") == readme);

    const std::string original = contentOf(work() / c.archive);
    outcome = run(pkzip, {"-E", c.archive, "FILE_ID.DIZ"});
    EXPECT_EQ(outcome.status, 0) << outcome.messages;
    EXPECT_EQ(contentOf(work() / c.archive), original);

    put(work() / "FILE_ID.DIZ", "changed");
    outcome = run(pkzip, {"-E", c.archive, "FILE_ID.DIZ"});
    EXPECT_EQ(outcome.status, 0) << outcome.messages;
    fs::remove(work() / "README.TXT");
    outcome = run(pkunzip, {"-e", c.archive, "FILE_ID.DIZ", "README.TXT"});
    EXPECT_EQ(outcome.status, 0) << outcome.messages;
    EXPECT_EQ(contentOf(work() / "FILE_ID.DIZ"), "changed");
    EXPECT_TRUE(contentOf(work() / "README.TXT") == readme);
    if (have("unzip")) {
      EXPECT_EQ(shell(std::string("unzip -tqq ") + c.archive + " >/dev/null"), 0);
    }
    fs::remove(work() / c.archive);
    fs::rename(root_ / "FILE_ID.DIZ", work() / "FILE_ID.DIZ");
    fs::rename(root_ / "README.TXT", work() / "README.TXT");
  }
}

// Each damage is refused with one line and an ordinary failure status,
// never a crash; nothing is extracted and the archive stays as it was.
TEST_F(StandinTest, ADamagedArchiveIsRefused) {
  const std::string good = contentOf(testData / "DIZ.ZIP");
  // DIZ.ZIP: FILE_ID.DIZ stored at 0 (data at 69), README.TXT deflated at
  // 156 (data at 224), central directory at 2073, end record at 2313.
  auto with = [&](std::size_t at, const std::string& bytes) {
    std::string damaged = good;
    damaged.replace(at, bytes.size(), bytes);
    return damaged;
  };
  std::string longName, farOffset, manyEntries, bigDirectory;
  appendLittleEndian(longName, 0xFFFF, 2);
  appendLittleEndian(farOffset, 0x7FFFFFFF, 4);
  appendLittleEndian(manyEntries, 0xFFFF, 2);
  appendLittleEndian(bigDirectory, 0xFFFFFF, 4);
  const std::string zip64Locator = std::string("PK\x06\x07", 4) + std::string(4, '\0') +
                                   std::string("\xF0\xFF\xFF\xFF\xFF\xFF\xFF\x7F", 8) +
                                   std::string("\x01\0\0\0", 4);
  const struct {
    const char* name;
    std::string bytes;
    std::string member;
  } cases[] = {
      {"cut in the central directory", good.substr(0, 2200), "FILE_ID.DIZ"},
      {"cut inside the data", good.substr(0, 100) + good.substr(2073), "README.TXT"},
      {"no end record", good.substr(0, 2313), "FILE_ID.DIZ"},
      {"data byte changed (CRC-32)", with(80, "#"), "FILE_ID.DIZ"},
      {"deflated data garbled", with(230, std::string(40, '\xFF')), "README.TXT"},
      {"local header signature", with(156, "XX"), "README.TXT"},
      {"name length past the directory", with(2073 + 28, longName), "FILE_ID.DIZ"},
      {"local offset past the file", with(2073 + 42, farOffset), "FILE_ID.DIZ"},
      {"entry count past the directory", with(2313 + 10, manyEntries), "FILE_ID.DIZ"},
      {"directory size past the file", with(2313 + 12, bigDirectory), "FILE_ID.DIZ"},
      {"Zip64 locator to nowhere", good.substr(0, 2313) + zip64Locator + good.substr(2313),
       "FILE_ID.DIZ"},
      {"empty file", "", "FILE_ID.DIZ"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    put(work() / "BAD.ZIP", c.bytes);
    Outcome outcome = run(pkunzip, {"-e", "BAD.ZIP", c.member});
    EXPECT_EQ(outcome.status, 1) << outcome.messages;
    EXPECT_EQ(std::count(outcome.messages.begin(), outcome.messages.end(), '\n'), 1)
        << outcome.messages;
    EXPECT_EQ(workEntries(), (Names{"BAD.ZIP"}));

    put(work() / c.member, "new bytes");
    outcome = run(pkzip, {"-E", "BAD.ZIP", c.member});
    if (outcome.status != 0) {
      EXPECT_EQ(outcome.status, 1) << outcome.messages;
      EXPECT_EQ(contentOf(work() / "BAD.ZIP"), c.bytes);
    }
    fs::remove(work() / c.member);
  }
}

}  // namespace
}  // namespace standins
