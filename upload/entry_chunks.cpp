#include "upload/entry_chunks.h"

#include <utility>

namespace upload {
namespace {

constexpr std::size_t chunkSize = 65536;

}  // namespace

EntryChunks::EntryChunks(const Settings& settings, EntryHead head,
                         const DescriptionLines& descriptionLines)
    : settings_(settings),
      head_(std::move(head)),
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
