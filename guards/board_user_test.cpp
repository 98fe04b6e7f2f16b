#include "guards/board_user.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "testing/scoped_temp_dir.h"

namespace dos {
namespace {

namespace fs = std::filesystem;

constexpr unsigned nobody = 65534;

// Root's check of a board that belongs to nobody: the places are judged as
// nobody would find them, the way there included.
TEST(BoardUser, RootJudgesForTheOwnerOfTheIncomingDirectory) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to stand in for another user";
  testing_support::ScopedTempDir board("kelpra-board", testing_support::ScopedTempDir::Enter::yes);
  const fs::path root = board.path();
  ::chmod(root.c_str(), 0755);
  for (const char* name : {"own", "roots", "open"}) std::ofstream(root / name) << "x";
  fs::create_directories(root / "closed" / "inner");
  ::chmod((root / "closed").c_str(), 0700);
  ::chmod((root / "closed" / "inner").c_str(), 0777);
  ::chmod((root / "open").c_str(), 0666);
  ::chown((root / "own").c_str(), nobody, nobody);
  ASSERT_EQ(::chown(root.c_str(), nobody, nobody), 0);

  const BoardUser user = boardUser();
  ASSERT_TRUE(user.standsInForRoot);
  EXPECT_EQ(user.uid, nobody);
  EXPECT_EQ(user.name, "nobody");
  if (!userMayWrite(user, root.string()))
    GTEST_SKIP() << "the way to the temporary directory is closed to nobody";
  EXPECT_EQ(ownerOf((root / "roots").string()), "root");
  EXPECT_EQ(ownerOf((root / "gone").string()), "");

  const std::pair<const char*, bool> places[] = {
      {"own", true}, {"roots", false},        {"open", true},
      {".", true},   {"closed/inner", false},  // searching "closed" is denied on the way
  };
  for (const auto& [place, may] : places)
    EXPECT_EQ(userMayWrite(user, (root / place).string()), may) << place;

  // Root's own board is judged as root.
  ASSERT_EQ(::chown(root.c_str(), 0, 0), 0);
  EXPECT_FALSE(boardUser().standsInForRoot);
  EXPECT_TRUE(userMayWrite(boardUser(), (root / "roots").string()));
}

}  // namespace
}  // namespace dos
