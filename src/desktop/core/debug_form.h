#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <variant>
#include <vector>

#include "shared/json/json.h"

// The debug form of records for log lines, from their declarations: a record as Name { field: value, ... },
// texts quoted and escaped, optional values as None or Some(value), lists as [a, b], maps as {"key": value},
// JSON values as their compact text. Always one line.
namespace vantoro::desktop::debug_form {

// The record's name from its description ("struct variant IpcResponse::Health" -> "Health").
constexpr std::string_view record_name(std::string_view description) {
  const auto colons = description.rfind("::");
  if (colons != std::string_view::npos) return description.substr(colons + 2);
  const auto blank = description.rfind(' ');
  return blank == std::string_view::npos ? description : description.substr(blank + 1);
}

void put_quoted(std::string& out, std::string_view text);

template <class T>
void put(std::string& out, const T& value);
template <class T>
void put_container(std::string& out, const std::optional<T>& value);
template <class T>
void put_container(std::string& out, const std::vector<T>& values);
template <class T, class Compare>
void put_container(std::string& out, const std::map<std::string, T, Compare>& values);

template <class T>
void put_fields(std::string& out, const T& value) {
  out += record_name(json::Record<T>::description);
  out += " {";
  bool first = true;
  std::apply(
      [&](const auto&... field) {
        auto one = [&](const auto& f) {
          out += first ? " " : ", ";
          first = false;
          out += f.name;
          out += ": ";
          put(out, value.*(f.member));
        };
        (one(field), ...);
      },
      json::Record<T>::fields);
  out += first ? "}" : " }";
}

template <class T>
void put(std::string& out, const T& value) {
  if constexpr (std::is_same_v<T, std::string>) {
    put_quoted(out, value);
  } else if constexpr (std::is_same_v<T, bool>) {
    out += value ? "true" : "false";
  } else if constexpr (std::is_integral_v<T>) {
    out += std::to_string(value);
  } else if constexpr (std::is_same_v<T, json::Value>) {
    out += json::to_string(value);
  } else if constexpr (json::RecordType<T>) {
    put_fields(out, value);
  } else {
    put_container(out, value);
  }
}

template <class T>
void put_container(std::string& out, const std::optional<T>& value) {
  if (!value) {
    out += "None";
    return;
  }
  out += "Some(";
  put(out, *value);
  out += ')';
}

template <class T>
void put_container(std::string& out, const std::vector<T>& values) {
  out += '[';
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) out += ", ";
    put(out, values[i]);
  }
  out += ']';
}

template <class T, class Compare>
void put_container(std::string& out, const std::map<std::string, T, Compare>& values) {
  out += '{';
  bool first = true;
  for (const auto& [key, member] : values) {
    if (!first) out += ", ";
    first = false;
    put_quoted(out, key);
    out += ": ";
    put(out, member);
  }
  out += '}';
}

// One alternative of an externally tagged variant, named NAME.
template <class A>
void put_alternative(std::string& out, std::string_view name, const A& alternative) {
  if constexpr (std::is_base_of_v<json::Unit, A>) {
    out += name;
  } else if constexpr (requires { typename A::NewtypeValue; }) {
    out += name;
    out += '(';
    put(out, alternative.value);
    out += ')';
  } else {
    const std::size_t start = out.size();
    put_fields(out, alternative);
    // The variant's name stands in front, whatever the payload record is called.
    const std::string_view declared = record_name(json::Record<A>::description);
    out.replace(start, declared.size(), name);
  }
}

template <class V>
std::string variant_text(const V& value) {
  std::string out;
  std::visit(
      [&](const auto& alternative) {
        put_alternative(out, json::Enum<V>::names[value.index()], alternative);
      },
      value);
  return out;
}

}  // namespace vantoro::desktop::debug_form
