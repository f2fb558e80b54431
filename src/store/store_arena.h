// The byte layout of one record store inside the block it reserved: the index of
// StoreEntry records with its work area, followed by the chain of StoreSegments that
// hold the StringCells of the texts. RecordStore owns one StoreArena per store, checks
// every request before it reaches here, and lends the arena to the sort.
//
// Index, at the start of the block: one 5-byte StoreEntry per element (segment number,
// 8 bits; offset of the text inside its segment, 16 bits; length, 16 bits), then a
// 256-byte work area; the area is rounded up to whole 16-byte units.
// StoreSegment: 65,536 bytes (the last one shorter), whose first 10 bytes are its
// header's room (size, free, next and previous as 16 bits each, the freed flag and a
// spare byte). Its used part runs from byte 10 to size - free. The header's fields
// that the accounting reads (size, free, freed flag) are kept beside the block, not
// in it, so that a segment's pages are touched only once a text is placed there; the
// links of the chain follow from the segment numbers.
// StringCell: in-use flag (0 in use, 1 freed), owner (16 bits: the owning entry's
// position element * 5 while in use, the text's length once freed), then the text.
// All 16-bit fields are little-endian.
//
// The arena never allocates; it only reads and writes the block it was laid over.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace arealist {

class StoreArena {
 public:
  // The size of the index with its work area for elements 0..highest.
  static std::int32_t indexWithWorkArea(std::uint16_t highest);

  // The most segments a block holds: a store's budget is below 1,048,576 bytes.
  static constexpr std::size_t kMaxSegments = 16;

  // Lays the store out over `block` of `blockBytes` bytes (a whole number of 16-byte
  // units) for elements 0..highest, every element empty. The caller has checked that
  // indexWithWorkArea(highest) is below the budget the block was reserved for; a
  // block of more than kMaxSegments segments is a misuse (UnexpectedFailure 5).
  // Returns the bytes available for texts: the sum of free over all segments.
  std::int32_t layOut(std::byte* block, std::size_t blockBytes, std::uint16_t highest);

  std::uint16_t highest() const { return highest_; }
  std::uint16_t segmentCount() const { return segmentCount_; }
  // The free bytes of segment `segment` (0-based).
  std::uint16_t segmentFree(std::uint16_t segment) const;

  // The stored length of an element's text, and its bytes (nullptr when empty). The
  // sort reads them for every comparison, so they are kept inline.
  std::uint16_t length(std::uint16_t element) const {
    return load16(entry(element) + kEntryLength);
  }
  const std::byte* text(std::uint16_t element) const {
    const std::byte* at = entry(element);
    if (load16(at + kEntryLength) == 0) {
      return nullptr;
    }
    return segment(std::to_integer<std::uint16_t>(at[kEntrySegment])) + load16(at + kEntryOffset);
  }

  // Frees the element's cell, if it has one; the element is empty afterwards.
  void clear(std::uint16_t element);
  // Places `text` (non-empty) in the first segment whose free is greater than its
  // cell, compacting the segments with freed cells when none has room. Returns false
  // when no segment can take it even then; the element must be empty on entry and
  // stays empty on failure.
  bool place(std::uint16_t element, std::string_view text);
  // Exchanges the StoreEntry records of x and y and re-points the cells' owners.
  void swap(std::uint16_t x, std::uint16_t y);

 private:
  // StoreEntry: its size and the positions of its fields.
  static constexpr std::size_t kEntryBytes = 5;
  static constexpr std::size_t kEntrySegment = 0;
  static constexpr std::size_t kEntryOffset = 1;
  static constexpr std::size_t kEntryLength = 3;
  // The span of one StoreSegment inside the block.
  static constexpr std::size_t kSegmentSpan = 65536;

  static std::uint16_t load16(const std::byte* at) {
    return static_cast<std::uint16_t>(std::to_integer<unsigned>(at[0]) |
                                      (std::to_integer<unsigned>(at[1]) << 8));
  }
  std::byte* entry(std::uint16_t element) const {
    return block_ + static_cast<std::size_t>(element) * kEntryBytes;
  }
  std::byte* segment(std::uint16_t number) const {
    return block_ + indexArea_ + static_cast<std::size_t>(number) * kSegmentSpan;
  }
  bool appendCell(std::uint16_t number, std::uint16_t element, std::string_view text);
  void compactSegment(std::uint16_t number);

  // What the accounting reads of a segment's header.
  struct SegmentHeader {
    std::uint16_t size = 0;
    std::uint16_t free = 0;
    bool freed = false;
  };

  std::array<SegmentHeader, kMaxSegments> headers_{};
  std::byte* block_ = nullptr;
  std::size_t indexArea_ = 0;
  std::uint16_t highest_ = 0;
  std::uint16_t segmentCount_ = 0;
};

}  // namespace arealist
