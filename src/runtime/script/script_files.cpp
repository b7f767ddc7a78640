/*
 * Turns a file name written in a script into a path under a given folder, and finds include
 * directives in script text. Both work on text alone and open no file. A caller can walk a text by
 * passing one directive's `end` as the next `from`.
 */
#include "runtime/script/script_files.h"

#include <stdexcept>

#include "common/text.h"

namespace kvo::runtime {

std::filesystem::path ResolveScriptName(const std::filesystem::path& scripts_folder, std::string_view name) {
  for (const char c : name) {
    // Where plain char is signed, a byte of 0x80 or above would be negative and pass for a control
    // character.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) throw std::runtime_error("script file name holds a control character");
  }
  std::string relative(name);
  // Done before the checks below, so that "a\..\b" also splits into "a", "..", "b" and is refused.
  for (char& c : relative) {
    if (c == '\\') c = '/';
  }
  const auto refuse = [&name] {
    throw std::runtime_error("script file name " + std::string(name) + " is outside the Scripts folder");
  };
  if (relative.find(':') != std::string::npos || relative.find("//") != std::string::npos) refuse();
  for (const std::string& component : Split(relative, "/")) {
    if (component == "..") refuse();
  }
  // With a leading slash left on, the right side would be an absolute path and operator/ would
  // drop the Scripts folder.
  if (!relative.empty() && relative.front() == '/') relative.erase(0, 1);
  return scripts_folder / relative;
}

std::optional<IncludeDirective> FindInclude(std::string_view text, std::size_t from) {
  constexpr std::string_view kDirective = "#include";
  std::size_t begin = from;
  while (begin + kDirective.size() <= text.size() && !EqualsNoCase(text.substr(begin, kDirective.size()), kDirective)) {
    ++begin;
  }
  if (begin + kDirective.size() > text.size()) return std::nullopt;
  const std::size_t open = text.find('"', begin + kDirective.size());
  if (open == std::string_view::npos) return std::nullopt;
  const std::size_t close = text.find('"', open + 1);
  if (close == std::string_view::npos) return std::nullopt;
  // For `#include "a.txt"` searched from 0, the quotes are at 9 and 15, so begin is 0 and end is
  // 16.
  return IncludeDirective{begin, close + 1, std::string(Trim(text.substr(open + 1, close - open - 1)))};
}

}  // namespace kvo::runtime
