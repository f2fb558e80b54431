/*
 * Makes, recognises and supplies random bytes for new-file names; the maker and the recogniser
 * share one alphabet, so every name made passes the check.
 */
#include "host/new_file_names.h"

namespace arealist {
namespace {

constexpr std::string_view kAlphabet = "abcdefghijklmnopqrstuvwxyz234567";

}  // namespace

std::string newFileName(const NewFileRandom& random) {
  std::string name(kNewFilePrefix);
  for (unsigned char byte : random) {
    // The 32 characters divide 256 evenly, so uniform bytes favour none: 250 % 32 is 26, which
    // gives '2'.
    name += kAlphabet[byte % kAlphabet.size()];
  }
  return name;
}

bool isNewFileName(std::string_view name) {
  return name.size() == kNewFilePrefix.size() + NewFileRandom{}.size() &&
         name.substr(0, kNewFilePrefix.size()) == kNewFilePrefix &&
         name.substr(kNewFilePrefix.size()).find_first_not_of(kAlphabet) == std::string_view::npos;
}

NewFileRandom stirredRandom(std::uint64_t seed) {
  NewFileRandom random{};
  std::uint64_t mixed = seed;
  for (unsigned char& byte : random) {
    // Unsigned overflow wraps by design. The top byte is taken because the low bits of such a
    // generator repeat soonest.
    mixed = mixed * 6364136223846793005u + 1442695040888963407u;
    byte = static_cast<unsigned char>(mixed >> 56);
  }
  return random;
}

}  // namespace arealist
