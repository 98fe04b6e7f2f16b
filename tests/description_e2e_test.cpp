// Whole runs of the built kelpra where the description or the file list meet
// real trouble: a description name already taken, an uploaded PKZIP, a full
// disk, an open that fails once, an archive that cannot reach the upload
// directory.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <set>

#include "testing/e2e_support.h"

namespace {

using namespace e2e;

// Runs kelpra with a file-size limit of 2048 bytes: writes past it fail
// short (SIGXFSZ ignored, as a full disk fails them).
const std::string fileSizeLimit = "trap '' XFSZ; exec /usr/bin/prlimit --fsize=2048";

const std::string oldList = "OLD.ZIP         100  01-01-90  Was here first.\r\n\x1a";

class Description : public ::testing::Test {
 protected:
  fs::path upload(const std::string& name) const { return bbs.upload(name); }

  void makeUpload(const std::string& name, const std::string& description) {
    makeZip(upload(name), {{"FILE_ID.DIZ", description}, {"README.TXT", "read me\r\n"}});
    setTime(upload(name), 1993, 3, 5);
  }
  // The size the next run's scan sees, which its entry carries.
  long sizeOf(const std::string& name) const {
    return static_cast<long>(fs::file_size(upload(name)));
  }

  // The test configuration with another line 6.
  void configurePkzipDirectory(const std::string& line6) {
    put(bbs / "kelpra.cfg", "End-to-end BBS\r\n\r\n..\\FILES.BBS\r\n..\\FILES\r\n..\\FAILED\r\n" +
                                line6 + "\r\n1\r\nlabels\r\n14\r\n24\r\n32\r\n34\r\nO\r\n");
  }

  Result runKelpra(const std::map<std::string, std::string>& environment = {},
                   const std::string& launcher = "") {
    std::map<std::string, std::string> variables = bbs.environment();
    for (const auto& [name, value] : environment) variables[name] = value;
    if (launcher.empty())
      return run({binary("kelpra"), "..\\KELPRA.CFG"}, bbs / "incoming", variables);
    return run({"/bin/sh", "-c", launcher + " \"$0\" \"$1\"", binary("kelpra"), "..\\KELPRA.CFG"},
               bbs / "incoming", variables);
  }

  std::string fileList() const { return contentOf(bbs / "FILES.BBS"); }

