// Nothing published without its entry: whole runs of the built kelpra on
// boards whose file list cannot take an entry (read-only, in a missing
// directory, on a full file system, locked by another run past the wait).
// The described upload stays in the incoming directory as it came, with a
// record line that says why; once the list is mended, one run lists and
// moves it once. An upload with an empty description moves as before.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <set>

#include "testing/e2e_support.h"

namespace {

using namespace e2e;

// Everything a case sets up and later mends.
struct Board {
  Bbs bbs;
  fs::path list = bbs / "FILES.BBS";  // the host file the configuration names
  int lockHolder = -1;
  bool mounted = false;

  ~Board() {
    if (lockHolder >= 0) close(lockHolder);
    if (mounted) umount((bbs / "full").c_str());
  }

  // Today's date fixed, so a stamp would show on the upload's time.
  void configure(const std::string& line3) {
    put(bbs / "kelpra.cfg",
        "Board\r\n\r\n" + line3 +
            "\r\n..\\FILES\r\n..\\FAILED\r\n..\\BIN\r\n1\r\n\r\n14\r\n24\r\n32\r\n"
            "34\r\nT\r\n");
  }

  CapturedResult runKelpra() {
    std::map<std::string, std::string> environment = bbs.environment();
    environment["KELPRA_TODAY"] = "2001-09-30";
    return runCapturingError({binary("kelpra"), (bbs / "kelpra.cfg").string()}, bbs / "incoming",
                             environment);
  }
};

struct Trouble {
  const char* what;
  // Spoils the list; an empty answer when it could, else why the case is skipped.
  std::function<std::string(Board&)> spoil;
  std::function<void(Board&)> mend;
  const char* why;        // the cause the record line gives
  bool checkSees = true;  // --check foretells it
};

// Fills the file system under `directory` to its last block.
void fill(const fs::path& directory) {
  const int filler = open((directory / "filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const std::string block(4096, 'f');
  while (write(filler, block.data(), block.size()) > 0) {
  }
  while (write(filler, block.data(), 1) > 0) {
  }
  close(filler);
}

const Trouble troubles[] = {
    {"read-only list",
     [](Board& board) {
       chmod(board.list.c_str(), 0444);
       return std::string();
     },
     [](Board& board) { chmod(board.list.c_str(), 0644); },
     "the file list could not be opened or created (access denied: read-only, or not a file)"},
    {"missing list directory",
     [](Board& board) {
       board.configure("..\\LISTS\\FILES.BBS");
       board.list = board.bbs / "LISTS" / "FILES.BBS";
       return std::string();
     },
     [](Board& board) { fs::create_directory(board.bbs / "LISTS"); },
     "the file list could not be opened or created (path not found: a directory on the way is "
     "missing)"},
    {"list on a full file system",
     [](Board& board) {
       const fs::path full = board.bbs / "full";
       fs::create_directory(full);
       if (mount("tmpfs", full.c_str(), "tmpfs", 0, "size=16k") != 0)
         return std::string("no tmpfs can be mounted here (needs root)");
       board.mounted = true;
       board.configure("..\\FULL\\FILES.BBS");
       board.list = full / "FILES.BBS";
       // Empty, so the entry needs a block of its own.
       put(board.list, "");
       fill(full);
       return std::string();
     },
     [](Board& board) { fs::remove(board.bbs / "full" / "filler"); },
     "writing it failed (the disk is full), and what was written was taken out again"},
    {"list locked by another run past the wait",
     [](Board& board) {
       board.lockHolder = open(board.list.c_str(), O_RDWR | O_CLOEXEC);
       struct flock whole {};
       whole.l_type = F_WRLCK;
       whole.l_whence = SEEK_SET;
       if (board.lockHolder < 0 || fcntl(board.lockHolder, F_OFD_SETLK, &whole) != 0)
         return std::string("the file list cannot be locked here");
       return std::string();
     },
     [](Board& board) {
       close(board.lockHolder);
       board.lockHolder = -1;
     },
     "another run held the file list locked for over 10 seconds", false},
};

std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++count;
  return count;
}

void waitsThenMovesOnce(const Trouble& trouble) {
  Board board;
  board.configure("..\\FILES.BBS");
  makeZip(board.bbs.upload("ALPHA.ZIP"), {{"FILE_ID.DIZ", "Alpha\r\n  by nobody\r\n"}});
  makeZip(board.bbs.upload("EMPTY.ZIP"), {{"FILE_ID.DIZ", ""}, {"X.TXT", "x"}});
  for (const char* name : {"ALPHA.ZIP", "EMPTY.ZIP"}) setTime(board.bbs.upload(name), 1996, 4, 12);
  if (const std::string why = trouble.spoil(board); !why.empty()) GTEST_SKIP() << why;
  const std::string bytes = contentOf(board.bbs.upload("ALPHA.ZIP"));
  const std::string size = std::to_string(bytes.size());
  const std::string listBefore = contentOf(board.list);
  struct stat before {};
  ASSERT_EQ(stat(board.bbs.upload("ALPHA.ZIP").c_str(), &before), 0);

  // The check says beforehand what the run then does, and fails the board;
  // a lock held now may be let go before a run: the check only warns of it.
  std::map<std::string, std::string> environment = board.bbs.environment();
  environment["KELPRA_TODAY"] = "2001-09-30";
  const CapturedResult check =
      runCapturingError({binary("kelpra"), "--check", (board.bbs / "kelpra.cfg").string()},
                        board.bbs / "incoming", environment);
  const std::string waits = "ALPHA.ZIP, " + size +
                            " bytes: stays in the current directory, not stamped, as its entry "
                            "of 2 lines did not reach the file list: " +
                            trouble.why + "; it waits for a run that can write the entry\n";
  if (trouble.checkSees) {
    EXPECT_EQ(check.status, 1) << trouble.what << "\n" << check.output;
    EXPECT_NE(check.output.find("  " + waits), std::string::npos) << trouble.what << "\n"
                                                                  << check.output;
  } else {
    EXPECT_NE(check.output.find("warning: another run holds it locked now"), std::string::npos)
        << trouble.what << "\n"
        << check.output;
  }

  const CapturedResult first = board.runKelpra();
  EXPECT_EQ(first.status, 0);
  EXPECT_EQ(first.output, "") << trouble.what;
  EXPECT_NE(first.error.find("kelpra: " + waits), std::string::npos) << trouble.what << "\n"
                                                                     << first.error;
  EXPECT_NE(first.error.find("kelpra: 1 file moved, 2 files processed"), std::string::npos)
      << first.error;
  // Whole, unstamped, unpublished; the empty description went as before.
  EXPECT_EQ(contentOf(board.bbs.upload("ALPHA.ZIP")), bytes) << trouble.what;
  struct stat after {};
  ASSERT_EQ(stat(board.bbs.upload("ALPHA.ZIP").c_str(), &after), 0);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec) << trouble.what << ": stamped";
  EXPECT_EQ(namesIn(board.bbs / "files"), std::set<std::string>{"EMPTY.ZIP"}) << trouble.what;
  if (fs::exists(board.list)) {
    EXPECT_EQ(contentOf(board.list), listBefore) << trouble.what;
  }

  trouble.mend(board);
  const CapturedResult second = board.runKelpra();
  EXPECT_NE(second.error.find("kelpra: ALPHA.ZIP, " + size +
                              " bytes: to the upload directory with an entry of 2 lines"),
            std::string::npos)
      << trouble.what << "\n"
      << second.error;
  EXPECT_EQ(namesIn(board.bbs / "incoming"), std::set<std::string>{}) << trouble.what;
  EXPECT_EQ(namesIn(board.bbs / "files"), (std::set<std::string>{"ALPHA.ZIP", "EMPTY.ZIP"}));
  EXPECT_EQ(contentOf(board.bbs / "files" / "ALPHA.ZIP"), bytes);
  const std::string list = contentOf(board.list);
  EXPECT_EQ(occurrences(list, "ALPHA.ZIP"), 1u) << trouble.what << "\n" << list;
  EXPECT_NE(list.find(entry("ALPHA.ZIP", static_cast<long>(bytes.size()), "09-30-01",
                            {"Alpha", "  by nobody"})),
            std::string::npos)
      << trouble.what << "\n"
      << list;
  EXPECT_EQ(occurrences(list, "EMPTY.ZIP"), 0u) << trouble.what;
}

TEST(EntryWaits, UploadWhoseListCannotTakeItsEntryWaitsAndMovesOnceAfterTheMend) {
  for (std::size_t i = 0; i + 1 < std::size(troubles); ++i) {
    SCOPED_TRACE(troubles[i].what);
    waitsThenMovesOnce(troubles[i]);
  }
}

// Apart, as the run waits out the lock's 10 seconds.
TEST(EntryWaits, UploadWhoseListStaysLockedWaitsAndMovesOnceAfterTheLockGoes) {
  waitsThenMovesOnce(troubles[std::size(troubles) - 1]);
}

}  // namespace
