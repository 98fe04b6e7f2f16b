// kelpra --check against a real run: on two copies of the same board, the
// fate the check gives each upload is what the run then does, line for line
// of the run's record, and PKZIP would run as often as the run starts it.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <regex>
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
    // Whatever stands before the marker is cut, and a line without the marker is dropped, so other
    // output on standard error never enters the comparison. The 8 is the length of "kelpra: ": a
    // line "stamp kelpra: ALPHA.ZIP, moved" gives "ALPHA.ZIP, moved".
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
  // Lines led by two blanks may also stand above the heading; nothing counts until the heading has
  // been met.
  bool inLoop = false;
  for (std::string line; std::getline(text, line);) {
    if (line == "what a run would do, in its own words:") inLoop = true;
    // A line led by four blanks also begins with two, hence the second test. Problem and warning
    // lines share the two-blank lead and have to be named to be left out, since they are the
    // check's own remarks.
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

// The member X.TXT holds the upload's own name, so two uploads with the same description still
// differ in their bytes. That matters where a board asks whether a name is taken by the same file
// or by another one.
void described(Bbs& bbs, const std::string& name, const std::string& text = "Described\r\n") {
  makeZip(bbs.upload(name), {{"FILE_ID.DIZ", text}, {"X.TXT", name}});
  setTime(bbs.upload(name), 1996, 4, 12);
}

void undescribed(Bbs& bbs, const std::string& name) {
  makeZip(bbs.upload(name), {{"README.TXT", name}});
  setTime(bbs.upload(name), 1996, 4, 12);
}

// `make` is a plain function pointer, so the lambdas in the table cannot capture anything and
// reach the board only through their argument.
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
       // The text begins with PK but not with the signature of a local header, so reading the
       // members fails. LATER.ZIP is there so that the check and the run must also agree on an
       // upload that is in order.
       put(bbs.upload("AAA.ZIP"), "PK\x01\x02 this is no local header");
       described(bbs, "LATER.ZIP");
     }},
    {"names taken in the upload and failed directories",
     [](Bbs& bbs) {
       described(bbs, "ALPHA.ZIP");
       described(bbs, "GAMMA.ZIP");
       undescribed(bbs, "BETA.ZIP");
       undescribed(bbs, "DELTA.ZIP");
       // Each directory gets one name held by a different file and one held by an identical copy:
       // ALPHA and GAMMA for the upload directory, BETA and DELTA for the failed one. The
       // lower-case alpha.zip is the same name as ALPHA.ZIP to DOS, though not to the file system
       // here.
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
       // One upload is bound for each destination, so the board shows what the missing directory
       // does to both kinds.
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
    {"file list with / in a missing directory",
     [](Bbs& bbs) {
       // The path has forward slashes and lower case, while the other lines keep the DOS form.
       configure(bbs, "../nodir/FILES.BBS", "..\\FILES", "..\\FAILED", "..\\BIN");
       described(bbs, "ALPHA.ZIP");
       described(bbs, "EMPTY.ZIP", "");
     }},
    {"read-only file list in a read-only directory",
     [](Bbs& bbs) {
       configure(bbs, "..\\LISTS\\FILES.BBS", "..\\FILES", "..\\FAILED", "..\\BIN");
       put(bbs / "LISTS" / "FILES.BBS", "");
       chmod((bbs / "LISTS" / "FILES.BBS").c_str(), 0444);
       // The directory is closed last: with mode 0555 an ordinary user could no longer create the
       // list inside it.
       chmod((bbs / "LISTS").c_str(), 0555);
       described(bbs, "ALPHA.ZIP");
       described(bbs, "BETA.ZIP");
     }},
    {"PKZIP in the upload area",
     [](Bbs& bbs) {
       configure(bbs, "..\\FILES.BBS", "..\\FILES", "..\\FAILED", ".");
       put(bbs.upload("PKZIP.EXE"), "#!/bin/sh\necho started >> \"$PKZIP_STARTS\"\n");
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
       // Two files on a file system that tells case apart, but one name to DOS. The third name has
       // nine characters before the dot, one more than DOS holds.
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
       // PUB.ZIP is already published with the same bytes and has an entry, followed by a later
       // one. HARD.ZIP has a second link outside the incoming directory, so removing the upload
       // would not remove the file.
       described(bbs, "PUB.ZIP");
       fs::copy_file(bbs.upload("PUB.ZIP"), bbs / "files" / "PUB.ZIP");
       put(bbs / "FILES.BBS", "PUB.ZIP  1  Published\r\nOLD.ZIP  2  Later\r\n");
       described(bbs, "HARD.ZIP");
       fs::create_hard_link(bbs.upload("HARD.ZIP"), bbs / "hard.zip");
     }},
    {"no upload", [](Bbs&) {}},
};

// The board's PKZIP, noting each start in the file $PKZIP_STARTS.
void notePkzipStarts(Bbs& bbs) {
  // Call this before the board is copied, so that both boards carry the same script. The script
  // reads $PKZIP_STARTS only when it starts, which lets each run name its own count file, and then
  // hands its arguments unchanged to the real program.
  const fs::path pkzip = bbs / "bin" / "pkzip";
  if (!fs::exists(pkzip)) return;
  put(pkzip,
      "#!/bin/sh\necho started >> \"$PKZIP_STARTS\"\nexec '" + binary("pkzip") + "' \"$@\"\n");
  chmod(pkzip.c_str(), 0755);
}

// Counts lines, not occurrences: a line that holds the part twice adds one.
int linesHolding(const std::string& text, const std::string& part) {
  int lines = 0;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines += line.find(part) != std::string::npos;
  return lines;
}

// Entries in every file list under `root`: lines that begin an entry.
int entriesUnder(const fs::path& root) {
  // The search goes through subdirectories because some boards keep their list in one.
  // Continuation lines begin with a blank and an end-of-file mark with 0x1A, so an entry of three
  // lines counts once.
  int entries = 0;
  for (const auto& file : fs::recursive_directory_iterator(root)) {
    if (!file.is_regular_file() || file.path().filename() != "FILES.BBS") continue;
    std::istringstream lines(contentOf(file.path()));
    for (std::string line; std::getline(lines, line);)
      if (!line.empty() && line[0] != ' ' && line[0] != '\x1a') ++entries;
  }
  return entries;
}

// Uploads the run left in the incoming directory after its loop gave them a
// line of their own (under their DOS names, which the boards' uploads bear).
int uploadsLeft(const fs::path& incoming, const std::vector<std::string>& record) {
  int left = 0;
  for (const auto& file : fs::directory_iterator(incoming)) {
    const std::string name = file.path().filename().string();
    for (const std::string& line : record) {
      // The comma and blank after the name keep one upload's name from matching a longer one. The
      // break counts an upload once even if the record has several lines for it.
      if (line.rfind(name + ", ", 0) == 0) {
        ++left;
        break;
      }
    }
  }
  return left;
}

// The check's lines from the loop on.
std::vector<std::string> loopLines(const std::string& output) {
  std::vector<std::string> lines;
  std::istringstream text(output);
  bool inLoop = false;
  for (std::string line; std::getline(text, line);) {
    // The line is stored before the heading is looked for, so the heading itself stays out.
    if (inLoop) lines.push_back(line);
    if (line == "what a run would do, in its own words:") inLoop = true;
  }
  return lines;
}

// Read top down: the start line first, every change under the line of its
// upload, and a last line that says no more than the run did. `checked` is
// the board the check left as it was.
void readsTopDown(const Board& board, const CapturedResult& check, const fs::path& checked,
                  const fs::path& ran, const std::vector<std::string>& record) {
  // The assertion that follows guards the calls of front() and back(). A fatal failure leaves only
  // this function; the caller goes on with its other expectations.
  const std::vector<std::string> lines = loopLines(check.output);
  ASSERT_FALSE(lines.empty()) << board.what;
  if (!record.empty()) {
    EXPECT_EQ(lines.front(), "  " + record.front()) << board.what;
  }
  for (std::size_t i = 1; i < lines.size(); ++i) {
    if (lines[i].rfind("    ", 0) != 0) continue;
    // The line above may be the upload's line or another change of the same upload, as four blanks
    // also begin with two. The "run with" line has the same lead but belongs to no upload.
    const std::string& above = lines[i - 1];
    EXPECT_TRUE(above.rfind("  ", 0) == 0 && above.rfind("  run with", 0) != 0)
        << board.what << ": a change above its upload's line\n"
        << check.output;
  }
  const std::string& result = lines.back();
  ASSERT_EQ(result.rfind("result: ", 0), 0u) << board.what;
  // The exit status must be zero exactly when the last line says one of these two things.
  const bool clean = result.find("would go through") != std::string::npos ||
                     result.find("no \"*.zip\" upload waits") != std::string::npos;
  EXPECT_EQ(check.status == 0, clean) << board.what << "\n" << check.output;
  std::smatch counts;
  // A result without counts skips this part. "2 entries written, none left" gives 2 and "none",
  // read as 0; "1 entry written, 3 uploads left" gives 1 and 3.
  if (std::regex_search(result, counts,
                        std::regex(R"((\d+) entr(y|ies) written, (none|\d+)( uploads?)? left)"))) {
    // The checked board still holds the lists as they were before the run, so the difference is
    // what the run added: 3 entries against 2 means 1 written. `ran` is the incoming directory,
    // hence its parent.
    EXPECT_EQ(std::stoi(counts[1]), entriesUnder(ran.parent_path()) - entriesUnder(checked))
        << board.what;
    EXPECT_EQ(counts[3] == "none" ? 0 : std::stoi(counts[3]), uploadsLeft(ran, record))
        << board.what << "\n"
        << check.output;
  }
}

TEST(CheckAgainstARun, EachUploadsFateIsWhatTheRunDoes) {
  for (const Board& board : boards) {
    Bbs checked;
    board.make(checked);
    notePkzipStarts(checked);
    // A new board comes with its own files. They are all removed before the copy, or a directory
    // that `make` took away would still exist here.
    Bbs ran;
    // The same board, byte for byte and with the same times.
    for (const auto& entry : fs::directory_iterator(ran.root())) fs::remove_all(entry.path());
    // The "/." copies the contents rather than the directory itself. With -a, modes, times and
    // hard links survive, and several boards depend on them.
    ASSERT_EQ(
        run({"/bin/cp", "-a", (checked.root() / ".").string(), ran.root().string()}, checked.root())
            .status,
        0);
    // The files are opened after the copy, since an open descriptor belongs to one file and is not
    // copied with it. Append mode without truncation leaves the bytes alone.
    std::vector<int> writers;
    if (board.heldOpen != nullptr) {
      for (const Bbs* bbs : {&checked, &ran})
        writers.push_back(open(bbs->upload(board.heldOpen).c_str(), O_WRONLY | O_APPEND));
    }
    // The count files lie outside both boards, so they cannot be taken for part of one.
    const Scratch starts;
    auto environment = [&starts](const Bbs& bbs, const char* who) {
      std::map<std::string, std::string> variables = bbs.environment();
      variables["PKZIP_STARTS"] = (starts / who).string();
      return variables;
    };
    const CapturedResult check =
        runCapturingError({binary("kelpra"), "--check", "..\\KELPRA.CFG"}, checked / "incoming",
                          environment(checked, "check"));
    const CapturedResult real = runCapturingError({binary("kelpra"), "..\\KELPRA.CFG"},
                                                  ran / "incoming", environment(ran, "run"));
    // The writers stay open until both programs have ended; closing earlier would free the upload
    // for one of them.
    for (const int writer : writers) close(writer);
    EXPECT_EQ(checkRecord(check.output), runRecord(real.error)) << board.what << "\ncheck:\n"
                                                                << check.output << "\nrun:\n"
                                                                << real.error;
    readsTopDown(board, check, checked.root(), ran / "incoming", runRecord(real.error));
    // The count file appears with the first start, so its absence proves that the check started no
    // PKZIP through the noted scripts.
    EXPECT_FALSE(fs::exists(starts / "check")) << board.what;
    // No file means no start, which has to equal zero announcements.
    EXPECT_EQ(linesHolding(check.output, "would run on it"),
              fs::exists(starts / "run") ? linesHolding(contentOf(starts / "run"), "started") : 0)
        << board.what << "\n"
        << check.output;
  }
}

}  // namespace
