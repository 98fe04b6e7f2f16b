// The record of a run on standard error, as cron, a redirect or the journal
// receive it, and its absence on the screen's own terminal.

#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "testing/e2e_support.h"
#include "testing/terminal.h"

namespace {

using namespace e2e;

// Runs kelpra over small batches of uploads and compares its standard error with the expected
// lines. Most tests start it through runKelpra and pass the captured text to recordLines, which
// checks each stamp and cuts it off, so that the rest can be compared exactly. Sizes quoted in the
// lines are read before the run, because the run moves archives away. The last test starts kelpra
// in a tmux terminal instead and expects no record there.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

// The lines without their date and time, each checked for its form.
std::vector<std::string> recordLines(const std::string& text) {
  // The pattern has to cover the whole line, and its group starts at "kelpra: ", so
  // "2024-01-02T03:04:05 kelpra: x" is reduced to "kelpra: x".
  const std::regex stamped(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d (kelpra: .*)$)");
  std::vector<std::string> lines;
  for (const std::string& line : linesOf(text)) {
    std::smatch match;
    EXPECT_TRUE(std::regex_match(line, match, stamped)) << line;
    // A line of the wrong form leaves the match empty and is kept whole, so the callers' counts
    // and comparisons still see it.
    lines.push_back(match.size() > 1 ? match[1].str() : line);
  }
  return lines;
}

class Record : public ::testing::Test {
 protected:
  CapturedResult runKelpra(const std::map<std::string, std::string>& extra = {}) {
    std::map<std::string, std::string> environment = bbs.environment();
    for (const auto& [name, value] : extra) environment[name] = value;
    return runCapturingError({binary("kelpra"), config()}, bbs / "incoming", environment);
  }
  std::string config() const { return (bbs / "kelpra.cfg").string(); }
  std::string size(const std::string& name) const {
    return std::to_string(fs::file_size(bbs.upload(name)));
  }
  Bbs bbs;
};

TEST_F(Record, MixedBatchReadFromAPipe) {
  makeZip(bbs.upload("ALPHA.ZIP"), {{"FILE_ID.DIZ", "Alpha\r\nsecond line\r\n"}});
  makeZip(bbs.upload("BETA.ZIP"), {{"README.TXT", "no description\r\n"}});
  // This member exists but holds no bytes, unlike BETA.ZIP, which has no such member. The archive
  // is still published, only without an entry, so the totals are 2 moved (ALPHA and EMPTY) and 3
  // processed.
  makeZip(bbs.upload("EMPTY.ZIP"), {{"FILE_ID.DIZ", ""}, {"X.TXT", "x"}});
  const std::map<std::string, std::string> sizes = {{"ALPHA.ZIP", size("ALPHA.ZIP")},
                                                    {"BETA.ZIP", size("BETA.ZIP")},
                                                    {"EMPTY.ZIP", size("EMPTY.ZIP")}};

  const CapturedResult result = runKelpra();
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output, "");
  const std::vector<std::string> expected = {
      "kelpra: run with the configuration " + config(),
      "kelpra: ALPHA.ZIP, " + sizes.at("ALPHA.ZIP") +
          " bytes: to the upload directory with an entry of 2 lines",
      "kelpra: BETA.ZIP, " + sizes.at("BETA.ZIP") +
          " bytes: to the failed directory, no FILE_ID.DIZ member",
      "kelpra: EMPTY.ZIP, " + sizes.at("EMPTY.ZIP") +
          " bytes: to the upload directory, empty description, no entry",
      "kelpra: 2 files moved, 3 files processed",
  };
  EXPECT_EQ(recordLines(result.error), expected);
}

TEST_F(Record, JournalStreamOfAnotherFileKeepsTheStamp) {
  makeZip(bbs.upload("BETA.ZIP"), {{"README.TXT", "no description\r\n"}});
  // The journal is recognised by standard error's own device and inode.
  const CapturedResult elsewhere = runKelpra({{"JOURNAL_STREAM", "1:2"}});
  // The stamps are checked inside recordLines; the 3 lines are the configuration, BETA.ZIP and the
  // totals.
  EXPECT_EQ(recordLines(elsewhere.error).size(), 3u);
}

TEST_F(Record, FatalLinesNameTheArchive) {
  put(bbs.upload("BAD.ZIP"), "not an archive at all");
  const std::string badSize = size("BAD.ZIP");
  CapturedResult result = runKelpra();
  std::vector<std::string> lines = recordLines(result.error);
  ASSERT_EQ(lines.size(), 4u) << result.error;
  EXPECT_EQ(lines[1], "kelpra: BAD.ZIP, " + badSize +
                          " bytes: to the failed directory, its member headers do not read");
  EXPECT_EQ(lines[2], "kelpra: stopped with error 3 (Error : ZIP File Read Error.): BAD.ZIP, " +
                          badSize + " bytes, its member headers do not read");
  // The archive that stops the run is counted neither as moved nor as processed, although it went
  // to the failed directory.
  EXPECT_EQ(lines[3], "kelpra: 0 files moved, 0 files processed");
  EXPECT_EQ(result.output, "KELPRA v 1.0\r\n\r\nError : ZIP File Read Error.\r\n");

  // If BAD.ZIP were still waiting, the second run could stop at it again and not reach GOOD.ZIP.
  EXPECT_FALSE(fs::exists(bbs.upload("BAD.ZIP")));
  makeZip(bbs.upload("GOOD.ZIP"), {{"FILE_ID.DIZ", "Good\r\n"}});
  const std::string goodSize = size("GOOD.ZIP");
  // With the upload directory gone, the copy of GOOD.ZIP fails, which gives error 8.
  fs::remove_all(bbs / "files");
  result = runKelpra();
  lines = recordLines(result.error);
  ASSERT_EQ(lines.size(), 3u) << result.error;
  EXPECT_EQ(lines[1],
            "kelpra: stopped with error 8 (FILECOPY Error - Upload File Path): GOOD.ZIP, " +
                goodSize + " bytes, could not be copied into ..\\FILES");
}

TEST_F(Record, NoRecordOnTheScreensOwnTerminal) {
  if (!terminal::tmuxAvailable()) GTEST_SKIP() << "tmux is not installed";
  makeZip(bbs.upload("ALPHA.ZIP"), {{"FILE_ID.DIZ", "Alpha\r\n"}});
  makeZip(bbs.upload("BETA.ZIP"), {{"README.TXT", "none\r\n"}});
  terminal::RunOptions options;
  options.workingDirectory = (bbs / "incoming").string();
  for (const auto& [name, value] : bbs.environment()) options.environment.push_back({name, value});
  // Standard output goes to a file, so the screen checked below has to reach the terminal by
  // another way, and a record on standard error would show up in the pane.
  options.standardOutput = (bbs / "stdout.txt").string();
  const terminal::Pane pane = terminal::runInTerminal({binary("kelpra"), config()}, options);
  ASSERT_TRUE(pane.finished) << pane.text();
  EXPECT_EQ(pane.exitStatus, 0);
  EXPECT_EQ(pane.text().find("kelpra:"), std::string::npos) << pane.text();
  EXPECT_EQ(pane.rowText(1), "KELPRA v 1.0");
  // The count is right-aligned in columns 3 and 4, so the 2 processed archives put their digit in
  // column 4.
  EXPECT_EQ(pane.at(11, 4).glyph, "2") << pane.text();
  EXPECT_TRUE(fs::exists(bbs / "files" / "ALPHA.ZIP"));
}

}  // namespace
