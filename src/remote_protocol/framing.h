#pragma once

// Framing of the remote player protocol: a frame is STX, payload, ETX; fields
// of a payload are separated by EOT. Nothing is escaped. Text travels as
// UTF-8, whose multi-byte sequences never contain the bytes 0 to 4, so the
// control characters and NUL keep their codes. Shared by the plug-in and
// kvoMusicServer.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kvo::remote {

inline constexpr char kSTX = '\x02';  // start of frame
inline constexpr char kETX = '\x03';  // end of frame
inline constexpr char kEOT = '\x04';  // field separator

// The TCP port the server listens on.
inline constexpr unsigned short kRemotePort = 4570;

// Largest unfinished frame a receiver keeps: 1 MiB.
inline constexpr std::size_t kMaxFrameBytes = std::size_t{1} << 20;
// Largest unfinished frame the plug-in keeps of its server's answers: a
// playlist's record lists every item of the playlist loaded, and the
// largest playlist a player loads is a file of 64 MiB.
inline constexpr std::size_t kMaxAnswerFrameBytes = std::size_t{80} << 20;

// STX, payload, ETX.
std::string Frame(std::string_view payload);

// Cuts frames out of a byte stream, as both ends do: text before an STX is
// dropped, a frame waits in the buffer until its ETX arrives, the payload is
// the text strictly between the first STX and the first ETX after it.
// Bounded: an unfinished frame larger than the limit is dropped and the
// receiver reports the overflow. Not thread-safe; one receiver per connection.
class FrameReceiver {
 public:
  explicit FrameReceiver(std::size_t limit = kMaxFrameBytes) noexcept : limit_(limit) {}

  // Appends received bytes. Bytes that cannot belong to a frame (no STX in
  // front of them) are dropped at once.
  void Append(std::string_view bytes);

  // Cuts and returns the payload of the next complete frame, or nothing when
  // no complete frame is buffered. When it returns nothing and the unfinished
  // frame has grown beyond the limit, the buffer is emptied and Overflowed()
  // becomes true.
  std::optional<std::string> Next();
  // The same into `payload` (its room reused): false when no complete frame
  // is buffered, `payload` then unchanged.
  bool Next(std::string& payload);

  // True once an unfinished frame went over the limit (stays true).
  bool Overflowed() const noexcept { return overflowed_; }

  // Bytes held: the unfinished frame and any frames not yet cut.
  std::size_t Buffered() const noexcept { return buffer_.size() - start_; }

 private:
  void DropJunk();
  void Compact();

  std::size_t limit_;
  std::string buffer_;
  std::size_t start_ = 0;    // the held text begins here (always at an STX, or the end)
  std::size_t scanned_ = 0;  // bytes after start_ already known to hold no ETX
  bool overflowed_ = false;
};

}  // namespace kvo::remote
