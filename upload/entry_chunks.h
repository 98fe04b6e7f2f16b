#pragma once
// The bytes of one file-list entry, made a run of whole lines at a time: an
// entry of any length is never held whole, however often it is gone over.

#include <cstddef>
#include <string>
#include <string_view>

#include "types/archive_entry.h"
#include "types/description_lines.h"
#include "types/settings.h"
#include "upload/entry_lines.h"

namespace upload {

class EntryChunks {
 public:
  // The archive's entry, dated as entryDate says. The settings and
  // description lines are referred to, not copied: they must outlive it.
  EntryChunks(const Settings& settings, const ArchiveEntry& entry,
              const DescriptionLines& descriptionLines);

  // The next whole lines of the entry, about 64 KiB; empty once all are
  // given. Valid until the next call.
  std::string_view next();

  // The length in bytes of what is still to be given, found by going over
  // it once.
  int64_t length() const;

 private:
  const Settings& settings_;
  EntryHead head_;
  DescriptionLines::const_iterator line_;
  DescriptionLines::const_iterator end_;
  std::size_t index_ = 0;
  std::string chunk_;
};

}  // namespace upload
