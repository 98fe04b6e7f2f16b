#pragma once
// The size of the copy buffer for a given free working memory.

#include <cstdint>

namespace upload {

// 4096 bytes when more than 4096 are free; otherwise as much as leaves 612
// bytes free, in steps of 512. Below 1124 free bytes the answer is 0, which
// no copy can use (never negative, however little is free).
int16_t copyBufferSize(long freeMemory);

// A buffer of this size or smaller cannot be used for a copy.
inline constexpr int16_t smallestUnusableBuffer = 64;

}  // namespace upload
