// The program's free memory pool and the system memory beside it. The driver shrinks
// the pool to give the record store's budget back to the system; the record store
// then reserves its one block from the system and releases it at the end.
#pragma once

#include <cstddef>
#include <cstdint>

namespace arealist {

class MemoryPool {
 public:
  virtual ~MemoryPool() = default;
  // The current size of the free pool in bytes.
  virtual std::int32_t poolBytes() = 0;
  // Gives `bytes` of the pool back to the system; returns the pool's size afterwards.
  virtual std::int32_t shrinkPool(std::int32_t bytes) = 0;
  // Reserves a block of `units` 16-byte units from the system; nullptr when refused.
  virtual std::byte* allocateBlock(std::int32_t units) = 0;
  // Gives a block back; false when the system refuses it.
  virtual bool releaseBlock(std::byte* block) = 0;
};

}  // namespace arealist
