#pragma once

// `gPendingReply`: error notes and host-log entries gathered since the last
// command reply; they travel in the fourth field of the next reply. Bounded:
// an entry that would take the text over the limit is left out, so the text
// never holds half an entry. Host thread only.

#include <cstddef>
#include <exception>
#include <string>
#include <string_view>
#include <utility>

#include "common/trap.h"

namespace kvo::server {

class PendingReply {
 public:
  static constexpr std::size_t kDefaultLimit = 64 * 1024;

  explicit PendingReply(std::size_t limit = kDefaultLimit) noexcept : limit_(limit) {}

  // Appends one entry ("[source: text]" or "; Procedure description").
  void Append(std::string_view entry);

  const std::string& Text() const noexcept { return text_; }

  // Returns the text and empties it (after a reply was sent).
  std::string Take() noexcept;

 private:
  std::size_t limit_;
  std::string text_;
};

// Appends "; <procedure> <description>" for a failure; an entry that cannot
// be added is dropped. Never throws.
void NoteFailure(PendingReply& pending, std::string_view procedure, const std::exception& error) noexcept;

// Runs one trapped step: a failure is appended to `pending` as
// "; <procedure> <description>" and the caller goes on with its next step.
// Returns false when the step failed. Never throws.
template <class Step>
bool TrapToReply(PendingReply& pending, std::string_view procedure, Step&& step) noexcept {
  bool ok = true;
  RunTrapped(std::forward<Step>(step), [&](const std::exception& error) noexcept {
    ok = false;
    NoteFailure(pending, procedure, error);
  });
  return ok;
}

}  // namespace kvo::server
