#pragma once
// The lines of an archive's description, trailing blanks and NUL removed,
// handed from the extraction to the entry writer.
//
// Held compactly, whatever the number of lines: the bytes of the lines, each
// followed by one LF, and nothing else per line. A line never holds a CR or
// an LF (both end a line when a description is read).

#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>

// The member that holds an archive's description, and the name it is
// extracted under in the current directory.
inline constexpr std::string_view descriptionFileName = "FILE_ID.DIZ";

class DescriptionLines {
 public:
  DescriptionLines() = default;
  DescriptionLines(std::initializer_list<std::string_view> lines) {
    for (std::string_view line : lines) append(line);
  }

  // `line` holds no CR or LF.
  void append(std::string_view line) {
    text_.append(line);
    text_ += separator;
    ++count_;
  }

  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  bool operator==(const DescriptionLines& other) const { return text_ == other.text_; }

  // The lines in order, as views into the held bytes.
  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = std::string_view;
    using difference_type = std::ptrdiff_t;
    using pointer = const std::string_view*;
    using reference = std::string_view;

    const_iterator() = default;
    const_iterator(const std::string* text, std::size_t start) : text_(text), start_(start) {}
    std::string_view operator*() const {
      const std::string_view all(*text_);
      return all.substr(start_, all.find(separator, start_) - start_);
    }
    const_iterator& operator++() {
      start_ = text_->find(separator, start_) + 1;
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator before = *this;
      ++*this;
      return before;
    }
    bool operator==(const const_iterator& other) const { return start_ == other.start_; }

   private:
    const std::string* text_ = nullptr;
    std::size_t start_ = 0;
  };
  const_iterator begin() const { return const_iterator(&text_, 0); }
  const_iterator end() const { return const_iterator(&text_, text_.size()); }

  // The held bytes of the lines, each followed by one LF.
  const std::string& joined() const { return text_; }

 private:
  static constexpr char separator = '\n';
  std::string text_;
  std::size_t count_ = 0;
};
