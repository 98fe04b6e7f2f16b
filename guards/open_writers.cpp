#include "guards/open_writers.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <vector>

#include "dos/directory.h"
#include "dos/path.h"
#include "guards/board_user.h"
#include "names/file_system.h"

namespace dos {
namespace {

bool isNumber(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool hasEffectiveCapability(int capability) {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
  if (::syscall(SYS_capget, &header, data) != 0) return false;
  return (data[capability / 32].effective & (1u << (capability % 32))) != 0;
}

enum class Lease { granted, writer, refused };

struct LeaseTry {
  Lease answer = Lease::refused;
  int error = 0;  // why it was refused
};

// A read lease: the kernel refuses it with EAGAIN while anyone has the file
// open for writing. One granted belongs to the descriptor's open file and
// goes with its close, which the caller makes at once (the descriptor is
// never shared), so it is not given back separately.
LeaseTry tryLease(int descriptor) {
  if (::fcntl(descriptor, F_SETLEASE, F_RDLCK) == 0) return {Lease::granted, 0};
  if (errno == EAGAIN || errno == EBUSY) return {Lease::writer, errno};
  return {Lease::refused, errno};
}

// The open flags of one descriptor, from the "flags:" line (octal) of its
// fdinfo file.
std::optional<int> openFlags(const std::string& fdinfoPath) {
  const int descriptor = ::open(fdinfoPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) return std::nullopt;
  char text[512];
  const ssize_t got = ::read(descriptor, text, sizeof text - 1);
  ::close(descriptor);
  if (got <= 0) return std::nullopt;
  const std::string_view info(text, static_cast<std::size_t>(got));
  const std::size_t at = info.find("flags:");
  if (at == std::string_view::npos) return std::nullopt;
  std::size_t start = info.find_first_of("01234567", at);
  if (start == std::string_view::npos) return std::nullopt;
  int flags = 0;
  const auto [rest, error] =
      std::from_chars(info.data() + start, info.data() + info.size(), flags, 8);
  if (error != std::errc()) return std::nullopt;
  return flags;
}

bool writesFile(DIR* descriptors, const std::string& process, const struct stat& file) {
  while (const dirent* entry = ::readdir(descriptors)) {
    if (!isNumber(entry->d_name)) continue;
    struct stat target;
    if (::fstatat(::dirfd(descriptors), entry->d_name, &target, 0) != 0) continue;
    if (target.st_dev != file.st_dev || target.st_ino != file.st_ino) continue;
    const std::optional<int> flags = openFlags(process + "/fdinfo/" + entry->d_name);
    if (flags && (*flags & O_ACCMODE) != O_RDONLY) return true;
  }
  return false;
}

// Whether /proc leaves out the processes this one may not inspect
// (hidepid=invisible or ptraceable), so that a table with nothing unreadable
// in it may still lack some.
bool procHidesProcesses() {
  if (hasEffectiveCapability(CAP_SYS_PTRACE)) return false;
  std::ifstream mounts("/proc/self/mountinfo");
  bool hides = false;
  for (std::string line; std::getline(mounts, line);) {
    std::istringstream fields(line);
    const std::vector<std::string> parts{std::istream_iterator<std::string>(fields), {}};
    if (parts.size() < 5 || parts[4] != "/proc") continue;
    // The last mount on /proc is the one seen.
    hides = false;
    for (const std::string& part : parts) {
      for (std::string_view option :
           {"hidepid=invisible", "hidepid=ptraceable", "hidepid=2", "hidepid=4"}) {
        const std::size_t at = part.find(option);
        const std::size_t end = at + option.size();
        if (at != std::string::npos && (end == part.size() || part[end] == ',')) hides = true;
      }
    }
  }
  return hides;
}

struct ProcessTable {
  bool writerFound = false;
  bool readable = false;  // /proc could be listed
  bool hidden = false;    // /proc leaves out processes this one may not inspect
  int unreadable = 0;     // other processes whose descriptors could not be read
  bool whole() const { return readable && !hidden && unreadable == 0; }
};

// Every other process's descriptors, looking for a writer of `file` (none
// sought when it is null). Stops at the first writer found.
ProcessTable readProcessTable(const struct stat* file) {
  ProcessTable table;
  DIR* processes = ::opendir("/proc");
  if (processes == nullptr) return table;
  table.readable = true;
  const std::string self = std::to_string(::getpid());
  while (const dirent* entry = ::readdir(processes)) {
    if (!isNumber(entry->d_name) || entry->d_name == self) continue;
    const std::string process = std::string("/proc/") + entry->d_name;
    DIR* descriptors = ::opendir((process + "/fd").c_str());
    if (descriptors == nullptr) {
      // Anything else is a process that ended meanwhile.
      if (errno == EACCES || errno == EPERM) ++table.unreadable;
      continue;
    }
    const bool writes = file != nullptr && writesFile(descriptors, process, *file);
    ::closedir(descriptors);
    if (writes) {
      table.writerFound = true;
      break;
    }
  }
  ::closedir(processes);
  table.hidden = procHidesProcesses();
  return table;
}

// The regular file a DOS name leads to, opened for reading; -1 otherwise.
int openRegular(EntryLookup& lookup, std::string_view dosName, struct stat& status) {
  if (isNullDevice(dosName)) return -1;
  const std::string host = hostPath(lookup, dosName);
  if (host.empty()) return -1;
  const int descriptor =
      ::open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
  if (descriptor < 0) return -1;
  if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(descriptor);
    return -1;
  }
  return descriptor;
}

std::string userText(uid_t user) {
  const std::string number = "uid " + std::to_string(user);
  struct passwd entry;
  struct passwd* found = nullptr;
  char buffer[4096];
  if (::getpwuid_r(user, &entry, buffer, sizeof buffer, &found) != 0 || found == nullptr)
    return number;
  return std::string(found->pw_name) + " (" + number + ")";
}

std::string withoutLeaseCapability() {
  return "this process runs as " + userText(::geteuid()) + " without CAP_LEASE";
}

// Why leases leave some writers of the directory's files unseen; empty when
// they answer for all of them.
std::string leaseGapIn(const std::string& hostDirectory, bool capable) {
  DIR* listing = ::opendir(hostDirectory.c_str());
  if (listing == nullptr)
    return "the directory cannot be read (" + std::string(std::strerror(errno)) + ")";
  const uid_t self = ::geteuid();
  std::optional<uid_t> otherOwner;
  int probe = -1;
  while (const dirent* entry = ::readdir(listing)) {
    struct stat status;
    if (::fstatat(::dirfd(listing), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(status.st_mode))
      continue;
    if (!capable && status.st_uid != self) {
      otherOwner = status.st_uid;
      break;
    }
    if (probe < 0) {
      probe = ::openat(::dirfd(listing), entry->d_name,
                       O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    }
  }
  ::closedir(listing);
  std::string gap;
  if (otherOwner) {
    gap = "files there belong to " + userText(*otherOwner) + " while " + withoutLeaseCapability();
  } else if (probe >= 0) {
    // One lease tried: what the file system offers holds for all its files.
    const LeaseTry lease = tryLease(probe);
    if (lease.answer == Lease::refused) {
      gap = lease.error == EINVAL
                ? "the directory's file system offers no leases"
                : "a lease is refused (" + std::string(std::strerror(lease.error)) + ")";
    }
  } else if (!capable) {
    gap = "no file is there to try a lease on, and " + withoutLeaseCapability();
  }
  if (probe >= 0) ::close(probe);
  return gap;
}

std::string tableGap(const ProcessTable& table) {
  if (!table.readable) return "the process table (/proc) cannot be read";
  if (table.hidden) return "/proc hides the processes of other users (hidepid)";
  const std::string count = table.unreadable == 1
                                ? "1 other process"
                                : std::to_string(table.unreadable) + " other processes";
  return "the open files of " + count +
         " cannot be read: without root or CAP_SYS_PTRACE only a user's own processes can";
}

}  // namespace

OpenWriters openWritersElsewhere(EntryLookup& lookup, std::string_view dosName,
                                 uint32_t* otherNames) {
  struct stat status;
  const int descriptor = openRegular(lookup, dosName, status);
  if (otherNames != nullptr) *otherNames = descriptor < 0 ? 0 : otherNamesOf(status.st_nlink);
  if (descriptor < 0) return OpenWriters::none;
  OpenWriters answer = OpenWriters::unseen;
  const LeaseTry lease = tryLease(descriptor);
  if (lease.answer == Lease::granted) {
    answer = OpenWriters::none;
  } else if (lease.answer == Lease::writer) {
    answer = OpenWriters::found;
  } else {
    // Not the owner without CAP_LEASE, or no leases on this file system. The
    // descriptor stays open meanwhile, so that no other file takes the inode.
    const ProcessTable table = readProcessTable(&status);
    if (table.writerFound)
      answer = OpenWriters::found;
    else if (table.whole())
      answer = OpenWriters::none;
  }
  // Where changes are made past this kernel too (another NFS client, another
  // mount of a FUSE folder), a granted lease or an empty table proves only
  // that no writer works through this kernel's view of the file.
  if (answer == OpenWriters::none && !fileSystemOfOpen(descriptor).local)
    answer = OpenWriters::unseen;
  ::close(descriptor);
  return answer;
}

WriterSight writerSightIn(EntryLookup& lookup, std::string_view dosDirectory) {
  std::string host = hostPath(lookup, dosDirectory);
  if (host.empty()) host = ".";
  // As openWritersElsewhere judges each upload there.
  if (const FileSystem system = fileSystemAt(host); !system.local) {
    return {SeenThrough::nothing, "not at all: the directory lies on " + system.name +
                                      ", not a local file system, where no lease and no process "
                                      "table shows a writer on another machine or mount"};
  }
  const bool capable = hasEffectiveCapability(CAP_LEASE);
  const std::string leaseGap = leaseGapIn(host, capable);
  if (leaseGap.empty()) {
    const std::string why = capable
                                ? "this process holds CAP_LEASE"
                                : "every file there belongs to its user, " + userText(::geteuid());
    return {SeenThrough::leases, "through leases: " + why};
  }
  const ProcessTable table = readProcessTable(nullptr);
  if (table.whole()) {
    return {SeenThrough::processTable,
            "through the process table, which this process reads whole; not through leases: " +
                leaseGap};
  }
  return {SeenThrough::nothing, "not at all: " + leaseGap + "; " + tableGap(table)};
}

WriterSight writerSightFor(EntryLookup& lookup, const BoardUser& user,
                           std::string_view dosDirectory) {
  // The answer crosses from the child as its way (one digit) and its line.
  const std::string answer = askAsUser(user, [&] {
    const WriterSight seen = writerSightIn(lookup, dosDirectory);
    return std::to_string(static_cast<int>(seen.through)) + seen.how;
  });
  if (answer.empty())
    return {SeenThrough::nothing, "not at all: it could not be asked as " + user.name};
  return {static_cast<SeenThrough>(answer[0] - '0'), answer.substr(1)};
}

}  // namespace dos
