// The search for PKUNZIP and PKZIP is a cost of the run, not of each upload:
// counted in system calls, not timed.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <regex>
#include <sstream>
#include <thread>

#include "testing/e2e_support.h"

namespace {

using namespace e2e;

// How often the run looked at the entries of `directory`, or resolved a
// link on the way to it, in a run of `uploads` described uploads.
int searchesOf(int uploads) {
  Bbs bbs;
  // The stand-ins in a PATH directory of the board's own, settled: a search
  // is trusted again only for directories whose last change lies a few
  // seconds back, since a change in the same clock tick would not show.
  const fs::path tools = bbs / "tools";
  fs::create_directories(tools);
  fs::copy_file(binary("pkunzip"), tools / "pkunzip");
  for (int i = 0; i < uploads; ++i)
    makeZip(bbs.upload("U" + std::to_string(i) + ".ZIP"), {{"FILE_ID.DIZ", "Described\r\n"}});
  std::this_thread::sleep_for(std::chrono::milliseconds(3100));
  const fs::path trace = bbs / "trace.txt";
  std::map<std::string, std::string> environment = bbs.environment();
  environment["PATH"] = tools.string() + ":/usr/bin:/bin";
  runCapturingError({"/usr/bin/strace", "-f", "-y", "-o", trace.string(), "-e",
                     "trace=getdents64,readlink", binary("kelpra"), "..\\KELPRA.CFG"},
                    bbs / "incoming", environment);
  EXPECT_TRUE(fs::exists(bbs / "files" / "U0.ZIP"));
  int searches = 0;
  std::istringstream lines(contentOf(trace));
  for (std::string line; std::getline(lines, line);) {
    if (line.find("readlink(\"" + tools.string()) != std::string::npos ||
        (line.find("getdents64") != std::string::npos &&
         line.find("<" + tools.string() + ">") != std::string::npos))
      ++searches;
  }
  return searches;
}

TEST(ProgramSearch, PkunzipIsSearchedForOncePerRunNotPerUpload) {
  if (access("/usr/bin/strace", X_OK) != 0) GTEST_SKIP() << "strace is not installed";
  const int few = searchesOf(2);
  EXPECT_GT(few, 0);
  EXPECT_EQ(searchesOf(12), few);
}

}  // namespace
