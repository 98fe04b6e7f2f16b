#include "archives/walk.h"

#include <array>

#include "archives/name_spec.h"
#include "dos/text.h"

namespace archives {
namespace {

// Tried in this order on a name without a ".".
constexpr std::array<std::string_view, 6> completions{".ZIP", ".LZH", ".ARC",
                                                      ".PAK", ".ZOO", ".ARJ"};

// The cursor's spec as the step to the next member uses it.
std::string walkSpec(const std::string& cursorSpec) { return dos::trimTrailingBlanks(cursorSpec); }

}  // namespace

int Catalogue::readHeader(Header& header) {
  header.fillWithBlanks();
  std::size_t count = 0;
  const int status = cursor_.file.readBytes(header.bytes.data(), header.bytes.size(), count);
  if (status == -1 && count > 0) return walkStatus::onMember;
  return status;
}

bool Catalogue::currentMatches(std::string_view spec) const {
  const MemberNameField field = memberName();
  return field.length != 0 && nameMatchesSpec(spec, field.name);
}

void Catalogue::openArchive(std::string_view givenName, std::string_view givenSpec,
                            WalkStatus& status) {
  status = walkStatus::onMember;
  const std::string_view spec = givenSpec.substr(0, specWidth);
  std::string name = dos::upperCase(givenName);
  if (name.find('.') == std::string::npos) {
    for (const std::string_view completion : completions) {
      std::string candidate = name + std::string(completion);
      if (fileExists(files_, candidate)) {
        name = std::move(candidate);
        break;
      }
    }
  }
  const ArchiveType type = typeFromName(name);
  if (type == ArchiveType::none) {
    status = walkStatus::noMember;
    return;
  }
  if (const int code = cursor_.file.open(files_, name); code != 0) {
    status = static_cast<WalkStatus>(code);
    return;
  }
  cursor_.type = type;
  cursor_.spec = dos::padRight(spec, specWidth);

  const FormatRules& rules = rulesFor(type);
  uint32_t headerPosition = 1;
  int readStatus = readHeader(cursor_.header);
  if (!rules.firstHeaderAccepted(cursor_.header)) {
    status = walkStatus::noMember;
    return;
  }
  if (const std::optional<uint32_t> entry = rules.firstEntryPosition(cursor_.header)) {
    // The entry itself is not tested: a short archive still counts, and an
    // entry beyond the end reports the read's -1.
    headerPosition = *entry;
    cursor_.file.seekTo(headerPosition);
    readStatus = readHeader(cursor_.header);
  }
  if (readStatus != 0) {
    status = static_cast<WalkStatus>(readStatus);
    return;
  }
  cursor_.file.seekTo(headerPosition);
  if (!currentMatches(spec)) nextMember(status);
}

void Catalogue::closeArchive() { cursor_.file.close(); }

void Catalogue::nextMember(WalkStatus& status) {
  if (!isOpen()) {
    status = walkStatus::notOpen;
    return;
  }
  const FormatRules& rules = rulesFor(cursor_.type);
  const std::string spec = walkSpec(cursor_.spec);
  Header next;
  while (status == walkStatus::onMember) {
    const uint32_t position = cursor_.file.currentPosition();
    const uint32_t nextPosition = rules.nextPosition(cursor_.header, position);
    // A damaged size that wraps the 32-bit sum, or a ZOO chain that points
    // back, would repeat headers without end.
    if (nextPosition <= position) {
      status = walkStatus::noMember;
      return;
    }
    cursor_.file.seekTo(nextPosition);
    readHeader(next);  // a failed or empty read leaves blanks, which no test accepts
    if (!rules.isMemberHeader(next)) {
      cursor_.file.seekTo(position);
      status = walkStatus::noMember;
      return;
    }
    cursor_.header = next;
    cursor_.file.seekTo(nextPosition);
    if (currentMatches(spec)) return;
  }
}

MemberNameField Catalogue::memberName() const {
  return rulesFor(cursor_.type).memberName(cursor_.header);
}

}  // namespace archives
