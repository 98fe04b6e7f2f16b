#include "dos/free_memory.h"

#include "dos/injection.h"

namespace dos {
namespace {

constexpr long plentifulMemory = 655360;

}  // namespace

long freeWorkingMemory() {
  if (const std::optional<long> fixed = injectedFreeMemory()) return *fixed;
  return plentifulMemory;
}

}  // namespace dos
