#include "server/pending_reply.h"

#include <utility>

namespace kvo::server {

void PendingReply::Append(std::string_view entry) {
  if (text_.size() + entry.size() > limit_) return;
  text_ += entry;
}

std::string PendingReply::Take() noexcept { return std::exchange(text_, {}); }

}  // namespace kvo::server
