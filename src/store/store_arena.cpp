/*
 * Keeps texts of varying length in one block supplied by the caller, appending each as a cell to
 * the first segment with room. An index entry points to its text's cell and the cell's header
 * points back to the entry, so when one moves the other is updated. Clearing only marks a cell as
 * freed; its bytes come back when placing a text finds no room and compacts. layOut must run
 * before elements are read or changed.
 */
#include "store/store_arena.h"

#include <algorithm>
#include <cstring>

#include "base/checked.h"
#include "base/failures.h"

namespace arealist {
namespace {

constexpr std::int32_t kWorkAreaBytes = 256;
constexpr std::uint16_t kFullSegmentSize = 65535;
constexpr std::uint16_t kSegmentHeader = 10;
constexpr std::size_t kCellHeader = 3;

// StringCell fields.
constexpr std::size_t kCellFlag = 0;
constexpr std::size_t kCellOwner = 1;
constexpr std::byte kCellInUse{0};
constexpr std::byte kCellFreed{1};

// Written byte by byte because entries take 5 bytes and cells have any length, so these fields
// often lie at odd addresses.
void store16(std::byte* at, std::uint16_t value) {
  at[0] = static_cast<std::byte>(value & 0xFFu);
  at[1] = static_cast<std::byte>(value >> 8);
}

}  // namespace

std::int32_t StoreArena::indexWithWorkArea(std::uint16_t highest) {
  return (static_cast<std::int32_t>(highest) + 1) * static_cast<std::int32_t>(kEntryBytes) +
         kWorkAreaBytes;
}

std::int32_t StoreArena::layOut(std::byte* block, std::size_t blockBytes, std::uint16_t highest) {
  block_ = block;
  highest_ = highest;

  // The index is cleared up to its size rounded down to even plus 2, and takes that
  // many bytes rounded up to whole units. Since the size is below the budget, this
  // never reaches past the block; the clamp only guards the arithmetic.
  std::size_t index = static_cast<std::size_t>(indexWithWorkArea(highest));
  // For highest 2000 the size is 10,261: 10,262 bytes are cleared and 10,272 set aside. The zeroed
  // lengths are what make every element empty.
  std::size_t cleared = std::min(2 * (index / 2) + 2, blockBytes);
  std::memset(block_, 0, cleared);
  indexArea_ = std::min((cleared + 15) / 16 * 16, blockBytes);

  std::size_t rest = blockBytes - indexArea_;
  std::size_t full = rest / kSegmentSpan;
  // A remainder under 16 bytes gives no segment, so the last one has at least 16 bytes and the
  // subtraction of its 10-byte header cannot wrap.
  std::size_t last = rest % kSegmentSpan / 16 * 16;
  std::size_t count = full + (last > 0 ? 1 : 0);
  if (count > kMaxSegments) {
    throw UnexpectedFailure(kErrorMisuse, "store block of more than 16 segments");
  }
  segmentCount_ = static_cast<std::uint16_t>(count);

  std::int32_t available = 0;
  headers_ = {};
  for (std::uint16_t number = 0; number < segmentCount_; ++number) {
    SegmentHeader& header = headers_[number];
    // 65,536 does not fit in 16 bits, so a full segment counts as 65,535 bytes, 65,525 of them
    // free, and its last byte stays unused.
    header.size = number < full ? kFullSegmentSize : checkedCast<std::uint16_t>(last);
    header.free = static_cast<std::uint16_t>(header.size - kSegmentHeader);
    available += header.free;
  }
  return available;
}

std::uint16_t StoreArena::segmentFree(std::uint16_t number) const {
  return headers_[number].free;
}

void StoreArena::clear(std::uint16_t element) {
  std::byte* at = entry(element);
  std::uint16_t length = load16(at + kEntryLength);
  if (length == 0) {
    return;
  }
  const auto number = std::to_integer<std::uint16_t>(at[kEntrySegment]);
  std::byte* cell = segment(number) + load16(at + kEntryOffset) - kCellHeader;
  // The length moves into the owner field because the entry is zeroed below and compaction needs
  // it to step over the gap. The segment's free count stays as it is until then.
  cell[kCellFlag] = kCellFreed;
  store16(cell + kCellOwner, length);
  headers_[number].freed = true;
  std::memset(at, 0, kEntryBytes);
}

bool StoreArena::place(std::uint16_t element, std::string_view text) {
  for (std::uint16_t number = 0; number < segmentCount_; ++number) {
    if (appendCell(number, element, text)) {
      return true;
    }
  }
  // No room anywhere: squeeze the gaps out of the segments that have them, in order,
  // until one can take the cell.
  for (std::uint16_t number = 0; number < segmentCount_; ++number) {
    // Without freed cells a segment has no gaps to recover. `text` must not point into this block,
    // since compaction moves bytes before the text is copied.
    if (headers_[number].freed) {
      compactSegment(number);
      if (appendCell(number, element, text)) {
        return true;
      }
    }
  }
  return false;
}

void StoreArena::swap(std::uint16_t x, std::uint16_t y) {
  if (x == y) {
    return;
  }
  std::byte held[kEntryBytes];
  std::memcpy(held, entry(x), kEntryBytes);
  std::memcpy(entry(x), entry(y), kEntryBytes);
  std::memcpy(entry(y), held, kEntryBytes);
  // Compaction finds an entry through its cell's owner; a stale owner would make it correct the
  // wrong entry.
  for (std::uint16_t element : {x, y}) {
    const std::byte* at = entry(element);
    if (load16(at + kEntryLength) != 0) {
      std::byte* cell = segment(std::to_integer<std::uint16_t>(at[kEntrySegment])) +
                        load16(at + kEntryOffset) - kCellHeader;
      store16(cell + kCellOwner, static_cast<std::uint16_t>(element * kEntryBytes));
    }
  }
}

// Tests for room before writing, so a refusal changes nothing. With 50 bytes free, a text of 47
// needs 50 and is refused; one of 46 leaves 1.
bool StoreArena::appendCell(std::uint16_t number, std::uint16_t element, std::string_view text) {
  SegmentHeader& header = headers_[number];
  // Strictly greater: a cell never takes the last free byte of a segment.
  if (header.free <= text.size() + kCellHeader) {
    return false;
  }
  std::size_t at = static_cast<std::size_t>(header.size - header.free);
  std::byte* cell = segment(number) + at;
  cell[kCellFlag] = kCellInUse;
  store16(cell + kCellOwner, static_cast<std::uint16_t>(element * kEntryBytes));
  std::memcpy(cell + kCellHeader, text.data(), text.size());
  header.free = static_cast<std::uint16_t>(header.free - text.size() - kCellHeader);

  std::byte* owner = entry(element);
  owner[kEntrySegment] = static_cast<std::byte>(number);
  store16(owner + kEntryOffset, static_cast<std::uint16_t>(at + kCellHeader));
  store16(owner + kEntryLength, static_cast<std::uint16_t>(text.size()));
  return true;
}

// Slides the live cells down over the gaps in one pass. If five cells end at byte 65 of a 112-byte
// segment and two of 10 and 7 bytes are freed, `to` ends at 48 and free rises from 47 to 64.
void StoreArena::compactSegment(std::uint16_t number) {
  SegmentHeader& segmentHeader = headers_[number];
  std::byte* header = segment(number);
  std::size_t end = static_cast<std::size_t>(segmentHeader.size - segmentHeader.free);
  std::size_t from = kSegmentHeader;
  std::size_t to = kSegmentHeader;
  while (from < end) {
    std::byte* cell = header + from;
    std::uint16_t owner = load16(cell + kCellOwner);
    if (cell[kCellFlag] == kCellFreed) {
      from += kCellHeader + owner;
      continue;
    }
    std::byte* ownerEntry = block_ + owner;
    std::size_t cellBytes = kCellHeader + load16(ownerEntry + kEntryLength);
    if (to != from) {
      // `to` never passes `from`, so cells still to be read stay intact, but a cell may overlap
      // its own new place.
      std::memmove(header + to, cell, cellBytes);
    }
    store16(ownerEntry + kEntryOffset, static_cast<std::uint16_t>(to + kCellHeader));
    to += cellBytes;
    from += cellBytes;
  }
  segmentHeader.free = static_cast<std::uint16_t>(segmentHeader.size - to);
  segmentHeader.freed = false;
}

}  // namespace arealist
