/*
 * Collects failure notes as text up to a size limit, until a caller takes them all.
 */
#include "server/pending_reply.h"

#include <utility>

#include "common/trap.h"

namespace kvo::server {

void PendingReply::Append(std::string_view entry) {
  // Text that exactly reaches the limit still fits.
  if (text_.size() + entry.size() > limit_) return;
  text_ += entry;
}

std::string PendingReply::Take() noexcept { return std::exchange(text_, {}); }

void NoteFailure(PendingReply& pending, std::string_view procedure, const std::exception& error) noexcept {
  // Building the note can itself throw, for lack of memory, hence the trap.
  RunTrapped([&] { pending.Append("; " + std::string(procedure) + " " + error.what()); },
             [](const std::exception&) noexcept {});
}

}  // namespace kvo::server
