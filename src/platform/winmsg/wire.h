#pragma once

// The bytes a message travels as: one connection per message. The sender
// writes a Header and `data_size` bytes of data; for a sent message the window
// answers with one Result (8 bytes) and closes. Both ends are on one computer,
// so numbers travel in the machine's own byte order.

#include <cstdint>
#include <cstring>

#include "platform/winmsg/winmsg.h"

namespace kvo::winmsg::wire {

inline constexpr std::uint32_t kMagic = 0x574F564B;  // "KVOW"
inline constexpr std::uint32_t kPost = 1;
inline constexpr std::uint32_t kSend = 2;

struct Header {
  std::uint32_t magic = kMagic;
  std::uint32_t kind = kPost;
  std::uint32_t msg = 0;
  std::uint32_t data_size = 0;
  std::int64_t wparam = 0;
  std::int64_t lparam = 0;
};
static_assert(sizeof(Header) == 32);

inline constexpr std::size_t kHeaderSize = sizeof(Header);
inline constexpr std::size_t kResultSize = sizeof(Result);

inline bool IsValid(const Header& header) noexcept {
  return header.magic == kMagic && (header.kind == kPost || header.kind == kSend) && header.data_size <= kMaxData;
}

}  // namespace kvo::winmsg::wire
