#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "shared/json/number.h"
#include "shared/json/reader.h"
#include "shared/json/writer.h"

namespace vantoro::json {

class Value;
using Array = std::vector<Value>;
// Members sorted by the bytes of their keys, which is also the order they are written in.
using Object = std::map<std::string, Value, std::less<>>;

// A parsed JSON document. Number kinds are kept (unsigned, negative, floating point); a key that a
// text repeats keeps its last value.
class Value {
 public:
  enum class Kind : std::uint8_t { Null, Bool, Number, String, Array, Object };

  Value() = default;
  Value(std::nullptr_t) {}
  Value(bool b) : data_(b) {}
  Value(Number n) : data_(n) {}
  Value(std::uint64_t n) : data_(Number::from_unsigned(n)) {}
  Value(std::uint32_t n) : data_(Number::from_unsigned(n)) {}
  Value(std::int64_t n) : data_(Number::from_signed(n)) {}
  Value(int n) : data_(Number::from_signed(n)) {}
  Value(double x) : data_(Number::from_float(x)) {}
  Value(std::string s) : data_(std::move(s)) {}
  Value(std::string_view s) : data_(std::string(s)) {}
  Value(const char* s) : data_(std::string(s)) {}
  Value(Array a) : data_(std::move(a)) {}
  Value(Object o) : data_(std::move(o)) {}

  Kind kind() const { return static_cast<Kind>(data_.index()); }
  bool is_null() const { return kind() == Kind::Null; }

  // The held value, or nullptr when the value is of another kind.
  const bool* as_bool() const { return std::get_if<bool>(&data_); }
  const Number* as_number() const { return std::get_if<Number>(&data_); }
  const std::string* as_string() const { return std::get_if<std::string>(&data_); }
  const Array* as_array() const { return std::get_if<Array>(&data_); }
  const Object* as_object() const { return std::get_if<Object>(&data_); }
  Array* as_array() { return std::get_if<Array>(&data_); }
  Object* as_object() { return std::get_if<Object>(&data_); }

  // Member KEY of an object, or nullptr.
  const Value* find(std::string_view key) const;

  // What an error text says was found: "null", "boolean `true`", "integer `5`", "string \"x\"",
  // "sequence", "map".
  std::string found() const;

  bool operator==(const Value& other) const { return data_ == other.data_; }

 private:
  std::variant<std::monostate, bool, Number, std::string, Array, Object> data_;
};

// Reads any JSON value at the reader's position (the nesting limit applies).
bool read_value(Reader& reader, Value& out);

// Emits VALUE as events into SINK (a Writer or a ValueBuilder).
template <class Sink>
void write_value(Sink& sink, const Value& value) {
  switch (value.kind()) {
    case Value::Kind::Null:
      sink.null();
      return;
    case Value::Kind::Bool:
      sink.boolean(*value.as_bool());
      return;
    case Value::Kind::Number:
      sink.number(*value.as_number());
      return;
    case Value::Kind::String:
      sink.string(*value.as_string());
      return;
    case Value::Kind::Array:
      sink.begin_array();
      for (const Value& element : *value.as_array()) write_value(sink, element);
      sink.end_array();
      return;
    case Value::Kind::Object:
      sink.begin_object();
      for (const auto& [key, member] : *value.as_object()) {
        sink.key(key);
        write_value(sink, member);
      }
      sink.end_object();
      return;
  }
}

// A sink that builds a Value from writer events: records turned into documents get the same
// member order and number kinds as when they are written and read back.
class ValueBuilder {
 public:
  void begin_object() { open(Value(Object{})); }
  void end_object() { stack_.pop_back(); }
  void begin_array() { open(Value(Array{})); }
  void end_array() { stack_.pop_back(); }
  void key(std::string_view name) { pending_key_.assign(name); }
  void key(const DeclaredName& name) { key(name.name); }
  void string(std::string_view s) { put(Value(s)); }
  void string(const DeclaredName& s) { string(s.name); }
  void boolean(bool b) { put(Value(b)); }
  void null() { put(Value()); }
  void unsigned_integer(std::uint64_t n) { put(Value(n)); }
  void signed_integer(std::int64_t n) { put(Value(n)); }
  void floating(double x);
  void number(const Number& n);

  Value take() { return std::move(root_); }

 private:
  Value* put(Value v);
  void open(Value container) { stack_.push_back(put(std::move(container))); }

  Value root_;
  std::vector<Value*> stack_;
  std::string pending_key_;
};

}  // namespace vantoro::json
