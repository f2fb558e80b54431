// The names of the new files that replacements are written to before they take the
// place of a display file: ".arealist-" and 12 characters of the alphabet a-z, 2-7
// (5 bits each, 60 bits in all), drawn from the system's random source, so that
// nobody can guess the name a run will use and make it first. The name is short, so
// it fits wherever the target's own name fits, and the same in any case a file
// system may give it. Every host names its new files so, and its sweep of the
// leftovers of killed runs looks at files of that form and no others.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace arealist {

// What every new file's name begins with.
inline constexpr std::string_view kNewFilePrefix = ".arealist-";

// The bytes a new file's name is made of, one character each.
using NewFileRandom = std::array<unsigned char, 12>;

// The new file's name made of `random`.
std::string newFileName(const NewFileRandom& random);

// Whether `name` has the form of a new file's name.
bool isNewFileName(std::string_view name);

// Bytes stirred from `seed` (a clock, a counter, the process), for a host whose random
// source gives none: the exclusive creation of the new file keeps even such a name
// safe, only guessing it gets easier.
NewFileRandom stirredRandom(std::uint64_t seed);

}  // namespace arealist
