/*
 * Holds the out-of-line parts of Value and ValueBuilder. read_value picks a branch from the first
 * non-whitespace byte, and recurses for array elements and object members; parse wraps it for a
 * whole text and fails if anything follows the value. ValueBuilder turns writer events back into a
 * tree by keeping pointers to the open containers and the last key given.
 */
#include "shared/json/value.h"

#include <cmath>

#include "shared/json/json.h"
#include "shared/json/messages.h"

namespace vantoro::json {

// Null both when the value is no object and when the key is missing; the std::less<> comparator
// lets the view be looked up without building a string.
const Value* Value::find(std::string_view key) const {
  const Object* object = as_object();
  if (object == nullptr) return nullptr;
  auto it = object->find(key);
  return it == object->end() ? nullptr : &it->second;
}

std::string Value::found() const {
  switch (kind()) {
    case Kind::Null:
      return std::string(kFoundNull);
    case Kind::Bool:
      return found_bool(*as_bool());
    case Kind::Number:
      return as_number()->found();
    case Kind::String:
      return found_string(*as_string());
    case Kind::Array:
      return std::string(kFoundSequence);
    case Kind::Object:
      break;
  }
  return std::string(kFoundMap);
}

// For the literals only the first byte is eaten here; parse_ident checks the rest, after out is
// already set.
bool read_value(Reader& r, Value& out) {
  const int c = r.skip_whitespace();
  switch (c) {
    case Reader::kEnd:
      return r.peek_error(Syntax::EofWhileParsingValue);
    case 'n':
      r.eat();
      out = Value();
      return r.parse_ident("ull");
    case 't':
      r.eat();
      out = Value(true);
      return r.parse_ident("rue");
    case 'f':
      r.eat();
      out = Value(false);
      return r.parse_ident("alse");
    case '"': {
      r.eat();
      std::string_view s;
      if (!r.parse_string(s)) return false;
      out = Value(s);
      return true;
    }
    case '[': {
      Array array;
      if (!r.read_array([&] { return read_value(r, array.emplace_back()); })) return false;
      out = Value(std::move(array));
      return true;
    }
    case '{': {
      Object object;
      const bool ok = r.read_object([&](std::string_view key_view) {
        std::string key(key_view);  // the view ends with the next string read
        Value member;
        if (!r.parse_object_colon() || !read_value(r, member)) return false;
        // A repeated key replaces the earlier member, so the last value in the text wins.
        object.insert_or_assign(std::move(key), std::move(member));
        return true;
      });
      if (!ok) return false;
      out = Value(std::move(object));
      return true;
    }
    default:
      break;
  }
  if (c == '-' || (c >= '0' && c <= '9')) {
    Number n;
    if (!r.parse_number(n)) return false;
    out = Value(n);
    return true;
  }
  return r.peek_error(Syntax::ExpectedSomeValue);
}

// A valid value followed by more text still fails, since the reader must be at its end.
Result<Value> parse(std::string_view text) {
  Reader reader(text);
  Result<Value> out{Value()};
  if (!read_value(reader, *out) || !reader.end()) return make_error(reader.message());
  return out;
}

// With no container open the value becomes the root; otherwise it goes into the innermost open
// array, or else into the innermost object under the key last given.
Value* ValueBuilder::put(Value v) {
  if (stack_.empty()) {
    root_ = std::move(v);
    return &root_;
  }
  Value* top = stack_.back();
  if (Array* array = top->as_array()) {
    array->push_back(std::move(v));
    return &array->back();
  }
  auto [it, inserted] = top->as_object()->insert_or_assign(pending_key_, std::move(v));
  return &it->second;
}

// NaN and infinities are stored as null.
void ValueBuilder::floating(double x) {
  if (std::isfinite(x)) {
    put(Value(x));
  } else {
    put(Value());
  }
}

// Floats go through floating so non-finite ones become null; integer kinds are stored unchanged.
void ValueBuilder::number(const Number& n) {
  if (n.kind() == Number::Kind::Float) {
    floating(n.as_float());
  } else {
    put(Value(n));
  }
}

}  // namespace vantoro::json
