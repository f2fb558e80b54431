// The Windows keyboard on a real console's input (wine's under the build's console
// runner): the test puts events into the input buffer and reads them back as keys.
#include <windows.h>

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "host/win32/keyboard_win32.h"
#include "host/win32/scratch_console_win32.h"

namespace arealist {
namespace {

using testing::keyEvent;

// A record that is not a KEY_EVENT, which keyOfEvent() answers with nullopt.
INPUT_RECORD focusEvent() {
  INPUT_RECORD event{};
  event.EventType = FOCUS_EVENT;
  event.Event.FocusEvent.bSetFocus = TRUE;
  return event;
}

// Gives each test its own handle to the console's input. put() writes to the same buffer that
// Win32Keyboard reads, and waiting() counts what a read left there. The buffer is flushed before
// and after each test, so the exact counts hold and no events leak into the next one.
class ConsoleKeyboard : public testing::ConsoleTest {
 protected:
  void SetUp() override {
    testing::ConsoleTest::SetUp();
    // A skip or fatal failure in the base SetUp() only returns from that function, so it has to be
    // checked for here.
    if (IsSkipped() || HasFatalFailure()) {
      return;
    }
    input_ = ::CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(input_, INVALID_HANDLE_VALUE);
    ::FlushConsoleInputBuffer(input_);
  }
  void TearDown() override {
    // TearDown() also runs after a SetUp() that stopped early, when there may be no handle to
    // close.
    if (input_ != INVALID_HANDLE_VALUE) {
      ::FlushConsoleInputBuffer(input_);
      ::CloseHandle(input_);
    }
  }

  void put(std::initializer_list<INPUT_RECORD> events) {
    std::vector<INPUT_RECORD> all(events);
    DWORD written = 0;
    ASSERT_TRUE(::WriteConsoleInputW(input_, all.data(), static_cast<DWORD>(all.size()), &written));
    ASSERT_EQ(written, all.size());
  }
  DWORD waiting() {
    DWORD events = 0;
    ::GetNumberOfConsoleInputEvents(input_, &events);
    return events;
  }

  HANDLE input_ = INVALID_HANDLE_VALUE;
};

TEST_F(ConsoleKeyboard, EachReadTakesOneKeyAndWhatCameBeforeIt) {
  // Eight events. The first read drops the Shift press and takes the A press, leaving 6. The
  // second drops both releases and the focus event and takes the Left press, leaving 2. The third
  // drops Left's release and takes b, and the fourth finds the buffer empty.
  put({keyEvent(VK_SHIFT, 0, true), keyEvent('A', L'A', true), keyEvent('A', L'A', false),
       keyEvent(VK_SHIFT, 0, false), focusEvent(), keyEvent(VK_LEFT, 0, true),
       keyEvent(VK_LEFT, 0, false), keyEvent('B', L'b', true)});
  Win32Keyboard keyboard(input_, true);
  EXPECT_EQ(keyboard.readKey(), std::optional<unsigned char>('A'));
  EXPECT_EQ(waiting(), 6u) << "the release of the key stays for the next read";
  EXPECT_EQ(keyboard.readKey(), std::optional<unsigned char>(0)) << "a cursor key";
  EXPECT_EQ(keyboard.readKey(), std::optional<unsigned char>('b'));
  EXPECT_EQ(keyboard.readKey(), std::nullopt);
  EXPECT_EQ(waiting(), 0u);
}

TEST_F(ConsoleKeyboard, AWaitEndsAtOnceWithAKeyThatIsThere) {
  put({keyEvent('Q', L'q', true)});
  Win32Keyboard keyboard(input_, true);
  EXPECT_EQ(keyboard.waitForKey(60000), std::optional<unsigned char>('q'));
}

TEST_F(ConsoleKeyboard, EventsThatAreNoKeysEndAWaitWithoutOne) {
  put({focusEvent(), keyEvent(VK_CONTROL, 0, true), keyEvent(VK_CONTROL, 0, false)});
  Win32Keyboard keyboard(input_, true);
  // Even with no time to wait, the loop goes on while the input is signaled: it reads and drops
  // all three events, then the next poll times out.
  EXPECT_EQ(keyboard.waitForKey(0), std::nullopt);
  EXPECT_EQ(waiting(), 0u);
}

TEST_F(ConsoleKeyboard, AKeyboardThatIsOffReadsNothing) {
  put({keyEvent('A', L'a', true)});
  Win32Keyboard keyboard(input_, false);
  EXPECT_EQ(keyboard.readKey(), std::nullopt);
  // A disabled keyboard returns before it touches the input, so the press is still in the buffer.
  EXPECT_EQ(waiting(), 1u);
}

TEST_F(ConsoleKeyboard, TheRunsModesComeAndGoWithTheSavedOnesBack) {
  DWORD found = 0;
  ASSERT_TRUE(::GetConsoleMode(input_, &found));
  {
    ConsoleInputModes modes(input_);
    ASSERT_TRUE(modes.available());
    ASSERT_TRUE(modes.enter());
    DWORD now = 0;
    ::GetConsoleMode(input_, &now);
    EXPECT_EQ(now & (ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_QUICK_EDIT_MODE), 0u);
    EXPECT_NE(now & ENABLE_PROCESSED_INPUT, 0u);
    modes.restore();
    // The second call finds entered_ already 0 and returns without setting the modes.
    modes.restore();
  }
  DWORD after = 0;
  ::GetConsoleMode(input_, &after);
  // The extended flag is masked out on both sides because restore() adds it when quick edit or
  // insert mode was saved, even if it was not among the modes found.
  EXPECT_EQ(after & ~static_cast<DWORD>(ENABLE_EXTENDED_FLAGS),
            found & ~static_cast<DWORD>(ENABLE_EXTENDED_FLAGS));
}

}  // namespace
}  // namespace arealist
