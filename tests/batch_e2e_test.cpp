// Whole runs of the built kelpra on real uploads, with the stand-in PKUNZIP
// and PKZIP, detached from any terminal as under cron.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <set>

#include "testing/e2e_support.h"

namespace {

using namespace e2e;

// Runs the built program on a fresh Bbs for each test, since GoogleTest constructs the fixture
// anew every time. A test puts archives into incoming, fixes their dates, notes the sizes or bytes
// it will need, and starts kelpra from inside incoming. It then compares the files, failed and
// incoming directories, the FILES.BBS list and the program's output with what it expects. Sizes
// and bytes must be noted before the run, because a finished archive has left incoming by the time
// the checks are made.
class Batch : public ::testing::Test {
 protected:
  fs::path upload(const std::string& name) const { return bbs.upload(name); }
  void configure(const std::string& form, const std::string& date) { bbs.configure(form, date); }

  // The caller's variables are assigned over those of the Bbs, so one with the same name replaces
  // the Bbs's value. The run starts in incoming, which the relative configuration path depends on.
  Result runKelpra(const std::map<std::string, std::string>& environment = {}) {
    std::map<std::string, std::string> variables = bbs.environment();
    for (const auto& [name, value] : environment) variables[name] = value;
    return run({binary("kelpra"), "..\\KELPRA.CFG"}, bbs / "incoming", variables);
  }

  Bbs bbs;
};

TEST_F(Batch, MixedUploadsEndWhereTheyBelong) {
  makeZip(upload("ALPHA.ZIP"),
          {{"README.TXT", "read me\r\n"}, {"FILE_ID.DIZ", "Alpha utility  \r\n  by nobody\r\n"}});
  makeZip(upload("BETA.ZIP"), {{"README.TXT", "no description\r\n"}});
  makeZip(upload("gamma.zip"), {{"FILE_ID.DIZ", "Gamma, named in lower case"}});
  // An empty description still counts as one: this archive is expected in files, but without an
  // entry in FILES.BBS.
  makeZip(upload("EMPTY.ZIP"), {{"FILE_ID.DIZ", ""}, {"X.TXT", "x"}});
  // Names a shell would act on: were any of them ever given to a shell,
  // MARK would leave its marker.
  makeZip(upload("$(MARK).ZIP"), {{"FILE_ID.DIZ", "Dollar\r\n"}});
  makeZip(upload("A&B'~.ZIP"), {{"FILE_ID.DIZ", "Ampersand\r\n"}});
  put(bbs / "marks" / "MARK", "#!/bin/sh\ntouch " + (bbs / "MARKED").string() + "\n");
  // Without the execute bit a shell could not start MARK, and the check for MARKED would pass
  // without proving anything.
  fs::permissions(bbs / "marks" / "MARK", fs::perms::owner_all);
  for (const char* fixture : {"FOLDER.ZIP", "LOWDIZ.ZIP", "STREAM.ZIP"})
    fs::copy_file(testData(fixture), upload(fixture));
  // Names DOS cannot hold go by their short aliases.
  makeZip(upload("long-name-upload.zip"), {{"FILE_ID.DIZ", "A long name\r\n"}});
  makeZip(upload("my upload.zip"), {{"README.TXT", "no description\r\n"}});
  makeZip(upload("nul.zip"), {{"FILE_ID.DIZ", "named like the null device\r\n"}});
  // Dates are set only after every upload is in place, as writing an archive would renew its time.
  // 12 April 1996 becomes 04-12-96 in the list.
  for (const auto& name : namesIn(bbs / "incoming")) setTime(upload(name), 1996, 4, 12, 13, 45);

  std::map<std::string, long> sizes;
  // Keyed by the name as uploaded, so the lookups below use gamma.zip for the entry GAMMA.ZIP. A
  // misspelt key would quietly give 0 and show up as a wrong size in the expected list.
  for (const auto& name : namesIn(bbs / "incoming")) sizes[name] = fs::file_size(upload(name));
  const std::string streamDescription =
      run({"/usr/bin/unzip", "-p", upload("STREAM.ZIP").string(), "FILE_ID.DIZ"}, bbs.root())
          .output;
  std::vector<std::string> streamLines;
  // Splits at CR LF and keeps a last line that lacks it. With "a\r\nb" the first pass takes "a"
  // and moves start to 3; the second finds no CR LF, takes "b" and sets start to 6, past the end.
  // A closing CR LF adds no empty line.
  for (std::size_t start = 0; start < streamDescription.size();) {
    std::size_t end = streamDescription.find("\r\n", start);
    if (end == std::string::npos) end = streamDescription.size();
    streamLines.push_back(streamDescription.substr(start, end - start));
    start = end + 2;
  }

  const Result result = runKelpra();
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output, "") << "a clean run writes nothing on standard output";
  EXPECT_FALSE(fs::exists(bbs / "MARKED")) << "an upload name reached a shell";

