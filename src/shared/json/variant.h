#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "shared/json/codec.h"
#include "shared/json/declared_name.h"
#include "shared/json/record.h"

// Enumerations.
//
// Externally tagged (a std::variant): a variant without data is the bare string of its name ("Ping",
// also read as {"Ping":null}); a variant with data is an object with its name as the one key.
// Alternatives are unit types (derived from json::Unit), one-value types (derived from
// json::Newtype<T>) or records (json::Record), and each carries its name on the wire; the variant's
// names follow from its alternatives, in their order:
//
//   struct Ping : json::Unit { static constexpr std::string_view wire_name = "Ping"; };
//   using IpcCommand = std::variant<StartAllowlistMode, ..., Ping, ...>;
//
// Value enumerations (a C++ enum whose values count from 0) are read and written as bare strings:
//   template <> struct json::ValueEnum<Mode> {
//     static constexpr std::array<std::string_view, 2> names = {"allowlist", "blocklist"};
//   };
//
// Untagged (a std::variant read as the bare value of the first alternative that accepts it):
//   template <> struct json::Untagged<Lesson> { static constexpr std::string_view name = "Lesson"; };
namespace vantoro::json {

struct Unit {
  bool operator==(const Unit&) const = default;
};

template <class T>
struct Newtype {
  using NewtypeValue = T;
  T value{};
  bool operator==(const Newtype&) const = default;
};

template <class A>
concept WireNamed = requires {
  { A::wire_name } -> std::convertible_to<std::string_view>;
};

template <class V>
struct Enum;
// A variant whose alternatives all carry a wire name is a tagged enumeration.
template <WireNamed... A>
struct Enum<std::variant<A...>> {
  static constexpr std::array<std::string_view, sizeof...(A)> names = {A::wire_name...};
};
template <class E>
struct ValueEnum;
template <class V>
struct Untagged;

template <class V>
concept TaggedEnum = requires {
  Enum<V>::names;
};
template <class E>
concept ValueEnumType = std::is_enum_v<E> && requires {
  ValueEnum<E>::names;
};
template <class V>
concept UntaggedEnum = requires {
  Untagged<V>::name;
};

namespace detail {

template <class T>
struct IsVariant : std::false_type {};
template <class... A>
struct IsVariant<std::variant<A...>> : std::true_type {};

template <class A>
concept UnitAlternative = std::is_base_of_v<Unit, A>;
template <class A>
concept NewtypeAlternative = requires {
  typename A::NewtypeValue;
};

// Reads a variant name (a JSON string) and maps it to its index; NAMES for the error text.
bool read_variant_name(Reader& r, std::span<const std::string_view> names, const NameFinder& finder,
                       std::size_t& index);

// Reads the frame of an externally tagged value and calls PAYLOAD(index, in_object) to read what
// the name announces: in_object says whether the payload follows a colon ({"Name":...}) or the name
// stood alone ("Name").
template <class Payload>
bool read_tagged(Reader& r, std::span<const std::string_view> names, const NameFinder& finder,
                 Payload&& payload) {
  const int c = r.skip_whitespace();
  if (c == '{') {
    if (!r.enter()) return false;
    r.eat();
    std::size_t index = 0;
    if (!read_variant_name(r, names, finder, index) || !r.parse_object_colon() || !payload(index, true)) {
      return false;
    }
    r.leave();
    const int close = r.skip_whitespace();
    if (close == '}') {
      r.eat();
      return true;
    }
    return r.error(close == Reader::kEnd ? Syntax::EofWhileParsingObject : Syntax::ExpectedSomeValue);
  }
  if (c == '"') {
    std::size_t index = 0;
    return read_variant_name(r, names, finder, index) && payload(index, false);
  }
  return r.peek_error(c == Reader::kEnd ? Syntax::EofWhileParsingValue : Syntax::ExpectedSomeValue);
}

// A tagged value taken apart from a document: the name and, for the object form, the payload.
bool split_tagged(const Value& v, std::span<const std::string_view> names, const NameFinder& finder,
                  std::size_t& index, const Value*& payload, std::string& error);

template <class A>
bool read_alternative(Reader& r, A& out, bool in_object) {
  if constexpr (UnitAlternative<A>) {
    (void)out;
    return !in_object || r.read_unit("unit");
  } else {
    if (!in_object) {
      r.custom_error(
          invalid_type(kFoundUnitVariant, NewtypeAlternative<A> ? "newtype variant" : "struct variant"));
      return r.fix_position();
    }
    if constexpr (NewtypeAlternative<A>) {
      return Codec<typename A::NewtypeValue>::read(r, out.value);
    } else {
      return Codec<A>::read(r, out);
    }
  }
}

template <class A>
bool alternative_from_value(const Value* payload, A& out, std::string& error) {
  if constexpr (UnitAlternative<A>) {
    (void)out;
    if (payload == nullptr || payload->is_null()) return true;
    error = invalid_type(payload->found(), "unit");
    return false;
  } else if constexpr (NewtypeAlternative<A>) {
    if (payload == nullptr) {
      error = invalid_type(kFoundUnitVariant, "newtype variant");
      return false;
    }
    return Codec<typename A::NewtypeValue>::from_value(*payload, out.value, error);
  } else {
    if (payload == nullptr) {
      error = invalid_type(kFoundUnitVariant, "struct variant");
      return false;
    }
    if (payload->as_object() == nullptr && payload->as_array() == nullptr) {
      error = invalid_type(payload->found(), "struct variant");
      return false;
    }
    return Codec<A>::from_value(*payload, out, error);
  }
}

constexpr bool distinct(std::span<const std::string_view> names) {
  for (std::size_t i = 0; i < names.size(); ++i) {
    for (std::size_t j = i + 1; j < names.size(); ++j) {
      if (names[i] == names[j]) return false;
    }
  }
  return true;
}

template <class Sink, class A>
void write_alternative(Sink& s, const DeclaredName& name, const A& alt) {
  if constexpr (UnitAlternative<A>) {
    s.string(name);
  } else {
    s.begin_object();
    s.key(name);
    if constexpr (NewtypeAlternative<A>) {
      Codec<typename A::NewtypeValue>::write(s, alt.value);
    } else {
      Codec<A>::write(s, alt);
    }
    s.end_object();
  }
}

}  // namespace detail

template <TaggedEnum V>
struct Codec<V> {
  static constexpr std::size_t kCount = std::variant_size_v<V>;
  static_assert(Enum<V>::names.size() == kCount, "one name per alternative");
  static_assert(detail::distinct(Enum<V>::names), "two alternatives share a name");
  static constexpr auto kNames = declare_names<declared_bytes(Enum<V>::names)>(Enum<V>::names);
  static constexpr auto kTable = name_table<longest_name(Enum<V>::names)>(Enum<V>::names);
  static constexpr NameFinder kFinder = kTable.finder();

