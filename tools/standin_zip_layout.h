#pragma once
// Signatures and little-endian fields of the zip format.

#include <cstddef>
#include <cstdint>
#include <string>

namespace standin {

inline constexpr uint32_t localSignature = 0x04034b50;         // PK 03 04
inline constexpr uint32_t centralSignature = 0x02014b50;       // PK 01 02
inline constexpr uint32_t endSignature = 0x06054b50;           // PK 05 06
inline constexpr uint32_t zip64EndSignature = 0x06064b50;      // PK 06 06
inline constexpr uint32_t zip64LocatorSignature = 0x07064b50;  // PK 06 07
inline constexpr uint16_t zip64ExtraId = 0x0001;

// Local header (30 bytes + name + extra field, then the data):
//   0 signature   4 needed (2)   6 flags (2)   8 method (2)  10 time (2)
//  12 date (2)   14 CRC-32 (4)  18 compressed size (4)  22 size (4)
//  26 name length (2)  28 extra length (2)  30 name
inline constexpr std::size_t localHeaderLength = 30;

// Central directory record (46 bytes + name + extra field + comment):
//   0 signature   4 made by (2)   6 needed (2)   8 flags (2)  10 method (2)
//  12 time (2)  14 date (2)  16 CRC-32 (4)  20 compressed size (4)  24 size (4)
//  28 name length (2)  30 extra length (2)  32 comment length (2)
//  34 disk (2)  36 internal attributes (2)  38 external attributes (4)
//  42 local header offset (4)  46 name
inline constexpr std::size_t centralHeaderLength = 46;

// A 32-bit size or offset of all ones: the figure is in the Zip64 field.
inline constexpr uint32_t inZip64Field = 0xFFFFFFFF;

inline constexpr uint16_t flagEncrypted = 0x0001;
inline constexpr uint16_t flagDataDescriptor = 0x0008;  // sizes after the data
inline constexpr uint16_t methodStored = 0;
inline constexpr uint16_t methodDeflated = 8;

// Callers bound `at` against the text first.
inline uint16_t readLittle16(const std::string& bytes, std::size_t at) {
  return static_cast<uint16_t>(static_cast<unsigned char>(bytes[at]) |
                               static_cast<unsigned char>(bytes[at + 1]) << 8);
}
inline uint32_t readLittle32(const std::string& bytes, std::size_t at) {
  return readLittle16(bytes, at) | static_cast<uint32_t>(readLittle16(bytes, at + 2)) << 16;
}
inline uint64_t readLittle64(const std::string& bytes, std::size_t at) {
  return readLittle32(bytes, at) | static_cast<uint64_t>(readLittle32(bytes, at + 4)) << 32;
}

inline void appendLittle(std::string& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}
inline void writeLittle(std::string& out, std::size_t at, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

}  // namespace standin
