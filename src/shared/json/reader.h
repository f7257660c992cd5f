#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "shared/json/messages.h"
#include "shared/json/number.h"

namespace vantoro::json {

// Pull reader over one JSON text. Record readers (record.h, variant.h) drive it token by token, so
// a record is read straight from the bytes without an intermediate document.
//
// Errors: the first error wins and every call after it returns false. Syntax errors carry the
// byte position at once (`error` at the byte just consumed, `peek_error` at the byte looked at);
// record errors (missing field, invalid type, ...) get the position of the reader at the point where
// the enclosing value gives up (`fix_position`). Line and column are computed from the byte index
// only when the message is asked for, so the reading path pays nothing for them.
class Reader {
 public:
  static constexpr int kEnd = -1;
  // Objects and arrays that may enclose one another: opening the 128th fails.
  static constexpr std::uint8_t kDepthBudget = 128;

  explicit Reader(std::string_view text)
      : begin_(reinterpret_cast<const unsigned char*>(text.data())),
        cur_(begin_),
        end_(begin_ + text.size()) {}
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  // Records read from here on refuse a key that names none of their fields instead of skipping it: a
  // file that only this program writes holds no such key unless it is damaged.
  void refuse_unknown_fields() { refuse_unknown_fields_ = true; }
  bool refuses_unknown_fields() const { return refuse_unknown_fields_; }

  // --- bytes ---
  int peek() const { return cur_ < end_ ? *cur_ : kEnd; }
  void eat() { ++cur_; }
  // Skips space, tab, CR and LF and returns the next byte (not consumed) or kEnd.
  int skip_whitespace() {
    while (cur_ < end_) {
      const unsigned char c = *cur_;
      if (c != ' ' && c != '\n' && c != '\t' && c != '\r') return c;
      ++cur_;
    }
    return kEnd;
  }

  // --- errors (all return false) ---
  bool failed() const { return failed_; }
  bool error(Syntax code);       // at the byte consumed last
  bool peek_error(Syntax code);  // at the byte looked at
  bool custom_error(std::string message);
  bool fix_position();
  // "<message> at line L column C"
  std::string message() const;

  // --- tokens ---
  // After the first letter of true/false/null was consumed.
  bool parse_ident(std::string_view rest);
  // At '-' or a digit (not consumed).
  bool parse_number(Number& out);
  // After the opening quote. OUT views the input or the reader's scratch buffer; it stays valid
  // until the next string is read.
  bool parse_string(std::string_view& out);
  bool ignore_string();
  // Skips one value after checking its syntax, without a depth limit and without recursion.
  bool ignore_value();
  bool parse_object_colon();
  bool end_seq();
  bool end_map();
  // Spends one level of the nesting budget; at the opening bracket or brace (not consumed yet).
  bool enter() {
    if (--remaining_depth_ == 0) return peek_error(Syntax::RecursionLimitExceeded);
    return true;
  }
  void leave() { ++remaining_depth_; }
  // Reads the value under the cursor far enough to say what it is, then fails with
  // "invalid type: <found>, expected <expected>".
  bool peek_invalid_type(std::string_view expected);
  // Only whitespace may follow the value.
  bool end();

  // Element and key steps of arrays and objects. Return 1 when an element (or a key, at its quote)
  // follows, 0 at the closing bracket or brace (not consumed), -1 on error.
  int next_element(bool& first) {
    return next_entry(first, ']', Syntax::EofWhileParsingList, Syntax::ExpectedListCommaOrEnd);
  }
  int next_key(bool& first) {
    return next_entry(first, '}', Syntax::EofWhileParsingObject, Syntax::ExpectedObjectCommaOrEnd);
  }

  // At '[' (not consumed): reads every element with ELEMENT() under one level of the nesting budget.
  template <class Element>
  bool read_array(Element&& element) {
    if (!enter()) return false;
    eat();
    bool first = true;
    bool ok = true;
    for (;;) {
      const int step = next_element(first);
      if (step <= 0 || !element()) {
        ok = step == 0;
        break;
      }
    }
    leave();
    ok = end_seq() && ok;
    return ok || fix_position();
  }

  // At '[' (not consumed): BODY reads the elements itself (a record in array form); the closing
  // bracket must follow.
  template <class Body>
  bool read_array_once(Body&& body) {
    if (!enter()) return false;
    eat();
    bool ok = body();
    leave();
    ok = end_seq() && ok;
    return ok || fix_position();
  }

  // At '{' (not consumed): calls MEMBER(key) after each key (the key view lasts until the next string is
  // read; MEMBER reads the colon and the value), then FINISH() once the closing brace is in sight.
  template <class Member, class Finish>
  bool read_object(Member&& member, Finish&& finish) {
    if (!enter()) return false;
    eat();
    bool first = true;
    bool ok = true;
    for (;;) {
      const int step = next_key(first);
      if (step == 0) {
        ok = finish();
        break;
      }
      if (step < 0) {
        ok = false;
        break;
      }
      eat();
      std::string_view key;
      if (!parse_string(key) || !member(key)) {
        ok = false;
        break;
      }
    }
    leave();
    ok = end_map() && ok;
    return ok || fix_position();
  }
  template <class Member>
  bool read_object(Member&& member) {
    return read_object(member, [] { return true; });
  }

  // --- typed values (the field readers of records) ---
  bool read_string(std::string& out);
  bool read_string_view(std::string_view& out, std::string_view expected);
  bool read_bool(bool& out);
  bool read_unsigned(std::uint64_t& out, std::uint64_t max, std::string_view expected);
  bool read_signed(std::int64_t& out, std::string_view expected);
  bool read_f64(double& out);
  // A number where EXPECTED is wanted; anything else is a type error.
  bool read_number(Number& out, std::string_view expected);
  bool read_unit(std::string_view expected);
  // true when the value under the cursor is null (consumed), false otherwise (nothing consumed);
  // a damaged null is an error.
  bool take_null(bool& was_null);

 private:
  int next_entry(bool& first, int close, Syntax eof, Syntax expected_comma);
  bool parse_escape();
  bool decode_hex_escape(std::uint16_t& out);
  bool parse_unicode_escape();
  bool ignore_escape();
  bool ignore_integer();
  bool number_to_float(const unsigned char* start, bool negative, Number& out);
  bool set_error(std::string text, std::size_t index, bool positioned);

  const unsigned char* begin_;
  const unsigned char* cur_;
  const unsigned char* end_;
  std::uint8_t remaining_depth_ = kDepthBudget;
  bool refuse_unknown_fields_ = false;
  std::string scratch_;
  std::string frames_;

  bool failed_ = false;
  bool positioned_ = false;
  std::size_t error_index_ = 0;
  std::string error_text_;
};

}  // namespace vantoro::json
