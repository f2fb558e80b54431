// Memory kept aside so that running out of memory can always be reported.
//
// Throwing std::bad_alloc takes memory of its own: the C++ run time allocates the
// exception object from the heap, and falls back on a small emergency pool that it
// sets up before main(). Under an address-space limit barely above what the
// program's code needs, that pool was never made and the heap has nothing left, so
// the run time cannot throw and ends the process with std::terminate.
//
// The program's entry point takes a reserve first. The first allocation that fails
// gives the reserve back to the heap and fails at once with std::bad_alloc, which
// then has room to be thrown, and the failure report that follows has room to be
// drawn. One reserve in a process; it is the new-handler while it is held.
#pragma once

#include <cstddef>

namespace arealist {

class MemoryReserve {
 public:
  static constexpr std::size_t kBytes = 64 * 1024;

  // Takes `bytes` from the heap and installs the new-handler that gives them back.
  // held() is false when even they could not be had.
  explicit MemoryReserve(std::size_t bytes = kBytes);
  // Gives back what is still held and puts the earlier new-handler back.
  ~MemoryReserve();
  MemoryReserve(const MemoryReserve&) = delete;
  MemoryReserve& operator=(const MemoryReserve&) = delete;

  // True until an allocation has failed.
  bool held() const;
};

}  // namespace arealist
