/*
 * Checks how FrameReceiver cuts payloads out of a byte stream framed by STX and ETX, and how Frame
 * builds such a frame. The tests push bytes in with Append and then call Next until it yields
 * nothing, since one read can finish several frames. An unfinished frame stays buffered across
 * reads until its ETX arrives or the receiver's limit is passed.
 */
#include "remote_protocol/framing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kvo::remote {
namespace {

// Feeds the chunks one after the other and collects every payload cut.
std::vector<std::string> Cut(FrameReceiver& receiver, const std::vector<std::string>& chunks) {
  std::vector<std::string> payloads;
  for (const std::string& chunk : chunks) {
    // Each chunk is drained before the next is added, so a payload that spans chunks shows that
    // the receiver kept the unfinished part.
    receiver.Append(chunk);
    while (auto payload = receiver.Next()) payloads.push_back(*payload);
  }
  return payloads;
}

struct FramingCase {
  const char* name;
  std::vector<std::string> chunks;
  std::vector<std::string> payloads;
  // Bytes still held after the last Next, start byte included: STX and "c" of an unfinished third
  // frame make 2.
  std::size_t left_buffered;
};

TEST(FrameReceiver, CutsFramesFromTheStream) {
  const std::string stx(1, kSTX), etx(1, kETX), eot(1, kEOT);
  const std::vector<FramingCase> cases = {
      {"one frame", {stx + "2" + eot + "5" + etx}, {"2" + eot + "5"}, 0},
      {"empty frame", {stx + etx}, {""}, 0},
      {"junk and a stray end before a frame", {"x" + etx + stx + "2" + eot + "5" + etx}, {"2" + eot + "5"}, 0},
      {"two frames and the start of a third",
       {stx + "a" + etx + stx + "b" + etx + stx + "c"},
       {"a", "b"},
       2},
      {"frame split over several reads", {stx + "1", eot + "Play", "Player" + eot, etx}, {"1" + eot + "PlayPlayer" + eot}, 0},
      {"junk alone is dropped", {"hello", "world"}, {}, 0},
      {"junk between frames", {stx + "a" + etx + "zz" + stx + "b" + etx}, {"a", "b"}, 0},
      {"a second STX inside a frame belongs to it", {stx + "a" + stx + "b" + etx}, {"a" + stx + "b"}, 0},
      {"NUL travels unchanged", {stx + std::string("a\0b", 3) + etx}, {std::string("a\0b", 3)}, 0},
      {"end byte in its own read", {stx + "abc", etx}, {"abc"}, 0},
  };
  for (const FramingCase& c : cases) {
    FrameReceiver receiver;
    EXPECT_EQ(Cut(receiver, c.chunks), c.payloads) << c.name;
    EXPECT_EQ(receiver.Buffered(), c.left_buffered) << c.name;
    EXPECT_FALSE(receiver.Overflowed()) << c.name;
  }
}

TEST(FrameReceiver, ByteByByteGivesTheSameFrames) {
  const std::string stream = std::string("junk") + kSTX + "3" + kEOT + "17" + kETX + kETX + kSTX + kETX + "x" + kSTX +
                             "4" + kEOT + "GetPlayerInfo" + kEOT + kETX;
  FrameReceiver receiver;
  std::vector<std::string> payloads;
  for (char c : stream) {
    // The view points at the loop variable, which is gone on the next turn, so the receiver has to
    // keep its own copy of the byte.
    receiver.Append(std::string_view(&c, 1));
    while (auto payload = receiver.Next()) payloads.push_back(*payload);
  }
  const std::vector<std::string> expected = {std::string("3") + kEOT + "17", "",
                                             std::string("4") + kEOT + "GetPlayerInfo" + kEOT};
  EXPECT_EQ(payloads, expected);
}

TEST(FrameReceiver, UnfinishedFrameOverTheLimitIsDropped) {
  FrameReceiver receiver(16);
  receiver.Append(std::string(1, kSTX) + std::string(10, 'a'));
  EXPECT_FALSE(receiver.Next());
  EXPECT_FALSE(receiver.Overflowed());
  // The start byte counts: 1 + 10 bytes fit in 16, but 10 more make 21 with no end byte in sight.
  receiver.Append(std::string(10, 'b'));
  EXPECT_FALSE(receiver.Next());
  EXPECT_TRUE(receiver.Overflowed());
  EXPECT_EQ(receiver.Buffered(), 0u);
  // The end of the dropped frame is junk; a later frame is cut normally.
  receiver.Append(std::string("ccc") + kETX + kSTX + "ok" + kETX);
  EXPECT_EQ(receiver.Next(), "ok");
}

TEST(FrameReceiver, FrameAtTheLimitIsKept) {
  FrameReceiver receiver(16);
  // 1 + 15 bytes are exactly 16, so the limit itself is allowed. The ETX that follows completes
  // the frame and does not count as an overflow.
  receiver.Append(std::string(1, kSTX) + std::string(15, 'a'));
  EXPECT_FALSE(receiver.Next());
  receiver.Append(std::string(1, kETX));
  EXPECT_EQ(receiver.Next(), std::string(15, 'a'));
  EXPECT_FALSE(receiver.Overflowed());
}

TEST(FrameReceiver, CompleteFramesInOneLargeReadAreNotAnOverflow) {
  FrameReceiver receiver(16);
  std::string chunk;
  // Ten frames of 8 bytes and ninety of 9 make 890 bytes, far over 16, yet each one is complete
  // and short.
  for (int i = 0; i < 100; ++i) chunk += Frame("frame" + std::to_string(i));
  receiver.Append(chunk);
  int count = 0;
  while (receiver.Next()) ++count;
  EXPECT_EQ(count, 100);
  EXPECT_FALSE(receiver.Overflowed());
}

TEST(Frame, WrapsThePayload) {
  EXPECT_EQ(Frame(""), std::string() + kSTX + kETX);
  // The literal is split because a hex escape takes in every hex digit after it, here the 1 and
  // the 7.
  EXPECT_EQ(Frame("3\x04"
                  "17"),
            std::string() + kSTX + "3" + kEOT + "17" + kETX);
}

}  // namespace
}  // namespace kvo::remote
