#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

// Names known when the program is built (record fields, variant names) with their JSON form made once,
// at compile time, so that a writer appends each as one run of bytes instead of escaping it again.
namespace vantoro::json {

struct DeclaredName {
  std::string_view name;
  std::string_view json;  // "name": as a key; without the colon, as a string

  constexpr std::string_view quoted() const { return json.substr(0, json.size() - 1); }
};

// Whether TEXT is the declared name NAME. Names are short: comparing in place beats a call to memcmp
// for each name of the right length.
constexpr bool same_name(std::string_view name, std::string_view text) {
  if (name.size() != text.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (name[i] != text[i]) return false;
  }
  return true;
}

// Finds a text among declared names by comparing it with the names of its length only (an enumeration
// has some thirty, few of them of one length). A view of a NameTable.
struct NameFinder {
  std::span<const std::string_view> by_length;  // the names, shortest first, each length in declared order
  std::span<const std::uint16_t> position;      // the declared position of each
  std::span<const std::uint16_t> start;         // the names of length L are [start[L], start[L + 1])

  // The declared position of TEXT, or -1.
  constexpr int find(std::string_view text) const {
    if (text.size() + 1 >= start.size()) return -1;
    for (std::size_t k = start[text.size()]; k < start[text.size() + 1]; ++k) {
      if (same_name(by_length[k], text)) return position[k];
    }
    return -1;
  }
};

template <std::size_t N>
constexpr std::size_t longest_name(const std::array<std::string_view, N>& names) {
  std::size_t longest = 0;
  for (std::string_view name : names) longest = name.size() > longest ? name.size() : longest;
  return longest;
}

template <std::size_t N, std::size_t Longest>
struct NameTable {
  std::array<std::string_view, N> by_length{};
  std::array<std::uint16_t, N> position{};
  std::array<std::uint16_t, Longest + 2> start{};

  constexpr NameFinder finder() const { return {by_length, position, start}; }
};

template <std::size_t Longest, std::size_t N>
constexpr NameTable<N, Longest> name_table(const std::array<std::string_view, N>& names) {
  NameTable<N, Longest> table;
  std::size_t k = 0;
  for (std::size_t length = 0; length <= Longest; ++length) {
    table.start[length] = static_cast<std::uint16_t>(k);
    for (std::size_t i = 0; i < N; ++i) {
      if (names[i].size() != length) continue;
      table.by_length[k] = names[i];
      table.position[k] = static_cast<std::uint16_t>(i);
      ++k;
    }
  }
  table.start[Longest + 1] = static_cast<std::uint16_t>(k);
  return table;
}

// The JSON forms of N names, laid out in one array of BYTES bytes.
template <std::size_t Bytes, std::size_t N>
struct DeclaredNames {
  std::array<char, Bytes> bytes{};
  std::array<std::size_t, N + 1> offsets{};
  std::array<std::string_view, N> names{};

  constexpr DeclaredName operator[](std::size_t i) const {
    return {names[i], std::string_view(bytes.data() + offsets[i], offsets[i + 1] - offsets[i])};
  }
};

// Bytes that the JSON forms of NAMES take: each name, two quotes and a colon.
template <std::size_t N>
constexpr std::size_t declared_bytes(const std::array<std::string_view, N>& names) {
  std::size_t total = 0;
  for (std::string_view name : names) total += name.size() + 3;
  return total;
}

// Declared names need no escape; the throw stops the build when one would.
template <std::size_t Bytes, std::size_t N>
constexpr DeclaredNames<Bytes, N> declare_names(const std::array<std::string_view, N>& names) {
  DeclaredNames<Bytes, N> out;
  std::size_t at = 0;
  for (std::size_t i = 0; i < N; ++i) {
    out.offsets[i] = at;
    out.names[i] = names[i];
    out.bytes[at++] = '"';
    for (char c : names[i]) {
      if (c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20)
        throw "a declared name needs no escape";
      out.bytes[at++] = c;
    }
    out.bytes[at++] = '"';
    out.bytes[at++] = ':';
  }
  out.offsets[N] = at;
  return out;
}

}  // namespace vantoro::json
