/*
 * Refused writes a key's first refusal at once and counts repeats in counts_; EndPeriod, run by
 * the timer and the destructor, writes those counts and empties the map. The first refusal of a
 * period starts the timer.
 */
#include "platform/host/refusal_log.h"

namespace kvo::host {
namespace {

// Whole seconds are cut, not rounded: 1500 ms gives "1 s", 250 ms gives "250 ms".
std::string PeriodText(std::chrono::milliseconds period) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(period).count();
  return seconds >= 1 ? std::to_string(seconds) + " s" : std::to_string(period.count()) + " ms";
}

}  // namespace

RefusalLog::RefusalLog(EventLoop& loop, Write write, std::chrono::milliseconds period)
    : write_(std::move(write)), period_(period), timer_(loop, [this] { EndPeriod(); }) {
  timer_.SetInterval(period_);
  timer_.SetEnabled(false);
}

// May still call write_, so whatever write_ uses must outlive this object.
RefusalLog::~RefusalLog() { EndPeriod(); }

void RefusalLog::Refused(std::string_view source, std::string_view what, std::string_view address,
                         std::string_view reason) {
  if (!timer_.Enabled()) timer_.SetEnabled(true);
  // addresses_ counts pairs of kind and address: once 256 are held, a new pair shares its kind's
  // empty-address key and is only counted.
  const bool told_apart = counts_.contains(Key{what, address}) || addresses_ < kMaxAddresses;
  const Key key{std::string(what), told_apart ? std::string(address) : std::string()};
  const auto [count, first] = counts_.try_emplace(key, Count{std::string(source), 0});
  if (!first || !told_apart) {
    ++count->second.more;
    return;
  }
  ++addresses_;
  write_(source, std::string(what) + " " + std::string(reason));
}

void RefusalLog::EndPeriod() noexcept {
  timer_.SetEnabled(false);
  try {
    for (const auto& [key, count] : counts_) {
      if (count.more == 0) continue;
      const std::string from = key.second.empty() ? "further addresses" : key.second;
      write_(count.source, key.first + " " + std::to_string(count.more) + " more requests from " + from +
                               " in the last " + PeriodText(period_));
    }
  } catch (...) {
    // Out of memory for a line: its count is lost.
  }
  // Outside the try, so the next period starts empty even after a failed write.
  counts_.clear();
  addresses_ = 0;
}

}  // namespace kvo::host
