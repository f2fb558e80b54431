// The failure reports, drawn inside the frame of the screen: the run-time failure
// report (with the disk failure display for ErrorNumber above 69), the ECode report
// and the fatal input report. Each draws its rows, may sound the alarm and pause,
// and returns; the driver, which catches every failure, calls the report and then
// ends the run. A report closes no file and releases nothing: that is the ending's.
#pragma once

#include <cstdint>
#include <string>

#include "console/screen.h"
#include "host/speaker.h"

namespace arealist {

// An unexpected failure with `errorNumber` while `errorContext` was the work in
// progress: the context on row 20, then for 1 to 69 the traceback and the 5-second
// notice and pause; for 70 to 72 the disk message and the 15-second notice and pause;
// above 72 the disk display without a message or a pause.
void reportRuntimeError(Screen& screen, Speaker& speaker, const std::string& errorContext,
                        std::int16_t errorNumber);
// A file or store operation returned the failing `eCode`: "ECode error:" and the code,
// ", Element:" and `element`, on row 22. No tones and no pause.
void reportServiceError(Screen& screen, std::int16_t eCode, std::int16_t element);
// A reader rejected its input: "ERROR! " and `failureText` on row 12, "BAD LINE: "
// and `badLine` on row 14. No pause.
void reportFatal(Screen& screen, Speaker& speaker, const std::string& failureText,
                 const std::string& badLine);
// Two tones, 660 Hz then 550 Hz, two ticks each.
void playAlarm(Speaker& speaker);

}  // namespace arealist
