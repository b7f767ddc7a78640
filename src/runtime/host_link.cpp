/*
 * Turns each use of a held host object into a checked one: the accessors either return a live
 * reference or raise the VbError, so callers never test for null.
 */
#include "runtime/host_link.h"

#include "common/event_loop.h"
#include "common/vb_error.h"
#include "platform/host/host_callback.h"

namespace kvo::runtime {
namespace {

[[noreturn]] void ThrowNotSet() { throw VbError(kErrObjectNotSet, "Object variable or With block variable not set"); }

}  // namespace

host::HostApplication& HostLink::Hs() const {
  if (hs_ == nullptr) ThrowNotSet();
  return *hs_;
}

host::HostCallback& HostLink::Callback() const {
  if (callback_ == nullptr) ThrowNotSet();
  return *callback_;
}

FolderWatchSet* HostLink::LoopWatches() const {
  // Tests the pointer directly instead of calling Callback(), which would throw here.
  return callback_ == nullptr ? nullptr : &callback_->Loop().Watches();
}

}  // namespace kvo::runtime
