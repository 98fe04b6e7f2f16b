#pragma once
// A scratch directory for one test: made under the system's temporary
// directory, optionally entered, and on destruction left (the previous
// current directory restored) and removed with everything in it.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace testing_support {

class ScopedTempDir {
 public:
  enum class Enter { no, yes };

  // Never "kelpra" alone: kelpra-XXXXXX is the name of a run's private room,
  // which a run removes once no run holds it.
  explicit ScopedTempDir(std::string_view prefix = "kelpra-test", Enter enter = Enter::no) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    // Without its directory no test can run; a test framework assertion
    // cannot be raised from a constructor.
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
    if (enter == Enter::yes) {
      previous_ = std::filesystem::current_path();
      std::filesystem::current_path(path_);
    }
  }
  ~ScopedTempDir() {
    std::error_code ignored;
    if (!previous_.empty()) std::filesystem::current_path(previous_, ignored);
    // A test that took its own permissions away still leaves nothing behind.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  ScopedTempDir(const ScopedTempDir&) = delete;
  ScopedTempDir& operator=(const ScopedTempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  std::filesystem::path previous_;  // empty unless entered
};

}  // namespace testing_support
