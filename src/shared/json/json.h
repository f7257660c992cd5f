#pragma once

// The JSON core: one pull reader, compact and pretty writers, a document type, and records
// declared once (record.h, variant.h) from which readers and writers follow.
//
//   Result<LessonRef> ref = json::from_text<LessonRef>(R"({"session_id":"s1"})");
//   std::string line = json::to_string(*ref);      // {"schedule_id":null,...}
//   json::Value doc = json::to_value(*ref);        // members in byte order of their keys
//
// Reading follows one set of rules for every record: object form keyed by field name or array
// form in declared order, unknown keys skipped (any depth; refused for this program's own files), a
// repeated known key or a missing required key an error, at most 127 nested levels, only whitespace after the
// value. Errors read from text end in " at line L column C"; errors from an already parsed Value carry no
// position.

#include <string>
#include <string_view>

#include "shared/json/codec.h"
#include "shared/json/record.h"
#include "shared/json/value.h"
#include "shared/json/variant.h"
#include "shared/json/writer.h"
#include "shared/result.h"

namespace vantoro::json {

// Whether records skip keys that name none of their fields (peers' texts) or refuse them (files that
// only this program writes, where such a key is damage).
enum class UnknownFields { Skip, Refuse };

template <class T>
Result<T> from_text(std::string_view text, UnknownFields unknown = UnknownFields::Skip) {
  Reader reader(text);
  if (unknown == UnknownFields::Refuse) reader.refuse_unknown_fields();
  // Read in place: the one result object is the one returned, its value made there. A variant starts as
  // its first alternative alone: made as a whole, all the bytes of its widest one would be zeroed first.
  Result<T> out = [] {
    if constexpr (detail::IsVariant<T>::value) {
      return Result<T>{std::in_place, std::in_place_index<0>};
    } else {
      return Result<T>{std::in_place};
    }
  }();
  if (!Codec<T>::read(reader, *out) || !reader.end()) out = make_error(reader.message());
  return out;
}

template <class T>
Result<T> from_value(const Value& value) {
  T out{};
  std::string error;
  if (!Codec<T>::from_value(value, out, error)) return make_error(std::move(error));
  return out;
}

// Any JSON document (the nesting limit applies).
Result<Value> parse(std::string_view text);

template <class T>
void write(Writer& writer, const T& value) {
  Codec<T>::write(writer, value);
}

// Appends VALUE as compact JSON to OUT (no intermediate document).
template <class T>
void append(std::string& out, const T& value) {
  Writer writer(out);
  Codec<T>::write(writer, value);
}

template <class T>
std::string to_string(const T& value) {
  // Most texts are short replies and records; one allocation covers them.
  constexpr std::size_t kInitialCapacity = 128;
  std::string out;
  out.reserve(kInitialCapacity);
  append(out, value);
  return out;
}

// Two-space indentation, as in the service's pretty state files.
template <class T>
std::string to_pretty_string(const T& value) {
  std::string out;
  Writer writer(out, true);
  Codec<T>::write(writer, value);
  return out;
}

template <class T>
Value to_value(const T& value) {
  ValueBuilder builder;
  Codec<T>::write(builder, value);
  return builder.take();
}

}  // namespace vantoro::json
