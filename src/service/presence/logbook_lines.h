#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "shared/text/byte_buffer.h"

// A logbook's lines in one buffer that is exactly the file's text: a logbook of tens of megabytes
// opens without a copy per line and is rewritten without being joined again.
namespace vantoro::service {

// One line; its text (without "\n") is valid until the list changes.
struct LogbookLine {
  std::uint64_t seq = 0;
  std::string_view text;
};

class LogbookLines {
 public:
  // Where one line sits in the buffer.
  struct Span {
    std::uint64_t seq = 0;
    std::size_t offset = 0;
    std::size_t length = 0;
  };

  class const_iterator {
   public:
    const_iterator(const LogbookLines& lines, std::size_t index) : lines_(&lines), index_(index) {}
    LogbookLine operator*() const { return (*lines_)[index_]; }
    const_iterator& operator++() {
      ++index_;
      return *this;
    }
    bool operator==(const const_iterator&) const = default;

   private:
    const LogbookLines* lines_;
    std::size_t index_;
  };

  LogbookLines() = default;
  // TEXT whose lines SPANS name, each line followed by "\n" and nothing else in TEXT.
  LogbookLines(text::ByteBuffer text, std::vector<Span> spans)
      : text_(std::move(text)), spans_(std::move(spans)) {}

  std::size_t size() const { return spans_.size(); }
  bool empty() const { return spans_.empty(); }
  LogbookLine operator[](std::size_t index) const;
  LogbookLine back() const { return (*this)[spans_.size() - 1]; }
  const_iterator begin() const { return {*this, 0}; }
  const_iterator end() const { return {*this, spans_.size()}; }

  // TEXT without its "\n".
  void push_back(std::uint64_t seq, std::string_view text);
  // Forgets the first COUNT lines.
  void drop_front(std::size_t count);

  // What the file holds: every line followed by "\n".
  std::string_view file_text() const { return text_.view(); }

 private:
  text::ByteBuffer text_;
  std::vector<Span> spans_;
};

}  // namespace vantoro::service
