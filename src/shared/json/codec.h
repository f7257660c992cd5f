/*
 * Defines Codec specialisations that map strings, booleans, fixed-width integers, doubles, raw
 * Values, optionals, vectors and string-keyed maps to and from JSON. Container codecs hand each
 * element to Codec<T>, so a nested type such as std::vector<std::optional<std::uint32_t>> works
 * without extra code. read parses straight from a Reader and reports errors into it, while
 * from_value reports into an error string. Both clear vectors and maps first and stop at the first
 * failing element. invalid_type marks the wrong kind of JSON value, and invalid_value marks a
 * number of the right kind outside the target's range.
 */
#pragma once

#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "shared/json/messages.h"
#include "shared/json/reader.h"
#include "shared/json/value.h"
#include "shared/json/writer.h"

// How one C++ type is read and written. Every codec offers
//   static bool read(Reader&, T&)                          from text, errors into the reader
//   static bool from_value(const Value&, T&, std::string& error)   from a parsed document
//   template <class Sink> static void write(Sink&, const T&)       into a Writer or ValueBuilder
// Records (record.h) and enumerations (variant.h) add their own codecs on top of these.
namespace vantoro::json {

// Left undefined, so using a type that has no specialisation fails to compile.
template <class T>
struct Codec;

template <>
struct Codec<std::string> {
  static bool read(Reader& r, std::string& out) { return r.read_string(out); }
  static bool from_value(const Value& v, std::string& out, std::string& error) {
    if (const std::string* s = v.as_string()) {
      out = *s;
      return true;
    }
    error = invalid_type(v.found(), "a string");
    return false;
  }
  template <class Sink>
  static void write(Sink& s, const std::string& v) {
    s.string(v);
  }
};

template <>
struct Codec<bool> {
  static bool read(Reader& r, bool& out) { return r.read_bool(out); }
  static bool from_value(const Value& v, bool& out, std::string& error) {
    if (const bool* b = v.as_bool()) {
      out = *b;
      return true;
    }
    error = invalid_type(v.found(), "a boolean");
    return false;
  }
  template <class Sink>
  static void write(Sink& s, bool v) {
    s.boolean(v);
  }
};

// Integer names as error texts give them ("u32").
template <class T>
constexpr std::string_view integer_name() {
  if constexpr (std::is_same_v<T, std::uint8_t>) return "u8";
  if constexpr (std::is_same_v<T, std::uint16_t>) return "u16";
  if constexpr (std::is_same_v<T, std::uint32_t>) return "u32";
  if constexpr (std::is_same_v<T, std::uint64_t>) return "u64";
  if constexpr (std::is_same_v<T, std::int32_t>) return "i32";
  if constexpr (std::is_same_v<T, std::int64_t>) return "i64";
  // Any other integer type gets an empty name, and the constraint on the integer Codec uses that
  // to exclude it.
  return {};
}

template <class T>
requires(std::is_integral_v<T> && !std::is_same_v<T, bool> && !integer_name<T>().empty()) struct Codec<T> {
  static constexpr std::string_view kName = integer_name<T>();

  static bool read(Reader& r, T& out) {
    if constexpr (std::is_unsigned_v<T>) {
      std::uint64_t n = 0;
      // The Reader checks the bound itself, so for example 300 read as u8 is refused before the
      // cast.
      if (!r.read_unsigned(n, std::numeric_limits<T>::max(), kName)) return false;
      out = static_cast<T>(n);
      return true;
    } else {
      std::int64_t n = 0;
      if (!r.read_signed(n, kName)) return false;
      // Signed values are read as i64 and narrowed after a range check; for example, 3000000000
      // read as i32 becomes an invalid-value error.
      if (n < std::numeric_limits<T>::min() || n > std::numeric_limits<T>::max()) {
        r.custom_error(invalid_value(found_signed(n), kName));
        return r.fix_position();
      }
      out = static_cast<T>(n);
      return true;
    }
  }

  static bool from_value(const Value& v, T& out, std::string& error) {
    const Number* n = v.as_number();
    if (n == nullptr) {
      error = invalid_type(v.found(), kName);
      return false;
    }
    // Unsigned numbers must not exceed T's maximum, Signed numbers are accepted only for signed T
    // at or above its minimum, and Float is always a type error. For example, 1.5 for u32 is a
    // type error, while 256 for u8 is a value error.
    switch (n->kind()) {
      case Number::Kind::Unsigned:
        if (n->as_unsigned() <= static_cast<std::uint64_t>(std::numeric_limits<T>::max())) {
          out = static_cast<T>(n->as_unsigned());
          return true;
        }
        break;
      case Number::Kind::Signed:
        // An unsigned target never takes a Signed number; the case falls through to the
        // invalid-value error.
        if constexpr (std::is_signed_v<T>) {
          if (n->as_signed() >= std::numeric_limits<T>::min()) {
            out = static_cast<T>(n->as_signed());
            return true;
          }
        }
        break;
      case Number::Kind::Float:
        error = invalid_type(n->found(), kName);
        return false;
    }
    error = invalid_value(n->found(), kName);
    return false;
  }

  template <class Sink>
  static void write(Sink& s, T v) {
    if constexpr (std::is_unsigned_v<T>) {
      s.unsigned_integer(v);
    } else {
      s.signed_integer(v);
    }
  }
};

template <>
struct Codec<double> {
  static bool read(Reader& r, double& out) { return r.read_f64(out); }
  static bool from_value(const Value& v, double& out, std::string& error) {
    if (const Number* n = v.as_number()) {
      // Every numeric kind converts through to_double, integers included.
      out = n->to_double();
      return true;
    }
    error = invalid_type(v.found(), "f64");
    return false;
  }
  template <class Sink>
  static void write(Sink& s, double v) {
    s.floating(v);
  }
};

template <>
struct Codec<Value> {
  static bool read(Reader& r, Value& out) { return read_value(r, out); }
  static bool from_value(const Value& v, Value& out, std::string&) {
    out = v;
    return true;
  }
  template <class Sink>
  static void write(Sink& s, const Value& v) {
    write_value(s, v);
  }
};

// null and a missing key both mean absent.
template <class T>
struct Codec<std::optional<T>> {
  static bool read(Reader& r, std::optional<T>& out) {
    bool was_null = false;
    // take_null tells whether a null was consumed; only a non-null value reaches Codec<T>.
    if (!r.take_null(was_null)) return false;
    if (was_null) {
      out.reset();
      return true;
    }
    return Codec<T>::read(r, out.emplace());
  }
  static bool from_value(const Value& v, std::optional<T>& out, std::string& error) {
    if (v.is_null()) {
      out.reset();
      return true;
    }
    return Codec<T>::from_value(v, out.emplace(), error);
  }
  template <class Sink>
  static void write(Sink& s, const std::optional<T>& v) {
    if (v) {
      Codec<T>::write(s, *v);
    } else {
      s.null();
    }
  }
};

template <class T>
struct Codec<std::vector<T>> {
  static bool read(Reader& r, std::vector<T>& out) {
    // The first non-space character decides: end of input and a character other than '[' each give
    // their own error.
    const int c = r.skip_whitespace();
    if (c == Reader::kEnd) return r.peek_error(Syntax::EofWhileParsingValue);
    if (c != '[') return r.peek_invalid_type("a sequence");
    // Cleared first, so OUT holds only parsed elements. Each element is appended and read in
    // place, and a failure leaves the elements read so far.
    out.clear();
    return r.read_array([&] { return Codec<T>::read(r, out.emplace_back()); });
  }
  static bool from_value(const Value& v, std::vector<T>& out, std::string& error) {
    const Array* array = v.as_array();
    if (array == nullptr) {
      error = invalid_type(v.found(), "a sequence");
      return false;
    }
    out.clear();
    out.reserve(array->size());
    for (const Value& element : *array) {
      if (!Codec<T>::from_value(element, out.emplace_back(), error)) return false;
    }
    return true;
  }
  template <class Sink>
  static void write(Sink& s, const std::vector<T>& v) {
    s.begin_array();
    for (const T& element : v) Codec<T>::write(s, element);
    s.end_array();
  }
};

// Maps with string keys, held and written in ascending byte order of the keys; a key repeated in
// the text keeps its last value.
template <class T, class Compare>
struct Codec<std::map<std::string, T, Compare>> {
  using Map = std::map<std::string, T, Compare>;

