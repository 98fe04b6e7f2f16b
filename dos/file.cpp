/*
 * Carries out DOS-style file calls through host system calls and answers with DOS error codes, 0
 * for success. Opens by name pass through openHost, which lets only regular files and the null
 * device through; the descriptor then belongs to a File until closeFile, a move or its destructor.
 * Calls on an open File refuse a closed one before touching its descriptor. Sequential and
 * positioned transfers share transferAll, and TextReader cuts lines from what readFile delivers.
 * Calls by name resolve it through the caller's EntryLookup, which deleteFile also keeps in step
 * with the disk.
 */
#include "dos/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <utility>

#include "dos/file_access.h"
#include "dos/host_error.h"
#include "dos/path.h"
#include "names/entry_lookup.h"

namespace dos {

namespace {

// Both the buffer size and the test for the end: TextReader::fill takes a read shorter than this
// as the last one.
constexpr std::size_t textChunk = 4096;

int descriptorOf(File& file) { return FileAccess::descriptor(file); }

// Only the owner's write bit counts: 0444 is read-only, 0644 is not, whoever runs the process.
bool isReadOnly(const struct stat& status) { return (status.st_mode & S_IWUSR) == 0; }

FileTime fileTimeOf(const struct timespec& time) {
  return FileTime{static_cast<int64_t>(time.tv_sec), time.tv_nsec};
}

struct timespec hostTimeOf(const FileTime& time) {
  return {static_cast<time_t>(time.seconds), time.nanoseconds};
}

// The host says ENOENT for a missing directory too; DOS tells the two apart.
int missingEntryError(EntryLookup& lookup, const std::string& host) {
  const std::string parent = hostParentDirectory(host);
  // A watched directory is taken to be there, which spares the host call.
  if (lookup.watched(parent)) return codes::fileNotFound;
  struct stat status;
  // stat follows links, so a symlink to a directory passes as one; a parent that is a plain file
  // gives pathNotFound.
  if (::stat(parent.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) return codes::pathNotFound;
  return codes::fileNotFound;
}

// Takes errno by value, because the stat in missingEntryError may overwrite the global one.
int hostError(EntryLookup& lookup, int hostErrno, const std::string& host) {
  return hostErrno == ENOENT ? missingEntryError(lookup, host) : dosErrorFromErrno(hostErrno);
}

// Opens the host file behind a DOS name; only regular files and the null
// device. Never follows a final symlink and never waits on a FIFO or device:
// the type is checked on the open descriptor, before anything is done to it.
// `openErrno` is the errno of a failed open() itself, else 0. `opened`, when
// given, is the status of a regular file opened.
int openHost(EntryLookup& lookup, std::string_view dosName, int flags, bool forWriting,
             int& descriptor, int& openErrno, std::string* hostName = nullptr,
             struct stat* opened = nullptr) {
  // Both are set before any return: createNewFile reads openErrno even when no open was tried.
  descriptor = -1;
  openErrno = 0;
  if (isNullDevice(dosName)) {
    // Only the access mode is passed on; creation flags have no meaning for the null device.
    descriptor = ::open("/dev/null", (flags & O_ACCMODE) | O_CLOEXEC);
    if (descriptor < 0) openErrno = errno;
    return descriptor < 0 ? dosErrorFromErrno(openErrno) : 0;
  }
  const auto [host, absent] = resolveHostPath(lookup, dosName);
  if (host.empty()) return codes::fileNotFound;
  if (hostName != nullptr) *hostName = host;
  // An entry the run knows is not there need not be asked for.
  if (absent && (flags & O_CREAT) == 0) {
    openErrno = ENOENT;
    return codes::fileNotFound;
  }
  // O_NOFOLLOW makes a final symlink fail with ELOOP, which comes back as accessDenied. O_NOCTTY
  // keeps a terminal from becoming the controlling one before its type is checked. The mode
  // matters only with O_CREAT, and the umask narrows it.
  const int handle =
      ::open(host.c_str(), flags | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0666);
  if (handle < 0) {
    openErrno = errno;
    return hostError(lookup, openErrno, host);
  }
  struct stat status;
  if (::fstat(handle, &status) != 0) {
    // Kept before close, which may change errno.
    int error = errno;
    ::close(handle);
    return dosErrorFromErrno(error);
  }
  // The mode is checked here as well because a privileged process can open a read-only file for
  // writing.
  if (!S_ISREG(status.st_mode) || (forWriting && isReadOnly(status))) {
    ::close(handle);
    return codes::accessDenied;
  }
  // O_NONBLOCK stays set: it is there so that the open cannot wait on a FIFO
  // or device, and the kernel's reads and writes of a regular file, all that
  // is let through here, pay it no heed (pipes, sockets and devices do).
  descriptor = handle;
  if (opened != nullptr) *opened = status;
  return 0;
}

// Device and inode say which file it is, size and last write what state it is in. A rewrite that
// keeps both size and time gives an equal stamp.
FileStamp stampOf(const struct stat& status) {
  return FileStamp{static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino),
                   static_cast<int64_t>(status.st_size), fileTimeOf(status.st_mtim)};
}

int openExisting(EntryLookup& lookup, std::string_view dosName, int flags, bool forWriting,
                 File& file, OpenedFile* facts = nullptr) {
  int descriptor, openErrno;
  struct stat status {};
  const int error =
      openHost(lookup, dosName, flags, forWriting, descriptor, openErrno, nullptr, &status);
  if (error != 0) return error;
  // The null device's open takes no status of its own.
  if (facts != nullptr && isNullDevice(dosName) && ::fstat(descriptor, &status) != 0) {
    const int failure = errno;
    ::close(descriptor);
    return dosErrorFromErrno(failure);
  }
  // The last step, after everything that can fail: on an error the caller's File is as it was and
  // no descriptor stays open.
  FileAccess::adopt(file, descriptor);
  if (facts != nullptr) *facts = OpenedFile{stampOf(status), fileTimeOf(status.st_atim)};
  return 0;
}

// The status of an open file.
int statusOf(File& file, struct stat& status) {
  if (!file.isOpen()) return codes::invalidHandle;
  return ::fstat(descriptorOf(file), &status) == 0 ? 0 : dosErrorFromErrno(errno);
}

// The order is that of futimens: last access first, last write second.
int setTimes(File& file, const std::array<struct timespec, 2>& times) {
  if (!file.isOpen()) return codes::invalidHandle;
  return ::futimens(descriptorOf(file), times.data()) == 0 ? 0 : dosErrorFromErrno(errno);
}

// The null device and the like have nothing to flush.
int flushDescriptor(int descriptor) {
  while (::fsync(descriptor) != 0) {
    if (errno == EINTR) continue;
    if (errno == EINVAL || errno == EROFS) return 0;
    return dosError(errno, Doing::writing);
  }
  return 0;
}

// Inode numbers repeat across file systems, so the device must match too.
bool sameHostFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

// Sees only the errno, so ENOENT is always fileNotFound here; hostError is the one that tells a
// missing directory apart. EEXIST becomes accessDenied, which is why createNewFile looks for it
// first. Errnos not listed, EINVAL among them, give generalFailure.
int dosErrorFromErrno(int hostErrno) {
  switch (hostErrno) {
    case 0:
      return 0;
    case ENOENT:
      return codes::fileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
      return codes::pathNotFound;
    case EMFILE:
    case ENFILE:
      return codes::tooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ELOOP:
    case EEXIST:
    case ENOTEMPTY:
      return codes::accessDenied;
    case EBADF:
      return codes::invalidHandle;
    case EROFS:
      return codes::writeProtected;
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM:
      return codes::driveNotReady;
    case EBUSY:
    case ETXTBSY:
      return codes::sharingViolation;
    case ENOSPC:
    case EFBIG:
    case EDQUOT:
      return codes::diskFull;
    default:
      return codes::generalFailure;
  }
}

// The result of the close is lost here; a caller who must learn of a delayed write error calls
// closeFile first. On a closed or moved-from File this does nothing.
File::~File() { closeFile(*this); }

// The source is left at -1, so a descriptor has one owner and is closed once.
File::File(File&& other) noexcept : descriptor_(std::exchange(other.descriptor_, -1)) {}

File& File::operator=(File&& other) noexcept {
  // Without this test, assigning a File to itself would close its descriptor.
  if (this != &other) {
    closeFile(*this);
    descriptor_ = std::exchange(other.descriptor_, -1);
  }
  return *this;
}

int openForReading(EntryLookup& lookup, std::string_view dosName, File& file) {
  return openExisting(lookup, dosName, O_RDONLY, false, file);
}

// Opened for reading too, so one File can read back what it writes. The file must exist, and its
// content is kept.
int openForWriting(EntryLookup& lookup, std::string_view dosName, File& file) {
  return openExisting(lookup, dosName, O_RDWR, true, file);
}

int openForReading(EntryLookup& lookup, std::string_view dosName, File& file, OpenedFile& opened) {
  return openExisting(lookup, dosName, O_RDONLY, false, file, &opened);
}

int openForWriting(EntryLookup& lookup, std::string_view dosName, File& file, OpenedFile& opened) {
  return openExisting(lookup, dosName, O_RDWR, true, file, &opened);
}

int createNewFile(EntryLookup& lookup, std::string_view dosName, File& file) {
  // openHost would drop O_EXCL for the null device and report success, though it is never new.
  if (isNullDevice(dosName)) return codes::fileExists;
  int descriptor = -1, openErrno = 0;
  // O_EXCL makes the check and the creation one step, so a file that appears in between is not
  // overwritten. forWriting is false so that a umask that strips the write bit does not refuse the
  // file just made.
  const int status =
      openHost(lookup, dosName, O_RDWR | O_CREAT | O_EXCL, false, descriptor, openErrno);
  if (openErrno == EEXIST) return codes::fileExists;
  if (status == 0) FileAccess::adopt(file, descriptor);
  return status;
}

namespace {

// Moves `size` bytes a call of `step` at a time (it is given how many are
// done), retrying after a signal. A read that returns nothing has met the
// end; a write that writes nothing has found the disk full.
template <typename Step>
int transferAll(std::size_t size, std::size_t& done, Doing doing, Step step) {
  done = 0;
  while (done < size) {
    const ssize_t count = step(done);
    if (count < 0) {
      if (errno == EINTR) continue;
      return dosError(errno, doing);
    }
    if (count == 0) return doing == Doing::writing ? codes::diskFull : 0;
    done += static_cast<std::size_t>(count);
  }
  return 0;
}

}  // namespace

int readFile(File& file, char* buffer, std::size_t size, std::size_t& got) {
  got = 0;
  if (!file.isOpen()) return codes::invalidHandle;
  // Reads from the file position and moves it on; readFileAt leaves it alone.
  return transferAll(size, got, Doing::reading, [&](std::size_t done) {
    return ::read(descriptorOf(file), buffer + done, size - done);
  });
}

int readFileAt(File& file, int64_t offset, char* buffer, std::size_t size, std::size_t& got) {
  got = 0;
  if (!file.isOpen()) return codes::invalidHandle;
  // Checked ahead of the transfer, since a size of 0 makes no host call that could refuse the
  // offset.
  if (offset < 0) return dosErrorFromErrno(EINVAL);
  return transferAll(size, got, Doing::reading, [&](std::size_t done) {
    return ::pread(descriptorOf(file), buffer + done, size - done,
                   static_cast<off_t>(offset) + static_cast<off_t>(done));
  });
}

int writeFileAt(File& file, int64_t offset, const char* buffer, std::size_t size,
                std::size_t& written) {
  written = 0;
  if (!file.isOpen()) return codes::invalidHandle;
  if (offset < 0) return dosErrorFromErrno(EINVAL);
  return transferAll(size, written, Doing::writing, [&](std::size_t done) {
    // Leaves the file position alone. On Linux, a descriptor set by appendOnly writes at the end
    // whatever offset is given.
    return ::pwrite(descriptorOf(file), buffer + done, size - done,
                    static_cast<off_t>(offset) + static_cast<off_t>(done));
  });
}

int writeFile(File& file, const char* buffer, std::size_t size, std::size_t& written) {
  written = 0;
  if (!file.isOpen()) return codes::invalidHandle;
  return transferAll(size, written, Doing::writing, [&](std::size_t done) {
    return ::write(descriptorOf(file), buffer + done, size - done);
  });
}

// Afterwards each writeFile lands at the end of the file as it then is, wherever seekFile has put
// the position.
int appendOnly(File& file) {
  if (!file.isOpen()) return codes::invalidHandle;
  // Set whole rather than read and added to: the only other status flag an
  // open here sets is O_NONBLOCK, which changes nothing on a regular file or
  // the null device.
  if (::fcntl(descriptorOf(file), F_SETFL, O_APPEND | O_NONBLOCK) != 0)
    return dosErrorFromErrno(errno);
  return 0;
}

int seekFile(File& file, int64_t offset) {
  if (!file.isOpen()) return codes::invalidHandle;
  // A position past the end is accepted; a later write there leaves a gap that reads as zeros.
  if (::lseek(descriptorOf(file), static_cast<off_t>(offset), SEEK_SET) < 0)
    return dosErrorFromErrno(errno);
  return 0;
}

int filePosition(File& file, int64_t& offset) {
  if (!file.isOpen()) return codes::invalidHandle;
  off_t position = ::lseek(descriptorOf(file), 0, SEEK_CUR);
  if (position < 0) return dosErrorFromErrno(errno);
  offset = static_cast<int64_t>(position);
  return 0;
}

int fileSize(File& file, int64_t& size) {
  struct stat status;
  const int error = statusOf(file, status);
  if (error == 0) size = static_cast<int64_t>(status.st_size);
  return error;
}

// A length beyond the end extends the file with zeros. The position does not move, so after a cut
// it may lie past the new end.
int truncateFile(File& file, int64_t length) {
  if (!file.isOpen()) return codes::invalidHandle;
  while (::ftruncate(descriptorOf(file), static_cast<off_t>(length)) != 0) {
    if (errno != EINTR) return dosError(errno, Doing::writing);
  }
  return 0;
}

int closeFile(File& file) {
  if (!file.isOpen()) return codes::invalidHandle;
  int descriptor = descriptorOf(file);
  // Marked closed before the close is tried, so a failure is never followed by a second close,
  // which could hit a descriptor opened since under the same number. An interrupted close counts
  // as done.
  FileAccess::descriptor(file) = -1;
  // Delayed write errors (network file systems) surface here.
  if (::close(descriptor) != 0 && errno != EINTR) return dosError(errno, Doing::writing);
  return 0;
}

int setFileTime(File& file, const FileTime& time) {
  // The last access stays as it is.
  return setTimes(file, {{{0, UTIME_OMIT}, hostTimeOf(time)}});
}

int setHostTimes(File& file, const HostTimes& times) {
  return setTimes(file, {hostTimeOf(times.lastAccess), hostTimeOf(times.lastWrite)});
}

int getFileStamp(File& file, FileStamp& stamp) {
  struct stat status;
  const int error = statusOf(file, status);
  if (error == 0) stamp = stampOf(status);
  return error;
}

int getFileStampOf(EntryLookup& lookup, std::string_view dosName, FileStamp& stamp) {
  const auto [host, absent] = resolveHostPath(lookup, dosName);
  if (host.empty() || absent) return codes::fileNotFound;
  struct stat status;
  // lstat describes the entry itself: for a symlink the stamp is the link's own, not its target's.
  if (::lstat(host.c_str(), &status) != 0) return hostError(lookup, errno, host);
  stamp = stampOf(status);
  return 0;
}

int flushFile(File& file) {
  if (!file.isOpen()) return codes::invalidHandle;
  return flushDescriptor(descriptorOf(file));
}

// The name lives in the directory, so flushing a new file does not by itself make its entry last;
// this flushes the directory.
int flushDirectoryOf(EntryLookup& lookup, std::string_view dosName) {
  if (isNullDevice(dosName)) return 0;
  const std::string host = hostPath(lookup, dosName);
  if (host.empty()) return codes::fileNotFound;
  return flushHostDirectory(lookup, hostParentDirectory(host));
}

int flushHostDirectory(EntryLookup& lookup, const std::string& directory) {
  // Reading rights are enough to flush a directory. O_DIRECTORY turns anything else into ENOTDIR,
  // hence pathNotFound.
  const int descriptor = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) return hostError(lookup, errno, directory);
  const int status = flushDescriptor(descriptor);
  ::close(descriptor);
  return status;
}

int deleteFile(EntryLookup& lookup, std::string_view dosName) {
  // A pattern is refused, never expanded: one call deletes at most one file.
  if (dosName.find_first_of("*?") != std::string_view::npos) return codes::fileNotFound;
  if (isNullDevice(dosName)) return codes::accessDenied;
  const auto [host, absent] = resolveHostPath(lookup, dosName);
  if (host.empty() || absent) return codes::fileNotFound;
  struct stat status;
  if (::lstat(host.c_str(), &status) != 0) return hostError(lookup, errno, host);
  // The host's unlink asks for rights on the directory, not on the file, so the read-only mark has
  // to be honoured here.
  if (!S_ISREG(status.st_mode) || isReadOnly(status)) return codes::accessDenied;
  if (::unlink(host.c_str()) != 0) return dosErrorFromErrno(errno);
  // Only after the unlink has succeeded, or the lookup would be told of a removal that did not
  // happen.
  lookup.noteRemoved(host);
  return 0;
}

bool sameFile(EntryLookup& lookup, File& open, std::string_view dosName) {
  const auto [host, absent] = resolveHostPath(lookup, dosName);
  struct stat a, b;
  if (!open.isOpen() || host.empty() || absent) return false;
  // stat follows symlinks, and hard links share an inode, so differing names can be the same file.
  // A failed call gives false as well: false does not prove two files.
  return ::fstat(descriptorOf(open), &a) == 0 && ::stat(host.c_str(), &b) == 0 &&
         sameHostFile(a, b);
}

bool sameFile(EntryLookup& lookup, std::string_view dosNameA, std::string_view dosNameB) {
  const auto [hostA, absentA] = resolveHostPath(lookup, dosNameA);
  const auto [hostB, absentB] = resolveHostPath(lookup, dosNameB);
  struct stat a, b;
  if (hostA.empty() || hostB.empty() || absentA || absentB) return false;
  return ::stat(hostA.c_str(), &a) == 0 && ::stat(hostB.c_str(), &b) == 0 && sameHostFile(a, b);
}

// On a read error, `bytes` keeps the chunks read before it.
int readWholeFile(EntryLookup& lookup, std::string_view dosName, std::string& bytes) {
  bytes.clear();
  File file;
  int status = openForReading(lookup, dosName, file);
  if (status != 0) return status;
  char chunk[65536];
  std::size_t got = 0;
  do {
    status = readFile(file, chunk, sizeof chunk, got);
    if (status != 0) return status;
    // 70000 bytes come as 65536 and 4464, and the short chunk ends the loop; exactly 65536 take a
    // second read that returns nothing.
    bytes.append(chunk, got);
  } while (got == sizeof chunk);
  return 0;
}

TextReader::TextReader(EntryLookup& lookup, std::string_view dosName) {
  // A file that cannot be opened reads like an empty one.
  if (openForReading(lookup, dosName, file_) != 0) ended_ = true;
}

// Overwrites the buffer, so it is called only once all of it is consumed. A read error counts as
// the end of the text.
bool TextReader::fill() {
  buffer_.resize(textChunk);
  std::size_t got = 0;
  if (ended_ || readFile(file_, buffer_.data(), buffer_.size(), got) != 0) got = 0;
  buffer_.resize(got);
  next_ = 0;
  // A chunk short of full came up to the end: the next would read nothing.
  if (got < textChunk) ended_ = true;
  return got > 0;
}

// Returns the text without its ending. CR ends a line, with or without LF; an LF on its own stays
// in the text, so "A\nB\rC" gives "A\nB", then "C". An empty line and the end of the text both
// return "".
std::string TextReader::readLine() {
  std::string line;
  while (true) {
    if (next_ == buffer_.size() && !fill()) return line;
    std::size_t stop = buffer_.find_first_of("\r\x1a", next_);
    if (stop == std::string::npos) {
      // No ending in this chunk: keep its rest and go on, so a line may span any number of chunks.
      line.append(buffer_, next_, std::string::npos);
      next_ = buffer_.size();
      continue;
    }
    line.append(buffer_, next_, stop - next_);
    // The byte 0x1A ends the text wherever it stands: what follows is dropped, and later calls
    // return "".
    if (buffer_[stop] == '\x1a') {
      ended_ = true;
      buffer_.clear();
      next_ = 0;
      return line;
    }
    next_ = stop + 1;
    // The LF of a CR LF may lie in the next chunk.
    if (next_ == buffer_.size() && !fill()) return line;
    // The index is valid here: either bytes were left, or fill has just put at least one at the
    // front.
    if (buffer_[next_] == '\n') ++next_;
    return line;
  }
}

// Leaves the reader at its end, so a later readLine returns "" and a second close does no harm.
void TextReader::close() {
  if (file_.isOpen()) closeFile(file_);
  ended_ = true;
  buffer_.clear();
  next_ = 0;
}

}  // namespace dos
