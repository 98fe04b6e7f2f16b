// kelpra --check against a real run: on two copies of the same board, the
// fate the check gives each upload is what the run then does, line for line
// of the run's record.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "testing/e2e_support.h"

namespace {

using namespace e2e;

// The record's lines without their stamps and leads.
std::vector<std::string> runRecord(const std::string& error) {
  std::vector<std::string> lines;
  std::istringstream text(error);
  for (std::string line; std::getline(text, line);) {
    const std::size_t at = line.find("kelpra: ");
    if (at != std::string::npos) lines.push_back(line.substr(at + 8));
  }
  return lines;
}

// The record's lines as the check shows them: led by two blanks, where the
// changes a run would make are led by four.
std::vector<std::string> checkRecord(const std::string& output) {
  std::vector<std::string> lines;
  std::istringstream text(output);
  bool inLoop = false;
  for (std::string line; std::getline(text, line);) {
    if (line == "what a run would do, in its own words:") inLoop = true;
    if (inLoop && line.rfind("  ", 0) == 0 && line.rfind("    ", 0) != 0 &&
        line.rfind("  problem:", 0) != 0 && line.rfind("  warning:", 0) != 0)
      lines.push_back(line.substr(2));
  }
  return lines;
}

void configure(Bbs& bbs, const std::string& three, const std::string& four, const std::string& five,
               const std::string& six, const std::string& end = "\r\n") {
  put(bbs / "kelpra.cfg", "Board" + end + end + three + end + four + end + five + end + six + end +
                              "1" + end + end + "14" + end + "24" + end + "32" + end + "34" + end +
                              "O" + end);
}

void described(Bbs& bbs, const std::string& name, const std::string& text = "Described\r\n") {
  makeZip(bbs.upload(name), {{"FILE_ID.DIZ", text}, {"X.TXT", name}});
  setTime(bbs.upload(name), 1996, 4, 12);
}

void undescribed(Bbs& bbs, const std::string& name) {
  makeZip(bbs.upload(name), {{"README.TXT", name}});
  setTime(bbs.upload(name), 1996, 4, 12);
}

struct Board {
  const char* what;
  void (*make)(Bbs& bbs);
  const char* heldOpen = nullptr;  // an upload a writer still holds
};

const Board boards[] = {
    {"described, undescribed, empty description",
     [](Bbs& bbs) {
       described(bbs, "ALPHA.ZIP", "Alpha\r\n  by nobody\r\n");
       undescribed(bbs, "BETA.ZIP");
       described(bbs, "EMPTY.ZIP", "");
     }},
    {"damaged first",
     [](Bbs& bbs) {
       put(bbs.upload("AAA.ZIP"), "PK\x01\x02 this is no local header");
       described(bbs, "LATER.ZIP");
     }},
    {"names taken in the upload and failed directories",
     [](Bbs& bbs) {
       described(bbs, "ALPHA.ZIP");
       described(bbs, "GAMMA.ZIP");
       undescribed(bbs, "BETA.ZIP");
       undescribed(bbs, "DELTA.ZIP");
       put(bbs / "files" / "alpha.zip", "another file");
       fs::copy_file(bbs.upload("GAMMA.ZIP"), bbs / "files" / "GAMMA.ZIP");
       put(bbs / "failed" / "BETA.ZIP", "another file");
       fs::copy_file(bbs.upload("DELTA.ZIP"), bbs / "failed" / "DELTA.ZIP");
     }},
    {"lines ended by LF alone",
     [](Bbs& bbs) {
       configure(bbs, "..\\FILES.BBS", "..\\FILES", "..\\FAILED", "..\\BIN", "\n");
       described(bbs, "ALPHA.ZIP");
     }},
    {"missing upload directory",
     [](Bbs& bbs) {
       undescribed(bbs, "ALPHA.ZIP");
       described(bbs, "BETA.ZIP");
       fs::remove_all(bbs / "files");
     }},
    {"missing failed directory",
     [](Bbs& bbs) {
       described(bbs, "ALPHA.ZIP");
       undescribed(bbs, "BETA.ZIP");
       fs::remove_all(bbs / "failed");
     }},
    {"read-only file list",
     [](Bbs& bbs) {
       described(bbs, "ALPHA.ZIP");
       chmod((bbs / "FILES.BBS").c_str(), 0444);
     }},
    {"file list in a missing directory",
     [](Bbs& bbs) {
       configure(bbs, "..\\NODIR\\FILES.BBS", "..\\FILES", "..\\FAILED", "..\\BIN");
       described(bbs, "ALPHA.ZIP");
     }},
    {"PKZIP in the upload area",
     [](Bbs& bbs) {
       configure(bbs, "..\\FILES.BBS", "..\\FILES", "..\\FAILED", ".");
       put(bbs.upload("PKZIP.EXE"), "#!/bin/sh\nexit 0\n");
       chmod(bbs.upload("PKZIP.EXE").c_str(), 0755);
       described(bbs, "ALPHA.ZIP");
     }},
    {"an upload still being written",
     [](Bbs& bbs) {
       described(bbs, "ALPHA.ZIP");
       described(bbs, "BUSY.ZIP");
     },
     "BUSY.ZIP"},
    {"case twins and names DOS cannot hold",
     [](Bbs& bbs) {
       described(bbs, "FOO.ZIP", "Upper\r\n");
       described(bbs, "foo.zip", "Lower\r\n");
       described(bbs, "long-name.zip");
     }},
    {"long names whose first aliases the destinations hold",
     [](Bbs& bbs) {
       described(bbs, "door-kit-v2.1.zip");
       undescribed(bbs, "Trader 3.zip");
       put(bbs / "files" / "door-k~1.zip", "another file");
       put(bbs / "failed" / "TRADER~1.ZIP", "another file");
     }},
    {"a published file uploaded again, a file with another name",
     [](Bbs& bbs) {
       described(bbs, "PUB.ZIP");
       fs::copy_file(bbs.upload("PUB.ZIP"), bbs / "files" / "PUB.ZIP");
       put(bbs / "FILES.BBS", "PUB.ZIP  1  Published\r\nOLD.ZIP  2  Later\r\n");
       described(bbs, "HARD.ZIP");
       fs::create_hard_link(bbs.upload("HARD.ZIP"), bbs / "hard.zip");
     }},
    {"no upload", [](Bbs&) {}},
};

TEST(CheckAgainstARun, EachUploadsFateIsWhatTheRunDoes) {
  for (const Board& board : boards) {
    Bbs checked;
    board.make(checked);
    Bbs ran;
    // The same board, byte for byte and with the same times.
    for (const auto& entry : fs::directory_iterator(ran.root())) fs::remove_all(entry.path());
    ASSERT_EQ(
        run({"/bin/cp", "-a", (checked.root() / ".").string(), ran.root().string()}, checked.root())
            .status,
        0);
    std::vector<int> writers;
    if (board.heldOpen != nullptr) {
      for (const Bbs* bbs : {&checked, &ran})
        writers.push_back(open(bbs->upload(board.heldOpen).c_str(), O_WRONLY | O_APPEND));
    }
    const CapturedResult check = runCapturingError({binary("kelpra"), "--check", "..\\KELPRA.CFG"},
                                                   checked / "incoming", checked.environment());
    const CapturedResult real = runCapturingError({binary("kelpra"), "..\\KELPRA.CFG"},
                                                  ran / "incoming", ran.environment());
    for (const int writer : writers) close(writer);
    EXPECT_EQ(checkRecord(check.output), runRecord(real.error)) << board.what << "\ncheck:\n"
                                                                << check.output << "\nrun:\n"
                                                                << real.error;
  }
}

}  // namespace
