#pragma once
// One member header as the walk reads it: the 128 bytes that start at the
// header's position. Every field is little-endian and unsigned. Fixed offsets
// are checked when the code is compiled; a text taken at a computed offset is
// cut at the end of the buffer, so no field read ever leaves these 128 bytes.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace archives {

inline constexpr std::size_t headerSize = 128;

struct Header {
  std::array<uint8_t, headerSize> bytes{};

  // Before every read: bytes the file does not supply stay blanks.
  void fillWithBlanks() { bytes.fill(' '); }

  template <std::size_t Offset>
  uint8_t byteAt() const {
    static_assert(Offset < headerSize);
    return bytes[Offset];
  }

  template <std::size_t Offset>
  uint16_t word() const {
    static_assert(Offset + 2 <= headerSize);
    return static_cast<uint16_t>(bytes[Offset] | bytes[Offset + 1] << 8);
  }

  template <std::size_t Offset>
  uint32_t dword() const {
    static_assert(Offset + 4 <= headerSize);
    return static_cast<uint32_t>(bytes[Offset]) | static_cast<uint32_t>(bytes[Offset + 1]) << 8 |
           static_cast<uint32_t>(bytes[Offset + 2]) << 16 |
           static_cast<uint32_t>(bytes[Offset + 3]) << 24;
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