  Bbs bbs;
};

TEST_F(Description, LinesEndingInLfAloneKeepTheirLines) {
  makeUpload("UNIX.ZIP", "Unix tool\nby someone\n\nlast line without end");
  makeUpload("MIXED.ZIP", "one\r\ntwo\nthree\rfour\x1a\nafter the end\n");
  const long unixSize = sizeOf("UNIX.ZIP");
  const long mixedSize = sizeOf("MIXED.ZIP");
  EXPECT_EQ(runKelpra().output, "");
  const std::string list = fileList();
  EXPECT_EQ(list,
            oldList.substr(0, oldList.size() - 1) +
                entry("MIXED.ZIP", mixedSize, "03-05-93", {"one", "two", "three", "four", ""}) +
                entry("UNIX.ZIP", unixSize, "03-05-93",
                      {"Unix tool", "by someone", "", "last line without end"}));
  for (std::size_t at = list.find('\n'); at != std::string::npos; at = list.find('\n', at + 1))
    EXPECT_EQ(list[at - 1], '\r') << "a bare LF at " << at;
}

// Whatever lies under the description's name before the extraction, the
// upload never gets it: the name is cleared, or else the upload fails and
// neither outside program touches it.
// Anything named FILE_ID.DIZ in the incoming directory is not an upload:
// never read, removed or added to an archive, and in nobody's way.
TEST_F(Description, APlantedDescriptionNeverDescribesAnUpload) {
  const struct {
    const char* what;
    void (*plant)(const fs::path& incoming);
  } cases[] = {
      {"read-only file",
       [](const fs::path& incoming) {
         put(incoming / "FILE_ID.DIZ", "PLANTED\r\n");
         chmod((incoming / "FILE_ID.DIZ").c_str(), 0444);
       }},
      {"read-only file in lower case",
       [](const fs::path& incoming) {
         put(incoming / "file_id.diz", "PLANTED\r\n");
         chmod((incoming / "file_id.diz").c_str(), 0444);
       }},
      {"directory",
       [](const fs::path& incoming) { fs::create_directory(incoming / "FILE_ID.DIZ"); }},
      {"FIFO", [](const fs::path& incoming) { mkfifo((incoming / "FILE_ID.DIZ").c_str(), 0644); }},
      {"symlink",
       [](const fs::path& incoming) {
         put(incoming / ".." / "planted", "PLANTED\r\n");
         fs::create_symlink("../planted", incoming / "FILE_ID.DIZ");
       }},
  };
  for (const auto& c : cases) {
    Bbs fresh;
    makeZip(fresh.upload("OWN.ZIP"), {{"FILE_ID.DIZ", "Own description\r\n"}});
    makeZip(fresh.upload("NODIZ.ZIP"), {{"README.TXT", "no description\r\n"}});
    setTime(fresh.upload("OWN.ZIP"), 1993, 3, 5);
    const std::string ownBytes = contentOf(fresh.upload("OWN.ZIP"));
    c.plant(fresh / "incoming");
    auto plantedBefore = treeSnapshot(fresh / "incoming");
    std::map<std::string, std::string> variables = fresh.environment();
    EXPECT_EQ(run({binary("kelpra"), "..\\KELPRA.CFG"}, fresh / "incoming", variables).output, "")
        << c.what;
    EXPECT_EQ(
        contentOf(fresh / "FILES.BBS"),
        oldList.substr(0, oldList.size() - 1) +
            entry("OWN.ZIP", static_cast<long>(ownBytes.size()), "03-05-93", {"Own description"}))
        << c.what;
    EXPECT_EQ(namesIn(fresh / "failed"), (std::set<std::string>{"NODIZ.ZIP"})) << c.what;
    EXPECT_EQ(contentOf(fresh / "files" / "OWN.ZIP"), ownBytes) << c.what << ": PKZIP changed it";
    // What was planted is all that is left, as it was.
    auto plantedAfter = treeSnapshot(fresh / "incoming");
    for (const char* gone : {"OWN.ZIP", "NODIZ.ZIP", ".e2e-output"}) {
      plantedBefore.erase(gone);
      plantedAfter.erase(gone);
    }
    EXPECT_EQ(plantedAfter, plantedBefore) << c.what;
  }
}

TEST_F(Description, ALooseDescriptionInIncomingIsLeftAlone) {
  put(upload("FILE_ID.DIZ"), "SENT BY AN UPLOADER\r\n");
  makeUpload("OWN.ZIP", "Own description\r\n");
  makeZip(upload("PLAIN.ZIP"), {{"README.TXT", "no description\r\n"}});
  const long size = sizeOf("OWN.ZIP");
  runKelpra();
  EXPECT_EQ(fileList(), oldList.substr(0, oldList.size() - 1) +
                            entry("OWN.ZIP", size, "03-05-93", {"Own description"}));
  EXPECT_EQ(contentOf(upload("FILE_ID.DIZ")), "SENT BY AN UPLOADER\r\n");
}

TEST_F(Description, APkzipInTheUploadAreaIsNeverRun) {
  const fs::path incoming = bbs / "incoming";
  fs::create_symlink(incoming, bbs / "alias");
  const std::string marker = (bbs / "UPLOADED-PKZIP-RAN").string();
  for (const std::string& line6 : {std::string("."), std::string(".\\"), "C:" + incoming.string(),
                                   "C:" + (bbs / "alias").string(), std::string("..\\INCOMING")}) {
    for (const char* name : {"PKZIP.EXE", "pkzip"}) {
      put(incoming / name, "#!/bin/sh\ntouch " + marker + "\n");
      chmod((incoming / name).c_str(), 0755);
    }
    makeUpload("DESC.ZIP", "Described\r\n");
    configurePkzipDirectory(line6);
    EXPECT_EQ(runKelpra().output, "") << line6;
    EXPECT_FALSE(fs::exists(marker)) << line6;
    EXPECT_TRUE(fs::exists(bbs / "files" / "DESC.ZIP")) << line6 << ": the run goes on";
    fs::remove(bbs / "files" / "DESC.ZIP");
  }
}

// A full disk, made real by a file-size limit that the file list reaches:
// the entry that does not fit is not written at all, the ones that fit are
// whole, and every earlier byte stays.
TEST_F(Description, AFullDiskLeavesOutTheEntryWholeAndKeepsEveryEarlierByte) {
  std::string old = "OLD.ZIP         100  01-01-90  Was here first.\r\n";
  while (old.size() < 1500) old += "                              | more old text\r\n";
  const std::string marks = "\x1a\x1a\x1a";
  put(bbs / "FILES.BBS", old + marks);
  std::string many;
  std::vector<std::string> manyLines;
  for (int i = 1; i <= 30; ++i) {
    manyLines.push_back("line " + std::to_string(i));
    many += manyLines.back() + "\r\n";
  }
  makeUpload("BIG.ZIP", many);  // its entry goes past the limit
  makeUpload("SMALL.ZIP", "Small\r\n");
  ASSERT_GT(old.size() + entry("BIG.ZIP", 1, "03-05-93", manyLines).size(), 2048u);

  const long smallSize = sizeOf("SMALL.ZIP");
  EXPECT_EQ(runKelpra({}, fileSizeLimit).output, "");
  EXPECT_EQ(fileList(), old + entry("SMALL.ZIP", smallSize, "03-05-93", {"Small"}));
  // The entry did not fit: its upload waits in the incoming directory.
  EXPECT_EQ(namesIn(bbs / "files"), (std::set<std::string>{"SMALL.ZIP"}));
  EXPECT_TRUE(fs::exists(upload("BIG.ZIP")));

  // Only the failing entry: the list is back as it was, end-of-file marks too.
  put(bbs / "FILES.BBS", old + marks);
  runKelpra({}, fileSizeLimit);
  EXPECT_EQ(fileList(), old + marks);
}

// An open of the file list that reports it missing once (as a flaky network
// drive may) must not create it over the board's old entries.
TEST_F(Description, AnOpenThatReportsTheListMissingOnceNeverEmptiesIt) {
  const fs::path shim = buildPreloadShim(bbs.root(), "open_once", R"(#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
static int failed;
static int failNow(const char* path, int flags) {
  const char* name = getenv("OPEN_ONCE_NAME");
  const char* base = strrchr(path, '/');
  base = base ? base + 1 : path;
  if (failed || !name || (flags & O_CREAT) || strcmp(base, name) != 0) return 0;
  failed = 1;
  errno = ENOENT;
  return 1;
}
#define WRAP(fn, call)                                                  \
  int fn(const char* path, int flags, ...) {                            \
    va_list args;                                                       \
    va_start(args, flags);                                              \
    mode_t mode = (mode_t)va_arg(args, int);                            \
    va_end(args);                                                       \
    if (failNow(path, flags)) return -1;                                \
    static int (*real)(const char*, int, ...);                          \
    if (!real) real = (int (*)(const char*, int, ...))dlsym(RTLD_NEXT, call); \
    return real(path, flags, mode);                                     \
  }
WRAP(open, "open")
WRAP(open64, "open64")
)");
  if (shim.empty()) GTEST_SKIP() << "no C compiler for the open shim";

  makeUpload("NEW.ZIP", "New upload\r\n");
  const long size = sizeOf("NEW.ZIP");
  EXPECT_EQ(runKelpra({{"LD_PRELOAD", shim.string()},
                       {"OPEN_ONCE_NAME", "FILES.BBS"},
                       {"ASAN_OPTIONS", "verify_asan_link_order=0"}})
                .output,
            "");
  EXPECT_EQ(fileList(), oldList.substr(0, oldList.size() - 1) +
                            entry("NEW.ZIP", size, "03-05-93", {"New upload"}));
}

// Error 8 after the entry was written takes the entry back, so that every
// entry names an archive in the upload directory and the run after the fix
// writes it once.
TEST_F(Description, AnArchiveThatCannotReachTheUploadDirectoryLeavesNoEntry) {
  makeUpload("FIRST.ZIP", "First\r\n");
  fs::remove(bbs / "files");
  EXPECT_EQ(runKelpra().output, "KELPRA v 1.0\r\n\r\nFILECOPY Error - Upload File Path\r\n");
  EXPECT_EQ(fileList(), oldList) << "the list is back as it was, its end-of-file mark too";
  EXPECT_TRUE(fs::exists(upload("FIRST.ZIP")));

  fs::create_directory(bbs / "files");
  const long size = sizeOf("FIRST.ZIP");
  EXPECT_EQ(runKelpra().output, "");
  EXPECT_EQ(fileList(), oldList.substr(0, oldList.size() - 1) +
                            entry("FIRST.ZIP", size, "03-05-93", {"First"}));
}

}  // namespace
