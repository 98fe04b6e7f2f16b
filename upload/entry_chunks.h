#pragma once
// The bytes of one file-list entry, made a run of whole lines at a time: an
// entry of any length is never held whole, however often it is gone over.

#include <cstddef>
#include <string>
#include <string_view>

#include "types/description_lines.h"
#include "types/settings.h"
#include "upload/entry_lines.h"

namespace upload {

class EntryChunks {
 public:
  // The entry's parts are referred to, not copied: they must outlive it.
  EntryChunks(const Settings& settings, const EntryHead& head,
              const DescriptionLines& descriptionLines);

  // The next whole lines of the entry, about 64 KiB; empty once all are
  // given. Valid until the next call.
  std::string_view next();

  // The entry's length in bytes, found by going over it once.
  static int64_t lengthOf(const Settings& settings, const EntryHead& head,
                          const DescriptionLines& descriptionLines);

 private:
  const Settings& settings_;
  const EntryHead& head_;
  DescriptionLines::const_iterator line_;
  DescriptionLines::const_iterator end_;
  std::size_t index_ = 0;
  std::string chunk_;
};

}  // namespace upload
