#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "shared/json/number.h"

namespace vantoro::json {

// Writes JSON text into one growable buffer, compact ({"a":1,"b":[]}) or pretty with two-space
// indentation ("{\n  \"a\": 1\n}"; empty containers stay "{}" and "[]"). Strings are escaped
// minimally: \" \\ \b \t \n \f \r, other control characters as \u00xx; everything else, "/" and
// U+007F included, is written as it is.
//
// Callers (record writers, value writers) emit events in document order: a key before each object
// member, values in arrays; separators and indentation follow from the events.
class Writer {
 public:
  explicit Writer(std::string& out, bool pretty = false) : out_(out), pretty_(pretty) {}

  void begin_object() { open('{'); }
  void end_object() { close('}'); }
  void begin_array() { open('['); }
  void end_array() { close(']'); }
  void key(std::string_view name);

  void string(std::string_view s) {
    before_value();
    append_escaped(s);
    state_ = State::Next;
  }
  void boolean(bool b) { raw(b ? "true" : "false"); }
  void null() { raw("null"); }
  void unsigned_integer(std::uint64_t n);
  void signed_integer(std::int64_t n);
  // Not finite: null.
  void floating(double x);
  void number(const Number& n);

 private:
  enum class State : std::uint8_t { First, Next, AfterKey };

  void before_value() {
    if (state_ != State::AfterKey && depth_ > 0) separator();
  }
  void separator();
  void raw(std::string_view text) {
    before_value();
    out_.append(text);
    state_ = State::Next;
  }
  void open(char c);
  void close(char c);
  void append_escaped(std::string_view s);
  void newline_indent();

  std::string& out_;
  bool pretty_;
  State state_ = State::First;
  int depth_ = 0;
};

}  // namespace vantoro::json
