// The widths that the program's lines are measured in: the columns of a screen, the
// run's console and a caller's alike, and the parts of a ConferenceLine as the reader
// forms it, the selection copies it and the writer lays it out.
#pragma once

namespace arealist {

// The columns of a text screen.
inline constexpr int kScreenColumns = 80;

// The longest name a CONFDESC.DAT record may give.
inline constexpr int kConferenceNameWidth = 25;
// The length of a ConferenceLine.
inline constexpr int kConferenceLineLength = 33;
// The length of a selected line: a ConferenceLine and 7 blanks, as the group
// selection copies it to the working elements; the second entry of a row of a display
// file shows all of it.
inline constexpr int kSelectedLineLength = 40;

}  // namespace arealist
