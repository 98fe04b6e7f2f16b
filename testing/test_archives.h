#pragma once
// Test support: archive headers built byte by byte, for what real archivers
// cannot write (damaged sizes, empty names, old ARC methods).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace archives::testing {

inline std::string le16(uint16_t v) {
  return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
}
inline std::string le32(uint32_t v) { return le16(v & 0xFFFF) + le16(v >> 16); }

// A NUL-padded fixed field; a longer text is kept whole (no NUL then).
inline std::string field(std::string_view text, std::size_t width) {
  std::string f(text);
  if (f.size() < width) f.resize(width, '\0');
  return f;
}

// ARC: marker, method, 13-byte name, compressed size, date, time, CRC, and
// (except method 1) the uncompressed size; then the data.
inline std::string arcMember(std::string_view name, std::string_view data, uint8_t method = 2,
                             uint32_t sizeField = UINT32_MAX) {
  std::string h = "\x1a";
  h += static_cast<char>(method);
  h += field(name, 13).substr(0, 13);
  h += le32(sizeField == UINT32_MAX ? static_cast<uint32_t>(data.size()) : sizeField);
  h += std::string(6, '\0');
  if (method != 1) h += le32(static_cast<uint32_t>(data.size()));
  return h + std::string(data);
}
inline std::string arcEnd() { return std::string("\x1a\0", 2); }

// LZH level 0.
inline std::string lzhMember(std::string_view name, std::string_view data) {
  std::string h;
  h += static_cast<char>(22 + name.size());
  h += '\0';
  h += "-lh0-";
  h += le32(static_cast<uint32_t>(data.size())) + le32(static_cast<uint32_t>(data.size()));
  h += le32(0) + std::string("\x20\0", 2);
  h += static_cast<char>(name.size());
  h += std::string(name) + le16(0);
  return h + std::string(data);
}
inline std::string lzhEnd() { return std::string(1, '\0'); }

inline std::string zipMember(std::string_view name, std::string_view data,
                             std::string_view extra = "", uint32_t sizeField = UINT32_MAX) {
  std::string h = "PK\x03\x04";
  h += le16(10) + le16(0) + le16(0) + le16(0) + le16(0) + le32(0);
  h += le32(sizeField == UINT32_MAX ? static_cast<uint32_t>(data.size()) : sizeField);
  h += le32(static_cast<uint32_t>(data.size()));
  h += le16(static_cast<uint16_t>(name.size())) + le16(static_cast<uint16_t>(extra.size()));
  return h + std::string(name) + std::string(extra) + std::string(data);
}
inline std::string zipCentralDirectory() {
  return "PK\x01\x02" + std::string(42, '\0') + "PK\x05\x06" + std::string(18, '\0');
}

// ZIP written as a stream: flag bit 3, sizes 0 in the local header, and a
// descriptor after the data (with or without its signature).
inline std::string zipStreamedMember(std::string_view name, std::string_view data,
                                     bool descriptorSignature = true) {
  std::string h = "PK\x03\x04";
  h += le16(20) + le16(8) + le16(0) + le16(0) + le16(0) + le32(0) + le32(0) + le32(0);
  h += le16(static_cast<uint16_t>(name.size())) + le16(0) + std::string(name) + std::string(data);
  if (descriptorSignature) h += "PK\x07\x08";
  const auto size = static_cast<uint32_t>(data.size());
  return h + le32(0) + le32(size) + le32(size);
}

struct ZipRecord {
  std::string name;
  uint32_t localOffset;
  uint32_t compressedSize;
  std::string extra = "";                                   // a Zip64 extra field, say
  std::optional<uint32_t> uncompressedSize = std::nullopt;  // the compressed size if not given
};