  static bool read(Reader& r, Map& out) {
    const int c = r.skip_whitespace();
    if (c == Reader::kEnd) return r.peek_error(Syntax::EofWhileParsingValue);
    if (c != '{') return r.peek_invalid_type("a map");
    out.clear();
    return r.read_object([&](std::string_view key_view) {
      std::string key(key_view);
      // Each member is read into a fresh default value before it is stored, so a failed member
      // never reaches OUT while earlier members stay.
      T member{};
      if (!r.parse_object_colon() || !Codec<T>::read(r, member)) return false;
      out.insert_or_assign(std::move(key), std::move(member));
      return true;
    });
  }
  static bool from_value(const Value& v, Map& out, std::string& error) {
    const Object* object = v.as_object();
    if (object == nullptr) {
      error = invalid_type(v.found(), "a map");
      return false;
    }
    out.clear();
    // Members are converted one by one; the first member that fails ends the conversion with ERROR
    // set.
    for (const auto& [key, member] : *object) {
      T value{};
      if (!Codec<T>::from_value(member, value, error)) return false;
      out.insert_or_assign(key, std::move(value));
    }
    return true;
  }
  template <class Sink>
  static void write(Sink& s, const Map& v) {
    s.begin_object();
    for (const auto& [key, member] : v) {
      s.key(key);
      Codec<T>::write(s, member);
    }
    s.end_object();
  }
};

}  // namespace vantoro::json
