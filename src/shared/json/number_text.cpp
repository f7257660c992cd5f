#include "shared/json/number_text.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace vantoro::json {
namespace {

// Shortest round-trip digits of |x| and the decimal exponent of the last digit:
// |x| == digits * 10^exponent.
struct Decimal {
  char digits[32];
  int length = 0;
  int exponent = 0;
};

Decimal shortest_decimal(double x) {
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(x), std::chars_format::scientific);
  Decimal d;
  const char* p = buf;
  for (; p < res.ptr && *p != 'e'; ++p) {
    if (*p != '.') d.digits[d.length++] = *p;
  }
  // The exponent as to_chars writes it: "e+21", "e-07".
  const char* exp_text = p + 1;
  if (exp_text < res.ptr && *exp_text == '+') ++exp_text;
  int exp10 = 0;
  std::from_chars(exp_text, res.ptr, exp10);
  // Trailing zeros in the digits only occur for zero itself ("0e+00").
  while (d.length > 1 && d.digits[d.length - 1] == '0') --d.length;
  d.exponent = exp10 - (d.length - 1);
  return d;
}

}  // namespace

void append_f64(std::string& out, double x) {
  if (std::signbit(x)) out.push_back('-');
  if (x == 0) {
    out.append("0.0");
    return;
  }
  const Decimal d = shortest_decimal(x);
  const int length = d.length;
  const int k = d.exponent;
  const int kk = length + k;  // 10^(kk-1) <= |x| < 10^kk
  // The cut-offs follow the common shortest-float layout: plain notation up to 16 integral digits
  // and down to 0.0000x, an exponent beyond.
  if (k >= 0 && kk <= 16) {
    out.append(d.digits, length);
    out.append(static_cast<std::size_t>(k), '0');
    out.append(".0");
  } else if (kk > 0 && kk <= 16) {
    out.append(d.digits, kk);
    out.push_back('.');
    out.append(d.digits + kk, length - kk);
  } else if (kk > -5 && kk <= 0) {
    out.append("0.");
    out.append(static_cast<std::size_t>(-kk), '0');
    out.append(d.digits, length);
  } else {
    out.push_back(d.digits[0]);
    if (length > 1) {
      out.push_back('.');
      out.append(d.digits + 1, length - 1);
    }
    out.push_back('e');
    out.append(std::to_string(kk - 1));
  }
}

std::string display_f64(double x) {
  std::string out;
  if (std::signbit(x)) out.push_back('-');
  if (x == 0) {
    out.append("0.0");
    return out;
  }
  const Decimal d = shortest_decimal(x);
  const int kk = d.length + d.exponent;
  if (d.exponent >= 0) {
    out.append(d.digits, d.length);
    out.append(static_cast<std::size_t>(d.exponent), '0');
    out.append(".0");
  } else if (kk > 0) {
    out.append(d.digits, kk);
    out.push_back('.');
    out.append(d.digits + kk, d.length - kk);
  } else {
    out.append("0.");
    out.append(static_cast<std::size_t>(-kk), '0');
    out.append(d.digits, d.length);
  }
  return out;
}

}  // namespace vantoro::json
