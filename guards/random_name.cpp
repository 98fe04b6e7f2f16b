#include "guards/random_name.h"

#include <sys/random.h>
#include <time.h>
#include <unistd.h>

namespace dos {

std::string randomName(std::string_view prefix) {
  static constexpr std::string_view letters =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char random[6] = {};
  // The host's random bytes fail only where there are none (an old kernel):
  // the clock and the process then make the name, which a create that
  // refuses an existing name makes safe to try again.
  if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    const auto mixed = static_cast<unsigned long long>(now.tv_nsec) * 2654435761ULL ^
                       static_cast<unsigned long long>(::getpid());
    for (std::size_t i = 0; i < sizeof random; ++i)
      random[i] = static_cast<unsigned char>(mixed >> (8 * i));
  }
  std::string name(prefix);
  for (const unsigned char byte : random) name += letters[byte % letters.size()];
  return name;
}

}  // namespace dos
