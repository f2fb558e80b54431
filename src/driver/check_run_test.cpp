/*
 * Tests runCheck() by building boards in an in-memory host, spoiling some of them, and comparing
 * the findings, the plan and the exit status with the expected text. CheckBoard holds one board
 * and the fault-injecting layer through which the check reaches it; a case's spoil step alters
 * either one after the board is built and before it is checked. One table pins the exact findings
 * of many kinds of trouble, and a second sets the check beside runProgram() on twin boards, so
 * that the two agree on failure. The remaining tests cover the plan, the quiet form and, on a real
 * disk, that display files stay untouched.
 */
#include "driver/check_run.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "host/posix/host_files_posix.h"
#include "input/config_file.h"
#include "testing/board_fixture.h"
#include "testing/fake_console.h"
#include "testing/fake_host_files.h"
#include "testing/fakes.h"
#include "testing/fault_injecting_file_system.h"

namespace arealist {
namespace {

namespace fixture = testing::fixture;

// A board in the in-memory host: drive C is /bbs, the working directory C:\WC30 with
// the display folder C:\WC30\DISP and the group header AREALIST.L. MAKEWILD.DAT
// gives "Test Board" and 20 as the highest conference; CONFDESC.DAT names
// conferences 0 to 15 ("Conference 0000" ...), so 16 to 20 have no name.
struct CheckBoard {
  // The configuration is the only part a case must give. The other files are sound, so a finding
  // comes either from the configuration or from what the case spoils afterwards. AREALIST.L is
  // there because kGroups asks for /HEADER=L; another letter, such as X, names a file that is
  // missing.
  explicit CheckBoard(const std::string& configuration) {
    files.setEnvironment("AREALIST_DRIVE_C", "/bbs");
    files.addDirectory("/bbs/WC30/DISP");
    files.setWorkingDirectory("/bbs/WC30");
    files.addFile("/bbs/WC30/AREALIST.CFG", configuration);
    files.addFile("/bbs/WC30/AREALIST.L", "Local header\r\n");
    // The highest conference, 20, lies above the last named one, 15, on purpose: 18 is in range
    // but without a name, while 21 is out of range, and the check words these two differently.
    files.addFile("/bbs/WC30/MAKEWILD.DAT",
                  fixture::boardConfigBytes(fixture::BoardConfigFile("Test Board", 20)));
    files.addFile("/bbs/WC30/CONFDESC.DAT",
                  fixture::conferenceDescBytes(fixture::ConferenceDescFile::numbered(16)));
  }

  // Runs the check; its output comes back in `output`.
  int check(bool verbose = false, bool quiet = false) {
    // The memory of a process of its own.
    memory = testing::FakeMemoryPool();
    std::ostringstream out;
    // The check is given `faults`, not `files`: a failure set on the wrapper would otherwise never
    // be met. Files added to `files` are seen as well, since the wrapper stands in front of it.
    // The output replaces that of an earlier check, so one board can be checked twice with
    // different options.
    const int status = runCheck(faults, memory, out, CheckOptions{verbose, quiet});
    output = out.str();
    return status;
  }

  // The lines of the output before the plan (which begins with the board's line).
  std::vector<std::string> findings() const {
    // Without a plan (a format error, an input that could not be read, or the quiet form) no line
    // begins with the board's name, and the whole output is taken as findings.
    std::vector<std::string> lines;
    std::istringstream in(output);
    // rfind() with position 0 can match at the start of the line only, so this is a prefix test: a
    // finding that speaks of the board further along its text does not end the loop.
    for (std::string line; std::getline(in, line) && line.rfind("board \"", 0) != 0;) {
      lines.push_back(line);
    }
    return lines;
  }

