#include "upload/copy_buffer.h"

namespace upload {
namespace {

constexpr long fullBuffer = 4096;
constexpr long keptFree = 612;
constexpr long step = 512;

}  // namespace

int16_t copyBufferSize(long freeMemory) {
  if (freeMemory > fullBuffer) return fullBuffer;
  // Less than one step beyond the reserve: the rule would give 0 or, below
  // 101 bytes, a negative size.
  if (freeMemory < keptFree + step) return 0;
  return static_cast<int16_t>((freeMemory - keptFree) / step * step);
}

}  // namespace upload
