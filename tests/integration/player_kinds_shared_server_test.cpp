// Two houses on one music computer, each with the same remote player in
// slot 0: what one does shows in the other, and neither loads its own
// playlist over the other's after the music computer restarts.

#include <gtest/gtest.h>

#include <iostream>
#include <string>

#include "player_kinds_house.h"
#include "support/eventually.h"

namespace kvo::test {
namespace {

using namespace std::chrono_literals;

class SharedServerHousePlayers : public HousePlayers {
 protected:
  void SetUp() override {
    house_.SlowWinampStart(1s);
    // Both houses name one library: the server builds its players once.
    house_.Setting("Vazodo_CDJ_DB", (house_.Home() / "Data" / "kvoMusic" / "kvoMusic.mdb").native());
    HousePlayers::SetUp();
    if (HasFatalFailure()) return;
    second_.PlaylistDevice(41, "Party");
    second_.PlaylistDevice(42, "Jazz");
    ConfigureSlot(second_);
    second_.ShareMusicComputerOf(house_);
    second_.StartHost();
  }

  void TearDown() override {
    HousePlayers::TearDown();
    if (HasFailure()) std::cout << "---- the second house's host log\n"
                                << second_.HostLog();
  }

  // Goes before the first house, whose server it shares.
  RunningHouse second_{"second-house"};
};

// What one house does shows in the other at its next polls (the server's
// "same" answers are its connection's), and the server's log names the
// connection each frame came on.
TEST_P(SharedServerHousePlayers, EachHouseSeesWhatTheOtherDid) {
  Load();
  ExpectShown("playing", "Abba - Dancing Queen", "loaded");
  EXPECT_TRUE(second_.WaitForDevice("Q4", "Abba - Dancing Queen")) << "the second house: " << second_.DeviceString("Q4");
  Next();
  ExpectShown("playing", "Abba - SOS", "next");
  EXPECT_TRUE(second_.WaitForDevice("Q4", "Abba - SOS", 10s)) << "the second house: " << second_.DeviceString("Q4");
  second_.SetIO("Q3", 1);  // the second house pauses it
  EXPECT_TRUE(house_.WaitForDevice("Q3", "paused", 10s)) << house_.DeviceString("Q3");
  EXPECT_TRUE(second_.WaitForDevice("Q3", "paused", 10s)) << "the second house: " << second_.DeviceString("Q3");

  const std::string log = house_.ServerLog();
  const std::size_t second_connection = log.find("Connection request id 2 from");
  ASSERT_NE(second_connection, std::string::npos);
  EXPECT_NE(log.find(" from 127.0.0.1(1)\n", second_connection), std::string::npos)
      << "no frame of the first connection is logged as its own once the second came";
}

// The music computer restarts, and the second house loads another playlist
// at once: the first house does not load its own over it, and both show
// what plays.
TEST_P(SharedServerHousePlayers, WhatTheOtherLoadedAfterARestartIsNotReplaced) {
  Load();
  ExpectShown("playing", "Abba - Dancing Queen", "loaded");
  EXPECT_TRUE(second_.WaitForDevice("Q4", "Abba - Dancing Queen")) << "the second house: " << second_.DeviceString("Q4");
  house_.RestartMusicComputer();
  second_.SetIO("Q42", 0);  // Jazz
  EXPECT_TRUE(second_.WaitForDevice("Q4", "Miles - So What")) << "the second house: " << second_.DeviceString("Q4");
  EXPECT_TRUE(house_.WaitForDevice("Q4", "Miles - So What")) << house_.DeviceString("Q4");
  for (RunningHouse* house : {&house_, &second_}) {
    std::string track;
    EXPECT_TRUE(Throughout(
        [&] {
          track = house->DeviceString("Q4");
          return track == "Miles - So What";
        },
        8s, 200ms))
        << (house == &second_ ? "the second house" : "the first house") << " shows " << track;
  }
}

// The remote kinds that poll the server for their state (a remote jukebox's
// announcements reach the server's computer).
INSTANTIATE_TEST_SUITE_P(Kinds, SharedServerHousePlayers, ::testing::ValuesIn(CasesWhere([](const PlayerCase& c) {
                           return c.remote && c.program != Program::kJukebox;
                         })),
                         CaseName);

}  // namespace
}  // namespace kvo::test
