// Checked conversions between integer types: a value that does not fit is an
// unexpected failure with ErrorNumber 6 (overflow), never a silent wrap.
#pragma once

#include <utility>

#include "base/failures.h"

namespace arealist {

template <class To, class From>
constexpr To checkedCast(From value) {
  if (!std::in_range<To>(value)) {
    throw UnexpectedFailure(kErrorOverflow, "number out of range");
  }
  return static_cast<To>(value);
}

}  // namespace arealist
