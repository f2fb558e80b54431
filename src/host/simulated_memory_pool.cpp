#include "host/simulated_memory_pool.h"

#include <algorithm>
#include <new>

namespace arealist {

SimulatedMemoryPool::SimulatedMemoryPool(std::int32_t poolBytes) : pool_(std::max(poolBytes, 0)) {}

std::int32_t SimulatedMemoryPool::shrinkPool(std::int32_t bytes) {
  std::int32_t given = std::clamp(bytes, 0, pool_);
  pool_ -= given;
  systemBytes_ += given;
  return pool_;
}

std::byte* SimulatedMemoryPool::allocateBlock(std::int32_t units) {
  if (units <= 0) {
    return nullptr;
  }
  std::int64_t bytes = static_cast<std::int64_t>(units) * 16;
  if (bytes > systemFreeBytes()) {
    return nullptr;
  }
  // Left uninitialised, as DOS gives a block: the record store clears the parts it
  // uses, and the pages it never reaches are never made resident.
  std::unique_ptr<std::byte[]> memory(new (std::nothrow)
                                          std::byte[static_cast<std::size_t>(bytes)]);
  if (!memory) {
    return nullptr;
  }
  std::byte* block = memory.get();
  blocks_.emplace(block, Block{std::move(memory), bytes});
  reservedBytes_ += bytes;
  return block;
}

bool SimulatedMemoryPool::releaseBlock(std::byte* block) {
  auto found = blocks_.find(block);
  if (found == blocks_.end()) {
    return false;
  }
  reservedBytes_ -= found->second.bytes;
  blocks_.erase(found);
  return true;
}

}  // namespace arealist
