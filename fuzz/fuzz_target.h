// The entry point of a fuzz target, as libFuzzer calls it with each input, and the
// check that ends the process when a run breaks one of the rules every run keeps
// (libFuzzer and the seed replay both see the abort as a crash of that input).
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace arealist::fuzz {

// Aborts with `what` on standard error unless `holds`.
void require(bool holds, const char* what);
// Aborts with `what` and a line that tells the case (a file, a call).
[[noreturn]] void fail(const char* what, const std::string& detail);
// The same unless `holds`; `detail` makes that line, and is called only then.
void require(bool holds, const char* what, const std::string& detail);
template <std::invocable Detail>
void require(bool holds, const char* what, Detail&& detail) {
  if (!holds) {
    fail(what, detail());
  }
}

}  // namespace arealist::fuzz
