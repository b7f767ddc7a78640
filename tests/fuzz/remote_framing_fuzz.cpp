// The remote protocol's frame receiver, fed the bytes of a connection in
// pieces. Every payload it cuts, framed again, is a run of the bytes it was
// given; the receiver never holds more than its limit plus one piece.

#include <algorithm>
#include <string>

#include "fuzz_target.h"
#include "remote_protocol/framing.h"

using kvo::remote::FrameReceiver;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte chooses the receiver's limit and how the stream is cut
  // into reads, so that frames split across reads are exercised.
  const std::size_t limit = 1 + data[0] % 64;
  const std::size_t piece = 1 + (data[0] >> 4);
  const std::string_view stream = kvo::fuzz::Bytes(data + 1, size - 1);

  FrameReceiver receiver(limit);
  FrameReceiver whole;  // the default limit, all bytes at once
  whole.Append(stream);

  std::string given;
  std::size_t at = 0;
  std::size_t search_from = 0;  // frames come out in stream order
  while (at < stream.size()) {
    const std::string_view read = stream.substr(at, piece);
    at += read.size();
    receiver.Append(read);
    given.append(read);
    while (const auto payload = receiver.Next()) {
      KVO_FUZZ_CHECK(payload->find(kvo::remote::kETX) == std::string::npos);
      const std::string frame = kvo::remote::Frame(*payload);
      const std::size_t found = given.find(frame, search_from);
      KVO_FUZZ_CHECK(found != std::string::npos);
      search_from = found + frame.size();
    }
    KVO_FUZZ_CHECK(receiver.Buffered() <= limit);
  }

  // Without an overflow, cutting in pieces gives the same frames as one read.
  std::string frames_whole;
  while (const auto payload = whole.Next()) frames_whole += kvo::remote::Frame(*payload);
  FrameReceiver again(limit);
  std::string frames_pieces;
  for (std::size_t i = 0; i < stream.size(); i += piece) {
    again.Append(stream.substr(i, piece));
    while (const auto payload = again.Next()) frames_pieces += kvo::remote::Frame(*payload);
  }
  if (!again.Overflowed() && !whole.Overflowed()) KVO_FUZZ_CHECK(frames_pieces == frames_whole);
  return 0;
}
