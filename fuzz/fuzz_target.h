// The entry point of a fuzz target, as libFuzzer calls it with each input, and the
// check that ends the process when a run breaks one of the rules every run keeps
// (libFuzzer and the seed replay both see the abort as a crash of that input).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace arealist::fuzz {

// Aborts with `what` on standard error unless `holds`.
void require(bool holds, const char* what);
// The same, with a line that tells the case (a file, a call) after `what`.
void require(bool holds, const char* what, const std::string& detail);

}  // namespace arealist::fuzz
