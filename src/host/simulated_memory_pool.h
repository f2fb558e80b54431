// The program's memory pool as the run sees it on a host without DOS memory
// management: a pool of 655,360 bytes, the size of a DOS program's free memory.
// Shrinking the pool gives bytes to a simulated system; allocateBlock reserves a
// block of real memory from what the system was given and is refused for more;
// releaseBlock gives a block back. So the start-up check and the record store's
// reservation run against the same figures on every host.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>

#include "host/memory_pool.h"

namespace arealist {

inline constexpr std::int32_t kSimulatedPoolBytes = 655360;

class SimulatedMemoryPool : public MemoryPool {
 public:
  explicit SimulatedMemoryPool(std::int32_t poolBytes = kSimulatedPoolBytes);

  std::int32_t poolBytes() override { return pool_; }
  // Moves min(bytes, pool) bytes to the system (nothing for a negative count);
  // returns the pool's size afterwards.
  std::int32_t shrinkPool(std::int32_t bytes) override;
  // A block of `units` x 16 bytes, or nullptr when that is more than the system has
  // free (or the host has no memory for it).
  std::byte* allocateBlock(std::int32_t units) override;
  // True when `block` came from allocateBlock and was not yet released.
  bool releaseBlock(std::byte* block) override;

  // The bytes given to the system and not reserved by a block.
  std::int64_t systemFreeBytes() const { return systemBytes_ - reservedBytes_; }

 private:
  std::int32_t pool_;
  std::int64_t systemBytes_ = 0;
  std::int64_t reservedBytes_ = 0;
  struct Block {
    std::unique_ptr<std::byte[]> memory;
    std::int64_t bytes;
  };
  std::map<std::byte*, Block> blocks_;
};

}  // namespace arealist
