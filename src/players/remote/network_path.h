#pragma once

// Program paths that name a computer. A path that begins with two separators
// ("//NAME/..." or "\\NAME\...", either separator) names the computer NAME:
// a player whose program path names another computer is remote.

#include <optional>
#include <string>
#include <string_view>

namespace kvo::remote {

bool IsPathSeparator(char c) noexcept;

// The computer part of a path that begins with two separators: the text up
// to the next separator or the end ("" for "//"). Nothing for other paths.
std::optional<std::string> NetworkPathComputer(std::string_view path);

// The name upper-cased (ASCII letters), as computer names are compared.
std::string ComputerNameKey(std::string_view name);

}  // namespace kvo::remote
