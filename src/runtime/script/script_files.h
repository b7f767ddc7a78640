#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kvo::runtime {

// Resolves a script file name under the Scripts folder. Both "\" and "/"
// separate; a name that begins with a separator is taken from the Scripts
// folder just the same ("\kvoMusic\x.txt" and "kvoMusic/x.txt" are one file).
// Throws std::runtime_error for a name that could leave the folder: one that
// holds ":" or two separators in a row (a drive or a computer), a ".."
// component, or a control character.
std::filesystem::path ResolveScriptName(const std::filesystem::path& scripts_folder, std::string_view name);

// One include directive: the text "#include" (any letter case) and, anywhere
// after it, a name between the next two double quotes.
struct IncludeDirective {
  std::size_t begin;  // where "#include" starts
  std::size_t end;    // just after the closing quote
  std::string name;   // between the quotes, trimmed of blanks
};

// The first directive at or after `from`; nothing when there is no further
// "#include" or no two double quotes follow it.
std::optional<IncludeDirective> FindInclude(std::string_view text, std::size_t from);

}  // namespace kvo::runtime
