#include "shared/json/writer.h"

#include <charconv>
#include <cmath>

#include "shared/json/number_text.h"
#include "shared/json/scan.h"

namespace vantoro::json {
namespace {

constexpr char kHex[] = "0123456789abcdef";

// Short escape letter for a byte, 'u' for \u00xx, 0 when the byte is written as it is.
constexpr auto kEscapes = [] {
  struct Table {
    char code[256] = {};
  } t;
  for (int c = 0; c < 0x20; ++c) t.code[c] = 'u';
  t.code[static_cast<unsigned char>('\b')] = 'b';
  t.code[static_cast<unsigned char>('\t')] = 't';
  t.code[static_cast<unsigned char>('\n')] = 'n';
  t.code[static_cast<unsigned char>('\f')] = 'f';
  t.code[static_cast<unsigned char>('\r')] = 'r';
  t.code[static_cast<unsigned char>('"')] = '"';
  t.code[static_cast<unsigned char>('\\')] = '\\';
  return t;
}();

constexpr int kIndentWidth = 2;

}  // namespace

void Writer::put_long(std::string_view s) {
  flush();
  if (s.size() <= kBufferSize) {
    put(s);
  } else {
    out_.append(s);
  }
}

void Writer::newline_indent() {
  static constexpr std::string_view kSpaces =
      "                                                                ";
  put('\n');
  for (std::size_t left = static_cast<std::size_t>(depth_ * kIndentWidth); left > 0;) {
    const std::size_t n = left < kSpaces.size() ? left : kSpaces.size();
    put(kSpaces.substr(0, n));
    left -= n;
  }
}

void Writer::unsigned_integer(std::uint64_t n) {
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, n);
  raw(std::string_view(buf, static_cast<std::size_t>(res.ptr - buf)));
}

void Writer::signed_integer(std::int64_t n) {
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, n);
  raw(std::string_view(buf, static_cast<std::size_t>(res.ptr - buf)));
}

void Writer::floating(double x) {
  if (!std::isfinite(x)) {
    null();
    return;
  }
  before_value();
  flush();
  append_f64(out_, x);
  done_value();
}

void Writer::number(const Number& n) {
  switch (n.kind()) {
    case Number::Kind::Unsigned:
      unsigned_integer(n.as_unsigned());
      return;
    case Number::Kind::Signed:
      signed_integer(n.as_signed());
      return;
    case Number::Kind::Float:
      floating(n.as_float());
      return;
  }
}

namespace {

// Index of the first byte of S at or after FROM that needs an escape, or S.size().
std::size_t next_escape(std::string_view s, std::size_t from) {
  std::size_t i = from;
#if defined(__SSE2__)
  if (s.size() - i >= 16) {
    for (; i + 16 <= s.size(); i += 16) {
      if (const unsigned mask = detail::attention_mask(detail::load16(s.data() + i)))
        return i + static_cast<std::size_t>(__builtin_ctz(mask));
    }
    if (i == s.size()) return i;
    // The last block overlaps the one before; its bytes already seen are masked out.
    const std::size_t last = s.size() - 16;
    const unsigned mask = detail::attention_mask(detail::load16(s.data() + last)) >> (i - last);
    return mask ? i + static_cast<std::size_t>(__builtin_ctz(mask)) : s.size();
  }
#endif
  while (i < s.size() && !detail::needs_attention(static_cast<unsigned char>(s[i]))) ++i;
  return i;
}

#if defined(__SSE2__)
// The N bytes at P, N from one to two WORDs, as two overlapping words in one vector: copied to TO when
// none needs an escape.
template <class Word>
bool copy_halves_if_plain(const char* p, std::size_t n, char* to) {
  constexpr std::size_t kSize = sizeof(Word);
  constexpr std::uint64_t kFill = kSize == 8 ? 0 : 0x6161616100000000u;  // "aaaa" where no word lies
  Word head = 0;
  Word tail = 0;
  std::memcpy(&head, p, kSize);
  std::memcpy(&tail, p + n - kSize, kSize);
  const __m128i lanes =
      _mm_set_epi64x(static_cast<long long>(kFill | tail), static_cast<long long>(kFill | head));
  if (detail::attention_mask(lanes) != 0) return false;
  std::memcpy(to, &head, kSize);
  std::memcpy(to + n - kSize, &tail, kSize);
  return true;
}
#endif

// Copies S to TO when none of its bytes needs an escape, and says whether it did; TO may be left
// half-written when not. Strings under 16 bytes are checked as two overlapping halves in one vector,
// so no byte outside S is read.
bool copy_if_plain(std::string_view s, char* to) {
  const char* p = s.data();
  const std::size_t n = s.size();
#if defined(__SSE2__)
  if (n >= 16) {
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16) {
      const __m128i block = detail::load16(p + i);
      if (detail::attention_mask(block) != 0) return false;
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), block);
    }
    if (i < n) {
      const __m128i last = detail::load16(p + n - 16);
      if (detail::attention_mask(last) != 0) return false;
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to + n - 16), last);
    }
    return true;
  }
  if (n >= 8) return copy_halves_if_plain<std::uint64_t>(p, n, to);
  if (n >= 4) return copy_halves_if_plain<std::uint32_t>(p, n, to);
#endif
  for (std::size_t i = 0; i < n; ++i) {
    if (kEscapes.code[static_cast<unsigned char>(p[i])] != 0) return false;
  }
  for (std::size_t i = 0; i < n; ++i) to[i] = p[i];
  return true;
}

}  // namespace

void Writer::append_escaped(std::string_view s) {
  // Most strings need no escape and fit: copied as they are checked, in one pass.
  if (s.size() + 2 <= kBufferSize - used_ && copy_if_plain(s, buffer_ + used_ + 1)) {
    buffer_[used_] = '"';
    used_ += s.size() + 1;
    buffer_[used_++] = '"';
    return;
  }
  put('"');
  append_escaped_from(s, 0);
}

void Writer::append_escaped_from(std::string_view s, std::size_t from) {
  std::size_t run = from;
  for (std::size_t i = next_escape(s, from); i < s.size(); i = next_escape(s, run)) {
    put(s.substr(run, i - run));
    run = i + 1;
    const auto c = static_cast<unsigned char>(s[i]);
    const char code = kEscapes.code[c];
    if (code == 'u') {
      const char escape[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
      put(std::string_view(escape, sizeof escape));
    } else {
      const char escape[] = {'\\', code};
      put(std::string_view(escape, sizeof escape));
    }
  }
  put(s.substr(run));
  put('"');
}

}  // namespace vantoro::json
