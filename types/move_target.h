#pragma once

#include <cstdint>

// Destination of a move: 2 the upload directory, 3 the failed directory.
enum class MoveTarget : int16_t { upload = 2, failed = 3 };
