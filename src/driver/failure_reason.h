// The reason of a failure in the operator's terms: the one line that a run which
// ended in a failure report writes on standard error after the screen is handed back,
// and the explanation that `arealist --check` gives beside each failure it finds. The
// screen's reports stay as they are; this says what they cannot: which file, where on
// the host, what was being done to it and what the system answered, which line of
// AREALIST.CFG is wrong and why.
//
//   cannot write C:\WC30\DISP\CONFLIST.TXT (/srv/bbs/WC30/DISP/CONFLIST.TXT): no such folder
//   cannot open CONFDESC.DAT (/srv/bbs/WC30/CONFDESC.DAT): permission denied; it is
//       opened for reading and writing (ECode 261)
//   AREALIST.CFG:7: format error, <what is wrong>: <the whole line>
#pragma once

#include <cstdint>
#include <exception>
#include <string>

#include "base/failures.h"

namespace arealist {

class HostFileSystem;

// The ErrorNumber of an unexpected failure: its own, 7 for memory that ran out, 5 for
// a library call that refused what it was asked (an internal misuse).
std::int16_t errorNumberOfFailure(const std::exception& failure);

// The reason of `failure`, thrown while `errorContext` was the work in progress, on
// the host `host` (asked for the working directory, the DOS search list and the host
// path of a DOS name). Control bytes of names and lines are written as \xNN.
std::string failureReason(const std::exception& failure, const std::string& errorContext,
                          HostFileSystem& host);

// A file's DOS name with the host path it stands for in brackets; the name alone when
// the host path is the DOS name itself (a host with drives, such as Windows) or when
// there is none.
std::string namedWithHostPath(const std::string& dosName, const std::string& hostPath);

// The parts of it, for the check's findings.
// "cannot <operation> <DOS name> (<host path>): <reason>[; <note>]".
std::string fileFailureText(const FileFailure& file);
// The reason of a rejected input: the file and line and what is wrong, or where a file
// that was not found was looked for.
std::string inputFailureText(const FatalInputFailure& failure, HostFileSystem& host);

}  // namespace arealist
