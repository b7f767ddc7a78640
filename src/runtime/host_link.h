#pragma once

// The host's objects as the plug-in holds them: the callback object and the
// host application object, kept by RegisterCallback and released by the
// shutdown. The plug-in reaches them only through Hs() and Callback(), which
// raise error 91 while there is none, so a trap logs or skips the call
// instead of the plug-in crashing. Host thread only.

namespace kvo {
class FolderWatchSet;
}  // namespace kvo

namespace kvo::host {
class HostApplication;
class HostCallback;
}  // namespace kvo::host

namespace kvo::runtime {

class HostLink {
 public:
  void Attach(host::HostCallback* callback, host::HostApplication* hs) noexcept {
    callback_ = callback;
    hs_ = hs;
  }
  void Detach() noexcept { Attach(nullptr, nullptr); }

  bool HasHost() const noexcept { return hs_ != nullptr; }
  bool HasCallback() const noexcept { return callback_ != nullptr; }

  // Throw VbError 91 "Object variable or With block variable not set" while
  // the object is not held.
  host::HostApplication& Hs() const;
  host::HostCallback& Callback() const;

  // The objects or null, for handing on to a part that checks for itself.
  host::HostApplication* HsOrNull() const noexcept { return hs_; }
  host::HostCallback* CallbackOrNull() const noexcept { return callback_; }
  // The host loop's folder watches, for a watch of the host thread to join;
  // null without the callback.
  FolderWatchSet* LoopWatches() const;

 private:
  host::HostCallback* callback_ = nullptr;
  host::HostApplication* hs_ = nullptr;
};

}  // namespace kvo::runtime
