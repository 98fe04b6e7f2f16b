// A described batch in an incoming directory of many thousand entries, read
// from the outside: neither kelpra nor the outside programs it starts read
// that directory whole once per upload, nor look for FILE_ID.DIZ under each
// of its case variants.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <ctime>
#include <regex>
#include <sstream>

#include "testing/e2e_support.h"

namespace {

using namespace e2e;

// File systems on which every change is made by this kernel.
bool changesReported(const fs::path& directory) {
  struct statfs facts;
  if (statfs(directory.c_str(), &facts) != 0) return false;
  const auto type = static_cast<unsigned long>(facts.f_type);
  return type == 0xEF53 || type == 0x01021994 || type == 0x794C7630 || type == 0x58465342 ||
         type == 0x9123683E;
}

TEST(LargeIncomingDirectory, ReadWholeOnlyOnceOrTwiceForADescribedBatch) {
  if (access("/usr/bin/strace", X_OK) != 0)
    GTEST_SKIP() << "strace is not installed: the directory reads are uncounted";
  Bbs bbs;
  // Other people's files: more entries than case variants of any 8.3 name
  // could ever make worth reading.
  for (int i = 0; i < 6000; ++i) put(bbs.upload("N" + std::to_string(10000 + i) + ".TXT"), "");
  const char* uploads[] = {"DOORKIT.ZIP", "tools.zip", "Mixed.Zip", "GAMES.ZIP", "utils.zip"};
  for (const char* name : uploads)
    makeZip(bbs.upload(name), {{"FILE_ID.DIZ", std::string(name) + "\r\n"}, {"A.TXT", "a"}});
  // Last changed long ago, so that the run's read of it counts as settled.
  const timespec past[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
  utimensat(AT_FDCWD, (bbs / "incoming").c_str(), past, 0);
  Scratch outside;
  const fs::path trace = outside / "trace.txt";
  run({"/usr/bin/strace", "-f", "-y", "-e", "trace=getdents64,newfstatat,statx,stat,lstat,openat",
       "-o", trace.string(), binary("kelpra"), "..\\KELPRA.CFG"},
      bbs / "incoming", bbs.environment());
  for (const char* name : uploads) {
    std::string upper = name;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_TRUE(fs::exists(bbs / "files" / upper)) << name;
  }
  EXPECT_NE(contentOf(bbs / "FILES.BBS").find("TOOLS.ZIP"), std::string::npos);

  // A read of a whole directory ends with the call that returns 0. The run
  // reads it at the start, in a slow build at times twice; what must not
  // happen is a read per upload.
  int reads = 0;
  std::string readers;
  std::istringstream lines(contentOf(trace));
  const std::regex end("getdents64\\(\\d+<" + (bbs / "incoming").string() + ">.*= 0$");
  for (std::string line; std::getline(lines, line);)
    if (std::regex_search(line, end)) {
      ++reads;
      readers += line + "\n";
    }
  EXPECT_LE(reads, 2) << readers;

  // The run follows the directory's changes as the kernel reports them, and
  // tells PKUNZIP the description's name is free: nobody tries the 512
  // spellings of FILE_ID.DIZ. Only local file systems report every change.
  if (!changesReported(bbs / "incoming")) return;
  int spellings = 0;
  std::string lookups;
  const std::regex variant("\"(?!FILE_ID\\.DIZ\")[Ff][Ii][Ll][Ee]_[Ii][Dd]\\.[Dd][Ii][Zz]\"");
  lines = std::istringstream(contentOf(trace));
  for (std::string line; std::getline(lines, line);)
    if (std::regex_search(line, variant) && ++spellings <= 5) lookups += line + "\n";
  EXPECT_EQ(spellings, 0) << lookups;
}

}  // namespace
