/*
 * Reads window titles and class names through the given desktop and lists matching windows as
 * text.
 */
#include "runtime/winamp/player_windows.h"

namespace kvo::runtime {
namespace {

constexpr std::size_t kMaxClassName = 254;

}  // namespace

std::string GetWindowTextString(const winmsg::Desktop& desktop, winmsg::Hwnd hwnd) {
  return desktop.WindowText(hwnd);
}

std::string GetClassNameString(const winmsg::Desktop& desktop, winmsg::Hwnd hwnd) {
  std::string name = desktop.ClassName(hwnd);
  // A longer class name is cut, not refused.
  if (name.size() > kMaxClassName) name.resize(kMaxClassName);
  return name;
}

std::string FindWindowLike(const winmsg::Desktop& desktop, std::string_view class_prefix,
                           std::optional<std::string_view> title) {
  std::string result;
  for (const winmsg::Hwnd window : desktop.FindWindowsLike(class_prefix, title)) {
    // The separator stands only between entries: handles 12 and 7 become "12", Chr(0), "7".
    if (!result.empty()) result += '\0';
    result += std::to_string(window);
  }
  return result;
}

}  // namespace kvo::runtime
