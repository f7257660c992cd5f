#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "shared/json/codec.h"
#include "shared/json/declared_name.h"

// Records: a C++ struct declared once as a table of fields, from which its reader (object or array
// form, from text or from a parsed Value) and its writer follow.
//
//   struct LessonRef { std::optional<std::string> schedule_id; ... };
//   template <> struct json::Record<LessonRef> {
//     static constexpr std::string_view description = "struct LessonRef";
//     static constexpr auto fields = std::tuple{
//         json::field("schedule_id", &LessonRef::schedule_id), ...};
//   };
//
// A field is required unless its member is a std::optional (missing key or null: absent) or it is
// flagged `with_default` (missing key: the member keeps the value a default-constructed record has;
// in the array form it may be left off at the end). `omit_when_absent` leaves an absent optional
// out when writing instead of writing null.
namespace vantoro::json {

inline constexpr unsigned with_default = 1u;
inline constexpr unsigned omit_when_absent = 2u;

template <class C, class M>
struct Field {
  using Class = C;
  using Member = M;
  std::string_view name;
  M C::*member;
  unsigned flags;
};

template <class C, class M>
constexpr Field<C, M> field(std::string_view name, M C::*member, unsigned flags = 0) {
  return Field<C, M>{name, member, flags};
}

template <class T>
struct Record;

template <class T>
concept RecordType = requires {
  Record<T>::description;
  Record<T>::fields;
};

namespace detail {

template <class M>
struct IsOptional : std::false_type {};
template <class M>
struct IsOptional<std::optional<M>> : std::true_type {};

template <class T>
struct RecordInfo {
  using Fields = std::remove_cvref_t<decltype(Record<T>::fields)>;
  static constexpr auto& fields = Record<T>::fields;
  static constexpr std::size_t size = std::tuple_size_v<Fields>;
  static_assert(size <= 64, "a record holds at most 64 fields");
  using Indices = std::make_index_sequence<size>;

  static constexpr std::array<std::string_view, size> names =
      []<std::size_t... I>(std::index_sequence<I...>) {
    return std::array<std::string_view, size>{std::get<I>(fields).name...};
  }
  (Indices{});
  static constexpr auto keys = declare_names<declared_bytes(names)>(names);

  static constexpr std::uint64_t all = size == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << size) - 1;
  // One bit per field, by declared position.
  template <class Test>
  static constexpr std::uint64_t mask_of(Test test) {
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
      return ((test(std::get<I>(fields)) ? std::uint64_t{1} << I : 0) | ... | std::uint64_t{0});
    }
    (Indices{});
  }
  // Fields that every object must name: neither optional nor with a default.
  static constexpr std::uint64_t required = mask_of([](const auto& f) {
    return !IsOptional<typename std::remove_cvref_t<decltype(f)>::Member>::value &&
           (f.flags & with_default) == 0;
  });
  // Fields that the array form may leave off at its end.
  static constexpr std::uint64_t defaulted =
      mask_of([](const auto& f) { return (f.flags & with_default) != 0; });

  static int index_of(std::string_view key) {
    for (std::size_t i = 0; i < size; ++i) {
      if (same_name(names[i], key)) return static_cast<int>(i);
    }
    return -1;
  }
};

// The record rules that both readers (from text, from a parsed Value) apply; each reports a failed
// rule in its own way (the text reader adds the position).

// Calls VISIT(field) for the field at INDEX, known only at run time, and returns what VISIT returns.
template <class T, class Visit>
bool visit_field(std::size_t index, Visit&& visit) {
  return [&]<std::size_t... I>(std::index_sequence<I...>) {
    bool ok = false;
    // The fold stops at the one field whose position matches.
    (void)((index == I && (ok = visit(std::get<I>(RecordInfo<T>::fields)), true)) || ...);
    return ok;
  }
  (typename RecordInfo<T>::Indices{});
}

// An object that gave the fields in SEEN (a bit per field): every required one must be among them.
template <class T>
bool check_missing(std::uint64_t seen, std::string& error) {
  const std::uint64_t missing = RecordInfo<T>::required & ~seen;
  if (missing == 0) return true;
  error = missing_field(RecordInfo<T>::names[static_cast<std::size_t>(__builtin_ctzll(missing))]);
  return false;
}

// The array form ended after PRESENT elements, fewer than the fields: every field left off must have a
// default. The error names the first that has none, as its element count.
template <class T>
bool check_length(std::size_t present, std::string& error) {
  using Info = RecordInfo<T>;
  const std::uint64_t left_off = ~std::uint64_t{0} << present;
  const std::uint64_t needed = left_off & Info::all & ~Info::defaulted;
  if (needed == 0) return true;
  error = invalid_length(static_cast<std::size_t>(__builtin_ctzll(needed)),
                         with_elements(Record<T>::description, Info::size));
  return false;
}

