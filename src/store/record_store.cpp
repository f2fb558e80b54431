#include "store/record_store.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "base/checked.h"
#include "base/failures.h"
#include "store/store_arena.h"
#include "store/store_sort.h"

namespace arealist {
namespace {

constexpr int kStoreCount = 20;
constexpr std::uint32_t kElementLimit = 13050;
// A block is counted in 16-bit numbers of 16-byte units: budgets from 1,048,576 bytes
// on (and negative ones) cannot be reserved.
constexpr std::int32_t kBudgetLimit = 1048576;
constexpr std::uint16_t kDescending = 2;

constexpr std::int16_t kOk = 0;
constexpr std::int16_t kNoMemory = 1;
constexpr std::int16_t kBadStore = 3;
constexpr std::int16_t kReleaseRefused = 5;
constexpr std::int16_t kNoBudget = 6;
constexpr std::int16_t kIndexTooLarge = 7;
constexpr std::int16_t kBadElement = 8;
constexpr std::int16_t kNoRoom = 10;

// All but this much of the free pool goes to the store.
constexpr std::int32_t kProgramReserve = 65536;
// The pool gives back this much more than the budget.
constexpr std::int32_t kShrinkExtra = 16;

}  // namespace

bool setStoreMemoryAside(MemoryPool& memory, std::int32_t& storeBudget) {
  const std::int32_t pool = memory.poolBytes();
  // A pool no larger than the program's own reserve leaves nothing for the store.
  if (pool <= kProgramReserve) {
    return false;
  }
  storeBudget = pool - kProgramReserve;
  const std::int32_t kept = memory.shrinkPool(storeBudget + kShrinkExtra);
  return kept == pool - storeBudget - kShrinkExtra;
}

struct RecordStore::Impl {
  struct Store {
    // The block reserved from the system and its size in 16-byte units; it is kept
    // from a successful reservation until the release, even when set-up then fails.
    std::byte* block = nullptr;
    std::int32_t units = 0;
    // Elements 0..arena.highest() may be used only while this is set.
    bool setUp = false;
    std::int32_t budget = 0;
    StoreArena arena;
  };

  explicit Impl(MemoryPool& memory) : memory(memory) {}

  static bool numbered(std::int16_t store) { return store >= 0 && store < kStoreCount; }

  // The store for a put, get or sort: null when the number is outside 0 to 19 or the
  // store is not set up.
  Store* usable(std::int16_t store) {
    if (!numbered(store)) {
      return nullptr;
    }
    Store& s = stores[static_cast<std::size_t>(store)];
    return s.setUp ? &s : nullptr;
  }

  // The store for a put or get of `element`: null with eCode set when the store is not
  // usable (3) or the element is above the store's highest (8). A negative element
  // number counts as above the highest element.
  Store* holding(std::int16_t store, std::int16_t element, std::int16_t& eCode) {
    Store* s = usable(store);
    if (s == nullptr) {
      eCode = kBadStore;
    } else if (static_cast<std::uint16_t>(element) > s->arena.highest()) {
      eCode = kBadElement;
      s = nullptr;
    }
    return s;
  }

  void setUp(std::int16_t store, std::int32_t& budget, std::int16_t highestElement,
             std::int16_t& eCode);
  void release(std::int16_t store, std::int16_t& eCode);

