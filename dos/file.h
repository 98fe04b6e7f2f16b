#pragma once
// DOS file services on host files. Every operation reports an integer
// status: 0 success, otherwise a DOS error code. Nothing here prints,
// prompts or stops the run.
//
// Names are DOS path texts (see path.h); NUL is the null device. The
// read-only attribute is the absence of owner write permission, and this
// layer enforces it itself (the kernel would not, for root): a read-only
// file is never opened for writing, truncated by a create, or deleted.
// Only regular files (and the null device) are opened.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "dos/clock.h"

namespace dos {

class EntryLookup;

namespace codes {
inline constexpr int fileNotFound = 2;
inline constexpr int pathNotFound = 3;
inline constexpr int tooManyOpenFiles = 4;
inline constexpr int accessDenied = 5;
inline constexpr int invalidHandle = 6;
inline constexpr int noMoreFiles = 18;
inline constexpr int writeProtected = 19;  // 19 + device error number
inline constexpr int driveNotReady = 21;
inline constexpr int writeFault = 29;
inline constexpr int readFault = 30;
inline constexpr int generalFailure = 31;
inline constexpr int sharingViolation = 32;
inline constexpr int diskFull = 39;
inline constexpr int fileExists = 80;
}  // namespace codes

// The DOS code for a host errno value.
int dosErrorFromErrno(int hostErrno);

// An open file; closed when destroyed. Move-only.
class File {
 public:
  File() = default;
  ~File();
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  bool isOpen() const { return descriptor_ >= 0; }

 private:
  friend struct FileAccess;
  int descriptor_ = -1;
};

int openForReading(EntryLookup& lookup, std::string_view dosName, File& file);
// Read and write access to an existing file, position at its start.
int openForWriting(EntryLookup& lookup, std::string_view dosName, File& file);
// Creates the file only when no entry of that name exists (exclusively, in
// one step): never opens, follows or truncates what is there, and reports
// codes::fileExists for any existing entry.
int createNewFile(EntryLookup& lookup, std::string_view dosName, File& file);

// `got` bytes were read; 0 at the end of the file. Reads until `size` bytes
// came or the host reported the end, so a `got` short of `size` means the
// end was reached.
int readFile(File& file, char* buffer, std::size_t size, std::size_t& got);
// The same at the 0-based `offset`; the file's position stays as it was.
int readFileAt(File& file, int64_t offset, char* buffer, std::size_t size, std::size_t& got);
// A short write (a full disk) reports codes::diskFull with `written` < size.
int writeFile(File& file, const char* buffer, std::size_t size, std::size_t& written);
// The same at the 0-based `offset`; the file's position stays as it was.
int writeFileAt(File& file, int64_t offset, const char* buffer, std::size_t size,
                std::size_t& written);
// From now on each write lands at the file's end, found in one step with
// the write itself (O_APPEND), so that no write of another process falls
// inside one of this file's writes; a positioned write then appends too.
int appendOnly(File& file);
// 0-based byte offsets.
int seekFile(File& file, int64_t offset);
int filePosition(File& file, int64_t& offset);
int fileSize(File& file, int64_t& size);
// Cuts or extends the open file to `length` bytes; the position stays.
int truncateFile(File& file, int64_t length);
int closeFile(File& file);

// Sets the last-write time, leaving the last access as it was.
int setFileTime(File& file, const FileTime& time);

// Both host times, for a copy that must carry them over exactly.
struct HostTimes {
  FileTime lastAccess;
  FileTime lastWrite;
};
int setHostTimes(File& file, const HostTimes& times);

// What tells one state of a file from another: which host file it is, its
// size and its last-write time.
struct FileStamp {
  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t size = 0;
  FileTime lastWrite;
  bool operator==(const FileStamp&) const = default;
};
int getFileStamp(File& file, FileStamp& stamp);
// The file a DOS name leads to now; a final symlink is not followed.
int getFileStampOf(EntryLookup& lookup, std::string_view dosName, FileStamp& stamp);

// What an open found the file to be, from the status it takes of the opened
// file anyway: its stamp as getFileStamp would report it at once, and its
// last access, without asking the host again.
struct OpenedFile {
  FileStamp stamp;
  FileTime lastAccess;
};
int openForReading(EntryLookup& lookup, std::string_view dosName, File& file, OpenedFile& opened);
int openForWriting(EntryLookup& lookup, std::string_view dosName, File& file, OpenedFile& opened);

// Flushes the file's data and metadata to the disk. A full disk reports
// codes::diskFull.
int flushFile(File& file);
// Flushes the directory holding `dosName`, so that the entry survives a power
// cut. A file system that cannot flush a directory counts as flushed.
int flushDirectoryOf(EntryLookup& lookup, std::string_view dosName);
// The same for a host directory, inside the host layer.
int flushHostDirectory(EntryLookup& lookup, const std::string& hostDirectory);

// One file, no wildcards; refuses a read-only file and anything not regular.
int deleteFile(EntryLookup& lookup, std::string_view dosName);

// True when both names are the same host file (same device and inode).
bool sameFile(EntryLookup& lookup, std::string_view dosNameA, std::string_view dosNameB);
// The same for a file already open.
bool sameFile(EntryLookup& lookup, File& open, std::string_view dosName);

// The whole content, as bytes; a status as for openForReading and readFile.
int readWholeFile(EntryLookup& lookup, std::string_view dosName, std::string& bytes);

// Text lines: a line ends at CR, and an LF right after that CR is consumed
// with it; an LF elsewhere is an ordinary byte. 0x1A ends the data, as does
// the end of the file; the last line needs no CR. A line asked for after the
// end, or from a file that failed to open, is empty. Lines are not trimmed.
class TextReader {
 public:
  TextReader(EntryLookup& lookup, std::string_view dosName);
  bool isOpen() const { return file_.isOpen(); }
  std::string readLine();
  void close();

 private:
  bool fill();
  File file_;
  std::string buffer_;
  std::size_t next_ = 0;
  bool ended_ = false;
};

}  // namespace dos
