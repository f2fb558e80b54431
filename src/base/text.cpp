/*
 * Folds case by comparing and shifting character values directly, and cuts texts at a separator;
 * the string form and the comparison both go through the one-character form, so they agree on what
 * a letter is.
 */
#include "base/text.h"

namespace arealist {

char upperAscii(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string upperAscii(std::string_view text) {
  std::string result(text);
  for (char& c : result) {
    c = upperAscii(c);
  }
  return result;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (upperAscii(a[i]) != upperAscii(b[i])) {
      return false;
    }
  }
  return true;
}

std::vector<std::string> partsBetween(std::string_view text, char separator) {
  std::vector<std::string> parts;
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t end = text.find(separator, begin);
    if (end == std::string_view::npos) {
      end = text.size();
    }
    if (end > begin) {
      parts.emplace_back(text.substr(begin, end - begin));
    }
    // After the last part this is one past the size, which ends the loop.
    begin = end + 1;
  }
  return parts;
}

}  // namespace arealist
