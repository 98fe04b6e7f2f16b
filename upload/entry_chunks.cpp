#include "upload/entry_chunks.h"

#include "dos/text.h"
#include "upload/entry_date.h"

namespace upload {
namespace {

constexpr std::size_t chunkSize = 65536;

}  // namespace

EntryChunks::EntryChunks(const Settings& settings, const ArchiveEntry& entry,
                         const DescriptionLines& descriptionLines)
    : settings_(settings),
      // A file over 2 GiB reads as a negative 32-bit size; its digits are
      // those of the unsigned size, never a "-" sign.
      head_{dos::trimTrailingBlanks(entry.name), static_cast<uint32_t>(entry.size),
            entryDate(settings, entry.date)},
      line_(descriptionLines.begin()),
      end_(descriptionLines.end()) {
  chunk_.reserve(chunkSize + entryLineWidth + 2);
}

std::string_view EntryChunks::next() {
  chunk_.clear();
  while (line_ != end_ && chunk_.size() < chunkSize)
    chunk_ += entryLineText(buildEntryLine(settings_, head_, index_++, *line_++));
  return chunk_;
}

int64_t EntryChunks::length() const {
  EntryChunks chunks(*this);
  int64_t length = 0;
  for (std::string_view chunk = chunks.next(); !chunk.empty(); chunk = chunks.next())
    length += static_cast<int64_t>(chunk.size());
  return length;
}

}  // namespace upload
