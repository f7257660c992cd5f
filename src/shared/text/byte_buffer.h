#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

namespace vantoro::text {

// Bytes that grow at the end as a string's do, in storage that nothing fills before it is written: a file of
// tens of megabytes is read straight into it, so the read is the first to touch its pages.
class ByteBuffer {
 public:
  ByteBuffer() = default;
  explicit ByteBuffer(std::string_view bytes) { append(bytes); }
  ByteBuffer(ByteBuffer&& other) noexcept;
  ByteBuffer& operator=(ByteBuffer&& other) noexcept;
  ByteBuffer(const ByteBuffer& other) : ByteBuffer(other.view()) {}
  ByteBuffer& operator=(const ByteBuffer& other);

  std::string_view view() const { return {data_.get(), size_}; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  // At least COUNT bytes after the end to write into, not filled; commit takes what was written. Grows only
  // when fewer than COUNT are spare.
  char* room(std::size_t count);
  std::size_t spare() const { return capacity_ - size_; }
  void commit(std::size_t count) { size_ += count; }

  void append(std::string_view bytes);
  void push_back(char byte) { append(std::string_view(&byte, 1)); }
  // Forgets the first COUNT bytes.
  void erase_front(std::size_t count);

 private:
  std::unique_ptr<char[]> data_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace vantoro::text
