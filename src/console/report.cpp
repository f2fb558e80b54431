#include "console/report.h"

#include <string>
#include <string_view>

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

// The message of a disk failure: 70 to 72 have theirs; any other number has none.
std::string_view diskMessage(std::int16_t errorNumber) {
  switch (errorNumber) {
    case kErrorPermissionDenied:
      return "DOS REFUSES ACCESS TO TARGET FILE - CHECK DIRECTORY";
    case kErrorDriveNotReady:
      return "FLOPPY DISK DOOR IS OPEN - CLOSE IT, THEN START OVER";
    case kErrorMediaError:
      return "FAULTY FLOPPY DISK - PLEASE USE ANOTHER";
    default:
      return {};
  }
}

// The disk failure display: the message for 70-72 and the 15-second notice in white
// on black. Any other number leaves the message row blank, and the report ends there.
void reportDiskError(Screen& screen, std::int16_t errorNumber) {
  screen.blankRows(kMessageRow, kLastReportRow);
  screen.printCentred(kMessageRow, diskMessage(errorNumber));
  if (errorNumber < kErrorPermissionDenied || errorNumber > kErrorMediaError) {
    return;
  }
  screen.terminal().setColour(kPlainPair.foreground, kPlainPair.background);
  screen.printCentred(kNoticeRow, "Program will terminate in 15 seconds - or strike any key");
  screen.pauseSeconds(15);
}

}  // namespace

void reportRuntimeError(Screen& screen, Speaker& speaker, const std::string& errorContext,
                        std::int16_t errorNumber) {
  screen.blankRows(kContextRow, kLastReportRow);
  screen.terminal().moveToRow(kContextRow);
  playAlarm(speaker);
  if (!errorContext.empty()) {
    screen.printCentred(kContextRow, errorContext);
  }
  // 70 and above: the disk failure display.
  if (errorNumber >= kErrorPermissionDenied) {
    reportDiskError(screen, errorNumber);
    return;
  }
  screen.printCentred(kTracebackRow, " ++ TRACEBACK:" + messageNumber(errorNumber));
  screen.blankRows(kMessageRow, kLastReportRow);
  screen.printCentred(kMessageRow, ">>PLEASE WRITE DOWN THE ERROR INFORMATION<<");
  screen.printCentred(kNoticeRow, " Program will terminate in 5 seconds - or strike any key ");
  screen.pauseSeconds(5);
}

void reportServiceError(Screen& screen, std::int16_t eCode, std::int16_t element) {
  screen.blankRows(kServiceFirstRow, kLastReportRow);
  screen.printCentred(kMessageRow, eCodeMessage(eCode, element));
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
