// Test doubles of the keyboard, clock, speaker and memory pool. The clock advances by
// a fixed step at every reading, and a wait for a key that comes to nothing advances
// the keyboard's clock by the time waited, so a timed pause ends after a known number
// of waits without any real waiting.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "base/failures.h"
#include "host/clock.h"
#include "host/keyboard.h"
#include "host/memory_pool.h"
#include "host/speaker.h"

namespace arealist::testing {

class FakeClock : public Clock {
 public:
  explicit FakeClock(double start = 36000.0, double step = 0.05) : now(start), step(step) {}
  double secondsSinceMidnight() override {
    ++readings;
    double reading = now;
    now += step;
    if (onReading) {
      onReading(readings);
    }
    return reading;
  }
  double now;
  double step;
  long readings = 0;
  std::function<void(long)> onReading;
};

// Keys typed in advance. A wait that finds none lets its time pass on `clock` when
// one is given, at once and without sleeping.
class FakeKeyboard : public Keyboard {
 public:
  std::optional<unsigned char> waitForKey(int milliseconds) override {
    ++reads;
    if (keys.empty()) {
      if (clock != nullptr) {
        clock->now += milliseconds / 1000.0;
      }
      return std::nullopt;
    }
    unsigned char key = keys.front();
    keys.pop_front();
    return key;
  }
  std::deque<unsigned char> keys;
  int reads = 0;
  FakeClock* clock = nullptr;
};

// Records each tone; told to `fail`, it then fails as a speaker whose device broke.
class FakeSpeaker : public Speaker {
 public:
  void tone(int frequency, int ticks) override {
    tones.emplace_back(frequency, ticks);
    if (fail) {
      throw UnexpectedFailure(kErrorDeviceIo);
    }
  }
  std::vector<std::pair<int, int>> tones;
  bool fail = false;
};

// A pool of `poolBytes` that gives memory back exactly, unless told to keep some.
class FakeMemoryPool : public MemoryPool {
 public:
  explicit FakeMemoryPool(std::int32_t poolBytes = 655360) : pool(poolBytes) {}
  std::int32_t poolBytes() override { return pool; }
  std::int32_t shrinkPool(std::int32_t bytes) override {
    std::int32_t given = bytes - shrinkShortfall;
    pool -= given;
    systemBytes += given;
    return pool;
  }
  std::byte* allocateBlock(std::int32_t units) override {
    if (refuseAllocation || static_cast<std::int64_t>(units) * 16 > systemBytes) {
      return nullptr;
    }
    blocks.push_back(std::make_unique<std::byte[]>(static_cast<std::size_t>(units) * 16));
    ++allocations;
    return blocks.back().get();
  }
  bool releaseBlock(std::byte* block) override {
    if (refuseRelease) {
      return false;
    }
    for (auto it = blocks.begin(); it != blocks.end(); ++it) {
      if (it->get() == block) {
        blocks.erase(it);
        ++releases;
        return true;
      }
    }
    return false;
  }

  std::int32_t pool;
  std::int64_t systemBytes = 0;
  std::int32_t shrinkShortfall = 0;
  bool refuseAllocation = false;
  bool refuseRelease = false;
  int allocations = 0;
  int releases = 0;
  std::vector<std::unique_ptr<std::byte[]>> blocks;
};

}  // namespace arealist::testing
