#include "driver/ending.h"

#include <exception>

#include "base/cp437.h"
#include "base/failures.h"
#include "console/report.h"
#include "driver/failure_reason.h"

namespace arealist {

namespace {

// Shows the report of `failure`, as its kind asks.
void showReport(RunState& state, const std::exception& failure) {
  Screen& screen = state.screen;
  Speaker& speaker = state.platform.speaker;
  if (const auto* service = dynamic_cast<const ServiceFailure*>(&failure)) {
    state.ECode = service->eCode();
    reportServiceError(screen, state.ECode, service->element());
    return;
  }
  if (const auto* input = dynamic_cast<const FatalInputFailure*>(&failure)) {
    state.FailureText = input->failureText();
    state.BadLine = input->badLine();
    reportFatal(screen, speaker, state.FailureText, state.BadLine);
    return;
  }
  if (!state.RuntimeHandlerArmed) {
    return;
  }
  state.ErrorNumber = errorNumberOfFailure(failure);
  // The files are closed before the report pauses, so none stays open while the
  // operator reads it.
  state.textFiles.closeAll();
  reportRuntimeError(screen, speaker, state.ErrorContext, state.ErrorNumber);
}

// Flushes the folders of the display files already put in place, so that they stay
// the new ones after a crash during the report's pause; what kept a folder from being
// flushed, in the operator's terms, or empty.
std::string flushFoldersBeforeTheReport(RunState& state) {
  try {
    state.textFiles.flushFolders();
    return {};
  } catch (const UnexpectedFailure& failure) {
    return failure.file().has_value() ? fileFailureText(*failure.file()) : failure.what();
  }
}

void reportFailure(RunState& state, const std::exception& failure) noexcept {
  const bool reportingAlready = state.Reporting;
  state.FailureReported = true;
  if (reportingAlready) {
    return;
  }
  state.Reporting = true;
  std::string unflushed;
  try {
    unflushed = flushFoldersBeforeTheReport(state);
  } catch (const std::exception&) {
    // No memory left: the report comes all the same.
  }
  try {
    showReport(state, failure);
  } catch (const std::exception&) {
    // A failure inside the report: the run ends without a second report.
  }
  try {
    state.FailureReason = failureReason(failure, state.ErrorContext, state.platform.files);
    if (!unflushed.empty()) {
      state.FailureReason += "; and " + escapeControlBytes(unflushed);
    }
  } catch (const std::exception&) {
    // No memory left to say it: the report on the screen has to do.
  }
}

// Runs one step of the ending; a failure inside it is ignored so the ending always
// completes and the terminal is always restored.
template <class Step>
void endingStep(Step&& step) noexcept {
  try {
    step();
  } catch (const std::exception&) {
  }
}

}  // namespace

bool runReportingFailures(RunState& state, const std::function<void()>& work,
                          const std::function<void()>& beforeReport) {
  try {
    work();
    return true;
  } catch (const std::exception& failure) {
    if (beforeReport) {
      try {
        beforeReport();
      } catch (const std::exception& earlier) {
        reportFailure(state, earlier);
        return false;
      }
    }
    reportFailure(state, failure);
    return false;
  }
}

int endProgram(RunState& state) noexcept {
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
  std::int16_t rows = kFallbackRows;
  endingStep([&] {
    const std::int16_t probed = screen.probeDisplay().rows;
    if (probed >= 2) {
      rows = probed;
    }
  });
  endingStep([&] { terminal.resetWindow(); });
  endingStep([&] { terminal.moveTo(rows, kFrameRightColumn); });
  endingStep([&] { terminal.setColour(kPlainPair.foreground, kPlainPair.background); });
  endingStep([&] { terminal.writeLineBreak(); });
  if (state.Quiet && !state.FailureReported) {
    endingStep([&] { terminal.dropUnwatchedScreen(); });
  }
  endingStep([&] { terminal.finish(); });
  return state.FailureReported ? 1 : 0;
}

}  // namespace arealist
