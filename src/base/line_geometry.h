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

}  // namespace arealist
