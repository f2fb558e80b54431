// The one path rule of the Windows host, judged on the host's answers: a double
// tells which entries are links, whose they are and where they lead (wine shows every
// file as the running account's, so no other owner can be had from its disk).
#include "host/win32/link_rule_win32.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "host/host_errors.h"

namespace arealist {
namespace {

// Links as a table: every other entry is none.
class TableAnswers : public PathAnswers {
 public:
  std::map<std::wstring, EntryAnswer> links;
  // A path missing from the table gets a default EntryAnswer, whose `link` is false, so the walk
  // steps into it as a plain folder or file. A row therefore needs to list its links and nothing
  // else.
  EntryAnswer entryAt(const std::wstring& path) override {
    auto found = links.find(path);
    return found == links.end() ? EntryAnswer{} : found->second;
  }
};

// The values follow the order of EntryAnswer's fields. With nullopt as the target, judgePath keeps
// a trusted link in the path under its own name instead of replacing it.
EntryAnswer linkOf(LinkOwner owner, std::optional<std::wstring> target) {
  return EntryAnswer{true, owner, std::move(target)};
}

TEST(LinkRule, OnlyTheRunningAccountsAndAnAdministratorsLinksAreFollowed) {
  EXPECT_TRUE(mayFollowLink(LinkOwner::kRunningAccount));
  EXPECT_TRUE(mayFollowLink(LinkOwner::kAdministrator));
  EXPECT_FALSE(mayFollowLink(LinkOwner::kOther));
}

// The cases of the POSIX host's rule, with the owners Windows has: a link on the way or
// at the end, trusted or planted, a chain, relative, to a share or a volume, untold.
TEST(LinkRule, EachLinkOnAPathIsJudgedAndATrustedOneFollowed) {
  constexpr auto kRunning = LinkOwner::kRunningAccount;
  constexpr auto kAdministrator = LinkOwner::kAdministrator;
  constexpr auto kOther = LinkOwner::kOther;
  // One row: the links and the path given to judgePath, then what it must answer. Rows are filled
  // by position, so the flags stand last, where a row can leave them out when they are false; a
  // row that expects `untoldEnd` has to spell out `untrustedEnd` before it.
  struct Case {
    const char* what;
    std::map<std::wstring, EntryAnswer> links;
    std::wstring path;
    // With a value other than kNone here, the path and both flags go unchecked, which is why such
    // rows leave `judged` empty.
    HostError error;
    // For a link at the end that may not be followed, this is the link's own path and not its
    // target: C:\SHARED\LIST, say, rather than C:\WINDOWS\win.ini.
    std::wstring judged;
    bool untrustedEnd = false;
    bool untoldEnd = false;
  };
  // In the relative row the folder reached before DISP is C:\BBS, so "..\LISTS\.\NOW" drops BBS,
  // adds LISTS, skips "." and adds NOW; CONFLIST.BBS, still waiting on the stack, comes after it.
  // In the loop row DISP and LOOP replace each other without end, each replacement counting as one
  // link, until the 41st goes past the limit of 40 and the walk ends with kIoError.
  const Case cases[] = {
      {"no link on the way",
       {},
       L"C:\\BBS\\DISP\\CONFLIST.BBS",
       HostError::kNone,
       L"C:\\BBS\\DISP\\CONFLIST.BBS"},
      {"the running account's junction as the display folder",
       {{L"C:\\BBS\\DISP", linkOf(kRunning, L"\\??\\D:\\LISTS")}},
       L"C:\\BBS\\DISP\\CONFLIST.BBS",
       HostError::kNone,
       L"D:\\LISTS\\CONFLIST.BBS"},
      {"an administrator's",
       {{L"C:\\BBS\\DISP", linkOf(kAdministrator, L"\\??\\D:\\LISTS")}},
       L"C:\\BBS\\DISP\\CONFLIST.BBS",
       HostError::kNone,
       L"D:\\LISTS\\CONFLIST.BBS"},
      {"another account's junction on the way",
       {{L"C:\\BBS\\DISP", linkOf(kOther, L"\\??\\C:\\WINDOWS")}},
       L"C:\\BBS\\DISP\\CONFLIST.BBS",
       HostError::kAccessDenied,
       L""},
      {"another account's folder link higher up",
       {{L"C:\\BBS", linkOf(kOther, L"\\??\\C:\\WINDOWS")}},
       L"C:\\BBS\\DISP\\CONFLIST.BBS",
       HostError::kAccessDenied,
       L""},
      {"another account's link as the file itself",
       {{L"C:\\BBS\\DISP\\CONFLIST.BBS", linkOf(kOther, L"\\??\\C:\\WINDOWS\\win.ini")}},
       L"C:\\BBS\\DISP\\CONFLIST.BBS",
       HostError::kNone,
       L"C:\\BBS\\DISP\\CONFLIST.BBS",
       true},
      {"the running account's link as the file itself",
       {{L"C:\\BBS\\DISP\\CONFLIST.BBS", linkOf(kRunning, L"\\??\\D:\\LISTS\\MAIN.BBS")}},
       L"C:\\BBS\\DISP\\CONFLIST.BBS",
       HostError::kNone,
       L"D:\\LISTS\\MAIN.BBS"},
      {"a trusted link that leads through a planted one",
       {{L"C:\\BBS\\DISP", linkOf(kRunning, L"\\??\\C:\\SHARED\\DISP")},
        {L"C:\\SHARED\\DISP", linkOf(kOther, L"\\??\\C:\\WINDOWS")}},
       L"C:\\BBS\\DISP\\CONFLIST.BBS",
       HostError::kAccessDenied,
       L""},
      {"a trusted link that leads to a planted one at the end",
       {{L"C:\\BBS\\DISP\\CONFLIST.BBS", linkOf(kRunning, L"\\??\\C:\\SHARED\\LIST")},
        {L"C:\\SHARED\\LIST", linkOf(kOther, L"\\??\\C:\\WINDOWS\\win.ini")}},
       L"C:\\BBS\\DISP\\CONFLIST.BBS",
       HostError::kNone,
       L"C:\\SHARED\\LIST",
       true},
      {"a chain of trusted links",
       {{L"C:\\BBS\\DISP", linkOf(kRunning, L"\\??\\C:\\SHARED\\DISP")},
        {L"C:\\SHARED\\DISP", linkOf(kAdministrator, L"\\??\\D:\\LISTS")}},
       L"C:\\BBS\\DISP\\CONFLIST.BBS",
       HostError::kNone,
       L"D:\\LISTS\\CONFLIST.BBS"},
      {"a relative symbolic link, taken from its folder",
       {{L"C:\\BBS\\DISP", linkOf(kRunning, L"..\\LISTS\\.\\NOW")}},
       L"C:\\BBS\\DISP\\CONFLIST.BBS",
       HostError::kNone,
       L"C:\\LISTS\\NOW\\CONFLIST.BBS"},
      {"a link to a share",
       {{L"C:\\BBS\\DISP", linkOf(kRunning, L"\\??\\UNC\\server\\bbs\\DISP")}},
       L"C:\\BBS\\DISP\\CONFLIST.BBS",
       HostError::kNone,
       L"\\\\server\\bbs\\DISP\\CONFLIST.BBS"},
      {"a link to a volume without a drive",
       {{L"C:\\BBS\\DISP", linkOf(kRunning, L"\\??\\Volume{1234}\\LISTS")}},
       L"C:\\BBS\\DISP\\CONFLIST.BBS",
       HostError::kNone,
       L"\\\\?\\Volume{1234}\\LISTS\\CONFLIST.BBS"},
      {"a planted link on a share",
       {{L"\\\\server\\bbs\\DISP", linkOf(kOther, L"\\??\\C:\\WINDOWS")}},
       L"\\\\server\\bbs\\DISP\\CONFLIST.BBS",
       HostError::kAccessDenied,
       L""},
      {"a long path's prefix",
       {{L"\\\\?\\C:\\BBS\\DISP", linkOf(kRunning, L"\\??\\D:\\LISTS")}},
       L"\\\\?\\C:\\BBS\\DISP\\CONFLIST.BBS",
       HostError::kNone,
       L"D:\\LISTS\\CONFLIST.BBS"},
      {"a trusted link the system tells no target of, followed by the system",
       {{L"C:\\BBS\\DISP", linkOf(kRunning, std::nullopt)}},
       L"C:\\BBS\\DISP\\CONFLIST.BBS",
       HostError::kNone,
       L"C:\\BBS\\DISP\\CONFLIST.BBS"},
      {"such a link at the end",
       {{L"C:\\BBS\\DISP", linkOf(kRunning, std::nullopt)}},
       L"C:\\BBS\\DISP",
       HostError::kNone,
       L"C:\\BBS\\DISP",
       false,
       true},
      {"links in a loop",
       {{L"C:\\BBS\\DISP", linkOf(kRunning, L"\\??\\C:\\BBS\\LOOP")},
        {L"C:\\BBS\\LOOP", linkOf(kRunning, L"\\??\\C:\\BBS\\DISP")}},
       L"C:\\BBS\\DISP\\CONFLIST.BBS",
       HostError::kIoError,
       L""},
  };
  for (const Case& c : cases) {
    TableAnswers answers;
    answers.links = c.links;
    PathJudgement judgement = judgePath(c.path, answers);
    // A failed EXPECT does not end the loop, so the later rows still run, and the row's text tells
    // which one failed.
    EXPECT_EQ(judgement.error, c.error) << c.what;
    if (c.error == HostError::kNone) {
      EXPECT_EQ(judgement.path, c.judged) << c.what;
      EXPECT_EQ(judgement.untrustedEnd, c.untrustedEnd) << c.what;
      EXPECT_EQ(judgement.endsInUntoldLink, c.untoldEnd) << c.what;
    }
  }
}

// joinedPath works on the text alone and asks nothing of a PathAnswers, so these cases need no
// table.
TEST(LinkRule, ARelativeTargetIsJoinedAsTheSystemJoinsIt) {
  EXPECT_EQ(joinedPath(L"C:\\BBS", L"..\\..\\..\\LISTS"), L"C:\\LISTS") << "not above the root";
  // The root here is \\server\bbs\, so ".." can take off WC30 but not the share's name.
  EXPECT_EQ(joinedPath(L"\\\\server\\bbs\\WC30", L"..\\DISP"), L"\\\\server\\bbs\\DISP");
  // A base that is all root has no parts and brings its own separator, so LISTS must be added
  // without a second one.
  EXPECT_EQ(joinedPath(L"C:\\", L"LISTS"), L"C:\\LISTS");
}

}  // namespace
}  // namespace arealist
