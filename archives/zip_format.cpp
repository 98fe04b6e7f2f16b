// ZIP: the local file headers, each followed by its compressed data; the
// central directory after the last member begins with another signature,
// which ends the walk.
//
//   offset  width  field
//   0       4      signature "PK" 3 4
//   4       14     version, flags, method, time, date, CRC (not read)
//   18      4      compressed size (0 when bit 3 of the flags says the
//                  sizes follow the data in a descriptor)
//   22      4      uncompressed size (not read)
//   26      2      name length n
//   28      2      extra field length m
//   30      n      member name
//   30+n    m      extra field
//
// The header occupies 30 + n + m bytes. A member written with a data
// descriptor has compressed size 0 here, so the next position falls into
// its data and the walk ends after it.

#include "archives/formats.h"
#include "archives/walk_step.h"

namespace archives {
namespace {

constexpr std::size_t signatureOffset = 0;
constexpr std::size_t compressedSizeOffset = 18;
constexpr std::size_t nameLengthOffset = 26;
constexpr std::size_t extraLengthOffset = 28;
constexpr std::size_t nameOffset = 30;

constexpr uint32_t localHeaderSignature = 0x04034B50;  // "PK" 3 4
constexpr uint32_t fixedPartLength = 30;

bool isMemberHeader(const Header& header) {
  return header.dword<signatureOffset>() == localHeaderSignature;
}

std::optional<uint32_t> noEntryJump(const Header&) { return std::nullopt; }

uint32_t nextPosition(const Header& header, uint32_t position) {
  return position + fixedPartLength + header.word<nameLengthOffset>() +
         header.word<extraLengthOffset>() + header.dword<compressedSizeOffset>();
}

MemberNameField memberName(const Header& header) {
  return storedName(header, nameOffset, header.word<nameLengthOffset>());
}

}  // namespace

const FormatRules zipRules{
    isMemberHeader, noEntryJump, nextPosition,
    isMemberHeader, memberName,  stepToMatchingMember<nextPosition, isMemberHeader, memberName>};

}  // namespace archives
