#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>

#include "shared/json/json.h"
#include "shared/result.h"

// The arguments of a UI command: one JSON object with camelCase keys, read key by key in declared order into
// the body's argument record. Declare the keys once:
//
//   struct GetPlanArgs { std::string student; bool refresh = false; };
//   template <> struct commands::Arguments<GetPlanArgs> {
//     static constexpr auto keys = std::tuple{json::field("student", &GetPlanArgs::student), ...};
//   };
//
// A key whose member is a std::optional may be missing (missing or null: absent); every other key is
// required. Values are read by the shared JSON core; a key that is missing or does not read ends the reading
// with the framework's text "invalid args `<key>` for command `<command>`: <reason>".
namespace vantoro::desktop::commands {

template <class T>
struct Arguments;

// A command without arguments; whatever object it is called with is accepted.
struct NoArgs {};
template <>
struct Arguments<NoArgs> {
  static constexpr auto keys = std::tuple<>{};
};

namespace detail {

template <class T>
constexpr auto key_names() {
  return std::apply(
      [](const auto&... field) { return std::array<std::string_view, sizeof...(field)>{field.name...}; },
      Arguments<T>::keys);
}

}  // namespace detail

// The keys of T in reading order.
template <class T>
inline constexpr auto argument_keys = detail::key_names<T>();

std::string invalid_args(std::string_view key, std::string_view command, std::string_view reason);
std::string missing_key(std::string_view command, std::string_view key);

template <class T>
Result<T> read_arguments(std::string_view command, const json::Object& object) {
  T out{};
  std::string failure;
  auto one = [&](const auto& field) {
    using Member = std::remove_cvref_t<decltype(out.*(field.member))>;
    const auto found = object.find(field.name);
    if (found == object.end()) {
      if constexpr (json::detail::IsOptional<Member>::value) return true;
      failure = invalid_args(field.name, command, missing_key(command, field.name));
      return false;
    }
    std::string reason;
    if (json::Codec<Member>::from_value(found->second, out.*(field.member), reason)) return true;
    failure = invalid_args(field.name, command, reason);
    return false;
  };
  const bool ok = std::apply([&](const auto&... field) { return (one(field) && ...); }, Arguments<T>::keys);
  if (!ok) return make_error(std::move(failure));
  return out;
}

}  // namespace vantoro::desktop::commands
