#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kvo::test {

// The bytes of a whole file; empty when it cannot be read.
std::string ReadFile(const std::filesystem::path& file);

// Writes the bytes as the whole file, making the folders on the way.
void WriteFile(const std::filesystem::path& file, std::string_view text);

// The lines of a text, without their "\n"; a last line without one counts.
std::vector<std::string> SplitLines(const std::string& text);

}  // namespace kvo::test
