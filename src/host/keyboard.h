// The keyboard, read without waiting or waited on for a time. Used only by the timed
// pause of the failure reports, which sleeps in the wait until its next tenth of a
// second, so that a pause takes no processor time and a key still ends it at once.
#pragma once

#include <optional>

namespace arealist {

class Keyboard {
 public:
  virtual ~Keyboard() = default;
  // The next key, removed from the keyboard, waiting for one at most `milliseconds`
  // (0: not at all); empty when none came. Without a keyboard the whole time passes
  // and no key comes. The wait may end early without a key (a signal came), so a
  // caller that waits for a time reads its clock afterwards.
  virtual std::optional<unsigned char> waitForKey(int milliseconds) = 0;
  // The next waiting key, removed from the keyboard; empty when none is waiting.
  std::optional<unsigned char> readKey() { return waitForKey(0); }
};

}  // namespace arealist
