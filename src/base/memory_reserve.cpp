#include "base/memory_reserve.h"

#include <cstdlib>
#include <new>

namespace arealist {
namespace {

void* reserve = nullptr;
std::new_handler earlierHandler = nullptr;

void giveBack() {
  std::free(reserve);
  reserve = nullptr;
  std::set_new_handler(earlierHandler);
}

// Called by operator new when the heap cannot give what was asked. Giving the
// reserve back and retrying would let the work go on and spend it; failing now
// keeps it for the exception and the report.
void onAllocationFailure() {
  giveBack();
  throw std::bad_alloc();
}

}  // namespace

MemoryReserve::MemoryReserve(std::size_t bytes) {
  reserve = std::malloc(bytes);
  if (reserve != nullptr) {
    earlierHandler = std::set_new_handler(onAllocationFailure);
  }
}

MemoryReserve::~MemoryReserve() {
  if (reserve != nullptr) {
    giveBack();
  }
}

bool MemoryReserve::held() const {
  return reserve != nullptr;
}

}  // namespace arealist
