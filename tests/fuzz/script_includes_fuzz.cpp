// The user script's include directives and the file names they give: every
// directive found lies inside the text, the scan moves on, and a name that
// resolves stays inside the Scripts folder.

#include <filesystem>
#include <stdexcept>
#include <string>

#include "fuzz_target.h"
#include "runtime/script/script_files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = kvo::fuzz::Bytes(data, size);
  const std::filesystem::path scripts = "/home/Scripts";

  std::size_t from = 0;
  while (const auto directive = kvo::runtime::FindInclude(text, from)) {
    KVO_FUZZ_CHECK(directive->begin >= from && directive->begin < directive->end && directive->end <= text.size());
    KVO_FUZZ_CHECK(directive->name.size() <= directive->end - directive->begin);
    try {
      const std::filesystem::path file = kvo::runtime::ResolveScriptName(scripts, directive->name);
      const std::filesystem::path normal = file.lexically_normal();
      const auto [end, unused] = std::mismatch(scripts.begin(), scripts.end(), normal.begin(), normal.end());
      KVO_FUZZ_CHECK(end == scripts.end());
      KVO_FUZZ_CHECK(normal != scripts);
    } catch (const std::runtime_error&) {
      // Refused: it could leave the folder.
    }
    from = directive->end;
  }
  // The whole input as one name.
  try {
    const std::filesystem::path normal = kvo::runtime::ResolveScriptName(scripts, text).lexically_normal();
    const auto [end, unused] = std::mismatch(scripts.begin(), scripts.end(), normal.begin(), normal.end());
    KVO_FUZZ_CHECK(end == scripts.end());
  } catch (const std::runtime_error&) {
  }
  return 0;
}
