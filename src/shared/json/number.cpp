/*
 * Number's methods read only the member that matches kind_; the Float case leaves the switch and
 * is handled after it.
 */
#include "shared/json/number.h"

#include "shared/json/messages.h"

namespace vantoro::json {

double Number::to_double() const {
  switch (kind_) {
    case Kind::Unsigned:
      return static_cast<double>(u_);
    case Kind::Signed:
      return static_cast<double>(i_);
    case Kind::Float:
      break;
  }
  return f_;
}

std::string Number::found() const {
  switch (kind_) {
    case Kind::Unsigned:
      return found_unsigned(u_);
    case Kind::Signed:
      return found_signed(i_);
    case Kind::Float:
      break;
  }
  return found_float(f_);
}

bool Number::operator==(const Number& other) const {
  // Kinds must match, so Unsigned 1 never equals Float 1.0; from_signed keeps non-negative values
  // Unsigned so that equal integers still compare equal.
  if (kind_ != other.kind_) return false;
  switch (kind_) {
    case Kind::Unsigned:
      return u_ == other.u_;
    case Kind::Signed:
      return i_ == other.i_;
    case Kind::Float:
      break;
  }
  return f_ == other.f_;
}

}  // namespace vantoro::json