  EXPECT_EQ(namesIn(bbs / "files"),
            (std::set<std::string>{"$(MARK).ZIP", "A&B'~.ZIP", "ALPHA.ZIP", "EMPTY.ZIP",
                                   "GAMMA.ZIP", "LONG-N~1.ZIP", "NUL~1.ZIP", "STREAM.ZIP"}));
  // In the alias the space is dropped and six capitals are kept before the tail: "my upload.zip"
  // becomes MYUPLO~1.ZIP.
  EXPECT_EQ(namesIn(bbs / "failed"),
            (std::set<std::string>{"BETA.ZIP", "FOLDER.ZIP", "LOWDIZ.ZIP", "MYUPLO~1.ZIP"}));
  EXPECT_TRUE(namesIn(bbs / "incoming").empty());

  // The old entry stays first, and the new ones follow in the order of their DOS names, not of the
  // names as uploaded.
  const std::string expected =
      "OLD.ZIP         100  01-01-90  Was here first.\r\n" +
      entry("$(MARK).ZIP", sizes["$(MARK).ZIP"], "04-12-96", {"Dollar"}) +
      entry("A&B'~.ZIP", sizes["A&B'~.ZIP"], "04-12-96", {"Ampersand"}) +
      entry("ALPHA.ZIP", sizes["ALPHA.ZIP"], "04-12-96", {"Alpha utility", "  by nobody"}) +
      entry("GAMMA.ZIP", sizes["gamma.zip"], "04-12-96", {"Gamma, named in lower case"}) +
      entry("LONG-N~1.ZIP", sizes["long-name-upload.zip"], "04-12-96", {"A long name"}) +
      entry("NUL~1.ZIP", sizes["nul.zip"], "04-12-96", {"named like the null device"}) +
      entry("STREAM.ZIP", sizes["STREAM.ZIP"], "04-12-96", streamLines);
  EXPECT_EQ(contentOf(bbs / "FILES.BBS"), expected);

  for (const char* moved : {"ALPHA.ZIP", "GAMMA.ZIP", "STREAM.ZIP"}) {
    const std::tm date = localTimeOf(bbs / "files" / moved);
    EXPECT_EQ(date.tm_year + 1900, 1996) << moved;
    EXPECT_EQ(date.tm_mon + 1, 4) << moved;
    EXPECT_EQ(date.tm_mday, 12) << moved;
  }
  const std::tm failed = localTimeOf(bbs / "failed" / "BETA.ZIP");
  EXPECT_EQ(failed.tm_hour * 60 + failed.tm_min, 13 * 60 + 45) << "a move keeps date and time";
  EXPECT_EQ(contentOf(bbs / "failed" / "FOLDER.ZIP"), contentOf(testData("FOLDER.ZIP")));
}

