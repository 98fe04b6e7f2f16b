#pragma once
// Writing a zip archive: new members deflated from files, members of an
// existing archive copied as they are stored, and the central directory.

#include <cstdint>
#include <string>

#include "tools/standin_file.h"
#include "tools/standin_zip.h"
#include "tools/standin_zip_data.h"

namespace standin {

class ZipWriter {
 public:
  explicit ZipWriter(OutputFile& output) : output_(output) {}

  // Adds `file` under `name`, deflated, dated by its last-write time.
  bool addFile(const std::string& name, const InputFile& file, std::string& problem);
  // Copies member `index` of `directory`, whose record lies where `record`
  // says (local header, data and data descriptor), and its central record,
  // byte for byte but for its offset.
  bool copyMember(const InputFile& from, const CentralDirectory& directory, std::size_t index,
                  const MemberRecord& record, std::string& problem);
  // The central directory and end record, with the archive comment.
  bool finish(const std::string& comment, std::string& problem);

 private:
  OutputFile& output_;
  std::string central_;
  uint64_t members_ = 0;
};

}  // namespace standin
