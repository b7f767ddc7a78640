#pragma once

#include <cstdint>
#include <string_view>

namespace kvo::host {

// What a "Range" header asks of a body of `size` bytes: the whole (no
// header, another unit, several ranges or a header that does not parse: HTTP
// lets a server answer those whole), one part, or nothing it holds (416).
struct ByteRange {
  enum class Kind {
    kWhole,
    kPart,
    kUnsatisfiable
  };
  Kind kind = Kind::kWhole;
  std::uint64_t first = 0;   // kPart: the first byte
  std::uint64_t length = 0;  // kPart: bytes from there, at least one
};

ByteRange ParseByteRange(std::string_view header, std::uint64_t size);

}  // namespace kvo::host
