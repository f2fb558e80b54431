// The record store: numbered texts kept in one memory block of their own, read back
// into fixed-width buffers, and sorted in place. Up to 20 stores (0 to 19); the run
// uses store 1 as its ConferenceStore.
//
// Every operation reports in the caller's ECode (0 = success; 1, 3, 5, 6, 7, 8, 10 as
// listed with each operation) and never throws for a failing request. The texts live
// in the one block that set-up reserves from the MemoryPool; a put or a get allocates
// nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/failures.h"
#include "host/memory_pool.h"

namespace arealist {

inline constexpr std::int16_t kStoreSetUp = 1;
inline constexpr std::int16_t kStoreRelease = 3;
inline constexpr std::int16_t kConferenceStore = 1;
inline constexpr std::int16_t kHighestElement = 2000;
inline constexpr std::int16_t kConferenceElementBase = 1000;

// Ends the run with a failing ECode of a file or store operation: the ECode report
// shows it beside Element, the ConferenceStore's highest element number, which the
// run never changes. Each caller makes its own test of the ECode first.
[[noreturn]] inline void failWithECode(std::int16_t eCode) {
  throw ServiceFailure(eCode, kHighestElement);
}

// Sets the ConferenceStore's memory aside: `storeBudget` is the free pool less the
// program's reserve of 65,536 bytes, and the pool gives that and 16 bytes more back.
// False when the pool is no larger than the reserve or does not shrink as asked.
bool setStoreMemoryAside(MemoryPool& memory, std::int32_t& storeBudget);

class RecordStore {
 public:
  explicit RecordStore(MemoryPool& memory);
  ~RecordStore();
  RecordStore(const RecordStore&) = delete;
  RecordStore& operator=(const RecordStore&) = delete;

  // Function 1 sets store `store` up for elements 0..highestElement within `budget`
  // bytes and replaces `budget` by the bytes available for texts; function 3
  // releases it.
  void storeControl(std::int16_t function, std::int16_t store, std::int32_t& budget,
                    std::int16_t highestElement, std::int16_t& eCode);

  // Stores a copy of `text` as the element's text.
  void storePut(std::int16_t store, std::int16_t element, std::string_view text,
                std::int16_t& eCode);

  // Copies the element's text into `buffer`, whose length never changes: blanks fill
  // the rest, or the text is cut. `length` gets the smaller of the text's and the
  // buffer's length (the text's own length for an empty buffer).
  void storeGet(std::int16_t& length, std::int16_t store, std::int16_t element, std::string& buffer,
                std::int16_t& eCode);

  // Sorts elements 1..count by the key at keyStart (1-based, 0 counts as 1) of
  // keyLength characters (0: the whole text); order 2 is descending.
  void storeSort(std::int16_t count, std::int16_t store, std::int16_t order, std::int16_t keyStart,
                 std::int16_t keyLength, std::int16_t& eCode);

 private:
  struct Impl;
  Impl* impl_;
};

}  // namespace arealist
