#pragma once

#include <cstdint>
#include <string>

namespace vantoro::json {

// A JSON number with its kind kept: non-negative integers, negative integers and everything else
// (a fraction, an exponent, -0, or an integer beyond 64 bits) as a double.
class Number {
 public:
  enum class Kind : std::uint8_t { Unsigned, Signed, Float };

  constexpr Number() = default;
  static constexpr Number from_unsigned(std::uint64_t n) { return Number(Kind::Unsigned, n, 0, 0); }
  // Non-negative values are held as Unsigned, so equal integers compare equal.
  static constexpr Number from_signed(std::int64_t n) {
    return n < 0 ? Number(Kind::Signed, 0, n, 0) : from_unsigned(static_cast<std::uint64_t>(n));
  }
  static constexpr Number from_float(double x) { return Number(Kind::Float, 0, 0, x); }

  Kind kind() const { return kind_; }
  std::uint64_t as_unsigned() const { return u_; }
  std::int64_t as_signed() const { return i_; }
  double as_float() const { return f_; }
  // The value as a double, whatever its kind.
  double to_double() const;

  // What an error text says was found ("integer `5`", "floating point `1.5`").
  std::string found() const;

  bool operator==(const Number& other) const;

 private:
  constexpr Number(Kind kind, std::uint64_t u, std::int64_t i, double f) : kind_(kind), u_(u), i_(i), f_(f) {}
  Kind kind_ = Kind::Unsigned;
  std::uint64_t u_ = 0;
  std::int64_t i_ = 0;
  double f_ = 0;
};

}  // namespace vantoro::json
