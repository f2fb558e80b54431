// The ConferenceLine: the fixed-layout text that stands for one conference in the
// ConferenceStore, formed by the conference description reader and read back by the
// group selection and the display file writer.
#pragma once

#include <string>
#include <string_view>

#include "base/line_geometry.h"

namespace arealist {

// The ConferenceLine of conference `number` (0 to 1000) named `name`: the name cut or
// blank-filled to 25 characters, " - # ", and the number as three digits with leading
// zeros (conference 7 gives "007"). Conference 1000 carries its own four digits:
// " - #1000" in characters 26-33, so that it never reads back as conference 0.
// A number outside 0 to 1000 is an internal misuse (UnexpectedFailure 5).
std::string formConferenceLine(std::string_view name, int number);
// The same, formed into `line` (made 33 characters long), for callers that reuse one
// buffer.
void formConferenceLine(std::string_view name, int number, std::string& line);

// The digits of a ConferenceLine, as its number stands in it: characters 30-33 when
// character 30 is a digit (conference 1000, " - #1000"), else characters 31-33. Empty
// when the line is shorter than 33 characters.
std::string_view conferenceLineDigits(std::string_view line);

// The conference number that a ConferenceLine carries, 0 to 1000; -1 when it carries
// none: the line is shorter than 33 characters, its digits hold a character that is
// not a digit, or four digits give another number than 1000. Every line that
// formConferenceLine forms reads back as its number. The group selection, which
// reads the number back to look the conference up, leaves a line without a number
// out of every group, so the writer, which copies the digits into RIP entries, only
// ever meets the digits of a line that formConferenceLine formed.
int conferenceLineNumber(std::string_view line);

}  // namespace arealist
