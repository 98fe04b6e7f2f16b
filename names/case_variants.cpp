#include "names/case_variants.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

#include "names/ascii_case.h"

namespace dos {
namespace {

// Beyond this the variants are never worth it (an 8.3 name has at most 11).
constexpr std::size_t mostLetters = 12;

// The size a directory reports per entry: tmpfs gives 20 bytes, ext4 20 to
// 24 for a short name in whole blocks, so a small or thinned-out ext4
// directory is taken for larger than it is; the margin below absorbs that.
constexpr off_t bytesPerEntry = 20;

// Measured: a listed entry costs 0.3-0.4 us (kernel and keeping its name)
// on tmpfs and ext4; a lookup of a missing name 1.4 us on tmpfs, 0.5 us on
// ext4. Ten estimated entries per variant keeps the lookups at half the
// listing or less on tmpfs and on an ext4 directory half as full as its size
// suggests.
constexpr std::uint64_t entriesPerVariant = 10;

}  // namespace

bool variantsCheaperThanListing(off_t directorySize, std::string_view name) {
  const std::size_t letters = std::count_if(name.begin(), name.end(), isAsciiLetter);
  if (letters > mostLetters) return false;
  const std::uint64_t variants = std::uint64_t{1} << letters;
  const std::uint64_t entries = static_cast<std::uint64_t>(directorySize / bytesPerEntry);
  return variants * entriesPerVariant <= entries;
}

std::optional<std::vector<std::string>> caseVariantsPresent(const std::string& hostDirectory,
                                                            std::string_view name, bool firstOnly) {
  const int directory = ::open(hostDirectory.empty() ? "." : hostDirectory.c_str(),
                               O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory < 0) return std::nullopt;
  std::vector<std::size_t> letterAt;
  for (std::size_t i = 0; i < name.size(); ++i)
    if (isAsciiLetter(name[i])) letterAt.push_back(i);
  std::vector<std::string> present;
  std::string variant(name);
  const std::uint64_t variants = std::uint64_t{1} << letterAt.size();
  // Bit k of `lower`, counted from the top, puts the k-th letter in lower
  // case: counting up walks the variants in byte order.
  for (std::uint64_t lower = 0; lower < variants; ++lower) {
    for (std::size_t k = 0; k < letterAt.size(); ++k) {
      const bool small = (lower >> (letterAt.size() - 1 - k)) & 1;
      const char upper = upperCaseByte(variant[letterAt[k]]);
      variant[letterAt[k]] = small ? static_cast<char>(upper - 'A' + 'a') : upper;
    }
    struct stat status;
    if (::fstatat(directory, variant.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
    present.push_back(variant);
    if (firstOnly) break;
  }
  ::close(directory);
  return present;
}

}  // namespace dos
