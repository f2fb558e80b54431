/*
 * Checks that names are built from their bytes as expected, that the recogniser accepts that form
 * alone, and that the fallback bytes vary with their seed.
 */
#include "host/new_file_names.h"

#include <gtest/gtest.h>

#include <set>

namespace arealist {
namespace {

TEST(NewFileNames, AreThePrefixAndTwelveCharactersOfTheAlphabet) {
  NewFileRandom random{};
  for (std::size_t i = 0; i < random.size(); ++i) {
    // The sum passes 255 and the cast wraps it: i = 1 gives 281, stored as 25, which becomes 'z'.
    // Bytes far above the alphabet's size are thus covered too.
    random[i] = static_cast<unsigned char>(i * 31 + 250);
  }
  const std::string name = newFileName(random);
  EXPECT_EQ(name.substr(0, 10), ".arealist-");
  EXPECT_EQ(name.size(), 22u);
  EXPECT_TRUE(isNewFileName(name));
  EXPECT_EQ(newFileName(NewFileRandom{}), ".arealist-aaaaaaaaaaaa");
  NewFileRandom high{};
  // 31 is the alphabet's last index, so each character is '7'; the zero bytes above cover the
  // first.
  high.fill(31);
  EXPECT_EQ(newFileName(high), ".arealist-777777777777");
}

TEST(NewFileNames, OnlyTheirOwnFormIsTakenForOne) {
  const struct {
    const char* name;
    bool isNewFile;
  } cases[] = {
      {".arealist-abcdefgh2345", true},
      {".arealist-abcdefgh234", false},    // one character short
      {".arealist-abcdefgh23456", false},  // one too many
      {".arealist-ABCDEFGH2345", false},   // upper case: not a name the program makes
      {".arealist-abcdefgh2341", false},   // 1 is not in the alphabet
      {"CONFLIST.BBS.arealist-1", false},  // an older form of new file
      {".arealist-0a1b2c3d-1234-abcdefgh2345", false},
      {"CONFLIST.BBS", false},
      {"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isNewFileName(c.name), c.isNewFile) << c.name;
  }
}

TEST(NewFileNames, StirredBytesDifferFromSeedToSeed) {
  std::set<std::string> names;
  for (std::uint64_t seed = 0; seed < 64; ++seed) {
    names.insert(newFileName(stirredRandom(seed)));
  }
  // The set drops duplicates, so a size of 64 means no two of these neighbouring seeds gave the
  // same name.
  EXPECT_EQ(names.size(), 64u);
}

}  // namespace
}  // namespace arealist
