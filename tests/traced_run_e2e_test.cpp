// The built program on the real disk, its system calls read with strace (skipped where
// strace is not installed): the sample board, with a fifth display file in a folder of
// its own (C:\LISTS), two of the sample's display files replacing yesterday's.
//
// The order of a run's calls: each new file is flushed (fsync) before it is renamed
// over its display file, and each folder that took a rename is flushed after its last
// rename and before the completion line is written.
//
// A run killed at each of its system calls in turn (strace's injection of SIGKILL at
// the n-th call of each kind, for every kind the run makes and every count it
// reaches): every display file is yesterday's or the new one, whole (the one that was
// not there is absent or new), the input files are as they were, and the next run
// completes with every display file new and nothing else left.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_support.h"

namespace arealist::e2e {
namespace {

const fs::path kSampleBoard = fs::path(AREALIST_SOURCE_DIR) / "examples" / "board";
const char* const kStrace = "/usr/bin/strace";

// The display files of the board, below drive C, and the input files.
const std::vector<std::string> kDisplayFiles = {"WC30/DISP/CONFLIST.BBS", "WC30/DISP/CONFLIST.TXT",
                                                "WC30/DISP/CONFLIST.RIP", "WC30/DISP/ECHOLIST.BBS",
                                                "LISTS/ALL.BBS"};
const std::vector<std::string> kInputFiles = {"WC30/AREALIST.CFG", "WC30/MAKEWILD.DAT",
                                              "WC30/CONFDESC.DAT", "WC30/AREALIST.TOP",
                                              "WC30/AREALIST.L"};

// Drive C with the board: the sample's files, its configuration with one display file
// more, yesterday's colour and plain lists.
void layOutBoard(const fs::path& driveC) {
  copyFolder(kSampleBoard, driveC);
  fs::create_directories(driveC / "WC30" / "DISP");
  fs::create_directories(driveC / "LISTS");
  const fs::path config = driveC / "WC30" / "AREALIST.CFG";
  testing::fixture::writeFixtureFile(config.parent_path(), "AREALIST.CFG",
                                     fileBytes(config) + "OUTFILE=C:\\LISTS\\ALL.BBS /COLOR\r\n");
  testing::fixture::writeFixtureFile(driveC / "WC30" / "DISP", "CONFLIST.BBS",
                                     "yesterday's colour list\r\n");
  testing::fixture::writeFixtureFile(driveC / "WC30" / "DISP", "CONFLIST.TXT",
                                     "yesterday's plain list\r\n");
}

// Every file below drive C by its path, with its bytes.
std::map<std::string, std::string> filesOf(const fs::path& driveC) {
  std::map<std::string, std::string> files;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(driveC)) {
    if (entry.is_regular_file()) {
      files[fs::relative(entry.path(), driveC).string()] = fileBytes(entry.path());
    }
  }
  return files;
}

// Runs `words` in C:\WC30 of `driveC` as a run's process, its standard output to
// `screen` (or nowhere); the exit status, 128 + n for signal n.
int runCommand(const std::vector<std::string>& words, const fs::path& driveC,
               const fs::path& screen = "/dev/null") {
  std::vector<std::string> entries = {"PATH=/usr/bin:/bin", "TERM=vt100",
                                      "AREALIST_DRIVE_C=" + driveC.string(),
                                      "ASAN_OPTIONS=detect_leaks=0"};
  std::vector<char*> environment;
  for (std::string& entry : entries) {
    environment.push_back(entry.data());
  }
  environment.push_back(nullptr);
  std::vector<std::string> argumentWords = words;
  std::vector<char*> arguments;
  for (std::string& word : argumentWords) {
    arguments.push_back(word.data());
  }
  arguments.push_back(nullptr);
  const std::string directory = (driveC / "WC30").string();
  const std::string out = screen.string();
  pid_t child = fork();
  if (child == 0) {
    int in = open("/dev/null", O_RDONLY);
    int output = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || output < 0 || dup2(in, 0) < 0 || dup2(output, 1) < 0 || dup2(output, 2) < 0 ||
        chdir(directory.c_str()) != 0) {
      _exit(126);
    }
    execve(arguments[0], arguments.data(), environment.data());
    _exit(127);
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child) {
    return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// One line of strace's log: the system call, its arguments as written and its result;
// `ends` when the call has returned in it (a whole line or a resumed one), `begins`
// when it was entered in it.
struct TracedCall {
  std::string name;
  std::string arguments;
  std::string result;
  bool begins = false;
  bool ends = false;
};

// The calls of a log written with -f (each line begins with the thread's ID), the
// arguments of a resumed call joined to those of its start.
std::vector<TracedCall> readTrace(const std::string& log) {
  std::vector<TracedCall> calls;
  std::map<std::string, std::string> unfinished;  // by thread: the arguments so far
  std::istringstream lines(log);
  std::string line;
  while (std::getline(lines, line)) {
    std::size_t space = line.find(' ');
    if (space == std::string::npos) {
      continue;
    }
    const std::string thread = line.substr(0, space);
    std::string rest = line.substr(line.find_first_not_of(' ', space));
    TracedCall call;
    if (rest.rfind("<... ", 0) == 0) {
      std::size_t nameEnd = rest.find(' ', 5);
      call.name = rest.substr(5, nameEnd - 5);
      std::size_t resumed = rest.find("resumed>");
      rest = unfinished[thread] + rest.substr(resumed + 8);
      unfinished.erase(thread);
      call.ends = true;
    } else {
      std::size_t open = rest.find('(');
      if (open == std::string::npos) {
        continue;  // a signal or an exit
      }
      call.name = rest.substr(0, open);
      call.begins = true;
      const std::size_t cut = rest.find(" <unfinished ...>");
      if (cut != std::string::npos) {
        unfinished[thread] = rest.substr(open + 1, cut - open - 1);
        call.arguments = unfinished[thread];
        calls.push_back(call);
        continue;
      }
      rest = rest.substr(open + 1);
      call.ends = true;
    }
    // The result follows the last " = "; the arguments end at the ')' before it.
    const std::size_t equals = rest.rfind(" = ");
    std::string arguments = rest.substr(0, equals);
    arguments.erase(arguments.find_last_not_of(' ') + 1);
    if (!arguments.empty() && arguments.back() == ')') {
      arguments.pop_back();
    }
    call.arguments = arguments;
    call.result = equals == std::string::npos ? "" : rest.substr(equals + 3);
    calls.push_back(call);
  }
  return calls;
}

// The path strace's -y shows for the descriptor that begins `arguments`.
std::string descriptorPath(const std::string& arguments) {
  const std::size_t open = arguments.find('<');
  const std::size_t close = arguments.find(">", open);
  return open == std::string::npos ? "" : arguments.substr(open + 1, close - open - 1);
}

// The two paths of a rename's arguments: quoted (rename), or each name quoted after
// the descriptor of its folder, which -y shows as "<path>" (renameat, renameat2).
std::pair<std::string, std::string> renamedPaths(const std::string& arguments) {
  std::vector<std::string> quoted;
  std::vector<std::string> folders;
  for (std::size_t at = 0; at < arguments.size(); ++at) {
    const char opening = arguments[at];
    if (opening != '"' && opening != '<') {
      continue;
    }
    const std::size_t end = arguments.find(opening == '"' ? '"' : '>', at + 1);
    if (end == std::string::npos) {
      break;
    }
    (opening == '"' ? quoted : folders).push_back(arguments.substr(at + 1, end - at - 1));
    at = end;
  }
  if (quoted.size() != 2) {
    return {};
  }
  auto inFolder = [&](std::size_t k) {
    return k < folders.size() && quoted[k].front() != '/' ? folders[k] + "/" + quoted[k]
                                                          : quoted[k];
  };
  return {inFolder(0), inFolder(1)};
}

std::string folderOf(const std::string& path) {
  return path.substr(0, path.rfind('/'));
}

bool strace() {
  return fs::exists(kStrace);
}

TEST(TracedRun, EachFileIsOnTheDiskBeforeItsRenameAndEachFolderBeforeTheCompletionLine) {
  if (!strace()) {
    GTEST_SKIP() << "strace is not installed";
  }
  testing::fixture::ScratchDirectory driveC("arealist-traced");
  testing::fixture::ScratchDirectory out("arealist-trace");
  layOutBoard(driveC.path());
  const std::string log = (out.path() / "calls").string();
  ASSERT_EQ(runCommand({kStrace, "-f", "-qq", "-y", "-s", "65536", "-o", log, "-e",
                        "trace=openat,close,write,fsync,fdatasync,rename,renameat,renameat2",
                        programPath().string()},
                       driveC.path(), out.path() / "screen"),
            0)
      << fileBytes(out.path() / "screen");
  const std::vector<TracedCall> calls = readTrace(fileBytes(log));

  std::set<std::string> flushed;                   // the paths whose flush has returned 0
  std::map<std::string, std::size_t> lastRename;   // by folder: the call of its last rename
  std::map<std::string, std::size_t> folderFlush;  // by folder: its last flush
  std::set<std::string> renamedTargets;
  std::size_t completion = 0;
  for (std::size_t k = 0; k < calls.size(); ++k) {
    const TracedCall& call = calls[k];
    if ((call.name == "fsync" || call.name == "fdatasync") && call.ends && call.result == "0") {
      const std::string path = descriptorPath(call.arguments);
      flushed.insert(path);
      folderFlush[path] = k;
    } else if (call.name.rfind("rename", 0) == 0 && call.begins) {
      const auto [from, to] = renamedPaths(call.arguments);
      EXPECT_EQ(flushed.count(from), 1u) << from << " renamed over " << to << " before its flush";
      lastRename[folderOf(to)] = k;
      renamedTargets.insert(fs::relative(to, driveC.path()).string());
    } else if (call.name == "write" && call.begins && completion == 0 &&
               call.arguments.find("Output files are complete") != std::string::npos) {
      completion = k;
    }
  }
  ASSERT_NE(completion, 0u) << "no completion line written";
  EXPECT_EQ(renamedTargets, std::set<std::string>(kDisplayFiles.begin(), kDisplayFiles.end()));
  ASSERT_EQ(lastRename.size(), 2u);
  for (const auto& [folder, rename] : lastRename) {
    auto flush = folderFlush.find(folder);
    ASSERT_NE(flush, folderFlush.end()) << folder << " never flushed";
    EXPECT_GT(flush->second, rename) << folder << " flushed before its last rename";
    EXPECT_LT(flush->second, completion) << folder << " flushed after the completion line";
  }
}

// The counts of each kind of call in a traced run, the highest over its threads.
std::map<std::string, int> callCounts(const std::string& log) {
  std::map<std::pair<std::string, std::string>, int> byThread;
  std::istringstream lines(log);
  std::string line;
  while (std::getline(lines, line)) {
    const std::size_t space = line.find(' ');
    const std::size_t name = line.find_first_not_of(' ', space);
    const std::size_t open = line.find('(', name);
    if (space == std::string::npos || open == std::string::npos ||
        line.compare(name, 4, "<...") == 0) {
      continue;
    }
    ++byThread[{line.substr(0, space), line.substr(name, open - name)}];
  }
  std::map<std::string, int> counts;
  for (const auto& [key, count] : byThread) {
    counts[key.second] = std::max(counts[key.second], count);
  }
  return counts;
}

TEST(TracedRun, AKillAtAnySystemCallLeavesEveryDisplayFileOldOrNewAndTheInputsAsTheyWere) {
  if (!strace()) {
    GTEST_SKIP() << "strace is not installed";
  }
#ifdef AREALIST_SANITIZED_PROGRAM
  GTEST_SKIP() << "a sanitized program makes thousands of system calls of its own, each a "
                  "kill to walk: the walk runs on the plain build";
#endif
  testing::fixture::ScratchDirectory work("arealist-killed");
  // What a complete run leaves, and the board before it.
  const fs::path reference = work.path() / "reference";
  layOutBoard(reference);
  const std::map<std::string, std::string> before = filesOf(reference);
  ASSERT_EQ(runCommand({programPath().string()}, reference), 0);
  const std::map<std::string, std::string> complete = filesOf(reference);

  const fs::path traced = work.path() / "traced";
  layOutBoard(traced);
  const std::string log = (work.path() / "calls").string();
  ASSERT_EQ(runCommand({kStrace, "-f", "-qq", "-o", log, programPath().string()}, traced), 0);
  const std::string calls = fileBytes(log);
  const std::map<std::string, int> counts = callCounts(calls);
  ASSERT_GT(counts.count("renameat"), 0u);

  int kills = 0;
  for (const auto& [kind, count] : counts) {
    for (int n = 1; n <= count; ++n) {
      SCOPED_TRACE("killed at " + kind + " number " + std::to_string(n));
      const fs::path driveC = work.path() / "board";
      fs::remove_all(driveC);
      layOutBoard(driveC);
      const int status = runCommand(
          {kStrace, "-f", "-qq", "-o", "/dev/null", "-e",
           "inject=" + kind + ":signal=SIGKILL:when=" + std::to_string(n), programPath().string()},
          driveC);
      kills += status != 0;
      const std::map<std::string, std::string> left = filesOf(driveC);
      for (const std::string& input : kInputFiles) {
        auto now = left.find(input);
        EXPECT_TRUE(now != left.end() && now->second == before.at(input)) << input;
      }
      for (const std::string& file : kDisplayFiles) {
        auto now = left.find(file);
        auto old = before.find(file);
        const bool isOld = now == left.end() ? old == before.end()
                                             : old != before.end() && now->second == old->second;
        const bool isNew = now != left.end() && now->second == complete.at(file);
        EXPECT_TRUE(isOld || isNew) << file << " is neither yesterday's nor the new one";
      }
      EXPECT_EQ(runCommand({programPath().string()}, driveC), 0);
      EXPECT_EQ(filesOf(driveC), complete) << "the run after the kill left another board";
      if (::testing::Test::HasFailure()) {
        return;
      }
    }
  }
  // Most of the injections killed the run (those at its very end find it done).
  EXPECT_GT(kills, 100);
}

}  // namespace
}  // namespace arealist::e2e
