#include "console/report.h"

#include <exception>
#include <string>

#include "driver/run_state.h"
#include "base/failures.h"

namespace arealist {

namespace {

constexpr int kAlarmHighHz = 660;
constexpr int kAlarmLowHz = 550;
constexpr int kAlarmTicks = 2;

// A number in a message: one leading character, a blank for 0 and above, a minus
// sign below 0.
std::string messageNumber(int value) {
  return value < 0 ? "-" + std::to_string(-value) : " " + std::to_string(value);
}

// Shows `text` centred on `row` in the colour in force.
void showCentred(Screen& screen, int row, std::string text) {
  screen.terminal().moveToRow(row);
  screen.StatusLine = std::move(text);
  screen.printCentred();
}

// A failure display begins: a failure inside it no longer starts a report, and the
// run ends as failed.
Screen& beginReport(RunState& state) {
  state.Reporting = true;
  state.FailureReported = true;
  return state.screen;
}

// Runs one step of the ending; a failure inside it is ignored so the ending always
// completes and the terminal is always restored.
template <class Step>
void endingStep(Step&& step) noexcept {
  try {
    step();
  } catch (const UnexpectedFailure&) {
  } catch (const std::exception&) {
  }
}

// The disk failure display: the message for 70-72, the 15-second notice in white on
// black, then the ending. Any other number shows what StatusLine holds and ends.
[[noreturn]] void reportDiskError(RunState& state) {
  Screen& screen = state.screen;
  switch (state.ErrorNumber) {
    case kErrorPermissionDenied:
      screen.StatusLine = "DOS REFUSES ACCESS TO TARGET FILE - CHECK DIRECTORY";
      break;
    case kErrorDriveNotReady:
      screen.StatusLine = "FLOPPY DISK DOOR IS OPEN - CLOSE IT, THEN START OVER";
      break;
    case kErrorMediaError:
      screen.StatusLine = "FAULTY FLOPPY DISK - PLEASE USE ANOTHER";
      break;
    default:
      break;
  }
  screen.blankRows(22, 23);
  screen.terminal().moveToRow(22);
  screen.printCentred();
  if (state.ErrorNumber < kErrorPermissionDenied || state.ErrorNumber > kErrorMediaError) {
    endProgram(state);
  }
  screen.terminal().setColour(7, 0);
  state.textFiles.closeAll();
  showCentred(screen, 23, "Program will terminate in 15 seconds - or strike any key");
  screen.pauseSeconds(15);
  endProgram(state);
}

}  // namespace

void reportRuntimeError(RunState& state, std::int16_t errorNumber) {
  Screen& screen = beginReport(state);
  screen.blankRows(20, 23);
  screen.terminal().moveToRow(20);
  playAlarm(state);
  state.ErrorNumber = errorNumber;
  if (!state.ErrorContext.empty()) {
    showCentred(screen, 20, state.ErrorContext);
    screen.StatusLine.clear();
  }
  if (state.ErrorNumber > 69) {
    reportDiskError(state);
  }
  state.textFiles.closeAll();
  showCentred(screen, 21, " ++ TRACEBACK:" + messageNumber(state.ErrorNumber));
  screen.blankRows(22, 23);
  showCentred(screen, 22, ">>PLEASE WRITE DOWN THE ERROR INFORMATION<<");
  showCentred(screen, 23, " Program will terminate in 5 seconds - or strike any key ");
  screen.pauseSeconds(5);
  endProgram(state);
}

void reportServiceError(RunState& state) {
  Screen& screen = beginReport(state);
  screen.blankRows(21, 23);
  showCentred(
      screen, 22,
      "ECode error:" + messageNumber(state.ECode) + ", Element:" + messageNumber(state.Element));
  endProgram(state);
}

void reportFatal(RunState& state) {
  Screen& screen = beginReport(state);
  Terminal& terminal = screen.terminal();
  screen.blankRows(11, 23);
  playAlarm(state);
  terminal.moveTo(12, 3);
  screen.applyColour(31, 0);
  terminal.writeText("ERROR! ");
  screen.applyColour(15, 0);
  terminal.writeText(state.FailureText);
  // The offending line is written whole; a long one runs on over the rows below.
  terminal.moveTo(14, 3);
  terminal.writeText("BAD LINE: ");
  terminal.writeText(state.BadLine);
  endProgram(state);
}

void playAlarm(RunState& state) {
  state.platform.speaker.tone(kAlarmHighHz, kAlarmTicks);
  state.platform.speaker.tone(kAlarmLowHz, kAlarmTicks);
}

void handleUnexpectedFailure(RunState& state, std::int16_t errorNumber) {
  // Reported only inside the handler's window and never from inside a failure
  // display, so a failure while reporting cannot start the report again.
  if (state.RuntimeHandlerArmed && !state.Reporting) {
    try {
      reportRuntimeError(state, errorNumber);
    } catch (const UnexpectedFailure&) {
    } catch (const std::exception&) {
    }
  }
  state.FailureReported = true;
  endProgram(state);
}

void endProgram(RunState& state) {
  Screen& screen = state.screen;
  Terminal& terminal = screen.terminal();
  state.RuntimeHandlerArmed = false;
  endingStep([&] { state.textFiles.closeAll(); });
  if (state.StoreInUse > 0) {
    endingStep([&] {
      std::int16_t released = 0;
      state.store.storeControl(kStoreRelease, state.StoreInUse, state.StoreBudget, state.Element,
                               released);
    });
  }
  if (state.BoardFileHandle != 0) {
    endingStep([&] {
      std::int16_t closed = 0;
      state.services.fileClose(state.BoardFileHandle, closed);
    });
  }
  endingStep([&] { state.services.closeAll(); });
  std::int16_t rows = 24;
  endingStep([&] {
    const std::int16_t probed = screen.probeDisplay().rows;
    if (probed >= 2) {
      rows = probed;
    }
  });
  endingStep([&] { terminal.resetWindow(); });
  endingStep([&] { terminal.moveTo(rows, 79); });
  endingStep([&] { terminal.setColour(7, 0); });
  endingStep([&] { terminal.writeLineBreak(); });
  endingStep([&] { terminal.finish(); });
  throw ProgramEnded{state.FailureReported ? 1 : 0};
}

}  // namespace arealist
