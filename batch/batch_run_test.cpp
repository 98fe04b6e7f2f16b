#include "batch/batch_run.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>

#include "batch/status_screen.h"
#include "dos/text.h"
#include "types/error_code.h"

namespace {

constexpr uint8_t lit = 10;
constexpr uint8_t pending = 12;

struct FakeArchive {
  std::string name;
  std::vector<std::string> members;
  bool descriptionExtracted = true;  // FILE_ID.DIZ there after the extraction
  ErrorCode moveFails = 0;           // the move raises this code
  int16_t countStatus = 0;
  bool beingWritten = false;  // another process still writes it
};

// The other subsystems, played by a recording stand-in.
class FakeParts : public batch::BatchParts {
 public:
  std::vector<FakeArchive> archives;
  std::vector<std::string> calls;
  std::string configSearched;
  std::map<std::string, std::vector<uint8_t>> marksAtMove;  // step marks when moved
  dos::Screen* screen = nullptr;
  std::set<std::size_t> tableSizes;

  std::string findOnPath(std::string_view fileName) override {
    configSearched = fileName;
    return "FOUND\\" + std::string(fileName);
  }
  Settings loadSettings(std::string_view configName) override {
    calls.push_back("loadSettings " + std::string(configName));
    return Settings{};
  }
  int16_t scanArchives(std::string_view pattern, ArchiveTable& table) override {
    calls.push_back("scan " + std::string(pattern));
    for (const FakeArchive& archive : archives)
      table.push_back({dos::padRight(archive.name, 12), 1000, "03-05-93"});
    return static_cast<int16_t>(table.size());
  }
  const FakeArchive& archive(std::string_view name) const {
    for (const FakeArchive& a : archives)
      if (a.name == name) return a;
    throw std::runtime_error("no such archive");
  }
  void countMembers(std::string_view name, int16_t& count, int16_t& status) override {
    calls.push_back("count " + std::string(name));
    count = static_cast<int16_t>(archive(name).members.size());
    status = archive(name).countStatus;
  }
  void listMembers(std::string_view name, std::vector<std::string>& names, int16_t& count,
                   int16_t& status) override {
    calls.push_back("list " + std::string(name));
    tableSizes.insert(names.size());
    EXPECT_EQ(names.size(), static_cast<std::size_t>(count));
    const auto& members = archive(name).members;
    for (std::size_t i = 0; i < names.size(); ++i) names[i] = dos::padRight(members[i], 12);
    status = 0;
  }
  std::vector<PassedOver> passedOverArchives(std::string_view) override { return {}; }
  bool archiveBeingWritten(std::string_view name) override { return archive(name).beingWritten; }
  std::optional<DescriptionLines> extractDescription(const Settings&, std::string_view name,
                                                     ExtractionReport&) override {
    calls.push_back("extract " + std::string(name));
    if (!archive(name).descriptionExtracted) return std::nullopt;
    return DescriptionLines{"A description"};
  }
  FileListAppend writeFileListEntry(const Settings&, const ArchiveEntry& entry,
                                    const DescriptionLines&) override {
    calls.push_back("entry " + dos::trimTrailingBlanks(entry.name));
    FileListAppend append;
    append.appended = true;
    return append;
  }
  void withdrawFileListEntry(const Settings&, const FileListAppend& append) override {
    calls.push_back(append.appended ? "withdraw entry" : "withdraw nothing");
  }
  void stampArchiveDate(const Settings&, std::string_view name, std::string_view date) override {
    calls.push_back("stamp " + std::string(name) + " " + std::string(date));
  }
  void moveArchive(const Settings&, std::string_view name, MoveTarget target) override {
    calls.push_back("move " + std::string(name) + " " + std::to_string(static_cast<int>(target)));
    std::vector<uint8_t>& marks = marksAtMove[std::string(name)];
    for (int row = 6; row <= 9; ++row) marks.push_back(screen->attributeAt(row, 3));
    if (archive(name).moveFails != 0) fatalError(archive(name).moveFails);
  }
};

struct LoopRun {
  FakeParts parts;
  dos::Screen screen{25};
  std::ostringstream out;
  int status = -1;

  LoopRun() { parts.screen = &screen; }
  void operator()(std::string_view tail) { status = batch::runBatch(tail, screen, out, parts); }
  std::string counter(int row) const { return screen.rowText(row).substr(2, 4); }
};

std::string errorExitBytes(std::string_view message) {
  return "KELPRA v 1.0\r\n\r\n" + std::string(message) + "\r\n";
}

TEST(BatchRun, EmptyOrBlankTailEndsWithErrorOne) {
  for (const char* tail : {"", "   ", " \t \t"}) {
    LoopRun run;
    run(tail);
    EXPECT_EQ(run.out.str(), errorExitBytes("Error : No command line parms.")) << tail;
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.screen.cursorVisible());
    EXPECT_TRUE(run.parts.calls.empty()) << "nothing read before the tail is checked";
  }
}

TEST(BatchRun, TailIsTrimmedButNeverSplit) {
  const std::pair<const char*, const char*> cases[] = {
      {"  KELPRA.CFG  ", "KELPRA.CFG"},
      {"\tA.CFG /X", "A.CFG /X"},
      {"cfg.txt", "cfg.txt"},
  };
  for (const auto& [tail, name] : cases) {
    LoopRun run;
    run.parts.archives = {{"A.ZIP", {"X"}}};
    run(tail);
    EXPECT_EQ(run.parts.configSearched, name);
    EXPECT_EQ(run.parts.calls.front(), "loadSettings FOUND\\" + std::string(name));
  }
}

