#include "server/server_log.h"

#include <algorithm>

#include "common/event_loop.h"
#include "common/local_time.h"
#include "common/log_text.h"

namespace kvo::server {

ServerLog::ServerLog() = default;

ServerLog::~ServerLog() { Close(); }

void ServerLog::Open(const std::string& path, std::uintmax_t max_bytes) {
  Close();
  file_ = LogFile(path, "log", max_bytes);
}

void ServerLog::Close() noexcept {
  Flush();
  file_.Close();
}

void ServerLog::FlushFrom(EventLoop& loop) {
  flush_timer_ = std::make_unique<Timer>(loop, [this] { Flush(); });
  flush_timer_->SetInterval(kFlushDelay);
}

void ServerLog::Flush() noexcept {
  if (flush_timer_) {
    try {
      flush_timer_->SetEnabled(false);
    } catch (...) {
      // It fires once more, and finds nothing to write.
    }
  }
  if (waiting_.empty()) return;
  file_.WriteLines(waiting_);
  waiting_.clear();  // its room is kept for the next lines
}

std::string ServerLog::Printable(std::string_view text) {
  std::string shown;
  AppendPrintable(shown, text);
  return shown;
}

void ServerLog::AppendPrintable(std::string& line, std::string_view text) {
  static constexpr std::string_view kSeparators("\x04\x02\x03\0", 4);
  static constexpr std::string_view kShownAs = "|<>;";
  const auto plain = [](char c) { return static_cast<unsigned char>(c - 0x20) < 0x5F; };  // 0x20 to 0x7E
  while (!text.empty()) {
    // Printable ASCII, the most of most lines, goes as it is; a separator
    // shows as its sign; other bytes are escaped, whole characters at a time.
    const auto run = static_cast<std::size_t>(std::find_if_not(text.begin(), text.end(), plain) - text.begin());
    line.append(text.substr(0, run));
    text.remove_prefix(run);
    if (text.empty()) break;
    if (const std::size_t separator = kSeparators.find(text.front()); separator != std::string_view::npos) {
      line += kShownAs[separator];
      text.remove_prefix(1);
      continue;
    }
    const auto other = static_cast<std::size_t>(std::find_if(text.begin(), text.end(), [&](char c) {
                                                  return plain(c) || kSeparators.find(c) != std::string_view::npos;
                                                }) -
                                                text.begin());
    AppendLogEscaped(line, text.substr(0, other));
    text.remove_prefix(other);
  }
}

const std::string& ServerLog::Timestamp() {
  const std::time_t now = std::time(nullptr);
  if (now != stamped_second_) {
    stamp_ = LogTimestamp(LocalNow());
    stamped_second_ = now;
  }
  return stamp_;
}

void ServerLog::Log(std::initializer_list<std::string_view> parts) noexcept {
  if (!file_.IsOpen()) return;
  try {
    text_.clear();
    for (const std::string_view part : parts) text_ += part;
    line_ = Timestamp();
    line_ += ' ';
    AppendPrintable(line_, text_);  // leaves nothing to escape
    line_ += '\n';
    Append(line_);
  } catch (...) {
    // Out of memory for one line: the line is lost.
  }
}

void ServerLog::WriteLine(std::string_view text) noexcept {
  if (!file_.IsOpen()) return;
  try {
    std::string line;
    line.reserve(text.size() + 1);
    AppendLogEscaped(line, text);
    line += '\n';
    Append(line);
  } catch (...) {
    // Out of memory for one line: the line is lost.
  }
}

void ServerLog::Append(std::string_view line) noexcept {
  if (!flush_timer_) {
    file_.Write(line);
    return;
  }
  try {
    waiting_ += line;
    if (waiting_.size() >= kWaitingBytes) {
      Flush();
    } else if (!flush_timer_->Enabled()) {
      flush_timer_->SetEnabled(true);
    }
  } catch (...) {
    Flush();  // no memory to wait with: at once (the line is lost when it could not be added)
  }
}

}  // namespace kvo::server