TEST_F(Batch, CopyFailureStopsTheRunWithEarlierWorkDone) {
  // B is too large for the file-size limit the run gets: its copy fails as
  // on a full disk.
  std::string noise(300000, '\0');
  // A xorshift generator with a fixed seed gives the same noise on every run, and noise hardly
  // compresses, so B.ZIP stays above the 200000-byte limit. The seed must not be 0, or every byte
  // would be 0 and pack down to almost nothing.
  uint64_t state = 88172645463325252u;
  for (char& byte : noise) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    byte = static_cast<char>(state);
  }
  for (const char* name : {"A.ZIP", "B.ZIP", "C.ZIP"}) {
    std::vector<std::pair<std::string, std::string>> members = {
        {"FILE_ID.DIZ", std::string("Archive ") + name + "\r\n"}};
    if (std::string(name) == "B.ZIP") members.push_back({"NOISE.BIN", noise});
    makeZip(upload(name), members);
  }
  for (const char* name : {"A.ZIP", "B.ZIP", "C.ZIP"}) setTime(upload(name), 1993, 3, 5);
  const long sizeA = static_cast<long>(fs::file_size(upload("A.ZIP")));
  const std::string bytesB = contentOf(upload("B.ZIP"));

  // The limit is inherited by the program that prlimit starts, which is why this run does not go
  // through runKelpra.
  const Result result =
      run({"/usr/bin/prlimit", "--fsize=200000", binary("kelpra"), "..\\KELPRA.CFG"},
          bbs / "incoming", bbs.environment());
  // The status is 0 even for a run that stopped early; only the output tells of the failure.
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output, "KELPRA v 1.0\r\n\r\nFILECOPY Error - Upload File Path\r\n");
  // No partial copy of B may remain here.
  EXPECT_EQ(namesIn(bbs / "files"), (std::set<std::string>{"A.ZIP"}));
  EXPECT_EQ(contentOf(upload("B.ZIP")), bytesB);
  EXPECT_EQ(namesIn(bbs / "incoming"), (std::set<std::string>{"B.ZIP", "C.ZIP"}));
  // B's entry is taken back: its archive never reached the upload directory.
  EXPECT_EQ(contentOf(bbs / "FILES.BBS"), "OLD.ZIP         100  01-01-90  Was here first.\r\n" +
                                              entry("A.ZIP", sizeA, "03-05-93", {"Archive A.ZIP"}));
  EXPECT_EQ(localTimeOf(upload("B.ZIP")).tm_year + 1900, 1993) << "stamped before the move";
  EXPECT_EQ(localTimeOf(upload("C.ZIP")).tm_hour, 12) << "later archives are not touched";
}

TEST_F(Batch, TodaysDateAndTheDirectPkzipForm) {
  configure("2", "T");
  makeZip(upload("TODAY.ZIP"), {{"FILE_ID.DIZ", "Dated today\r\n"}});
  // The file's own date differs from the day set below, so an entry made from the wrong one would
  // be noticed.
  setTime(upload("TODAY.ZIP"), 1993, 3, 5);
  const long size = static_cast<long>(fs::file_size(upload("TODAY.ZIP")));
  // Pins the current day, so the expected 01-07-05 does not depend on the clock.
  const Result result = runKelpra({{"KELPRA_TODAY", "2005-01-07"}});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(contentOf(bbs / "FILES.BBS"),
            "OLD.ZIP         100  01-01-90  Was here first.\r\n" +
                entry("TODAY.ZIP", size, "01-07-05", {"Dated today"}));
  const std::tm date = localTimeOf(bbs / "files" / "TODAY.ZIP");
  EXPECT_EQ(date.tm_year + 1900, 2005);
  EXPECT_EQ(date.tm_mon + 1, 1);
  EXPECT_EQ(date.tm_mday, 7);
}

// These runs share one Bbs and their order matters: the check for an empty incoming has to come
// before the first upload is put there.
TEST_F(Batch, StartUpErrors) {
  EXPECT_EQ(run({binary("kelpra")}, bbs / "incoming").output,
            "KELPRA v 1.0\r\n\r\nError : No command line parms.\r\n");
  // An empty argument is answered like a missing one.
  EXPECT_EQ(run({binary("kelpra"), ""}, bbs / "incoming").output,
            "KELPRA v 1.0\r\n\r\nError : No command line parms.\r\n");
  EXPECT_EQ(run({binary("kelpra"), "NOSUCH.CFG"}, bbs / "incoming").output,
            "KELPRA v 1.0\r\n\r\nError : No FILE LIST path.\r\n");
  const Result empty = runKelpra();
  EXPECT_EQ(empty.status, 0);
  EXPECT_EQ(empty.output, "KELPRA v 1.0\r\n\r\nError : No ZIP files in current DIR.\r\n");
  // BROKEN sorts before LATER, so the damaged archive is met while the other still waits.
  put(upload("BROKEN.ZIP"), "this is no archive");
  makeZip(upload("LATER.ZIP"), {{"FILE_ID.DIZ", "Waits behind a damaged upload\r\n"}});
  EXPECT_EQ(runKelpra().output, "KELPRA v 1.0\r\n\r\nError : ZIP File Read Error.\r\n");
  // Out of the queue before the stop: the next run goes on with the rest.
  EXPECT_EQ(contentOf(bbs / "failed" / "BROKEN.ZIP"), "this is no archive");
  EXPECT_TRUE(fs::exists(upload("LATER.ZIP")));
  // The second run is silent and moves LATER.ZIP, which shows that the damaged archive no longer
  // blocks the queue.
  EXPECT_EQ(runKelpra().output, "");
  EXPECT_TRUE(fs::exists(bbs / "files" / "LATER.ZIP"));
}

}  // namespace
