/*
 * Holds a logbook's lines as one text buffer plus a span per line; push_back appends the line and
 * its "\n", and drop_front erases the buffer's front and shifts the remaining offsets.
 */
#include "service/presence/logbook_lines.h"

#include <algorithm>

namespace vantoro::service {

LogbookLine LogbookLines::operator[](std::size_t index) const {
  const Span& span = spans_[index];
  return {span.seq, text_.view().substr(span.offset, span.length)};
}

void LogbookLines::push_back(std::uint64_t seq, std::string_view text) {
  spans_.push_back(Span{seq, text_.size(), text.size()});
  text_.append(text);
  text_.push_back('\n');
}

void LogbookLines::drop_front(std::size_t count) {
  count = std::min(count, spans_.size());
  if (count == 0) return;
  // The cut reaches the first kept line's offset, so dropped newlines go too: with offsets 0, 10,
  // 25, dropping two cuts 25 bytes and the third span's offset becomes 0.
  const std::size_t cut = count == spans_.size() ? text_.size() : spans_[count].offset;
  text_.erase_front(cut);
  spans_.erase(spans_.begin(), spans_.begin() + static_cast<std::ptrdiff_t>(count));
  for (Span& span : spans_) span.offset -= cut;
}

}  // namespace vantoro::service
