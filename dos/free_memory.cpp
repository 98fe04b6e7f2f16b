/*
 * Answers with the injected figure, or 655360 bytes when there is none.
 */
#include "dos/free_memory.h"

#include "dos/injection.h"

namespace dos {
namespace {

constexpr long plentifulMemory = 655360;

}  // namespace

long freeWorkingMemory() { return injectedFreeMemory().value_or(plentifulMemory); }

}  // namespace dos
