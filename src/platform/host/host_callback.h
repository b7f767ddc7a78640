#pragma once

#include <cstdint>
#include <string_view>

namespace kvo {
class EventLoop;
}

namespace kvo::host {

class HostApplication;

// The host's callback object, given to the plug-in's RegisterCallback. Host
// thread only.
class HostCallback {
 public:
  virtual ~HostCallback() = default;

  // The host application object; nullptr when the host has none to give.
  virtual HostApplication* GetHSIface() = 0;
  // Adds a host menu entry for the plug-in.
  virtual void RegisterMenu(std::string_view plugin_name, std::string_view menu_text) = 0;
  // Character code of a free house code.
  virtual std::int32_t GetNextFreeIOCode() = 0;
  // Tells the host a device value changed.
  virtual void ValueChangeEvent(std::string_view device_code, double value) = 0;
  // Brings a window to the front (the host has no windows here: a no-op).
  virtual void ForceFront(std::int64_t window_handle) = 0;

  // The host thread's loop, on which the plug-in runs its timers and sockets.
  virtual EventLoop& Loop() = 0;
  // The host was asked to stop (Ctrl-C, SIGTERM): a wait of the plug-in on
  // the host thread that would outlast it ends now; the shutdown follows
  // once the handler returns. False where the host says nothing.
  virtual bool StopAsked() { return false; }
};

}  // namespace kvo::host
