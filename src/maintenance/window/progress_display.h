#pragma once

// The maintenance window, "Library Consistency Management", drawn on the
// terminal: the step list with its heading, the item line "Current", the last
// message ("Errors", or "Note" for a note) and the version label. When the output is a terminal the
// current step, item and message share one progress line that is redrawn in
// place; otherwise every change is printed as a plain line. An item of a
// counted walk carries its place ("371 of 426"); as plain lines, such items
// are printed at most once a second (the first and the last always). The model (which
// entries are enabled, which one is selected, the texts) is kept for callers
// and tests. Single-threaded.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

namespace kvo::maintenance {

// An item's place in a counted walk: the `done`-th of `total` (total 0: not counted).
struct Progress {
  std::size_t done = 0;
  std::size_t total = 0;
};

class ProgressDisplay {
 public:
  // The step list: the captions of the first rows of the run's steps.
  static constexpr int kEntryCount = 17;
  using EntryCaptions = std::array<std::string, kEntryCount>;
  static constexpr std::string_view kHeading = "Reconcille Library vs Database";
  static constexpr std::string_view kTitle = "Library Consistency Management";

  // `out` null: nothing is drawn (the model is still kept). `live`: redraw one
  // progress line in place.
  ProgressDisplay(std::FILE* out, bool live) : out_(out), live_(live) {}
  ~ProgressDisplay();
  ProgressDisplay(const ProgressDisplay&) = delete;
  ProgressDisplay& operator=(const ProgressDisplay&) = delete;

  // The step list's captions, entry by entry; none are shown until the run
  // hands its steps' captions over.
  void SetEntryCaptions(EntryCaptions captions) { captions_ = std::move(captions); }
  void SetVersion(std::string text) { version_ = std::move(text); }
  void SetHeadingEnabled(bool enabled) { heading_enabled_ = enabled; }
  void SetEntryEnabled(int index, bool enabled);
  // Selects one entry (the others are deselected); -1 deselects all.
  void SelectEntry(int index);
  void SetItem(std::string text, Progress progress = {});
  void SetError(std::string text);
  void SetNote(std::string text);
  // Shows the window (prints the title and version).
  void Show();
  // The closing line: what the run changed.
  void ShowSummary(std::string text);
  // Ends the live line, so that what follows starts on a line of its own.
  void Close();

  bool Shown() const noexcept { return shown_; }
  bool HeadingEnabled() const noexcept { return heading_enabled_; }
  bool EntryEnabled(int index) const { return enabled_.at(static_cast<std::size_t>(index)); }
  int Selected() const noexcept { return selected_; }
  const std::string& Item() const noexcept { return item_; }
  Progress ItemProgress() const noexcept { return progress_; }
  const std::string& Error() const noexcept { return error_; }
  const std::string& Note() const noexcept { return note_; }
  const std::string& Summary() const noexcept { return summary_; }
  const std::string& Version() const noexcept { return version_; }

 private:
  std::string_view Caption(int entry) const { return captions_[static_cast<std::size_t>(entry)]; }
  void PrintStepList();
  void DrawLive();
  void PlainLine(std::string_view label, std::string_view text);
  // The item or error line changed: the live screen is drawn again, or the line printed.
  void ShowChangedLine(std::string_view label, std::string_view text);
  // The item line as shown: the text and its place in a counted walk.
  std::string ShownItem() const;

  std::FILE* out_;
  bool live_;
  bool shown_ = false;
  bool heading_enabled_ = false;
  bool list_changed_ = true;
  bool live_line_open_ = false;
  EntryCaptions captions_;
  std::array<bool, kEntryCount> enabled_{};
  int selected_ = -1;
  std::string version_;
  std::string item_;
  Progress progress_;
  std::chrono::steady_clock::time_point last_counted_line_{};
  std::string error_;
  std::string note_;
  std::string summary_;
  // The last message of either kind, as the live line shows it: its label and text.
  std::string_view message_label_;
  std::string message_;
};

}  // namespace kvo::maintenance