// The central directory and its end record; `directoryOffset` as stated.
inline std::string zipDirectory(const std::vector<ZipRecord>& records, uint32_t directoryOffset,
                                std::string_view comment = "") {
  std::string d;
  for (const ZipRecord& r : records) {
    d += "PK\x01\x02" + le16(20) + le16(20) + le16(8) + le16(0) + le16(0) + le16(0) + le32(0);
    d += le32(r.compressedSize) + le32(r.uncompressedSize.value_or(r.compressedSize));
    d += le16(static_cast<uint16_t>(r.name.size())) + le16(static_cast<uint16_t>(r.extra.size()));
    d += le16(0) + le16(0) + le16(0) + le32(0) + le32(r.localOffset) + r.name + r.extra;
  }
  const auto count = static_cast<uint16_t>(records.size());
  return d + "PK\x05\x06" + le16(0) + le16(0) + le16(count) + le16(count) +
         le32(static_cast<uint32_t>(d.size())) + le32(directoryOffset) +
         le16(static_cast<uint16_t>(comment.size())) + std::string(comment);
}

// LZH level 2: base header, then the extended headers for the name and,
// when given, the folder (its parts ended by 0xFF).
inline std::string lzhLevel2Member(std::string_view name, std::string_view folder,
                                   std::string_view data) {
  std::vector<std::string> extensions{std::string(1, '\x00') + le16(0)};
  if (!name.empty()) extensions.push_back("\x01" + std::string(name));
  if (!folder.empty()) extensions.push_back("\x02" + std::string(folder));
  std::string tail;
  for (std::size_t i = 0; i < extensions.size(); ++i) {
    const std::size_t next = i + 1 < extensions.size() ? extensions[i + 1].size() + 2 : 0;
    tail += extensions[i] + le16(static_cast<uint16_t>(next));
  }
  std::string h = le16(0) + "-lh0-" + le32(static_cast<uint32_t>(data.size())) +
                  le32(static_cast<uint32_t>(data.size())) + le32(0) + "\x20\x02" + le16(0) + "U" +
                  le16(static_cast<uint16_t>(extensions[0].size() + 2)) + tail;
  // Writers keep the low byte of the size from reading as the end mark.
  if ((h.size() & 0xFF) == 0) h += '\0';
  h.replace(0, 2, le16(static_cast<uint16_t>(h.size())));
  return h + std::string(data);
}

// ZOO: the 28 bytes of the archive header that matter, and a 51-byte
// directory entry.
inline std::string zooArchiveHeader(uint32_t firstEntry) {
  return field("ZOO 2.10 Archive.\x1a", 20) + le32(0xFDC4A7DC) + le32(firstEntry);
}
inline std::string zooEntry(uint32_t next, std::string_view name, bool deleted = false) {
  std::string e = le32(0xFDC4A7DC) + std::string("\x02\x00", 2) + le32(next);
  e += std::string(20, '\0');
  e += deleted ? '\x01' : '\0';
  e += std::string(7, '\0');
  return e + field(name, 13).substr(0, 13);
}

// ARJ: `nameArea` is what follows the fixed part (name, NUL, comment, NUL).
inline std::string arjHeader(uint8_t fileType, std::string_view nameArea,
                             std::string_view data = "", uint8_t fixedPart = 30) {
  std::string fixed(fixedPart, '\0');
  fixed[0] = static_cast<char>(fixedPart);
  fixed[6] = static_cast<char>(fileType);
  const std::string size = le32(static_cast<uint32_t>(data.size()));
  fixed.replace(12, 4, size);
  const auto s = static_cast<uint16_t>(fixed.size() + nameArea.size());
  return "\x60\xEA" + le16(s) + fixed + std::string(nameArea) + le32(0) + le16(0) +
         std::string(data);
}
inline std::string arjMain() { return arjHeader(2, std::string("T.ARJ\0\0", 7)); }
// File type 0 binary, 1 text, 3 a folder entry.
inline std::string arjFile(std::string_view name, std::string_view data, uint8_t fileType = 0) {
  return arjHeader(fileType, std::string(name) + std::string(2, '\0'), data);
}
inline std::string arjEnd() { return std::string("\x60\xEA\0\0", 4); }

}  // namespace archives::testing
