// The configuration tables that AREALIST.CFG fills: the display files to write and
// the groups they list. Every table is filled from slot 1; slot 0 stays empty.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace arealist {

// Flags of the shared state hold 0 for false and -1 for true.
using Flag = std::int16_t;
inline constexpr Flag kFalse = 0;
inline constexpr Flag kTrue = -1;

inline constexpr std::int16_t kMaxOutputs = 10;
inline constexpr std::int16_t kMaxGroups = 25;
inline constexpr std::int16_t kHighestConference = 1000;

// The words of AREALIST.CFG: the keys that begin an output line and a group line, and
// the options of each, as the reading and the check of the file both spell them.
inline constexpr std::string_view kOutputKey = "OUTFILE=";
inline constexpr std::string_view kGroupKey = "GROUP=";
inline constexpr std::array<std::string_view, 2> kLineKeys = {kOutputKey, kGroupKey};
inline constexpr std::string_view kColourOption = "/COLOR";
inline constexpr std::string_view kClearScreenOption = "/CLS";
inline constexpr std::array<std::string_view, 2> kOutputOptions = {kColourOption,
                                                                   kClearScreenOption};
inline constexpr std::string_view kSortOption = "/SORT";
inline constexpr std::string_view kHeaderOption = "/HEADER=";
inline constexpr std::string_view kIncludeOption = "/INCLUDE=";
inline constexpr std::array<std::string_view, 3> kGroupOptions = {kSortOption, kHeaderOption,
                                                                  kIncludeOption};

struct OutputSpec {
  std::string path;        // upper case, ":\" at characters 2 and 3
  std::string optionText;  // upper case; empty, or from the first blank after the path
};

// What the option text and the path of an OutputSpec ask of its display file, as the
// writer reads them: colour codes when the options hold "/COLOR" anywhere, a
// clear-screen code first when they hold "/CLS", the RIP variant of the entries when
// the path holds ".RIP" after its first character.
inline bool asksForColour(std::string_view optionText) {
  return optionText.find(kColourOption) != std::string_view::npos;
}
inline bool asksForClearScreen(std::string_view optionText) {
  return optionText.find(kClearScreenOption) != std::string_view::npos;
}
inline bool isRipPath(std::string_view path) {
  const std::size_t rip = path.find(".RIP");
  return rip != std::string_view::npos && rip > 0;
}

struct GroupSpec {
  std::string title;         // case as written; may be empty
  Flag sortFlag = kFalse;    // kTrue with /SORT
  std::string headerLetter;  // "A" to "Z", or empty
};

// IncludeTable(conference, group): conference 0..1000 belongs to group 0..25. Its
// flags (some 52 KB) are kept on the heap, so that a Configuration is small wherever
// it stands and the program runs on a small stack.
class IncludeTable {
 public:
  Flag& operator()(int conference, int group) {
    return flags_.at(static_cast<std::size_t>(conference) * kColumns +
                     static_cast<std::size_t>(group));
  }
  Flag operator()(int conference, int group) const {
    return flags_.at(static_cast<std::size_t>(conference) * kColumns +
                     static_cast<std::size_t>(group));
  }

 private:
  static constexpr std::size_t kColumns = kMaxGroups + 1;
  std::vector<Flag> flags_ = std::vector<Flag>((kHighestConference + 1) * kColumns, kFalse);
};

struct Configuration {
  std::array<OutputSpec, kMaxOutputs + 1> OutputSpecs;
  std::array<GroupSpec, kMaxGroups + 1> GroupSpecs;
  IncludeTable Includes;
  std::int16_t OutputCount = 0;
  std::int16_t GroupCount = 0;
};

}  // namespace arealist
