/*
 * Checks both functions on real descriptors: standard output is pointed for a moment at a
 * temporary file, then at a pseudo-terminal, and each must give the matching answer.
 */
#include "host/standard_output.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace arealist {
namespace {

// Points standard output at `fd` while it lives.
class StandardOutputAt {
 public:
  explicit StandardOutputAt(int fd) : saved_(dup(STDOUT_FILENO)) {
    // Text already buffered goes out to the old destination before the descriptor changes under
    // it.
    std::fflush(stdout);
    dup2(fd, STDOUT_FILENO);
  }
  ~StandardOutputAt() {
    // What was buffered meanwhile belongs to `fd`, so it leaves before the switch back.
    std::fflush(stdout);
    dup2(saved_, STDOUT_FILENO);
    close(saved_);
  }

 private:
  int saved_;
};

TEST(StandardOutput, AFileIsNoTerminal) {
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  {
    // The inner scope ends the redirection before the file is closed.
    StandardOutputAt redirect(fileno(file));
    EXPECT_FALSE(standardOutputIsTerminal());
    EXPECT_FALSE(prepareStandardOutput());
  }
  std::fclose(file);
}

TEST(StandardOutput, APseudoTerminalIsATerminal) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
    GTEST_SKIP() << "no pseudo-terminal here";
  }
  const int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(slave, 0);
  {
    StandardOutputAt redirect(slave);
    EXPECT_TRUE(standardOutputIsTerminal());
    EXPECT_TRUE(prepareStandardOutput());
  }
  close(slave);
  close(master);
}

}  // namespace
}  // namespace arealist
