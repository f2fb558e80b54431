// What the tests expect to find on the console's screen: the 77 columns 2-78 inside the
// frame, blank or showing a text centred as the screen centres it.
#pragma once

#include <cstddef>
#include <string>

namespace arealist::testing {

inline const std::string kBlank(77, ' ');

// The 77 columns 2-78 of a row showing `text` centred.
inline std::string centred(const std::string& text) {
  std::string row = kBlank;
  row.replace(static_cast<std::size_t>(38 - static_cast<int>(text.size()) / 2), text.size(), text);
  return row;
}

}  // namespace arealist::testing
