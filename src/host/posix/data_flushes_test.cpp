#include "host/posix/data_flushes.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "testing/board_fixture.h"

namespace arealist {
namespace {

class DataFlushesTest : public ::testing::Test {
 protected:
  int openFile(const std::string& name) {
    int fd = ::open((scratch.path() / name).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(::write(fd, "bytes", 5), 5);
    fds.push_back(fd);
    return fd;
  }
  ~DataFlushesTest() override {
    for (int fd : fds) {
      ::close(fd);
    }
  }
  testing::fixture::ScratchDirectory scratch{"arealist-flushes"};
  std::vector<int> fds;
};

// Flushes asked for ahead are waited for in any order, each with its own outcome; a
// flush never asked for is made at its wait.
TEST_F(DataFlushesTest, EachWaitHasItsFlushsOutcome) {
  DataFlushes flushes;
  const int first = openFile("FIRST");
  const int second = openFile("SECOND");
  int pipeEnds[2];
  ASSERT_EQ(::pipe(pipeEnds), 0);
  fds.push_back(pipeEnds[0]);
  fds.push_back(pipeEnds[1]);
  flushes.start(first);
  flushes.start(pipeEnds[1]);  // a pipe cannot be flushed: EINVAL
  flushes.start(second);
  flushes.start(first);  // asked for once
  EXPECT_EQ(flushes.wait(second), HostError::kNone);
  EXPECT_EQ(flushes.wait(pipeEnds[1]), HostError::kInvalidArgument);
  EXPECT_EQ(flushes.wait(first), HostError::kNone);
  EXPECT_EQ(flushes.wait(openFile("NEVER ASKED")), HostError::kNone);
  EXPECT_EQ(flushes.wait(pipeEnds[0]), HostError::kInvalidArgument);
}

// A flush given up leaves nothing behind: the descriptor may be closed and used again,
// and the flushes still to come go on.
TEST_F(DataFlushesTest, AFlushGivenUpLeavesTheOthers) {
  DataFlushes flushes;
  std::vector<int> files;
  for (int k = 0; k < 10; ++k) {
    files.push_back(openFile("FILE" + std::to_string(k)));
    flushes.start(files.back());
  }
  flushes.forget(files[3]);
  flushes.forget(files[9]);
  flushes.forget(openFile("NEVER ASKED"));
  for (int k : {0, 1, 2, 4, 5, 6, 7, 8}) {
    EXPECT_EQ(flushes.wait(files[static_cast<std::size_t>(k)]), HostError::kNone) << k;
  }
}

}  // namespace
}  // namespace arealist