TEST(BatchRun, NoArchivesEndsWithErrorTwoAfterTheTitle) {
  LoopRun run;
  run("K.CFG");
  EXPECT_EQ(run.out.str(), errorExitBytes("Error : No ZIP files in current DIR."));
  EXPECT_EQ(run.parts.calls, (std::vector<std::string>{"loadSettings FOUND\\K.CFG", "scan *.zip"}));
  EXPECT_EQ(run.screen.rowText(1), std::string(80, ' ')) << "the error exit clears the title";
}

TEST(BatchRun, FiveArchivesThreeWithDescriptions) {
  LoopRun run;
  run.parts.archives = {
      {"A.ZIP", {"README.TXT", "FILE_ID.DIZ"}},
      {"B.ZIP", {"README.TXT"}},
      {"C.ZIP", {"FILE_ID.DIZ", "FILE_ID.DIZ"}},
      {"D.ZIP", {"file_id.diz", "GAMES/FILE_ID"}},
      {"E.ZIP", {"FILE_ID.DIZ"}},
  };
  run("K.CFG");
  EXPECT_EQ(run.out.str(), "");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.counter(10), " 3  ");
  EXPECT_EQ(run.counter(11), " 5  ");
  EXPECT_EQ(run.screen.cursorRow(), 13);
  EXPECT_EQ(run.screen.cursorColumn(), 1);
  EXPECT_TRUE(run.screen.cursorVisible());

  const std::vector<std::string> expected = {
      "loadSettings FOUND\\K.CFG",
      "scan *.zip",
      "count A.ZIP",
      "list A.ZIP",
      "extract A.ZIP",
      "entry A.ZIP",
      "stamp A.ZIP 03-05-93",
      "move A.ZIP 2",
      "count B.ZIP",
      "list B.ZIP",
      "move B.ZIP 3",
      "count C.ZIP",
      "list C.ZIP",
      "extract C.ZIP",
      "entry C.ZIP",
      "stamp C.ZIP 03-05-93",
      "move C.ZIP 2",
      "count D.ZIP",
      "list D.ZIP",
      "move D.ZIP 3",
      "count E.ZIP",
      "list E.ZIP",
      "extract E.ZIP",
      "entry E.ZIP",
      "stamp E.ZIP 03-05-93",
      "move E.ZIP 2",
  };
  EXPECT_EQ(run.parts.calls, expected);
  EXPECT_EQ(run.parts.tableSizes, (std::set<std::size_t>{1, 2}));
  EXPECT_EQ(run.parts.marksAtMove["A.ZIP"], (std::vector<uint8_t>{lit, lit, lit, lit}));
  EXPECT_EQ(run.parts.marksAtMove["B.ZIP"], (std::vector<uint8_t>{lit, lit, pending, pending}));
  EXPECT_EQ(run.screen.rowText(4).substr(29, 12), "E.ZIP       ");
}

TEST(BatchRun, AbsentDescriptionGoesToTheFailedDirectory) {
  LoopRun run;
  run.parts.archives = {{"A.ZIP", {"FILE_ID.DIZ"}, /*descriptionExtracted=*/false}};
  run("K.CFG");
  EXPECT_EQ(run.parts.calls.back(), "move A.ZIP 3");
  EXPECT_EQ(run.parts.marksAtMove["A.ZIP"], (std::vector<uint8_t>{lit, lit, lit, pending}));
  EXPECT_EQ(run.counter(10), " 0  ");
  EXPECT_EQ(run.counter(11), " 1  ");
}

TEST(BatchRun, FatalErrorInTheMiddleKeepsEarlierWork) {
  LoopRun run;
  run.parts.archives = {
      {"A.ZIP", {"FILE_ID.DIZ"}},
      {"B.ZIP", {"FILE_ID.DIZ"}, true, errors::uploadCopyFailed},
      {"C.ZIP", {"FILE_ID.DIZ"}},
  };
  run("K.CFG");
  EXPECT_EQ(run.out.str(), errorExitBytes("FILECOPY Error - Upload File Path"));
  EXPECT_EQ(run.status, 0);
  const std::vector<std::string> tail(run.parts.calls.end() - 5, run.parts.calls.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"extract B.ZIP", "entry B.ZIP", "stamp B.ZIP 03-05-93",
                                            "move B.ZIP 2", "withdraw entry"}));
  EXPECT_EQ(std::count(run.parts.calls.begin(), run.parts.calls.end(), "count C.ZIP"), 0);
}

TEST(BatchRun, UploadStillBeingWrittenIsLeftUncounted) {
  LoopRun run;
  run.parts.archives = {{"A.ZIP", {"FILE_ID.DIZ"}}, {"B.ZIP", {"FILE_ID.DIZ"}}};
  run.parts.archives[0].beingWritten = true;
  run("K.CFG");
  EXPECT_EQ(std::count(run.parts.calls.begin(), run.parts.calls.end(), "count A.ZIP"), 0);
  EXPECT_EQ(run.parts.calls.back(), "move B.ZIP 2");
  EXPECT_EQ(run.counter(10), " 1  ");
  EXPECT_EQ(run.counter(11), " 1  ");
}

TEST(BatchRun, MemberReadFailureIsErrorThree) {
  LoopRun run;
  run.parts.archives = {{"A.ZIP", {}, true, 0, /*countStatus=*/-1}};
  run("K.CFG");
  EXPECT_EQ(run.out.str(), errorExitBytes("Error : ZIP File Read Error."));
}

TEST(BatchRun, CommandTailJoinsArgumentsWithSingleBlanks) {
  const char* argv[] = {"kelpra", "A.CFG", "/X", ""};
  EXPECT_EQ(batch::commandTail(3, argv), "A.CFG /X");
  EXPECT_EQ(batch::commandTail(1, argv), "");
  const char* emptyArgument[] = {"kelpra", ""};
  EXPECT_EQ(batch::commandTail(2, emptyArgument), "");
}

}  // namespace
