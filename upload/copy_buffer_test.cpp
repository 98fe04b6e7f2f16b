/*
 * Checks copyBufferSize against a table of free-memory values and the sizes they must give, from
 * LONG_MIN to LONG_MAX.
 */
#include "upload/copy_buffer.h"

#include <gtest/gtest.h>

#include <climits>

namespace upload {
namespace {

TEST(CopyBufferSize, EveryStepOfTheRuleAtBothEnds) {
  struct Case {
    long freeMemory;
    int16_t size;
  };
  // Neighbouring rows pin each edge: 3684 - 612 = 3072 is six whole steps of 512, while 3683
  // leaves 3071, five steps, so 2560.
  const Case cases[] = {
      {LONG_MAX, 4096},
      {1000000, 4096},
      {4097, 4096},
      {4096, 3072},
      {3684, 3072},
      {3683, 2560},
      {3172, 2560},
      {3171, 2048},
      {2660, 2048},
      {2659, 1536},
      {2148, 1536},
      {2147, 1024},
      {1636, 1024},
      {1635, 512},
      {1124, 512},
      {1123, 0},
      {612, 0},
      {101, 0},
      // Below 101 the rule itself would give a negative size.
      {100, 0},
      {0, 0},
      {-1, 0},
      {LONG_MIN, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(copyBufferSize(c.freeMemory), c.size) << c.freeMemory;
}

}  // namespace
}  // namespace upload