  // Declared before `faults`, which is built from it: members are initialized in the order of
  // their declaration, so the two must not change places.
  testing::FakeFileSystem files;
  testing::FaultInjectingFileSystem faults{files};
  testing::FakeMemoryPool memory;
  std::string output;
};

const std::string kLists =
    "OUTFILE=C:\\WC30\\DISP\\LIST.BBS /COLOR /CLS\r\n"
    "OUTFILE=C:\\WC30\\DISP\\LIST.TXT\r\n";
// The groups include 0-9 and 10-15, just the conferences that have names, so these lines add no
// finding of their own on an unspoilt board.
const std::string kGroups =
    "GROUP=Local /HEADER=L /INCLUDE=0-9\r\n"
    "GROUP=More /SORT /INCLUDE=10-15\r\n";

std::string twentyFiveGroups() {
  std::string lines;
  for (int g = 1; g <= 25; ++g) {
    lines += "GROUP=Group " + std::to_string(g) + " /INCLUDE=" + std::to_string(g % 16) + "\r\n";
  }
  return lines;
}

// One row of the findings table. The row's board is built from `configuration`, then spoilt, then
// checked once with the default options.
struct CheckCase {
  // Also the source of the test's name, in which each character other than a letter or digit
  // becomes an underscore. Two names that differ in punctuation alone would clash, and GoogleTest
  // refuses duplicate names within one suite.
  const char* name;
  std::string configuration;
  std::vector<std::string> findings;
  // One error makes this kCheckFailed however many warnings stand beside it; kCheckWarned needs at
  // least one warning and no error.
  int status;
  // Changes the built board before the check, either its files or the failures its wrapper gives.
  // Null by default, so a row whose trouble lies in the configuration alone leaves it out.
  std::function<void(CheckBoard&)> spoil = nullptr;
};

// What a run would report and what it would pass over in silence, each line of
// AREALIST.CFG by its number.
const CheckCase kCases[] = {
    {"a clean file, its comments left alone",
     "; OUTFILE=C:\\WC30\\DISP\\OLD.TXT\r\n; GROUP=Old /INCLUDE=1\r\n\r\n" + kLists + kGroups,
     {},
     kCheckClean},
    {"a blank before \"=\"",
     kLists + "OUTFILE = C:\\WC30\\DISP\\NEW.TXT\r\n" + kGroups,
     {"AREALIST.CFG:3: warning: this line is passed over, not read as OUTFILE=: a blank or tab "
      "stands "
      "before the key or before \"=\""},
     kCheckWarned},
    {"a blank or a tab before the key",
     kLists + kGroups + " GROUP=Late /INCLUDE=1\r\n\toutfile=C:\\WC30\\DISP\\NEW.TXT\r\n",
     {"AREALIST.CFG:5: warning: this line is passed over, not read as GROUP=: a blank or tab "
      "stands before the key or before \"=\"",
      "AREALIST.CFG:6: warning: this line is passed over, not read as OUTFILE=: a blank or tab "
      "stands before the key or before \"=\""},
     kCheckWarned},
    {"keys misspelt by a letter or two",
     kLists + "OUTFLE=C:\\WC30\\DISP\\NEW.TXT\r\nGruop=Late /INCLUDE=1\r\n" + kGroups,
     {"AREALIST.CFG:3: warning: this line is passed over: \"OUTFLE=\" is not OUTFILE=",
      "AREALIST.CFG:4: warning: this line is passed over: \"Gruop=\" is not GROUP="},
     kCheckWarned},
    {"options that are not the run's",
     "OUTFILE=C:\\WC30\\DISP\\LIST.BBS /COLOUR /CLR\r\nOUTFILE=C:\\WC30\\DISP\\LIST.TXT "
     "/COLORS\r\n" +
         kGroups,
     {"AREALIST.CFG:1: warning: \"/COLOUR\" is not an option of the run (/COLOR, /CLS) and has "
      "no effect",
      "AREALIST.CFG:1: warning: \"/CLR\" is not an option of the run (/COLOR, /CLS) and has no "
      "effect",
      "AREALIST.CFG:2: warning: \"/COLORS\" is not an option of the run (/COLOR, /CLS) but "
      "counts as /COLOR"},
     kCheckWarned},
    {"a blank in the path",
     "OUTFILE=C:\\WC30\\DISP\\MY LIST.TXT\r\n" + kGroups,
     {"AREALIST.CFG:1: warning: \"LIST.TXT\" is not an option: the path ends at the first blank, "
      "so the display file is C:\\WC30\\DISP\\MY"},
     kCheckWarned},
    {"group options that are not the run's, or given twice",
     kLists + "GROUP=Files /SORTED /INCLUDE=0-3\r\nGROUP=Twice /SORT /SORT /INCLUDE=4-5\r\n",
     {"AREALIST.CFG:3: warning: \"/SORTED\" is not an option of the run (/SORT, /HEADER=, "
      "/INCLUDE=); the group's title is \"Files ED\"",
      "AREALIST.CFG:4: warning: \"/SORT\" is given twice: only the first counts; the group's "
      "title is \"Twice  /SORT\""},
     kCheckWarned},
    {"a header letter whose file is not there, and one that is no letter",
     kLists + "GROUP=Local /HEADER=X /INCLUDE=0-3\r\nGROUP=More /HEADER=1 /INCLUDE=4-5\r\n",
     {"AREALIST.CFG:3: warning: \"/HEADER=X\" names AREALIST.X, which is not in the working "
      "directory; the group is listed without it",
      "AREALIST.CFG:4: warning: \"/HEADER=1\" names no header file: a letter A to Z must follow "
      "\"/HEADER=\" at once"},
     kCheckWarned},
    {"conferences above the highest one and without a name",
     kLists + "GROUP=All /INCLUDE=0-25\r\n",
     {"AREALIST.CFG:3: warning: group 1 \"All\" includes 21-25, above the board's highest "
      "conference (20): not listed",
      "AREALIST.CFG:3: warning: group 1 \"All\" includes 16-20, without a name in "
      "CONFDESC.DAT: not listed"},
     kCheckWarned},
    {"groups that will list no conference",
     kLists + kGroups + "GROUP=Unnamed /INCLUDE=18,19\r\nGROUP=Too High /INCLUDE=2000\r\n",
     {"AREALIST.CFG:5: warning: group 3 \"Unnamed\" includes 18-19, without a name in "
      "CONFDESC.DAT: not listed",
      "AREALIST.CFG:5: warning: group 3 \"Unnamed\" will list no conference",
      "AREALIST.CFG:6: warning: group 4 \"Too High\" will list no conference"},
     kCheckWarned},
    {"counting lines after the 25th group",
     kLists + twentyFiveGroups() +
         "OUTFILE=C:\\WC30\\DISP\\LATE.TXT\r\n; a comment\r\nGROUP=Late /INCLUDE=1\r\n",
     {"AREALIST.CFG:28: warning: this OUTFILE= line comes after the 25th GROUP= line, where the "
      "reading stops: its display file is not written",
      "AREALIST.CFG:30: warning: this GROUP= line comes after the 25th GROUP= line, where the "
      "reading stops: the group is dropped"},
     kCheckWarned},
    {"no output line",
     "OUTFILE = C:\\WC30\\DISP\\LIST.TXT\r\n" + kGroups,
     {"AREALIST.CFG: warning: no OUTFILE= line is read: the run writes no display file",
      "AREALIST.CFG:1: warning: this line is passed over, not read as OUTFILE=: a blank or tab "
      "stands "
      "before the key or before \"=\""},
     kCheckWarned},
    {"two output lines naming the same file",
     kLists + "outfile=c:\\wc30\\disp\\list.txt /color\r\n" + kGroups,
     {"AREALIST.CFG:3: warning: this OUTFILE= names the same file as line 2 "
      "(/bbs/WC30/DISP/LIST.TXT): it is written twice, and the later one stays"},
     kCheckWarned},
    {"the same file again by a name the run cannot write",
     kLists + "OUTFILE=C:\\WC30\\\\DISP\\LIST.TXT\r\n" + kGroups,
     {"AREALIST.CFG:3: warning: this OUTFILE= names the same file as line 2 "
      "(/bbs/WC30/DISP/LIST.TXT): it is written twice, and the later one stays",
      "AREALIST.CFG:3: error: cannot write C:\\WC30\\\\DISP\\LIST.TXT (/bbs/WC30/DISP/LIST.TXT): "
      "no "
      "such folder; the run reports error 76 with \"ERROR writing C:\\WC30\\\\DISP\\LIST.TXT\""},
     kCheckFailed},
    // What a run would report, and the warnings of the lines before a format error.
    {"a UTF-8 byte-order mark before the first line",
     "\xEF\xBB\xBF" + kLists + kGroups,
     {"AREALIST.CFG:1: warning: the file begins with a UTF-8 byte-order mark (the bytes EF BB "
      "BF): the run passes over it, but other programs that read the file may not; save it "
      "without one"},
     kCheckWarned},
    {"a byte-order mark after the start, part of its line",
     kLists + kGroups + "\xEF\xBB\xBFGROUP=Late /INCLUDE=1\r\n",
     {},
     kCheckClean},
    {"a format error",
     "OUTFILE = C:\\WC30\\DISP\\NEW.TXT\r\n" + kLists + "GROUP=Big /INCLUDE=1000,5\r\n" + kGroups,
     {"AREALIST.CFG:1: warning: this line is passed over, not read as OUTFILE=: a blank or tab "
      "stands "
      "before the key or before \"=\"",
      "AREALIST.CFG:4: error: format error, a number of more than 3 characters before \",\" in "
      "the include list; the run shows \"BAD LINE: GROUP=Big \" for the line \"GROUP=Big "
      "/INCLUDE=1000,5\"; a run stops here"},
     kCheckFailed},
    // Every format error, and every check that does not need what a bad line would have
    // given: the warnings of the other lines, the header files, the groups against the
    // board, the display folders.
    {"format errors and the checks beside them",
     "OUTFILE=LIST.BBS\r\n"
     "OUTFILE=C:\\WC30\\DISP\\LIST.TXT /COLOUR\r\n"
     "GROUP=Local /HEADER=X /INCLUDE=0-9\r\n"
     "GROUP=Bad /SORT /INCLUDE=1-5-9\r\n"
     "GROUP=No List /HEADER=L\r\n"
     "GROUP=Ghosts /INCLUDE=16-18\r\n"
     "OUTFILE=C:\\WC30\\NOWHERE\\LIST.TXT\r\n",
     {"AREALIST.CFG:1: error: format error, the path after OUTFILE= does not begin with a drive "
      "and \":\\\"; the run shows \"BAD LINE: OUTFILE=LIST.BBS\" for the line "
      "\"OUTFILE=LIST.BBS\"; a run stops here",
      "AREALIST.CFG:2: warning: \"/COLOUR\" is not an option of the run (/COLOR, /CLS) and has "
      "no effect",
      "AREALIST.CFG:3: warning: \"/HEADER=X\" names AREALIST.X, which is not in the working "
      "directory; the group is listed without it",
      "AREALIST.CFG:4: error: format error, two \"-\" in one item of the include list; the run "
      "shows \"BAD LINE: GROUP=Bad  \" for the line \"GROUP=Bad /SORT /INCLUDE=1-5-9\"",
      "AREALIST.CFG:5: error: format error, a GROUP= line without /INCLUDE=; the run shows "
      "\"BAD LINE: GROUP=No List \" for the line \"GROUP=No List /HEADER=L\"",
      "AREALIST.CFG:6: warning: group 4 \"Ghosts\" includes 16-18, without a name in "
      "CONFDESC.DAT: not listed",
      "AREALIST.CFG:6: warning: group 4 \"Ghosts\" will list no conference",
      "AREALIST.CFG:7: error: cannot write C:\\WC30\\NOWHERE\\LIST.TXT "
      "(/bbs/WC30/NOWHERE/LIST.TXT): no such folder; the run reports error 76 with \"ERROR "
      "writing C:\\WC30\\NOWHERE\\LIST.TXT\""},
     kCheckFailed},
    {"output lines past the tenth",
     [] {
       std::string lines;
       for (int k = 1; k <= 12; ++k) {
         lines += "OUTFILE=C:\\WC30\\DISP\\LIST" + std::to_string(k) + ".TXT\r\n";
       }
       return lines;
     }() +
         kGroups,
     {"AREALIST.CFG:11: error: format error, an eleventh OUTFILE= line (10 display files at "
      "most); the run shows \"BAD LINE: OUTFILE=C:\\WC30\\DISP\\LIST11.TXT\" for the line "
      "\"OUTFILE=C:\\WC30\\DISP\\LIST11.TXT\"; a run stops here",
      "AREALIST.CFG:12: error: format error, an eleventh OUTFILE= line (10 display files at "
      "most); the run shows \"BAD LINE: OUTFILE=C:\\WC30\\DISP\\LIST12.TXT\" for the line "
      "\"OUTFILE=C:\\WC30\\DISP\\LIST12.TXT\""},
     kCheckFailed},
    {"a line past the bound, and a format error after it",
     kLists + "; " + std::string(kLongestConfigurationLine, 'c') +
         "\r\nGROUP=Bad /INCLUDE=1000,5\r\n" + kGroups,
     {"AREALIST.CFG:3: error: format error, a line of more than 8192 bytes; the run shows \"BAD "
      "LINE: ; " +
          std::string(kLongestConfigurationLine - 2, 'c') + "\" for the line \"; " +
          std::string(kLongestConfigurationLine - 2, 'c') + "\"; a run stops here",
      "AREALIST.CFG:4: error: format error, a number of more than 3 characters before \",\" in "
      "the include list; the run shows \"BAD LINE: GROUP=Bad \" for the line \"GROUP=Bad "
      "/INCLUDE=1000,5\""},
     kCheckFailed},
    {"no group line",
     kLists,
     {"AREALIST.CFG:2: error: format error, no GROUP= line in the file; the run shows \"BAD "
      "LINE: OUTFILE=C:\\WC30\\DISP\\LIST.TXT\" for the line "
      "\"OUTFILE=C:\\WC30\\DISP\\LIST.TXT\"; a run stops here"},
     kCheckFailed},
    {"a display folder that is not there",
     "OUTFILE=C:\\WC30\\NOWHERE\\LIST.TXT\r\n" + kGroups,
     {"AREALIST.CFG:1: error: cannot write C:\\WC30\\NOWHERE\\LIST.TXT "
      "(/bbs/WC30/NOWHERE/LIST.TXT): no such folder; the run reports error 76 with \"ERROR "
      "writing C:\\WC30\\NOWHERE\\LIST.TXT\""},
     kCheckFailed},
    {"a display folder that is a file",
     "OUTFILE=C:\\WC30\\AREALIST.L\\LIST.TXT\r\n" + kGroups,
     {"AREALIST.CFG:1: error: cannot write C:\\WC30\\AREALIST.L\\LIST.TXT "
      "(/bbs/WC30/AREALIST.L/LIST.TXT): no such folder; the run reports error 76 with \"ERROR "
      "writing C:\\WC30\\AREALIST.L\\LIST.TXT\""},
     kCheckFailed},
    {"a display file that is a folder",
     "OUTFILE=C:\\WC30\\DISP\r\n" + kGroups,
     {"AREALIST.CFG:1: error: cannot write C:\\WC30\\DISP (/bbs/WC30/DISP): is a folder; the run "
      "reports error 75 with \"ERROR writing C:\\WC30\\DISP\""},
     kCheckFailed},
    {"a display folder that refuses a new file",
     kLists + kGroups,
     {"AREALIST.CFG:1: error: cannot write C:\\WC30\\DISP\\LIST.BBS (/bbs/WC30/DISP/LIST.BBS): "
      "permission denied; the run reports error 70 with \"ERROR writing "
      "C:\\WC30\\DISP\\LIST.BBS\"",
      "AREALIST.CFG:2: error: cannot write C:\\WC30\\DISP\\LIST.TXT (/bbs/WC30/DISP/LIST.TXT): "
      "permission denied; the run reports error 70 with \"ERROR writing "
      "C:\\WC30\\DISP\\LIST.TXT\""},
     kCheckFailed,
     [](CheckBoard& b) {
       b.faults.failOperation(testing::FileCall::kCheckReplacement, HostError::kAccessDenied, 1,
                              true);
     }},
    {"a header file that cannot be read",
     kLists + kGroups,
     {"AREALIST.CFG:3: error: cannot read AREALIST.L (/bbs/WC30/AREALIST.L): no such file; the "
      "run reports error 53 with \"ERROR writing C:\\WC30\\DISP\\LIST.BBS\""},
     kCheckFailed,
     [](CheckBoard& b) {
       // The name stays in the folder but leads nowhere. The check therefore takes the header as
       // present and goes on to open it, which fails: an error, where a header with no entry at
       // all gives a warning and the group is listed without it. The error stands at the GROUP=
       // line, 3, but its context names LIST.BBS, the first display file the header would be
       // copied into.
       b.files.removeEntry("/bbs/WC30/AREALIST.L");
       b.files.addBrokenLink("/bbs/WC30/AREALIST.L");
     }},
    {"a header file that opens but whose reads fail",
     kLists + kGroups,
     {"AREALIST.CFG:3: error: cannot read AREALIST.L (/bbs/WC30/AREALIST.L): input/output error; "
      "the run reports error 57 with \"ERROR writing C:\\WC30\\DISP\\LIST.BBS\""},
     kCheckFailed,
     [](CheckBoard& b) {
       // The failure is tied to this one path, so the inputs read before it are unharmed. The
       // header opens well and fails at its first read, which the check meets only because it
       // reads header files through to their end instead of just opening them.
       b.faults.failOperationOn(testing::FileCall::kRead, "/bbs/WC30/AREALIST.L",
                                HostError::kIoError);
     }},
    {"AREALIST.CFG not found",
     "",
     {"AREALIST.CFG: error: AREALIST.CFG not found in the working directory (/bbs/WC30), and no "
      "DOS search list is set; AREALIST_PATH gives the DOS search list, such as "
      "C:\\WC30;C:\\UTIL; the run shows \"AREALIST.CFG not found.  Is it in the DOS PATH?\""},
     kCheckFailed,
     [](CheckBoard& b) { b.files.removeEntry("/bbs/WC30/AREALIST.CFG"); }},
    {"AREALIST.CFG not found, PATH empty",
     "",
     {"AREALIST.CFG: error: AREALIST.CFG not found in the working directory (/bbs/WC30), and PATH "
      "is empty; AREALIST_PATH gives the DOS search list, such as C:\\WC30;C:\\UTIL; the run shows "
      "\"AREALIST.CFG not found.  Is it in the DOS PATH?\""},
     kCheckFailed,
     [](CheckBoard& b) {
       b.files.removeEntry("/bbs/WC30/AREALIST.CFG");
       b.files.setEnvironment("PATH", "");
     }},
    // Whether a file is in the working directory is unknown when it cannot be found,
    // whatever the host calls it: never "not found".
    {"a working directory that cannot be found",
     kLists + kGroups,
     {"MAKEWILD.DAT: error: cannot look for MAKEWILD.DAT: the working directory cannot be found: "
      "it was removed or is out of reach; the run reports error 76 with \"ERROR locating "
      "MAKEWILD.DAT\"",
      "CONFDESC.DAT: error: cannot look for CONFDESC.DAT: the working directory cannot be found: "
      "it was removed or is out of reach; the run reports error 76 with \"ERROR locating "
      "CONFDESC.DAT\"",
      // The configuration's findings come last.
      "AREALIST.CFG: error: cannot look for AREALIST.CFG: the working directory cannot be found: "
      "it was removed or is out of reach; the run reports error 76 with \"ERROR locating "
      "AREALIST.CFG\""},
     kCheckFailed,
     [](CheckBoard& b) {
       // The failure must last, since the search for each of the three files asks for the working
       // directory again and each gives its own error. With no file located, none is read, and the
       // header, display file and plan steps add nothing.
       b.faults.failOperation(testing::FileCall::kWorkingDirectory, HostError::kNotFound, 1, true);
     }},
    {"a MAKEWILD.DAT that cannot be opened for reading and writing",
     kLists + kGroups,
     {"MAKEWILD.DAT: error: cannot open MAKEWILD.DAT (/bbs/WC30/MAKEWILD.DAT): permission "
      "denied; it is opened for reading and writing (ECode 261); the run shows \"ECode error: "
      "261, Element: 2000\""},
     kCheckFailed,
     [](CheckBoard& b) {
       // Fails one open, the first, which is that of MAKEWILD.DAT. AREALIST.CFG is still read and
       // is sound, and CONFDESC.DAT is passed over because its reading needs the board's highest
       // conference; so one finding is expected, not three.
       b.faults.failOperation(testing::FileCall::kOpen, HostError::kAccessDenied);
     }},
    {"no usable highest conference",
     kLists + kGroups,
     {"MAKEWILD.DAT: error: MAKEWILD.DAT (/bbs/WC30/MAKEWILD.DAT): its highest conference number "
      "(bytes 803 and 804) is 0, not one of 1 to 1000; the run shows \"Unable to determine "
      "maximum conference number.\""},
     kCheckFailed,
     [](CheckBoard& b) {
       // Takes the place of the constructor's file. It can be read without trouble, so the error
       // comes from the value: 0 is outside 1 to 1000. CONFDESC.DAT is then left unread and adds
       // no second finding.
       b.files.addFile("/bbs/WC30/MAKEWILD.DAT",
                       fixture::boardConfigBytes(fixture::BoardConfigFile("Test Board", 0)));
     }},
    {"CONFDESC.DAT found along PATH, not readable",
     kLists + kGroups,
     {"C:\\DATA\\CONFDESC.DAT: error: cannot read C:\\DATA\\CONFDESC.DAT (/bbs/DATA/CONFDESC.DAT): "
      "input/output error (ECode 287); the run shows \"ECode error: 287, Element: 2000\""},
     kCheckFailed,
     [](CheckBoard& b) {
       // The copy in the working directory has to go, or the search would end there and never
       // reach PATH. The finding then opens with the path under which the file was found,
       // C:\DATA\CONFDESC.DAT, and not with the bare name. The failing read is given by its count:
       // the first is MAKEWILD.DAT, the second and third AREALIST.CFG, the fourth this file. A
       // change in how the earlier files are read changes that count.
       b.files.removeEntry("/bbs/WC30/CONFDESC.DAT");
       b.files.addFile("/bbs/DATA/CONFDESC.DAT",
                       fixture::conferenceDescBytes(fixture::ConferenceDescFile::numbered(16)));
       b.files.setEnvironment("PATH", "C:\\DATA");
       // The reads before it: MAKEWILD.DAT, then AREALIST.CFG (its lines, its end).
       b.faults.failOperation(testing::FileCall::kRead, HostError::kIoError, 4);
     }},
};

class CheckTable : public ::testing::TestWithParam<CheckCase> {};

// The output is attached to both comparisons, so a failing row shows the whole text and not just
// the part that differs.
TEST_P(CheckTable, GivesEachFindingAndTheExitStatus) {
  const CheckCase& c = GetParam();
  CheckBoard board(c.configuration);
  if (c.spoil) {
    c.spoil(board);
  }
  EXPECT_EQ(board.check(), c.status) << board.output;
  EXPECT_EQ(board.findings(), c.findings) << board.output;
  // Also holds for rows in which a read fails halfway: a step that throws has not closed its file
  // itself, and the check closes all its files before it goes on.
  EXPECT_EQ(board.faults.openHandles(), 0);
}

INSTANTIATE_TEST_SUITE_P(EachKind, CheckTable, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<CheckCase>& info) {
                           // GoogleTest accepts only letters, digits and underscores in a
                           // parameter's name, while the table's names are phrases. "no output
                           // line" becomes no_output_line.
                           std::string name;
                           for (char c : std::string(info.param.name)) {
                             // The cast is needed because isalnum() is undefined for a negative
                             // value, which a plain char may hold.
                             name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           }
                           return name;
                         });

// A board for the run and the check alike: its configuration, and how it is spoilt.
struct AgreementCase {
  const char* name;
  // The expected result of the run itself. Comparing the check with the run alone would also pass
  // if both wrongly accepted a board; this value rules that out.
  bool runFails;
  std::string configuration;
  // Applied once to each of the two boards, so it must do the same thing both times and keep no
  // state between the calls.
  std::function<void(CheckBoard&)> spoil = nullptr;
};

// Boards of every kind of refusal a run meets before it writes a byte, and clean ones.
const AgreementCase kAgreementCases[] = {
    {"a clean board", false, kLists + kGroups},
    {"a clean board, its top header there", false, kLists + kGroups,
     [](CheckBoard& b) { b.files.addFile("/bbs/WC30/AREALIST.TOP", "Top\r\n"); }},
    {"an input by its name", true, "OUTFILE=C:\\WC30\\CONFDESC.DAT\r\n" + kGroups},
    {"an input by another way", true, "OUTFILE=C:\\WC30\\DISP\\..\\MAKEWILD.DAT\r\n" + kGroups},
    {"an input through a second name", true, kLists + kGroups,
     [](CheckBoard& b) {
       // The display file becomes a second name of the configuration. The two paths differ, so
       // comparing names would not show that writing the list means writing over an input; the run
       // and the check must both refuse it.
       b.files.addSecondName("/bbs/WC30/DISP/LIST.TXT", "/bbs/WC30/AREALIST.CFG");
     }},
    {"a header by its name", true, "OUTFILE=C:\\WC30\\AREALIST.L\r\n" + kGroups},
    {"a header through a second name", true, kLists + kGroups,
     [](CheckBoard& b) {
       // The same for a header file: LIST.BBS is the first display file and AREALIST.L the header
       // of the first group, so the run would write over a file that it also copies from.
       b.files.addSecondName("/bbs/WC30/DISP/LIST.BBS", "/bbs/WC30/AREALIST.L");
     }},
    {"a header that is not there yet", true, "OUTFILE=C:\\WC30\\AREALIST.TOP\r\n" + kGroups},
    {"a header name elsewhere", false, "OUTFILE=C:\\WC30\\DISP\\AREALIST.TOP\r\n" + kGroups},
    {"a read-only display file", true, kLists + kGroups,
     [](CheckBoard& b) { b.files.addFile("/bbs/WC30/DISP/LIST.TXT", "old", 0444); }},
    {"a display folder that refuses a new file", true, kLists + kGroups,
     [](CheckBoard& b) { b.files.addDirectory("/bbs/WC30/DISP", 0555); }},
    {"a display folder that is not there", true, "OUTFILE=C:\\WC30\\GONE\\LIST.TXT\r\n" + kGroups},
    {"a display file that is a folder", true, "OUTFILE=C:\\WC30\\DISP\r\n" + kGroups},
    {"a name DOS refuses", true, "OUTFILE=C:\\WC30\\DISP\\LIST?.TXT\r\n" + kGroups},
    {"a planted display folder", true, kLists + kGroups,
     [](CheckBoard& b) {
       // The constructor has already made the folder, so its entry is taken away first and the
       // link put under the same name. Both output lines of kLists lead through it.
       b.files.removeEntry("/bbs/WC30/DISP");
       b.files.addPlantedLink("/bbs/WC30/DISP");
     }},
    {"a planted display file", true, kLists + kGroups,
     [](CheckBoard& b) { b.files.addPlantedLink("/bbs/WC30/DISP/LIST.TXT"); }},
    {"a planted group header", true, kLists + kGroups,
     [](CheckBoard& b) {
       // The group Local asks for this header, so the run meets the link while copying and the
       // check while reading the header through.
       b.files.removeEntry("/bbs/WC30/AREALIST.L");
       b.files.addPlantedLink("/bbs/WC30/AREALIST.L");
     }},
    {"a planted top header", true, kLists + kGroups,
     [](CheckBoard& b) { b.files.addPlantedLink("/bbs/WC30/AREALIST.TOP"); }},
    {"a planted configuration", true, kLists + kGroups,
     [](CheckBoard& b) {
       b.files.removeEntry("/bbs/WC30/AREALIST.CFG");
       b.files.addPlantedLink("/bbs/WC30/AREALIST.CFG");
     }},
    {"a planted MAKEWILD.DAT", true, kLists + kGroups,
     [](CheckBoard& b) {
       b.files.removeEntry("/bbs/WC30/MAKEWILD.DAT");
       b.files.addPlantedLink("/bbs/WC30/MAKEWILD.DAT");
     }},
    {"a header that has gone", true, kLists + kGroups,
     [](CheckBoard& b) {
       // A header whose entry is there but cannot be opened stops the run, unlike one with no
       // entry. This row holds the check to the same distinction: exit status 1, not a mere
       // warning.
       b.files.removeEntry("/bbs/WC30/AREALIST.L");
       b.files.addBrokenLink("/bbs/WC30/AREALIST.L");
     }},
    {"a format error", true, kLists + "GROUP=Big /INCLUDE=1000,5\r\n"},
};

class CheckAgreesWithTheRun : public ::testing::TestWithParam<AgreementCase> {};

// The check exits with 1 exactly when a run of the same board fails, and changes no
// file of it.
TEST_P(CheckAgreesWithTheRun, OnEveryBoardOfTheTable) {
  const AgreementCase& c = GetParam();
  // Two boards, not one used twice: a run that succeeds writes its display files, and the check
  // has to be judged on a board that nothing else has changed.
  CheckBoard checked(c.configuration);
  CheckBoard run(c.configuration);
  if (c.spoil) {
    c.spoil(checked);
    c.spoil(run);
  }
  // Taken after the spoiling, so that added links and files belong to the expected state, and
  // before the check. The list of paths shows an entry added or removed, the contents a file
  // changed in place.
  const std::vector<std::string> before = checked.files.allPaths();
  std::map<std::string, std::optional<std::string>> contents;
  for (const std::string& path : before) {
    contents[path] = checked.files.contents(path);
  }
  const int status = checked.check();
  EXPECT_EQ(checked.files.allPaths(), before);
  for (const std::string& path : before) {
    EXPECT_EQ(checked.files.contents(path), contents[path]) << path;
  }
  // The run goes through its own board's wrapper, as the check does, so failures set there would
  // reach both alike.
  testing::FakeConsole console;
  const int ran = runProgram(console.platformOn(run.faults));
  // Compares failure with failure and not the two numbers: the check may end with kCheckWarned,
  // which is 3, on a board where the run ends with 0, and that still counts as agreement.
  EXPECT_EQ(status == kCheckFailed, ran == 1) << "check " << status << ", run " << ran << "\n"
                                              << checked.output;
  EXPECT_EQ(ran, c.runFails ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(EachBoard, CheckAgreesWithTheRun, ::testing::ValuesIn(kAgreementCases),
                         [](const ::testing::TestParamInfo<AgreementCase>& info) {
                           std::string name;
                           for (char c : std::string(info.param.name)) {
                             name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           }
                           return name;
                         });

TEST(CheckPlan, NamesEachDisplayFileAndGroupAndWithVerboseTheirConferences) {
  // The first group gives its conferences as 3,1-2 so that the verbose plan shows them put into
  // number order, 1, 2, 3, and not in the order of the list.
  CheckBoard board(
      "OUTFILE=C:\\WC30\\DISP\\LIST.RIP /COLOR /CLS\r\nOUTFILE=C:\\WC30\\DISP\\LIST.TXT\r\n"
      "GROUP=Local /HEADER=L /INCLUDE=3,1-2\r\n"
      "GROUP=Sorted /SORT /INCLUDE=10-12\r\n");
  board.files.addFile("/bbs/WC30/AREALIST.TOP", "Top\r\n");
  fixture::ConferenceDescFile named;
  // A record's position is its conference number: 0 to 3 are named, 4 to 9 are empty, and 10 to 12
  // are Zebra, Apple and Mango. That makes the 7 named conferences of the plan. The last three are
  // out of alphabetical order, so /SORT has to list them as 11, 12, 10.
  named.records = {{"Zero"}, {"One"}, {"Two"}, {"Three"}, {},        {},       {},
                   {},       {},      {},      {"Zebra"}, {"Apple"}, {"Mango"}};
  board.files.addFile("/bbs/WC30/CONFDESC.DAT", fixture::conferenceDescBytes(named));
  // The part that both forms share. It ends after the line of group 1, because the verbose form
  // puts that group's conferences between it and the line of group 2.
  const std::string plan =
      "board \"Test Board\": highest conference 20, 7 named conferences\n"
      "display file 1: C:\\WC30\\DISP\\LIST.RIP (/bbs/WC30/DISP/LIST.RIP): colour, RIP entries, a "
      "clear-screen code first, top header AREALIST.TOP\n"
      "display file 2: C:\\WC30\\DISP\\LIST.TXT (/bbs/WC30/DISP/LIST.TXT): plain, top header "
      "AREALIST.TOP\n"
      "group 1 \"Local\": header AREALIST.L, in number order, 3 conferences\n";
  EXPECT_EQ(board.check(), kCheckClean);
  EXPECT_EQ(board.output,
            plan + "group 2 \"Sorted\": no header file, sorted by name, 3 conferences\n");

  // Each number is set right-aligned in four columns after two blanks, so 1 has five blanks before
  // it and 11 has four.
  EXPECT_EQ(board.check(true), kCheckClean);
  EXPECT_EQ(board.output, plan +
                              "     1  One\n"
                              "     2  Two\n"
                              "     3  Three\n"
                              "group 2 \"Sorted\": no header file, sorted by name, 3 conferences\n"
                              "    11  Apple\n"
                              "    12  Mango\n"
                              "    10  Zebra\n");
}

// A board with format errors gets no plan: the run would write nothing.
TEST(CheckPlan, NoneBesideAFormatError) {
  // The sound groups after the bad line are still checked for their warnings, and the plan lines
  // made on the way are thrown away. Without such groups the test would not show that this
  // happens.
  CheckBoard board(kLists + "GROUP=Bad /INCLUDE=1-5-9\r\n" + kGroups);
  EXPECT_EQ(board.check(), kCheckFailed);
  EXPECT_EQ(board.output.find("board \""), std::string::npos) << board.output;
  // The phrase also occurs in the error for an eleventh OUTFILE= line, so this search works only
  // with a configuration that does not draw that error.
  EXPECT_EQ(board.output.find("display file"), std::string::npos) << board.output;
}

// A header file that the check found missing is not named in the plan: the group is
// written without one.
TEST(CheckPlan, AMissingHeaderFileIsNoHeaderFile) {
  CheckBoard board(kLists + "GROUP=Local /HEADER=E /INCLUDE=0-9\r\n");
  EXPECT_EQ(board.check(), kCheckWarned);
  // The line break at the front ties the match to the start of a line, after the warning and the
  // plan's earlier lines.
  EXPECT_NE(board.output.find("\ngroup 1 \"Local\": no header file, in number order, 10 "
                              "conferences\n"),
            std::string::npos)
      << board.output;
  // Searches for the plan's wording, "header AREALIST.E", and not for the file name alone, which
  // the expected warning contains.
  EXPECT_EQ(board.output.find("header AREALIST.E"), std::string::npos) << board.output;
}

// --quiet: the findings alone; nothing at all on a sound board.
TEST(CheckQuiet, GivesTheFindingsWithoutThePlan) {
  CheckBoard sound(kLists + kGroups);
  EXPECT_EQ(sound.check(false, true), kCheckClean);
  EXPECT_EQ(sound.output, "");

  // This warning is found while the groups are planned. The quiet form must therefore still work
  // out the plan and leave out just its printing; skipping that work would lose the warning and
  // turn the status from 3 into 0.
  CheckBoard warned(kLists + kGroups + "GROUP=Too High /INCLUDE=2000\r\n");
  EXPECT_EQ(warned.check(false, true), kCheckWarned);
  EXPECT_EQ(warned.output,
            "AREALIST.CFG:5: warning: group 3 \"Too High\" will list no conference\n");

  CheckBoard failed("OUTFILE=C:\\WC30\\NOWHERE\\LIST.TXT\r\n" + kGroups);
  EXPECT_EQ(failed.check(false, true), kCheckFailed);
  EXPECT_EQ(failed.output.rfind("AREALIST.CFG:1: error: cannot write", 0), 0u) << failed.output;
  // One line break means one finding and no plan line after it.
  EXPECT_EQ(std::count(failed.output.begin(), failed.output.end(), '\n'), 1) << failed.output;
}

TEST(CheckPlan, WithoutATopHeaderTheBoardsNameIsFramed) {
  // The constructor adds no AREALIST.TOP, which is what this test needs. The group stops at 15,
  // the last named conference, to keep the board free of warnings.
  CheckBoard board("OUTFILE=C:\\WC30\\DISP\\LIST.TXT\r\nGROUP=All /INCLUDE=0-15\r\n");
  EXPECT_EQ(board.check(), kCheckClean);
  EXPECT_NE(board.output.find("display file 1: C:\\WC30\\DISP\\LIST.TXT (/bbs/WC30/DISP/LIST.TXT): "
                              "plain, the board's name framed at the top\n"),
            std::string::npos)
      << board.output;
}

// On a real disk: every display file keeps its bytes and its time, the display
// folder holds nothing new and keeps its time, and no byte is written nor any
// replacement begun, whether the check finds the board clean or finds a failure.
TEST(CheckOnDisk, WritesNothingAndLeavesEveryDisplayFileAsItWas) {
  namespace fs = std::filesystem;
  fixture::ScratchDirectory driveC("arealist-check");
  const fs::path board = driveC.path() / "WC30";
  const fs::path display = board / "DISP";
  fs::create_directories(display);
  // Records 0 to 20 match the highest conference 20, so /INCLUDE=0-20 is clean here, while
  // /INCLUDE=0-25 in the second configuration is not.
  fixture::writeBoardFiles(board, fixture::BoardConfigFile("Disk Board", 20),
                           fixture::ConferenceDescFile::numbered(21));
  fixture::writeFixtureFile(board, "AREALIST.TOP", "The top\r\n");
  fixture::writeFixtureFile(display, "LIST.BBS", "yesterday's colour list\r\n");
  fixture::writeFixtureFile(display, "LIST.TXT", "yesterday's plain list\r\n");
  // A time well in the past: a file written during the test would get a time days away from it,
  // even on a disk that keeps times coarsely.
  const auto lastWeek = fs::file_time_type::clock::now() - std::chrono::hours(24 * 7);
  std::map<std::string, std::pair<std::string, fs::file_time_type>> before;
  for (const char* name : {"LIST.BBS", "LIST.TXT"}) {
    fs::last_write_time(display / name, lastWeek);
    // The time is read back, not taken from lastWeek, because the disk may round what it stores.
    before[name] = {*fixture::readFixtureFile(display / name), fs::last_write_time(display / name)};
  }
  // The folder too: no new file was made in it, even for a moment.
  fs::last_write_time(display, lastWeek);
  // The folder's time is set after the files were written into it, since adding an entry changes
  // that time.
  const fs::file_time_type folderTime = fs::last_write_time(display);
  const std::string configurations[] = {
      "OUTFILE=C:\\WC30\\DISP\\LIST.BBS /COLOR\r\nOUTFILE=C:\\WC30\\DISP\\LIST.TXT\r\n"
      "GROUP=All /INCLUDE=0-20\r\n",
      // A warning, and a failure after the display files were checked.
      "OUTFILE=C:\\WC30\\DISP\\LIST.BBS /COLOUR\r\nOUTFILE=C:\\WC30\\DISP\\LIST.TXT\r\n"
      "OUTFILE=C:\\WC30\\NOWHERE\\LIST.TXT\r\nGROUP=All /HEADER=Q /INCLUDE=0-25\r\n",
  };
  // Matched to the configurations by position. The second has warnings as well, and its missing
  // folder decides the status.
  const int statuses[] = {kCheckClean, kCheckFailed};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(configurations[i]);
    // Written to the board's folder and not to DISP, so the display folder's time is still the one
    // noted above.
    fixture::writeFixtureFile(board, "AREALIST.CFG", configurations[i]);
    PosixFileSystem disk;
    // No failure is set here: the wrapper only counts the calls on their way to the real disk.
    testing::FaultInjectingFileSystem counted(disk);
    testing::FakeMemoryPool memory;
    std::ostringstream out;
    // The run's working directory is the board's folder; drive C the scratch folder.
    const fs::path working = fs::current_path();
    fs::current_path(board);
    ::setenv("AREALIST_DRIVE_C", driveC.path().c_str(), 1);
    const int status = runCheck(counted, memory, out);
    ::unsetenv("AREALIST_DRIVE_C");
    // The working directory and the environment belong to the whole process, so both are put back
    // before the results are compared and the next round begins.
    fs::current_path(working);

    EXPECT_EQ(status, statuses[i]) << out.str();
    EXPECT_EQ(counted.callsOf(testing::FileCall::kWrite), 0);
    EXPECT_EQ(counted.callsOf(testing::FileCall::kBeginReplacement), 0);
    EXPECT_EQ(counted.callsOf(testing::FileCall::kCommitReplacement), 0);
    // Shows that the display files were in fact looked at. Without it the zero counts above would
    // also hold for a check that never came to them. The first configuration has two output lines
    // and the second three, hence at least 2.
    EXPECT_GE(counted.callsOf(testing::FileCall::kCheckReplacement), 2);
    EXPECT_EQ(counted.openHandles(), 0);
    EXPECT_EQ(fixture::entryNames(display), (std::vector<std::string>{"LIST.BBS", "LIST.TXT"}));
    // The list of names cannot show a file that was made and removed again, but the folder's time
    // can, since both acts change it.
    EXPECT_EQ(fs::last_write_time(display), folderTime);
    for (const auto& [name, was] : before) {
      EXPECT_EQ(fixture::readFixtureFile(display / name), was.first) << name;
      EXPECT_EQ(fs::last_write_time(display / name), was.second) << name;
    }
  }
}

}  // namespace
}  // namespace arealist
