/*
 * Implements ByteBuffer's growth, appending and front removal over a heap array whose first size_
 * bytes are data and whose rest, up to capacity_, is unwritten room. Moves hand the array over and
 * leave the source empty. A copy goes through view, so it allocates just what it holds.
 */
#include "shared/text/byte_buffer.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace vantoro::text {

ByteBuffer::ByteBuffer(ByteBuffer&& other) noexcept
    : data_(std::move(other.data_)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

ByteBuffer& ByteBuffer::operator=(ByteBuffer&& other) noexcept {
  if (this != &other) {
    data_ = std::move(other.data_);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
  }
  return *this;
}

ByteBuffer& ByteBuffer::operator=(const ByteBuffer& other) {
  // Building a fresh buffer first and moving it in leaves this one unchanged if the allocation
  // throws.
  if (this != &other) *this = ByteBuffer(other.view());
  return *this;
}

char* ByteBuffer::room(std::size_t count) {
  if (capacity_ - size_ < count) {
    // Doubling keeps a run of appends linear, as a string's growth does.
    const std::size_t capacity = std::max(size_ + count, capacity_ * 2);
    auto grown = std::make_unique_for_overwrite<char[]>(capacity);
    if (size_ > 0) std::memcpy(grown.get(), data_.get(), size_);
    data_ = std::move(grown);
    capacity_ = capacity;
  }
  return data_.get() + size_;
}

void ByteBuffer::append(std::string_view bytes) {
  if (bytes.empty()) return;
  // Bytes of this buffer itself are found again after the growth moved them.
  const char* begin = data_.get();
  const bool own = begin != nullptr && bytes.data() >= begin && bytes.data() < begin + size_;
  const std::size_t offset = own ? static_cast<std::size_t>(bytes.data() - begin) : 0;
  char* end = room(bytes.size());
  std::memmove(end, own ? data_.get() + offset : bytes.data(), bytes.size());
  commit(bytes.size());
}

void ByteBuffer::erase_front(std::size_t count) {
  // Asking for more than is held empties the buffer; the capacity stays, so later appends reuse
  // it.
  count = std::min(count, size_);
  if (count == 0) return;
  std::memmove(data_.get(), data_.get() + count, size_ - count);
  size_ -= count;
}

}  // namespace vantoro::text
