#pragma once
// One member header as the walk reads it: the 128 bytes that start at the
// header's position. Every field is little-endian and unsigned. Fixed offsets
// are checked when the code is compiled; a text taken at a computed offset is
// cut at the end of the buffer, so no field read ever leaves these 128 bytes.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "archives/little_endian.h"

namespace archives {

inline constexpr std::size_t headerSize = 128;

inline constexpr std::size_t gatheredNameWidth = 12;

struct Header {
  std::array<uint8_t, headerSize> bytes{};
  // A name put together from bytes beyond these 128 (LZH levels 2 and 3
  // keep folder and name in extended headers): its first 12 bytes, and its
  // whole length, 0 when the header gave none.
  std::array<char, gatheredNameWidth> gatheredName{};
  uint16_t gatheredLength = 0;

  template <std::size_t Offset>
  uint8_t byteAt() const {
    static_assert(Offset < headerSize);
    return bytes[Offset];
  }

  template <std::size_t Offset>
  uint16_t word() const {
    static_assert(Offset + 2 <= headerSize);
    return littleEndian16(bytes.data() + Offset);
  }

  template <std::size_t Offset>
  uint32_t dword() const {
    static_assert(Offset + 4 <= headerSize);
    return littleEndian32(bytes.data() + Offset);
  }

  // Up to `length` bytes from `offset`, cut at the end of the buffer.
  std::string_view text(std::size_t offset, std::size_t length) const {
    if (offset >= headerSize) return {};
    if (length > headerSize - offset) length = headerSize - offset;
    return {reinterpret_cast<const char*>(bytes.data()) + offset, length};
  }

  // The number of bytes before the first NUL among the `limit` bytes at
  // `offset` (cut at the end of the buffer); `npos` when none is NUL.
  std::size_t nulEndedLength(std::size_t offset, std::size_t limit) const {
    const std::string_view field = text(offset, limit);
    std::size_t i = 0;
    if constexpr (std::endian::native == std::endian::little) {
      // Eight bytes at a time (the walk takes a name from every header): the
      // lowest byte that the zero-byte test flags is the first NUL.
      for (; i + 8 <= field.size(); i += 8) {
        uint64_t word;
        std::memcpy(&word, field.data() + i, sizeof word);
        const uint64_t zeros = (word - 0x0101010101010101u) & ~word & 0x8080808080808080u;
        if (zeros != 0) return i + static_cast<std::size_t>(std::countr_zero(zeros)) / 8;
      }
    }
    for (; i < field.size(); ++i) {
      if (field[i] == '\0') return i;
    }
    return npos;
  }
  static constexpr std::size_t npos = std::string_view::npos;
};

}  // namespace archives
