/*
 * Walks an archive's member headers through one shared cursor, with the format's own steps called
 * through its FormatRules. openArchive settles name, type and rules and places the cursor on the
 * first matching member; nextMember then moves it on. countMembers and listMembers each open the
 * archive anew, walk it with "*.*" and close it, so a listing relies on a count taken earlier.
 */
#include "archives/catalogue.h"

#include <algorithm>
#include <array>

#include "dos/text.h"

namespace archives {
namespace {

// Tried in this order on a name without a ".".
constexpr std::array<std::string_view, 6> completions{".ZIP", ".LZH", ".ARC",
                                                      ".PAK", ".ZOO", ".ARJ"};

}  // namespace

void Catalogue::openArchive(std::string_view givenName, std::string_view wildcard,
                            WalkStatus& status) {
  status = walkStatus::onMember;
  cursor_.end = {};
  wildcard = wildcard.substr(0, memberWildcardWidth);
  std::string name = dos::upperCase(givenName);
  // Only a name without a dot is completed. When no completion exists it stays as given, and its
  // own ending decides the type.
  if (name.find('.') == std::string::npos) {
    const auto found = std::find_if(completions.begin(), completions.end(), [&](auto completion) {
      return fileExists(files_, name + std::string(completion));
    });
    if (found != completions.end()) name += *found;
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
  cursor_.rules = &rulesFor(type);
  // Drops the directory kept for an earlier archive.
  cursor_.zipDirectory.reset();
  cursor_.wildcard = MemberWildcard(dos::trimTrailingBlanks(wildcard));

  const FormatRules& rules = *cursor_.rules;
  uint32_t headerPosition = 1;
  // The read status waits until the header is judged: an empty file then reports noMember, not the
  // read's code.
  int readStatus = readHeader(cursor_.file, cursor_.header());
  cursor_.takeName();
  if (!rules.firstHeaderAccepted(cursor_.header())) {
    status = walkStatus::noMember;
    return;
  }
  if (rules.firstEntryPosition != nullptr) {
    // The entry itself is not tested: a short archive still counts, and an
    // entry beyond the end reports the read's -1.
    headerPosition = rules.firstEntryPosition(cursor_.header());
    cursor_.file.seekTo(headerPosition);
    readStatus = readHeader(cursor_.file, cursor_.header());
    cursor_.takeName();
  }
  if (readStatus != 0) {
    status = static_cast<WalkStatus>(readStatus);
    return;
  }
  if (rules.completeHeader != nullptr) {
    rules.completeHeader(cursor_.file, cursor_.header(), headerPosition);
    cursor_.takeName();
  }
  // The header reads moved the file on; nextMember and position() need it back on the current
  // header.
  cursor_.file.seekTo(headerPosition);
  const MemberNameField& first = cursor_.name;
  // A first header without a name, such as the ARJ main header, is stepped over here.
  if (first.length == 0 || !MemberWildcard(wildcard).matches(first.name)) nextMember(status);
}

void Catalogue::closeArchive() { cursor_.file.close(); }

void Catalogue::nextMember(WalkStatus& status) {
  // Tested before the status, so a closed archive is reported whatever the caller passes in.
  if (!isOpen()) {
    status = walkStatus::notOpen;
    return;
  }
  if (status != walkStatus::onMember) return;
  status = cursor_.rules->stepToMatchingMember(cursor_);
}

void Catalogue::countMembers(std::string_view archiveName, int16_t& count, WalkStatus& status) {
  lastWalkEnd_ = {};
  openArchive(archiveName, "*.*", status);
  if (status != walkStatus::onMember) {
    status = walkStatus::notOpen;
    count = 0;
    return;
  }
  // The walk's end goes into its own variable; the caller's status keeps the success of the
  // opening.
  WalkStatus step = walkStatus::onMember;
  count = 0;
  do {
    ++count;
    if (count == maximumCount) break;
    nextMember(step);
  } while (step == walkStatus::onMember);
  // At the ceiling the loop stops before another step, so position() still names the last counted
  // header; minus 1 makes it a 0-based offset.
  lastWalkEnd_ = count == maximumCount ? WalkEnd::ceilingAt(position() - 1) : cursor_.end;
  closeArchive();
}

void Catalogue::listMembers(std::string_view archiveName, std::vector<std::string>& names,
                            int16_t& count, WalkStatus& status) {
  openArchive(archiveName, "*.*", status);
  if (status != walkStatus::onMember) {
    status = walkStatus::notOpen;
    count = 0;
    return;
  }
  // Exactly `count` names, whatever the archive holds now: members gained
  // since the count are left out, and once the walk ends (members lost) the
  // cursor keeps yielding the last name.
  const auto wanted = static_cast<std::size_t>(count > 0 ? count : 0);
  if (names.size() < wanted) names.resize(wanted);
  WalkStatus step = walkStatus::onMember;
  for (std::size_t i = 0; i < wanted; ++i) {
    names[i] = dos::padRight(memberName().name, memberNameWidth);
    // No step follows the last wanted name, which spares a search whose result would go unused.
    if (i + 1 < wanted) nextMember(step);
  }
  closeArchive();
}

}  // namespace archives
