#include "output/group_orders.h"

#include <cstring>

#include "base/conference_line.h"

namespace arealist {

namespace {

constexpr std::size_t kNumbers = kHighestConference + 1;

}  // namespace

void GroupOrders::start(std::int16_t group, std::int16_t count) {
  std::vector<std::uint16_t>& order = orders_[slot(group)];
  order.clear();
  order.reserve(static_cast<std::size_t>(count));
  known_[slot(group)] = false;
  spoilt_[slot(group)] = false;
  if (texts_.empty()) {
    texts_.resize(kNumbers * kLineLength);
    held_.resize(kNumbers);
  }
}

void GroupOrders::note(std::int16_t group, std::string_view line) {
  const int number = conferenceLineNumber(line);
  if (number < 0 || line.size() != kLineLength) {
    spoilt_[slot(group)] = true;
    return;
  }
  const auto n = static_cast<std::size_t>(number);
  char* text = texts_.data() + n * kLineLength;
  if (!held_[n]) {
    std::memcpy(text, line.data(), kLineLength);
    held_[n] = true;
  } else if (std::memcmp(text, line.data(), kLineLength) != 0) {
    spoilt_[slot(group)] = true;
    return;
  }
  orders_[slot(group)].push_back(static_cast<std::uint16_t>(n));
}

void GroupOrders::finish(std::int16_t group) {
  if (spoilt_[slot(group)]) {
    orders_[slot(group)] = {};
    return;
  }
  known_[slot(group)] = true;
}

}  // namespace arealist
