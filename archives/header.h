#pragma once
// One member header as the walk reads it: the 128 bytes that start at the
// header's position. Every field is little-endian and unsigned. Fixed offsets
// are checked when the code is compiled; a text taken at a computed offset is
// cut at the end of the buffer, so no field read ever leaves these 128 bytes.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "archives/little_endian.h"

namespace archives {

inline constexpr std::size_t headerSize = 128;

// What a listing shows of a member name: its first 12 bytes.
inline constexpr std::size_t memberNameWidth = 12;

struct Header {
  std::array<uint8_t, headerSize> bytes{};
  // A name put together from bytes beyond these 128 (LZH levels 2 and 3
  // keep folder and name in extended headers): its first 12 bytes, and its
  // whole length, 0 when the header gave none.
  std::array<char, memberNameWidth> gatheredName{};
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
    return text(offset, limit).find('\0');
  }
  static constexpr std::size_t npos = std::string_view::npos;
};

}  // namespace archives
