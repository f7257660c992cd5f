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
  static constexpr auto& fields = Record<T>::fields;
  static constexpr std::size_t size = std::tuple_size_v<std::remove_cvref_t<decltype(Record<T>::fields)>>;
  static_assert(size <= 64, "a record holds at most 64 fields");
  using Indices = std::make_index_sequence<size>;

  template <std::size_t I>
  using MemberType =
      typename std::tuple_element_t<I, std::remove_cvref_t<decltype(Record<T>::fields)>>::Member;

  template <std::size_t I>
  static constexpr bool may_be_missing() {
    return IsOptional<MemberType<I>>::value || (std::get<I>(fields).flags & with_default) != 0;
  }

  static constexpr auto names = []<std::size_t... I>(std::index_sequence<I...>) {
    return std::array<std::string_view, size>{std::get<I>(fields).name...};
  }
  (Indices{});

  static int index_of(std::string_view key) {
    for (std::size_t i = 0; i < size; ++i) {
      if (names[i] == key) return static_cast<int>(i);
    }
    return -1;
  }
};

template <class T, std::size_t... I>
bool read_field_at(Reader& r, T& out, std::size_t index, std::index_sequence<I...>) {
  bool ok = false;
  (void)((index == I ? (ok = Codec<typename RecordInfo<T>::template MemberType<I>>::read(
                            r, out.*(std::get<I>(RecordInfo<T>::fields).member)),
                        true)
                     : false) ||
         ...);
  return ok;
}

template <class T>
bool read_record_map(Reader& r, T& out) {
  using Info = RecordInfo<T>;
  std::uint64_t seen = 0;
  auto member = [&](std::string_view key) {
    const int index = Info::index_of(key);
    if (index < 0) return r.parse_object_colon() && r.ignore_value();
    const std::uint64_t bit = std::uint64_t{1} << index;
    if (seen & bit) return r.custom_error(duplicate_field(Info::names[index]));
    seen |= bit;
    return r.parse_object_colon() &&
           read_field_at(r, out, static_cast<std::size_t>(index), typename Info::Indices{});
  };
  auto finish = [&] {
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
      bool ok = true;
      (void)((ok = (seen & (std::uint64_t{1} << I)) || Info::template may_be_missing<I>() ||
                   r.custom_error(missing_field(Info::names[I]))) &&
             ...);
      return ok;
    }
    (typename Info::Indices{});
  };
  return r.read_object(member, finish);
}

template <class T>
bool read_record_seq(Reader& r, T& out) {
  using Info = RecordInfo<T>;
  bool first = true;
  return [&]<std::size_t... I>(std::index_sequence<I...>) {
    auto one = [&]<std::size_t J>(std::integral_constant<std::size_t, J>) {
      const int step = r.next_element(first);
      if (step < 0) return false;
      if (step == 0) {
        if (std::get<J>(Info::fields).flags & with_default) return true;
        return r.custom_error(invalid_length(J, with_elements(Record<T>::description, Info::size)));
      }
      return Codec<typename Info::template MemberType<J>>::read(r, out.*(std::get<J>(Info::fields).member));
    };
    return (one(std::integral_constant<std::size_t, I>{}) && ...);
  }
  (typename Info::Indices{});
}

template <class T>
bool record_from_value(const Value& v, T& out, std::string& error) {
  using Info = RecordInfo<T>;
  if (const Object* object = v.as_object()) {
    std::uint64_t seen = 0;
    for (const auto& entry : *object) {
      const Value& member = entry.second;
      const int index = Info::index_of(entry.first);
      if (index < 0) continue;
      seen |= std::uint64_t{1} << index;
      const bool ok = [&]<std::size_t... I>(std::index_sequence<I...>) {
        bool result = false;
        (void)((index == static_cast<int>(I)
                    ? (result = Codec<typename Info::template MemberType<I>>::from_value(
                           member, out.*(std::get<I>(Info::fields).member), error),
                       true)
                    : false) ||
               ...);
        return result;
      }
      (typename Info::Indices{});
      if (!ok) return false;
    }
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
      bool ok = true;
      (void)((ok = (seen & (std::uint64_t{1} << I)) || Info::template may_be_missing<I>() ||
                   (error = missing_field(Info::names[I]), false)) &&
             ...);
      return ok;
    }
    (typename Info::Indices{});
  }
  if (const Array* array = v.as_array()) {
    const bool ok = [&]<std::size_t... I>(std::index_sequence<I...>) {
      auto one = [&]<std::size_t J>(std::integral_constant<std::size_t, J>) {
        if (J >= array->size()) {
          if (std::get<J>(Info::fields).flags & with_default) return true;
          error = invalid_length(J, with_elements(Record<T>::description, Info::size));
          return false;
        }
        return Codec<typename Info::template MemberType<J>>::from_value(
            (*array)[J], out.*(std::get<J>(Info::fields).member), error);
      };
      return (one(std::integral_constant<std::size_t, I>{}) && ...);
    }
    (typename Info::Indices{});
    if (!ok) return false;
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
    s.begin_object();
    std::apply(
        [&](const auto&... f) {
          auto one = [&](const auto& fd) {
            const auto& member = v.*(fd.member);
            using M = std::remove_cvref_t<decltype(member)>;
            if constexpr (detail::IsOptional<M>::value) {
              if ((fd.flags & omit_when_absent) && !member.has_value()) return;
            }
            s.key(fd.name);
            Codec<M>::write(s, member);
          };
          (one(f), ...);
        },
        Record<T>::fields);
    s.end_object();
  }
};

}  // namespace vantoro::json
