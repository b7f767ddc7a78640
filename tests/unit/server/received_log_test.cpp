// What the log shows of one connection's arrivals: frames with their bytes,
// an unfinished frame at its end, junk the first time only.

#include "server/received_log.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace kvo::server {
namespace {

const std::string S(1, '\x02'), E(1, '\x03');

struct Arrival {
  std::string bytes;
  bool frame_held;
  std::optional<std::string> logged;
};

TEST(ReceivedLog, ShowsFramesWhenTheyEndAndJunkOnce) {
  const struct Case {
    const char* name;
    std::vector<Arrival> arrivals;
    std::optional<std::string> waiting;  // at the close
  } cases[] = {
      {"whole frames, one line each", {{S + "1" + E, false, S + "1" + E}, {S + "2" + E + S + "3" + E, false, S + "2" + E + S + "3" + E}}, {}},
      {"a frame a byte at a time: one line at its end",
       {{S, false, {}}, {"1", true, {}}, {"2", true, {}}, {E, true, S + "12" + E}},
       {}},
      {"junk before a frame is shown with it", {{"xy" + S + "1" + E, false, "xy" + S + "1" + E}}, {}},
      {"junk said once", {{"junk", false, "junk"}, {"more junk", false, {}}, {E + "x", false, {}}, {S + E, false, S + E}}, {}},
      {"an ended frame and the start of the next",
       {{S + "1" + E + S + "2", false, S + "1" + E + S + "2"}, {"3", true, {}}, {E, true, "3" + E}},
       {}},
      {"an unfinished frame waits for the close", {{S + "1", false, {}}, {"2", true, {}}}, S + "12"},
  };
  for (const Case& c : cases) {
    ReceivedLog log;
    for (const Arrival& arrival : c.arrivals) {
      EXPECT_EQ(log.Arrival(arrival.bytes, arrival.frame_held), arrival.logged) << c.name << ": " << arrival.bytes;
    }
    EXPECT_EQ(log.Waiting(), c.waiting) << c.name;
    EXPECT_EQ(log.Waiting(), std::nullopt) << c.name;
  }
}

TEST(ReceivedLog, ShowsAtMostTheFirstKilobyteOfALongFrame) {
  ReceivedLog log;
  const std::string part(700, 'a');
  EXPECT_EQ(log.Arrival(S + part, false), std::nullopt);
  EXPECT_EQ(log.Arrival(part, true), std::nullopt);
  const std::string first = (S + part + part).substr(0, ReceivedLog::kShownBytes);
  EXPECT_EQ(log.Arrival(part + E, true), first + "... (2102 bytes)");
  EXPECT_EQ(log.Arrival(std::string(3000, 'b'), false), std::string(1024, 'b') + "... (3000 bytes)");
}

}  // namespace
}  // namespace kvo::server
