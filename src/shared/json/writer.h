#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "shared/json/declared_name.h"
#include "shared/json/number.h"

namespace vantoro::json {

// Writes JSON text at the end of a string, compact ({"a":1,"b":[]}) or pretty with two-space
// indentation ("{\n  \"a\": 1\n}"; empty containers stay "{}" and "[]"). Strings are escaped
// minimally: \" \\ \b \t \n \f \r, other control characters as \u00xx; everything else, "/" and
// U+007F included, is written as it is.
//
// Callers (record writers, value writers) emit events in document order: a key before each object
// member, values in arrays; separators and indentation follow from the events. Declared names
// (field and variant names) arrive in their JSON form and are copied as they are.
//
// Bytes gather in a small buffer of the writer's own and reach the string in runs: when the buffer is
// full and whenever a top-level value is complete, so the string holds every whole value written.
class Writer {
 public:
  explicit Writer(std::string& out, bool pretty = false) : out_(out), pretty_(pretty) {}
  ~Writer() { flush(); }
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  void flush() {
    out_.append(buffer_, used_);
    used_ = 0;
  }

  void begin_object() { open('{'); }
  void end_object() { close('}'); }
  void begin_array() { open('['); }
  void end_array() { close(']'); }

  void key(std::string_view name) {
    separator();
    append_escaped(name);
    put(pretty_ ? std::string_view(": ") : std::string_view(":"));
    state_ = State::AfterKey;
  }
  void key(const DeclaredName& name) {
    separator();
    put(name.json);
    if (pretty_) put(' ');
    state_ = State::AfterKey;
  }

  void string(std::string_view s) {
    before_value();
    append_escaped(s);
    done_value();
  }
  void string(const DeclaredName& s) { raw(s.quoted()); }
  void boolean(bool b) { raw(b ? std::string_view("true") : std::string_view("false")); }
  void null() { raw("null"); }
  void unsigned_integer(std::uint64_t n);
  void signed_integer(std::int64_t n);
  // Not finite: null.
  void floating(double x);
  void number(const Number& n);

 private:
  enum class State : std::uint8_t { First, Next, AfterKey };
  static constexpr std::size_t kBufferSize = 512;

  void put(char c) {
    if (used_ == kBufferSize) flush();
    buffer_[used_++] = c;
  }
  void put(std::string_view s) {
    if (s.size() <= kBufferSize - used_) {
      copy_run(buffer_ + used_, s);
      used_ += s.size();
    } else {
      put_long(s);
    }
  }
  // Most runs are names and literals of up to 16 bytes: two overlapping fixed-size copies need no call.
  static void copy_run(char* to, std::string_view s) {
    const std::size_t n = s.size();
    if (n >= 8 && n <= 16) {
      std::memcpy(to, s.data(), 8);
      std::memcpy(to + n - 8, s.data() + n - 8, 8);
    } else if (n >= 4 && n < 8) {
      std::memcpy(to, s.data(), 4);
      std::memcpy(to + n - 4, s.data() + n - 4, 4);
    } else if (n > 0 && n < 4) {
      to[0] = s[0];
      to[n / 2] = s[n / 2];
      to[n - 1] = s[n - 1];
    } else {
      std::memcpy(to, s.data(), n);
    }
  }
  void put_long(std::string_view s);

  void before_value() {
    if (state_ != State::AfterKey && depth_ > 0) separator();
  }
  void separator() {
    if (state_ == State::Next) put(',');
    if (pretty_) newline_indent();
  }
  void raw(std::string_view text) {
    before_value();
    put(text);
    done_value();
  }
  // After each value: a complete top-level value goes to the string.
  void done_value() {
    state_ = State::Next;
    if (depth_ == 0) flush();
  }
  void open(char c) {
    before_value();
    put(c);
    ++depth_;
    state_ = State::First;
  }
  void close(char c) {
    --depth_;
    if (pretty_ && state_ == State::Next) newline_indent();
    put(c);
    done_value();
  }
  void append_escaped(std::string_view s);
  // S from FROM on, after the opening quote and the bytes before FROM: escapes, runs and the closing quote.
  void append_escaped_from(std::string_view s, std::size_t from);
  void newline_indent();

  std::string& out_;
  bool pretty_;
  State state_ = State::First;
  int depth_ = 0;
  std::size_t used_ = 0;
  char buffer_[kBufferSize];
};

}  // namespace vantoro::json