  MemoryPool& memory;
  std::array<Store, kStoreCount> stores;
};

void RecordStore::Impl::setUp(std::int16_t store, std::int32_t& budget, std::int16_t highestElement,
                              std::int16_t& eCode) {
  if (budget == 0) {
    eCode = kNoBudget;
    return;
  }
  if (!numbered(store)) {
    eCode = kBadStore;
    return;
  }
  Store& s = stores[static_cast<std::size_t>(store)];
  if (budget < 0 || budget >= kBudgetLimit) {
    eCode = kNoMemory;
    return;
  }
  // A part unit counts as a whole one.
  std::int32_t units = (budget + 15) / 16;
  if (s.block != nullptr) {
    // A block reserved before is reused whole, whatever it held, if it is large enough.
    if (s.units < units) {
      eCode = kNoMemory;
      return;
    }
  } else {
    std::byte* block = memory.allocateBlock(units);
    if (block == nullptr) {
      eCode = kNoMemory;
      return;
    }
    s.block = block;
    s.units = units;
  }

  // From here on the store's old contents are gone; it is usable again only when the
  // index fits. Element numbers are unsigned, so a negative highest element is far
  // above the limit.
  s.setUp = false;
  std::uint16_t highest = static_cast<std::uint16_t>(highestElement);
  if (static_cast<std::uint32_t>(highest) + 1 > kElementLimit ||
      StoreArena::indexWithWorkArea(highest) >= budget) {
    eCode = kIndexTooLarge;
    return;
  }
  std::int32_t available = s.arena.layOut(s.block, static_cast<std::size_t>(s.units) * 16, highest);
  s.budget = budget;
  s.setUp = true;
  budget = available;
  eCode = kOk;
}

void RecordStore::Impl::release(std::int16_t store, std::int16_t& eCode) {
  if (!numbered(store)) {
    eCode = kBadStore;
    return;
  }
  Store& s = stores[static_cast<std::size_t>(store)];
  if (s.block != nullptr && !memory.releaseBlock(s.block)) {
    eCode = kReleaseRefused;
    return;
  }
  s = Store{};
  eCode = kOk;
}

RecordStore::RecordStore(MemoryPool& memory) : impl_(new Impl(memory)) {}
RecordStore::~RecordStore() {
  delete impl_;
}

void RecordStore::storeControl(std::int16_t function, std::int16_t store, std::int32_t& budget,
                               std::int16_t highestElement, std::int16_t& eCode) {
  switch (function) {
    case kStoreSetUp:
      impl_->setUp(store, budget, highestElement, eCode);
      return;
    case kStoreRelease:
      impl_->release(store, eCode);
      return;
    default:
      // No other function is ever asked for; it does nothing.
      eCode = kOk;
      return;
  }
}

void RecordStore::storePut(std::int16_t store, std::int16_t element, std::string_view text,
                           std::int16_t& eCode) {
  Impl::Store* s = impl_->holding(store, element, eCode);
  if (s == nullptr) {
    return;
  }
  std::uint16_t number = static_cast<std::uint16_t>(element);
  // The old text goes first: the element is empty from here on, even when the new
  // text then finds no room.
  s->arena.clear(number);
  if (text.empty()) {
    eCode = kOk;
    return;
  }
  eCode = s->arena.place(number, text) ? kOk : kNoRoom;
}

void RecordStore::storeGet(std::int16_t& length, std::int16_t store, std::int16_t element,
                           std::string& buffer, std::int16_t& eCode) {
  Impl::Store* s = impl_->holding(store, element, eCode);
  if (s == nullptr) {
    return;
  }
  std::uint16_t number = static_cast<std::uint16_t>(element);
  std::size_t stored = s->arena.length(number);
  std::size_t size = buffer.size();
  if (size == 0) {
    length = checkedCast<std::int16_t>(stored);
    eCode = kOk;
    return;
  }
  std::size_t copied = stored < size ? stored : size;
  length = checkedCast<std::int16_t>(copied);
  if (copied > 0) {
    std::memcpy(buffer.data(), s->arena.text(number), copied);
  }
  std::fill(buffer.begin() + static_cast<std::ptrdiff_t>(copied), buffer.end(), ' ');
  eCode = kOk;
}

void RecordStore::storeSort(std::int16_t count, std::int16_t store, std::int16_t order,
                            std::int16_t keyStart, std::int16_t keyLength, std::int16_t& eCode) {
  Impl::Store* s = impl_->usable(store);
  if (s == nullptr) {
    eCode = kBadStore;
    return;
  }
  std::uint16_t last = static_cast<std::uint16_t>(count);
  if (last > s->arena.highest()) {
    // The caller guarantees a count within the store; anything else is a misuse that
    // would reach past the index.
    throw UnexpectedFailure(kErrorMisuse, "sort count above the highest element");
  }
  SortKey key{static_cast<std::uint16_t>(keyStart), static_cast<std::uint16_t>(keyLength)};
  sortElements(s->arena, last, static_cast<std::uint16_t>(order) == kDescending, key);
  eCode = kOk;
}

}  // namespace arealist