  static bool read(Reader& r, V& out) {
    return detail::read_tagged(r, Enum<V>::names, kFinder, [&](std::size_t index, bool in_object) {
      return readers()[index](r, out, in_object);
    });
  }

  static bool from_value(const Value& v, V& out, std::string& error) {
    std::size_t index = 0;
    const Value* payload = nullptr;
    if (!detail::split_tagged(v, Enum<V>::names, kFinder, index, payload, error)) return false;
    return value_readers()[index](payload, out, error);
  }

  template <class Sink>
  static void write(Sink& s, const V& v) {
    const DeclaredName name = kNames[v.index()];
    std::visit([&](const auto& alt) { detail::write_alternative(s, name, alt); }, v);
  }

 private:
  using ReadFn = bool (*)(Reader&, V&, bool);
  static const std::array<ReadFn, kCount>& readers() {
    static constexpr std::array<ReadFn, kCount> table = []<std::size_t... I>(std::index_sequence<I...>) {
      return std::array<ReadFn, kCount>{[](Reader& r, V& out, bool in_object) {
        return detail::read_alternative(r, out.template emplace<I>(), in_object);
      }...};
    }
    (std::make_index_sequence<kCount>{});
    return table;
  }

  using FromValueFn = bool (*)(const Value*, V&, std::string&);
  static const std::array<FromValueFn, kCount>& value_readers() {
    static constexpr std::array<FromValueFn, kCount> table = []<std::size_t... I>(std::index_sequence<I...>) {
      return std::array<FromValueFn, kCount>{[](const Value* payload, V& out, std::string& error) {
        return detail::alternative_from_value(payload, out.template emplace<I>(), error);
      }...};
    }
    (std::make_index_sequence<kCount>{});
    return table;
  }
};

template <ValueEnumType E>
struct Codec<E> {
  static constexpr auto kNames = declare_names<declared_bytes(ValueEnum<E>::names)>(ValueEnum<E>::names);
  static constexpr auto kTable = name_table<longest_name(ValueEnum<E>::names)>(ValueEnum<E>::names);
  static constexpr NameFinder kFinder = kTable.finder();

  static bool read(Reader& r, E& out) {
    return detail::read_tagged(r, ValueEnum<E>::names, kFinder, [&](std::size_t index, bool in_object) {
      out = static_cast<E>(index);
      return !in_object || r.read_unit("unit");
    });
  }
  static bool from_value(const Value& v, E& out, std::string& error) {
    std::size_t index = 0;
    const Value* payload = nullptr;
    if (!detail::split_tagged(v, ValueEnum<E>::names, kFinder, index, payload, error)) return false;
    if (payload != nullptr && !payload->is_null()) {
      error = invalid_type(payload->found(), "unit");
      return false;
    }
    out = static_cast<E>(index);
    return true;
  }
  template <class Sink>
  static void write(Sink& s, E v) {
    s.string(kNames[static_cast<std::size_t>(v)]);
  }
};

template <UntaggedEnum V>
struct Codec<V> {
  static bool read(Reader& r, V& out) {
    Value document;
    if (!read_value(r, document)) return false;
    std::string ignored;
    if (from_value(document, out, ignored)) return true;
    r.custom_error(no_untagged_match(Untagged<V>::name));
    return r.fix_position();
  }
  static bool from_value(const Value& v, V& out, std::string& error) {
    const bool matched = [&]<std::size_t... I>(std::index_sequence<I...>) {
      std::string ignored;
      return ((Codec<std::variant_alternative_t<I, V>>::from_value(v, out.template emplace<I>(), ignored)) ||
              ...);
    }
    (std::make_index_sequence<std::variant_size_v<V>>{});
    if (!matched) error = no_untagged_match(Untagged<V>::name);
    return matched;
  }
  template <class Sink>
  static void write(Sink& s, const V& v) {
    std::visit([&](const auto& alt) { Codec<std::remove_cvref_t<decltype(alt)>>::write(s, alt); }, v);
  }
};

}  // namespace vantoro::json
