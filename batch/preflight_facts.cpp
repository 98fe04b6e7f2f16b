/*
 * Judges whether a directory, the file list or a place for the private room would take what a run
 * writes, from path facts alone. The first obstacle met decides the answer, so the order of the
 * tests is the order in which faults are reported. closedTo words the permission refusals for all
 * three public functions. Each reason is a phrase without a full stop, which lets a caller join
 * its own consequence to it.
 */
#include "batch/preflight_facts.h"

#include "batch/preflight_report.h"
#include "dos/current_directory.h"
#include "dos/file.h"
#include "guards/board_user.h"
#include "guards/path_facts.h"
#include "upload/copy_path.h"

namespace batch {
namespace {

std::string ownerAndGroup(const dos::BoardUser& user) { return user.name + ":" + user.group; }

// Why the board's user may not write the existing place, with the fix.
std::string closedTo(const dos::BoardUser& user, const dos::PathFacts& facts,
                     std::string_view what) {
  // Another owner calls for chown, the user's own place for chmod. For user "bbs", a directory
  // /srv/up owned by "ftp" gives "chown bbs:bbs /srv/up" if the group is also "bbs"; owned by
  // "bbs" it gives "chmod u+wx /srv/up".
  const std::string path = shellWord(facts.hostPath);
  const std::string owner = dos::ownerOf(facts.hostPath);
  if (owner != user.name) {
    return user.name + " may not " + std::string(what) + ", as it belongs to " + owner +
           " (chown " + ownerAndGroup(user) + " " + path + ")";
  }
  // Adding a name to a directory needs search permission besides write permission, hence the x; a
  // file needs only w.
  return user.name + " may not " + std::string(what) + " (chmod u+w" +
         (facts.kind == dos::PathKind::directory ? "x " : " ") + path + ")";
}

// A list the user may write, on a file system with no room left for an entry.
ListRefusal fullRefusal(const std::string& hostPath) {
  // The empty result has status 0, which callers read as "the entry would be written".
  if (!dos::fileSystemFull(hostPath)) return {};
  return {dos::codes::diskFull, "its file system is full (free some space there)"};
}

}  // namespace

std::string copyRefusal(dos::EntryLookup& lookup, std::string_view directory) {
  const dos::PathFacts facts = dos::pathFacts(lookup, directory);
  if (facts.kind != dos::PathKind::directory) return "it is missing";
  if (dos::isCurrentDirectory(lookup, directory)) {
    return "it is the current directory, where the uploads are";
  }
  if (!facts.writable) return closedTo(dos::boardUser(), facts, "add to it");
  // FILENAME.ZIP stands in for the longest 8.3 name, 12 characters. With a limit of 52 that leaves
  // 40 for the completed directory.
  if (!upload::isCopyPath(upload::completedDirectory(directory) + "FILENAME.ZIP")) {
    return "it is longer than the 52 characters a copy path allows";
  }
  return "";
}

ListRefusal fileListRefusal(dos::EntryLookup& lookup, std::string_view fileListPath) {
  const dos::PathFacts facts = dos::pathFacts(lookup, fileListPath);
  switch (facts.kind) {
    case dos::PathKind::file:
      // Free space matters only once permission is settled, so a list that is both closed and on a
      // full disk is reported as closed.
      if (facts.writable) return fullRefusal(facts.hostPath);
      if (facts.readOnly) {
        return {dos::codes::accessDenied,
                "it is read-only (chmod u+w " + shellWord(facts.hostPath) + ")"};
      }
      return {dos::codes::accessDenied, closedTo(dos::boardUser(), facts, "write it")};
    // A missing list is judged by its directory, since a run would have to create it there.
    case dos::PathKind::missing: {
      const dos::PathFacts directory =
          dos::pathFacts(lookup, upload::directoryPartOf(fileListPath));
      if (directory.kind != dos::PathKind::directory) {
        return {dos::codes::pathNotFound,
                "its directory " + shellWord(directory.hostPath) + " is missing"};
      }
      if (directory.writable) return fullRefusal(directory.hostPath);
      const dos::BoardUser user = dos::boardUser();
      if (dos::ownerOf(directory.hostPath) != user.name) {
        // The list made for the user, not its directory given away.
        return {dos::codes::accessDenied,
                user.name + " may not create it in " + shellWord(directory.hostPath) +
                    ", which belongs to " + dos::ownerOf(directory.hostPath) + " (install -o " +
                    user.name + " -g " + user.group + " -m 644 /dev/null " +
                    shellWord(facts.hostPath) + ")"};
      }
      // The directory belongs to the user here, so closedTo takes its chmod form.
      return {dos::codes::accessDenied, closedTo(user, directory, "create it there")};
    }
    default:
      return {dos::codes::accessDenied, "it is not a file"};
  }
}

std::string roomRefusal(dos::EntryLookup& lookup, const std::string& hostParent) {
  const dos::PathFacts facts = dos::pathFacts(lookup, hostParent);
  // Only an existing directory closed to the user is refused. A parent that is no directory also
  // gives an empty answer, so empty does not prove that it exists.
  if (facts.kind != dos::PathKind::directory || facts.writable) return "";
  return closedTo(dos::boardUser(), facts, "make it there");
}

}  // namespace batch
