#include "shared/json/writer.h"

#include <charconv>
#include <cmath>

#include "shared/json/number_text.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

void Writer::separator() {
  if (state_ == State::Next) out_.push_back(',');
  if (pretty_) newline_indent();
}

void Writer::newline_indent() {
  out_.push_back('\n');
  out_.append(static_cast<std::size_t>(depth_ * kIndentWidth), ' ');
}

void Writer::key(std::string_view name) {
  separator();
  append_escaped(name);
  out_.append(pretty_ ? ": " : ":");
  state_ = State::AfterKey;
}

void Writer::open(char c) {
  before_value();
  out_.push_back(c);
  ++depth_;
  state_ = State::First;
}

void Writer::close(char c) {
  --depth_;
  if (pretty_ && state_ == State::Next) newline_indent();
  out_.push_back(c);
  state_ = State::Next;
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
  append_f64(out_, x);
  state_ = State::Next;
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
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  const __m128i control_max = _mm_set1_epi8(0x1F);
  for (; i + 16 <= s.size(); i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + i));
    const __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)),
                                      _mm_cmpeq_epi8(_mm_max_epu8(v, control_max), control_max));
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hits));
    if (mask != 0) return i + static_cast<std::size_t>(__builtin_ctz(mask));
  }
#endif
  while (i < s.size() && kEscapes.code[static_cast<unsigned char>(s[i])] == 0) ++i;
  return i;
}

}  // namespace

void Writer::append_escaped(std::string_view s) {
  out_.push_back('"');
  std::size_t run = 0;
  for (std::size_t i = next_escape(s, 0); i < s.size(); i = next_escape(s, run)) {
    out_.append(s.data() + run, i - run);
    run = i + 1;
    const auto c = static_cast<unsigned char>(s[i]);
    const char code = kEscapes.code[c];
    out_.push_back('\\');
    out_.push_back(code);
    if (code == 'u') {
      out_.append("00");
      out_.push_back(kHex[c >> 4]);
      out_.push_back(kHex[c & 0xF]);
    }
  }
  out_.append(s.data() + run, s.size() - run);
  out_.push_back('"');
}

}  // namespace vantoro::json
