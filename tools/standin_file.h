#pragma once
// Host files as the stand-in archivers use them: an archive read by
// position, and new files that appear under their name whole or not at all.

#include <cstddef>
#include <cstdint>
#include <string>

namespace standin {

enum class EntryKind { missing, regularFile, other };

struct EntryStatus {
  EntryKind kind = EntryKind::missing;
  uint64_t size = 0;
  unsigned mode = 0;  // permission bits
  unsigned owner = 0;
  unsigned group = 0;
};

// What the entry itself is; a symlink is `other`, whatever it points at.
EntryStatus entryStatus(const std::string& hostName);

// The entry of the current directory that the plain name `name` means, by
// the rule dos::EntryLookup keeps for the whole system: the entry of
// exactly that name, else the first in byte order of those equal to it
// ignoring ASCII letter case, of any type; the name as written, `missing`,
// when there is none or the directory cannot be read. Looked up here, not
// through a dos::EntryLookup, whose indexes, watches and path layer a program
// that asks about a name or two would only set up at every start.
struct NamedEntry {
  std::string name;
  EntryStatus status;
};
NamedEntry findEntry(const std::string& name);

// Why a new file may not replace the entry ("not a plain file",
// "read-only"); empty for none, or a regular file its owner may write.
std::string whyKept(const EntryStatus& status);

// A regular file open for reading; never follows a symlink.
class InputFile {
 public:
  InputFile() = default;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile();

  // False (and `problem`) unless `hostName` is a regular file now open.
  bool open(const std::string& hostName, std::string& problem);
  uint64_t size() const { return size_; }
  long long modificationTime() const { return modificationTime_; }
  // Reads the last `length` bytes (all, in a shorter file) once and keeps
  // them, so that later reads inside them ask the host nothing: a small
  // archive is read by one call. Nothing is kept when they cannot be read.
  void keepTail(std::size_t length);
  // The kept bytes at `offset`, nullptr unless all `length` of them are kept.
  const char* kept(uint64_t offset, std::size_t length) const;
  // Exactly `length` bytes at `offset`, or false.
  bool readAt(uint64_t offset, void* into, std::size_t length) const;

 private:
  int descriptor_ = -1;
  uint64_t size_ = 0;
  long long modificationTime_ = 0;  // seconds since 1970
  std::string kept_;                // the bytes at keptStart_, see keepTail
  uint64_t keptStart_ = 0;
};

// A new file written under a hidden temporary name in `hostDirectory`
// (never a DOS name, so the batch cannot take it for an upload) and renamed
// over `hostName` on commit; until then the old entry stays as it was.
class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();  // removes a file not committed

  bool create(const std::string& hostDirectory, const std::string& prefix);
  bool write(const void* bytes, std::size_t length);
  // Over bytes already written, at `offset` from the start.
  bool writeAt(uint64_t offset, const void* bytes, std::size_t length);
  // Gives the file these permissions, and this owner where the host allows.
  bool takeModeAndOwner(const EntryStatus& from);
  uint64_t written() const { return written_; }
  // Renames the file over `hostName`; durable: flushed to the disk first.
  // False when the old entry is still in place (the file then abandoned).
  bool commit(const std::string& hostName, bool durable);

 private:
  int descriptor_ = -1;
  std::string temporary_;
  uint64_t written_ = 0;
};

// Has a write past the file size limit (RLIMIT_FSIZE) fail like any other,
// so that the temporary file is removed and the old entry stays, instead
// of SIGXFSZ ending the program with the temporary file left behind.
void ignoreFileSizeSignal();

// The directory part of a host path ("" for the current directory).
std::string directoryOf(const std::string& hostPath);

// Flushes the directory's entries, a rename among them, to the disk.
bool flushDirectory(const std::string& hostDirectory);

}  // namespace standin
