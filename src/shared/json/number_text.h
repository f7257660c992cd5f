#pragma once

#include <string>

namespace vantoro::json {

// Appends X in the shortest decimal form that reads back to the same double: an integral value keeps
// ".0" ("1500.0"), large and small magnitudes use an exponent without "+" ("1e21", "1.5e-7").
// X must be finite; writers turn other values into null before calling this.
void append_f64(std::string& out, double x);

// X as error texts show it: plain decimal digits, never an exponent, with ".0" added when the text
// has no decimal point ("1500.0", "0.00000015", "-0.0").
std::string display_f64(double x);

}  // namespace vantoro::json
