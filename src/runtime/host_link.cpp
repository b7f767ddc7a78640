#include "runtime/host_link.h"

#include "common/vb_error.h"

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

}  // namespace kvo::runtime
