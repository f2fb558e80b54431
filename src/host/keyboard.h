// The keyboard, read without waiting. Used only by the timed pause of the failure
// reports.
#pragma once

#include <optional>

namespace arealist {

class Keyboard {
 public:
  virtual ~Keyboard() = default;
  // The next waiting key, removed from the keyboard; empty when none is waiting.
  virtual std::optional<unsigned char> readKey() = 0;
};

}  // namespace arealist
