#pragma once
// What the stand-ins read and write of the zip format beyond the records
// of archives/zip_records.h: the local header, and little-endian fields
// put into text.

#include <cstddef>
#include <cstdint>
#include <string>

#include "archives/little_endian.h"
#include "archives/zip_records.h"

namespace standin {

namespace zip = archives::zip;

// Local header (30 bytes + name + extra field, then the data):
//   0 signature 50 4B 03 04   4 needed (2)   6 flags (2)   8 method (2)
//  10 time (2)  12 date (2)  14 CRC-32 (4)  18 compressed size (4)  22 size (4)
//  26 name length (2)  28 extra length (2)  30 name
inline constexpr uint32_t localSignature = 0x04034b50;
inline constexpr std::size_t localHeaderLength = 30;
inline constexpr std::size_t localFlagsOffset = 6;
inline constexpr std::size_t localNameLengthOffset = 26;
inline constexpr std::size_t localExtraLengthOffset = 28;

inline constexpr uint16_t flagEncrypted = 0x0001;
inline constexpr uint16_t flagDataDescriptor = 0x0008;  // sizes after the data
inline constexpr uint16_t methodStored = 0;
inline constexpr uint16_t methodDeflated = 8;

// The bytes of a text read from a file, for the decoders.
inline const uint8_t* bytesOf(const std::string& text) {
  return reinterpret_cast<const uint8_t*>(text.data());
}

inline void appendLittle(std::string& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}
inline void writeLittle(std::string& out, std::size_t at, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

}  // namespace standin
