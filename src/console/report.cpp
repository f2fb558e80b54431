#include "console/report.h"

#include <string>

#include "base/failures.h"

namespace arealist {

namespace {

constexpr int kAlarmHighHz = 660;
constexpr int kAlarmLowHz = 550;
constexpr int kAlarmTicks = 2;

// A number in a message: one leading character, a blank for 0 and above, a minus
// sign below 0.
std::string messageNumber(int value) {
  std::string text(1, value < 0 ? '-' : ' ');
  text += std::to_string(value < 0 ? -value : value);
  return text;
}

// Shows `text` centred on `row` in the colour in force.
void showCentred(Screen& screen, int row, std::string text) {
  screen.terminal().moveToRow(row);
  screen.StatusLine = std::move(text);
  screen.printCentred();
}

// The disk failure display: the message for 70-72 and the 15-second notice in white
// on black. Any other number shows what StatusLine holds, and the report ends there.
void reportDiskError(Screen& screen, std::int16_t errorNumber) {
  switch (errorNumber) {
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
  screen.blankRows(kMessageRow, kLastReportRow);
  screen.terminal().moveToRow(kMessageRow);
  screen.printCentred();
  if (errorNumber < kErrorPermissionDenied || errorNumber > kErrorMediaError) {
    return;
  }
  screen.terminal().setColour(kPlainPair.foreground, kPlainPair.background);
  showCentred(screen, kNoticeRow, "Program will terminate in 15 seconds - or strike any key");
  screen.pauseSeconds(15);
}

}  // namespace

void reportRuntimeError(Screen& screen, Speaker& speaker, const std::string& errorContext,
                        std::int16_t errorNumber) {
  screen.blankRows(kContextRow, kLastReportRow);
  screen.terminal().moveToRow(kContextRow);
  playAlarm(speaker);
  if (!errorContext.empty()) {
    showCentred(screen, kContextRow, errorContext);
    screen.StatusLine.clear();
  }
  // 70 and above: the disk failure display.
  if (errorNumber >= kErrorPermissionDenied) {
    reportDiskError(screen, errorNumber);
    return;
  }
  showCentred(screen, kTracebackRow, " ++ TRACEBACK:" + messageNumber(errorNumber));
  screen.blankRows(kMessageRow, kLastReportRow);
  showCentred(screen, kMessageRow, ">>PLEASE WRITE DOWN THE ERROR INFORMATION<<");
  showCentred(screen, kNoticeRow, " Program will terminate in 5 seconds - or strike any key ");
  screen.pauseSeconds(5);
}

void reportServiceError(Screen& screen, std::int16_t eCode, std::int16_t element) {
  screen.blankRows(kServiceFirstRow, kLastReportRow);
  showCentred(screen, kMessageRow, eCodeMessage(eCode, element));
}

std::string eCodeMessage(std::int16_t eCode, std::int16_t element) {
  return "ECode error:" + messageNumber(eCode) + ", Element:" + messageNumber(element);
}

void reportFatal(Screen& screen, Speaker& speaker, const std::string& failureText,
                 const std::string& badLine) {
  Terminal& terminal = screen.terminal();
  screen.blankRows(kFatalFirstRow, kLastReportRow);
  playAlarm(speaker);
  terminal.moveTo(kFatalErrorRow, kFatalColumn);
  screen.applyColour(kErrorPair.foreground, kErrorPair.background);
  terminal.writeText("ERROR! ");
  screen.applyColour(kActivePair.foreground, kActivePair.background);
  terminal.writeText(failureText);
  // The offending line is written whole; a long one runs on over the rows below.
  terminal.moveTo(kFatalBadLineRow, kFatalColumn);
  terminal.writeText("BAD LINE: ");
  terminal.writeText(badLine);
}

void playAlarm(Speaker& speaker) {
  speaker.tone(kAlarmHighHz, kAlarmTicks);
  speaker.tone(kAlarmLowHz, kAlarmTicks);
}

}  // namespace arealist
