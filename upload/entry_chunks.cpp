#include "upload/entry_chunks.h"

namespace upload {
namespace {

constexpr std::size_t chunkSize = 65536;

}  // namespace

EntryChunks::EntryChunks(const Settings& settings, const EntryHead& head,
                         const DescriptionLines& descriptionLines)
    : settings_(settings),
      head_(head),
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

int64_t EntryChunks::lengthOf(const Settings& settings, const EntryHead& head,
                              const DescriptionLines& descriptionLines) {
  EntryChunks chunks(settings, head, descriptionLines);
  int64_t length = 0;
  for (std::string_view chunk = chunks.next(); !chunk.empty(); chunk = chunks.next())
    length += static_cast<int64_t>(chunk.size());
  return length;
}

}  // namespace upload
