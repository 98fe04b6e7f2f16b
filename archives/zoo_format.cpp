// ZOO: an archive header that points to the first directory entry, and a
// chain of directory entries, each pointing to the next; the entry that
// ends the chain has next 0. Deleted members stay in the chain, marked.
//
// Archive header:
//   offset  width  field
//   0       20     text "ZOO 2.10 Archive." and padding (not read)
//   20      4      tag 0xDC 0xA7 0xC4 0xFD
//   24      4      offset of the first directory entry
//
// Directory entry:
//   offset  width  field
//   0       4      tag 0xDC 0xA7 0xC4 0xFD
//   4       2      entry type, method (not read)
//   6       4      next: offset of the next entry; 0 ends the chain
//   10      20     data offset, date, time, CRC, sizes, versions (not read)
//   30      1      deleted flag, 1 for a deleted member
//   31      7      (not read)
//   38      13     member name, ended by NUL

#include "archives/formats.h"
#include "archives/walk_step.h"

namespace archives {
namespace {

constexpr std::size_t archiveTagOffset = 20;
constexpr std::size_t firstEntryOffset = 24;

constexpr std::size_t entryTagOffset = 0;
constexpr std::size_t nextOffset = 6;
constexpr std::size_t deletedOffset = 30;
constexpr std::size_t nameOffset = 38;
constexpr std::size_t nameWidth = 13;

constexpr uint32_t tag = 0xFDC4A7DC;
constexpr uint8_t deleted = 1;

bool firstHeaderAccepted(const Header& header) { return header.dword<archiveTagOffset>() == tag; }

// Offsets become 1-based positions.
uint32_t firstEntryPosition(const Header& header) { return header.dword<firstEntryOffset>() + 1; }

uint32_t nextPosition(const Header& header, uint32_t) { return header.dword<nextOffset>() + 1; }

bool isMemberHeader(const Header& header) {
  return header.dword<entryTagOffset>() == tag && header.dword<nextOffset>() != 0;
}

// The entry that ends the chain.
bool isArchiveEnd(const Header& header) {
  return header.dword<entryTagOffset>() == tag && header.dword<nextOffset>() == 0;
}

MemberNameField memberName(const Header& header) {
  if (header.byteAt<deletedOffset>() == deleted) return {};
  return nulEndedName(header, nameOffset, nameWidth);
}

}  // namespace

const FormatRules zooRules{
    .firstHeaderAccepted = firstHeaderAccepted,
    .firstEntryPosition = firstEntryPosition,
    .memberName = memberName,
    .stepToMatchingMember = stepToMatchingMember<nextPosition, isMemberHeader, memberName>,
    .isArchiveEnd = isArchiveEnd};

}  // namespace archives
