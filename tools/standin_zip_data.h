#pragma once
// A member's data: where its record lies in the file, and its bytes
// unpacked (stored or deflated) with the CRC-32 and size checked.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/standin_file.h"
#include "tools/standin_zip.h"

namespace standin {

struct MemberRecord {
  uint64_t dataStart = 0;  // after the local header
  uint64_t end = 0;        // after the data and any data descriptor
};

// Reads the member's local header; false, with `problem`, unless the header,
// data and data descriptor lie before the central directory.
bool locateMember(const InputFile& file, const CentralDirectory& directory, const ZipMember& member,
                  MemberRecord& record, std::string& problem);

// Locates every member, `records` in central directory order, and checks
// that no two records share a byte: several directory records naming one
// local header, or a member's data reaching into the next member's header,
// would have a rewrite copy the same bytes again and again. False, with
// `problem` naming the members by their place in the directory, otherwise.
bool locateMembers(const InputFile& file, const CentralDirectory& directory,
                   std::vector<MemberRecord>& records, std::string& problem);

// Hands the member's bytes in order to `sink` (which returns false to stop).
// False, with `problem`, when the member cannot be unpacked, also when the
// data ends early, runs past its declared size, or fails its CRC-32: the
// sink may have had bytes by then, so it must not keep them. A stop by the
// sink is false too, `problem` then meaning nothing.
using ByteSink = std::function<bool(const char* bytes, std::size_t length)>;
bool unpackMember(const InputFile& file, const CentralDirectory& directory, const ZipMember& member,
                  const ByteSink& sink, std::string& problem);

}  // namespace standin
