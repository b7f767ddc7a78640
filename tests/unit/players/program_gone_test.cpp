// Every member the member table marks as needing the player's program is
// refused aloud by every kind whose program is gone: a member added to the
// table, or to a kind, cannot be left out of the refusal.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "../cdj/fake_jukebox_host.h"
#include "common/vb_error.h"
#include "players/cdj/cdj_player.h"
#include "players/player_members.h"
#include "players/player_services.h"
#include "players/slimp3/slimp3_player.h"
#include "players/winamp/winamp_player.h"
#include "support/eventually.h"

namespace kvo {
namespace {

using namespace std::chrono_literals;

// Keeps the log lines of the players it serves.
class LoggingHost final : public StandalonePlayerHost {
 public:
  void WriteLog(std::string_view, std::string_view message) override { lines.emplace_back(message); }
  void LogError(std::string_view message, const std::exception& error) override {
    lines.push_back(std::string(message) + " | " + error.what());
  }
  std::vector<std::string> lines;
};

// A kind's player whose program is gone, with what it serves from.
struct GonePlayer {
  LoggingHost host;
  cdj::test::FakeJukeboxHost jukebox_host;
  bool jukebox_initialized = false;
  cdj::JukeboxLink jukebox{jukebox_host, jukebox_initialized};
  std::shared_ptr<Player> player;
};

// A Winamp whose window went away, as its poll finds it.
void MakeGoneWinamp(GonePlayer& gone) {
  auto winamp = std::make_shared<Winamp>(gone.host.Services(), gone.host);
  winamp->SetExecutableFile("/opt/winamp/winamp");
  winamp->SetName("Winamp 1");
  winamp->SetHandle(4242);  // no such window
  winamp->GetPlayerInfo();
  gone.player = winamp;
}

// A jukebox whose program was killed: its link ended and no window is left.
void MakeGoneJukebox(GonePlayer& gone) {
  gone.jukebox.EnsureInitialized();
  PlayerServices services = gone.host.Services();
  services.jukebox = &gone.jukebox;
  auto jukebox = std::make_shared<CDJ>(services);
  jukebox->SetExecutableFile("/opt/cdj/cdj.exe");
  jukebox->SetName("CDJ");
  gone.jukebox_host.program_runs = false;
  gone.jukebox_host.control->EndLink();
  gone.player = jukebox;
}

// A SliMP3 whose gateway sent one heartbeat and no other.
void MakeGoneSliMP3(GonePlayer& gone) {
  auto slimp3 = std::make_shared<SliMP3>(gone.host.Services(), gone.host);
  slimp3->SetExecutableFile("den:kitchen");
  slimp3->SetName("sliMP3");
  slimp3->GatewayHeartbeat(1s);
  test::Eventually(
      [&] {
        slimp3->GetPlayerInfo();
        return slimp3->GetPlayerStatus() == "unloaded";
      },
      10s, 50ms);
  gone.player = slimp3;
}

struct KindCase {
  const char* kind;
  std::function<void(GonePlayer&)> make;
  bool starts_its_program;  // a load starts it again
  // Members the kind has and performs in no case (it does nothing for them,
  // program or not).
  std::set<std::string_view> performs_nothing;
};

TEST(ProgramGone, EveryMemberThatNeedsTheProgramIsRefusedAloudByEveryKind) {
  const KindCase kinds[] = {
      {"Winamp", MakeGoneWinamp, true, {"PlaylistAddBottom", "PlaylistAddNext", "PlaylistAddTop", "Search"}},
      {"CDJ", MakeGoneJukebox, true, {}},
      {"SliMP3",
       MakeGoneSliMP3,
       false,
       {"AlternateChanger", "CondenseAlbum", "ExplodeAlbum", "OptimizeChanger", "PlayerMode", "PlayPlaylist",
        "PreviewPlaylist", "SavePlaylist", "Search"}},
  };
  for (const KindCase& kind : kinds) {
    GonePlayer gone;
    kind.make(gone);
    ASSERT_EQ(gone.player->GetPlayerStatus(), "unloaded") << kind.kind;
    int refused = 0;
    for (const MemberEntry& entry : AllMembers()) {
      if (entry.program == ProgramNeed::kNone || kind.performs_nothing.contains(entry.name)) continue;
      if (entry.program == ProgramNeed::kStartsIt && kind.starts_its_program) continue;
      gone.host.lines.clear();
      gone.jukebox_host.ClearRecords();
      std::vector<Variant> arguments(entry.argument_count, Variant("2"));
      try {
        CallMember(*gone.player, entry.name, entry.call, arguments);
      } catch (const VbError& error) {
        if (error.Number() == kErrNoSuchMember) continue;  // the kind lacks it
        ADD_FAILURE() << kind.kind << " " << entry.name << ": " << error.what();
        continue;
      }
      ++refused;
      if (gone.host.lines.size() != 1u) {
        ADD_FAILURE() << kind.kind << " " << entry.name << ": " << gone.host.lines.size() << " log lines";
        continue;
      }
      EXPECT_NE(gone.host.lines[0].find(" refused: "), std::string::npos)
          << kind.kind << " " << entry.name << ": " << gone.host.lines[0];
      EXPECT_EQ(gone.jukebox_host.Sent(), std::vector<std::string>{}) << kind.kind << " " << entry.name;
    }
    EXPECT_GT(refused, 10) << kind.kind;
  }
}

// A Winamp or jukebox whose program path names no file holds nothing: a load
// is refused with the program named, before anything changes, and so is
// every command.
TEST(ProgramGone, AProgramPathThatNamesNoFileRefusesLoadsAndCommands) {
  const KindCase kinds[] = {{"Winamp", MakeGoneWinamp, true, {}}, {"CDJ", MakeGoneJukebox, true, {}}};
  for (const KindCase& kind : kinds) {
    GonePlayer gone;
    kind.make(gone);
    const std::string program = gone.player->ExecutableFile();
    gone.host.lines.clear();
    gone.jukebox_host.ClearRecords();
    try {
      gone.player->LoadPlaylist("Party" + gone.player->PlaylistType());
      ADD_FAILURE() << kind.kind << " loaded";
    } catch (const VbError& error) {
      EXPECT_NE(std::string(error.what()).find("its program " + program + " does not exist; nothing was loaded"),
                std::string::npos)
          << kind.kind << ": " << error.what();
    }
    EXPECT_EQ(gone.jukebox_host.Sent(), std::vector<std::string>{}) << kind.kind;
    EXPECT_TRUE(gone.player->Refuses("LoadPlaylist")) << kind.kind;
    gone.player->PausePlayer();
    ASSERT_EQ(gone.host.lines.size(), 2u) << kind.kind;
    EXPECT_EQ(gone.host.lines[1], std::string(gone.player->Name()) + ": PausePlayer refused: its program " + program +
                                      " does not exist")
        << kind.kind;
  }
}

}  // namespace
}  // namespace kvo
