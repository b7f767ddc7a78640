#pragma once

#include <string>
#include <string_view>

namespace kvo::ini {

// True when the bytes are well-formed UTF-8.
bool IsValidUtf8(std::string_view bytes) noexcept;

// The bytes when they are valid UTF-8, else their Windows-1252 reading.
std::string DecodeLine(std::string_view bytes);

}  // namespace kvo::ini
