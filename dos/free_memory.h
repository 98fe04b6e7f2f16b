#pragma once
// The free working memory that sizes a copy's buffer.

namespace dos {

// In bytes. On this host memory is plentiful (the figure is above 4096);
// tests and benchmarks fix it (injection.h).
long freeWorkingMemory();

}  // namespace dos
