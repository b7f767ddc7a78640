#include "runtime/slots/missing_windows.h"

namespace kvo::runtime {

winmsg::Hwnd MissingWindows::Find(const winmsg::Desktop& desktop, const std::string& class_name,
                                  FolderWatchSet* watches) {
  // The watch starts before the look, so a window that opens during the look
  // shows as a change at the next lookup.
  if (!watch_ || folder_ != desktop.Folder()) {
    folder_ = desktop.Folder();
    watch_.emplace(folder_, watches);
    missing_.clear();
  } else if (watch_->Take().Any()) {
    missing_.clear();
  }
  if (missing_.contains(class_name)) return 0;
  const winmsg::Hwnd window = desktop.FindWindow(class_name);
  if (window == 0 && watch_->Watching()) missing_.insert(class_name);
  return window;
}

}  // namespace kvo::runtime
