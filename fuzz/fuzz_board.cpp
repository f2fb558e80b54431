#include "fuzz_board.h"

#include <cstdio>
#include <cstdlib>

#include "base/text.h"
#include "driver/driver.h"
#include "fuzz_target.h"
#include "testing/fake_console.h"
#include "testing/fake_host_files.h"

namespace arealist::fuzz {

namespace {

constexpr const char* kBoardDirectory = "/bbs/WC30";

// The extension as a DOS name can carry it: up to three letters or digits, upper
// case; "TOP" when nothing usable is left.
std::string headerExtensionFrom(std::string_view part) {
  std::string extension;
  for (char c : part) {
    if (extension.size() == 3) {
      break;
    }
    c = upperAscii(c);
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
      extension += c;
    }
  }
  return extension.empty() ? "TOP" : extension;
}

void addIfPresent(testing::FakeFileSystem& files, const char* name,
                  const std::optional<std::string>& bytes) {
  if (bytes) {
    files.addFile(std::string(kBoardDirectory) + "/" + name, *bytes);
  }
}

}  // namespace

void require(bool holds, const char* what) {
  if (!holds) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
  }
}

std::vector<std::string_view> splitParts(std::string_view input, std::size_t count) {
  std::vector<std::string_view> parts;
  while (parts.size() + 1 < count) {
    std::size_t end = input.find(kPartSeparator);
    if (end == std::string_view::npos) {
      break;
    }
    parts.push_back(input.substr(0, end));
    input.remove_prefix(end + kPartSeparator.size());
  }
  parts.push_back(input);
  return parts;
}

std::string joinParts(const std::vector<std::string>& parts) {
  std::string input;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) {
      input += kPartSeparator;
    }
    input += parts[i];
  }
  return input;
}

BoardFiles boardFromInput(std::string_view input) {
  std::vector<std::string_view> parts = splitParts(input, 5);
  BoardFiles board;
  std::optional<std::string>* files[] = {&board.config, &board.boardConfig, &board.descriptions};
  for (std::size_t i = 0; i < 3 && i < parts.size(); ++i) {
    *files[i] = std::string(parts[i]);
  }
  if (parts.size() > 3) {
    board.headerExtension = headerExtensionFrom(parts[3]);
  }
  if (parts.size() > 4) {
    board.header = std::string(parts[4]);
  }
  return board;
}

void runBoard(const BoardFiles& board) {
  testing::FakeConsole console(25, DisplayProbe{25, kColourDisplayBit});
  testing::FakeFileSystem files;
  files.setEnvironment("AREALIST_DRIVE_C", "/bbs");
  files.setEnvironment("PATH", "C:\\WC30\\BIN");
  files.addDirectory("/bbs/WC30/BIN");
  files.addDirectory("/bbs/WC30/DISP");
  files.setWorkingDirectory(kBoardDirectory);
  files.addFile("/bbs/WC30/CONFLIST.BBS", "the list of the night before\r\n", 0640);
  addIfPresent(files, "AREALIST.CFG", board.config);
  addIfPresent(files, "MAKEWILD.DAT", board.boardConfig);
  addIfPresent(files, "CONFDESC.DAT", board.descriptions);
  addIfPresent(files, ("AREALIST." + board.headerExtension).c_str(), board.header);

  const int status = runProgram(console.platformOn(files));

  require(status == 0 || status == 1, "the exit status is 0 or 1");
  require(files.openHandles() == 0, "every handle is closed and no replacement is left begun");
  require(console.memory.blocks.empty(), "the store's memory is released");
  require(console.terminal.finished(), "the terminal is finished");
}

}  // namespace arealist::fuzz
