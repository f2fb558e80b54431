// The system's dialogs for failing drives: a drive that is not ready (an empty
// floppy or card drive, a lost network share) or a file that cannot be opened must
// fail the call that met it, never stop an unattended run with a dialog waiting for
// someone to click it, as the program's critical-error guard asks of DOS.
#pragma once

namespace arealist {

// Turns those dialogs off for the process.
void quietDriveErrors();

}  // namespace arealist
