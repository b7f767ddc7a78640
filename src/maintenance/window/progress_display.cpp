/*
 * Keeps the window's state and draws it on the given stream. Setters store the new value first and
 * draw only when there is a stream and Show has been called, so the state is right even when
 * nothing is printed. From there a change either redraws the one live line or prints a plain line.
 * Close ends an open live line and has to come before any output that needs its own line.
 */
#include "maintenance/window/progress_display.h"

#include <sys/ioctl.h>

namespace kvo::maintenance {

ProgressDisplay::~ProgressDisplay() { Close(); }

void ProgressDisplay::SetEntryEnabled(int index, bool enabled) {
  auto& entry = enabled_.at(static_cast<std::size_t>(index));
  // Only a real change makes the next selection print the whole list again. The flag starts out
  // true, so the first selection drawn prints it as well.
  if (entry != enabled) list_changed_ = true;
  entry = enabled;
}

void ProgressDisplay::SelectEntry(int index) {
  // Called for its range check alone: a bad index throws before selected_ changes.
  if (index != -1) (void)enabled_.at(static_cast<std::size_t>(index));
  selected_ = index;
  if (index == -1 || out_ == nullptr || !shown_) return;
  if (list_changed_) {
    PrintStepList();
  } else if (live_) {
    DrawLive();
  } else {
    PlainLine("Step", Caption(index));
  }
}

void ProgressDisplay::SetItem(std::string text, Progress progress) {
  item_ = std::move(text);
  progress_ = progress;
  // Only plain lines between the first and the last item are held back. Item 2 of 426 coming 0.3
  // seconds after item 1 is stored but not printed; item 426 is printed whatever the time.
  if (progress.total > 0 && !live_ && progress.done > 1 && progress.done < progress.total) {
    // A counted walk's plain lines: one a second.
    const auto now = std::chrono::steady_clock::now();
    if (now - last_counted_line_ < std::chrono::seconds(1)) return;
    last_counted_line_ = now;
  } else if (progress.total > 0) {
    last_counted_line_ = std::chrono::steady_clock::now();
  }
  ShowChangedLine("Current", ShownItem());
}

std::string ProgressDisplay::ShownItem() const {
  if (progress_.total == 0) return item_;
  return item_ + " (" + std::to_string(progress_.done) + " of " + std::to_string(progress_.total) + ")";
}

void ProgressDisplay::SetError(std::string text) {
  error_ = std::move(text);
  message_label_ = "Errors";
  // Holds the latest message of either kind for the live line, while error_ and note_ each keep
  // their own last text.
  message_ = error_;
  ShowChangedLine(message_label_, error_);
}

void ProgressDisplay::SetNote(std::string text) {
  note_ = std::move(text);
  message_label_ = "Note";
  message_ = note_;
  ShowChangedLine(message_label_, note_);
}

void ProgressDisplay::ShowChangedLine(std::string_view label, std::string_view text) {
  if (out_ == nullptr || !shown_) return;
  if (live_) {
    DrawLive();
  } else {
    PlainLine(label, text);
  }
}

void ProgressDisplay::Show() {
  if (shown_) return;
  shown_ = true;
  if (out_ == nullptr) return;
  std::fprintf(out_, "%.*s    %s\nProcessing Phase\n", static_cast<int>(kTitle.size()), kTitle.data(), version_.c_str());
  std::fflush(out_);
}

void ProgressDisplay::ShowSummary(std::string text) {
  summary_ = std::move(text);
  if (out_ == nullptr || !shown_) return;
  Close();
  PlainLine("Summary", summary_);
}

void ProgressDisplay::Close() {
  // The newline is written only while a live line is open, so a second call, or the destructor
  // after ShowSummary, adds nothing. The stream itself stays open.
  if (out_ != nullptr && live_line_open_) {
    std::fputc('\n', out_);
    std::fflush(out_);
  }
  live_line_open_ = false;
}

void ProgressDisplay::PrintStepList() {
  list_changed_ = false;
  Close();
  if (heading_enabled_) std::fprintf(out_, "%.*s\n", static_cast<int>(kHeading.size()), kHeading.data());
  for (int i = 0; i < kEntryCount; ++i) {
    // The selected entry is listed even when it is disabled.
    if (!enabled_[static_cast<std::size_t>(i)] && i != selected_) continue;
    const auto caption = Caption(i);
    std::fprintf(out_, "  %s %.*s\n", i == selected_ ? ">" : " ", static_cast<int>(caption.size()), caption.data());
  }
  std::fflush(out_);
  if (live_) DrawLive();
}

void ProgressDisplay::DrawLive() {
  std::string line;
  if (selected_ >= 0) line += "> " + std::string(Caption(selected_));
  if (!item_.empty()) line += (line.empty() ? "" : " | ") + ShownItem();
  if (!message_.empty()) line += " | " + std::string(message_label_) + ": " + message_;
  // One terminal line: cut to the terminal's width, at a character boundary.
  std::size_t width = 150;
  winsize size{};
  // One column is left free so that the line does not wrap, since a carriage return goes back only
  // to the start of the current row: 80 columns give 79 characters. Without a terminal size the
  // limit stays at 150.
  if (::ioctl(::fileno(out_), TIOCGWINSZ, &size) == 0 && size.ws_col > 1) width = size.ws_col - 1u;
  std::size_t characters = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    // Bytes of the form 10xxxxxx continue a UTF-8 character and are not counted. The cut therefore
    // falls on the first byte of the character that would exceed the width, never inside one.
    if ((static_cast<unsigned char>(line[i]) & 0xC0) == 0x80) continue;
    if (++characters > width) {
      line.resize(i);
      break;
    }
  }
  // Carriage return, the line, and clear to the end of the terminal line.
  std::fprintf(out_, "\r%s\x1b[K", line.c_str());
  std::fflush(out_);
  live_line_open_ = true;
}

void ProgressDisplay::PlainLine(std::string_view label, std::string_view text) {
  std::fprintf(out_, "%.*s: %.*s\n", static_cast<int>(label.size()), label.data(), static_cast<int>(text.size()),
               text.data());
  std::fflush(out_);
}

}  // namespace kvo::maintenance
