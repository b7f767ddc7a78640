#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "common/event_loop.h"

namespace kvo::host {

// Log lines of refused requests, kept few under a storm: the first refusal
// of a kind from an address in a period is logged whole; the later ones of
// that period are counted, and when the period ends one line gives their
// number ("<what> N more requests from ADDRESS in the last 60 s"). At most
// kMaxAddresses addresses are told apart in a period; refusals from further
// addresses are counted together. Counts still open when the log goes are
// written then. Host thread only.
class RefusalLog {
 public:
  using Write = std::function<void(std::string_view source, std::string_view message)>;
  static constexpr std::size_t kMaxAddresses = 256;
  static constexpr std::chrono::milliseconds kDefaultPeriod{60'000};

  RefusalLog(EventLoop& loop, Write write, std::chrono::milliseconds period = kDefaultPeriod);
  ~RefusalLog();
  RefusalLog(const RefusalLog&) = delete;
  RefusalLog& operator=(const RefusalLog&) = delete;

  // A request from `address` refused: `what` names the kind ("Setup page
  // refused"), `reason` the rest of the whole line ("to 10.0.0.5: ...").
  void Refused(std::string_view source, std::string_view what, std::string_view address, std::string_view reason);

  // Writes the counts of the period and begins a new one.
  void EndPeriod() noexcept;

 private:
  struct Count {
    std::string source;
    std::size_t more = 0;
  };
  // By kind, then address; an empty address stands for the further addresses.
  using Key = std::pair<std::string, std::string>;

  Write write_;
  std::chrono::milliseconds period_;
  std::map<Key, Count> counts_;
  std::size_t addresses_ = 0;
  Timer timer_;
};

}  // namespace kvo::host