template <class T>
bool read_record_map(Reader& r, T& out) {
  using Info = RecordInfo<T>;
  std::uint64_t seen = 0;
  auto member = [&](std::string_view key) {
    const int index = Info::index_of(key);
    if (index < 0) {
      if (r.refuses_unknown_fields())
        return r.custom_error(unknown_field(key, Info::names)) || r.fix_position();
      return r.parse_object_colon() && r.ignore_value();
    }
    const std::uint64_t bit = std::uint64_t{1} << index;
    if (seen & bit) return r.custom_error(duplicate_field(Info::names[static_cast<std::size_t>(index)]));
    seen |= bit;
    return r.parse_object_colon() && visit_field<T>(static_cast<std::size_t>(index), [&](const auto& f) {
             return Codec<typename std::remove_cvref_t<decltype(f)>::Member>::read(r, out.*(f.member));
           });
  };
  auto finish = [&] {
    std::string error;
    return check_missing<T>(seen, error) || r.custom_error(std::move(error));
  };
  return r.read_object(member, finish);
}

template <class T>
bool read_record_seq(Reader& r, T& out) {
  bool first = true;
  bool ended = false;
  std::size_t present = 0;
  auto element = [&](const auto& f) {
    if (ended) return true;
    const int step = r.next_element(first);
    if (step < 0) return false;
    if (step == 0) {
      ended = true;
      std::string error;
      return check_length<T>(present, error) || r.custom_error(std::move(error));
    }
    ++present;
    return Codec<typename std::remove_cvref_t<decltype(f)>::Member>::read(r, out.*(f.member));
  };
  return std::apply([&](const auto&... f) { return (element(f) && ...); }, RecordInfo<T>::fields);
}

template <class T>
bool record_from_value(const Value& v, T& out, std::string& error) {
  using Info = RecordInfo<T>;
  if (const Object* object = v.as_object()) {
    std::uint64_t seen = 0;
    for (const auto& entry : *object) {
      // Plain references, not structured bindings: clang 14 cannot capture those in the lambda below.
      const auto& key = entry.first;
      const auto& member = entry.second;
      const int index = Info::index_of(key);
      if (index < 0) continue;
      seen |= std::uint64_t{1} << index;
      const bool ok = visit_field<T>(static_cast<std::size_t>(index), [&](const auto& f) {
        return Codec<typename std::remove_cvref_t<decltype(f)>::Member>::from_value(member, out.*(f.member),
                                                                                    error);
      });
      if (!ok) return false;
    }
    return check_missing<T>(seen, error);
  }
  if (const Array* array = v.as_array()) {
    std::size_t next = 0;
    auto element = [&](const auto& f) {
      if (next == array->size()) return true;
      return Codec<typename std::remove_cvref_t<decltype(f)>::Member>::from_value((*array)[next++],
                                                                                  out.*(f.member), error);
    };
    if (!std::apply([&](const auto&... f) { return (element(f) && ...); }, Info::fields)) return false;
    if (array->size() < Info::size) return check_length<T>(array->size(), error);
    if (array->size() > Info::size) {
      error = invalid_length(array->size(), "fewer elements in array");
      return false;
    }
    return true;
  }
  error = invalid_type(v.found(), Record<T>::description);
  return false;
}

}  // namespace detail

template <RecordType T>
struct Codec<T> {
  static bool read(Reader& r, T& out) {
    const int c = r.skip_whitespace();
    if (c == Reader::kEnd) return r.peek_error(Syntax::EofWhileParsingValue);
    if (c == '{') return detail::read_record_map(r, out);
    if (c == '[') return r.read_array_once([&] { return detail::read_record_seq(r, out); });
    return r.peek_invalid_type(Record<T>::description);
  }

  static bool from_value(const Value& v, T& out, std::string& error) {
    return detail::record_from_value(v, out, error);
  }

  template <class Sink>
  static void write(Sink& s, const T& v) {
    using Info = detail::RecordInfo<T>;
    s.begin_object();
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      auto one = [&](const auto& f, const DeclaredName& key) {
        const auto& member = v.*(f.member);
        using M = std::remove_cvref_t<decltype(member)>;
        if constexpr (detail::IsOptional<M>::value) {
          if ((f.flags & omit_when_absent) && !member.has_value()) return;
        }
        s.key(key);
        Codec<M>::write(s, member);
      };
      (one(std::get<I>(Info::fields), Info::keys[I]), ...);
    }
    (typename Info::Indices{});
    s.end_object();
  }
};

}  // namespace vantoro::json
