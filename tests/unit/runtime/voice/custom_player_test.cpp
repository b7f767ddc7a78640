/*
 * Pins down a player that stores its settings but carries out no command itself. The first tests
 * drive it alone, with a counting link in place of the remote one, to show that commands neither
 * fail nor send anything, while a few setters raise an error. The script tests put it into the
 * slots of the shared state, where the user script supplies the volume and performs the spoken
 * commands. Script hooks write "Hook" lines to the host's log, and HooksRun reads these back in
 * order, accumulated over the whole test.
 */
#include "players/custom/custom_player.h"

#include <gtest/gtest.h>

#include "common/vb_error.h"
#include "players/player_registry.h"
#include "players/player_services.h"
#include "runtime/voice/voice_commands.h"
#include "voice_fixture.h"

namespace kvo::runtime {
namespace {

// A link that counts what a player would send to a remote server.
class CountingLink final : public RemoteLink {
 public:
  // The comma operator counts the call and then reports success, so a player that did send would
  // carry on as if the server had answered.
  bool RemoteCommand(std::int16_t, const std::string&) override { return ++sends, true; }
  bool RemoteSend(std::int16_t, const std::string&) override { return ++sends, true; }
  void RemoteConnect(std::int16_t) override { ++sends; }
  // A query, not a send, so it leaves the counter alone.
  std::uint32_t LinkUps(std::int16_t) const override { return 0; }
  int sends = 0;
};

class CountingContext final : public StandalonePlayerHost {
 public:
  // `remote` points at a member of this same object, so the context must stay in place for as long
  // as a player uses it.
  CountingContext() { remote = &link; }
  CountingLink link;
};

TEST(CustomPlayer, AnswersEmptyAndCommandsChangeNothingNorReachAnyServer) {
  CountingContext context;
  // Declared after the context, so the player is destroyed before the services and host it was
  // given.
  const std::unique_ptr<Player> made = CreatePlayer(PlayerType::Custom, context.Services(), context);
  Player& player = *made;
  // The factory returns only the base type; the cast shows which class it really made.
  EXPECT_NE(dynamic_cast<CustomPlayer*>(&player), nullptr);
  EXPECT_EQ(player.ID(), "5");
  EXPECT_EQ(player.PlaylistType(), ".m3u");
  EXPECT_EQ(player.Name(), "");
  EXPECT_FALSE(player.Available());

  player.SetName("Custom2");
  player.SetIcon("Custom.gif");
  player.SetIndex(7);
  player.SetAvailable(true);
  player.SetStopCount(3);
  player.SetExecutableFile("//OTHERPC/music/player.exe");  // only stored: the player stays local
  EXPECT_EQ(player.Name(), "Custom2");
  EXPECT_EQ(player.Icon(), "Custom.gif");
  EXPECT_EQ(player.Handle(), 0);
  EXPECT_EQ(player.index(), 7);
  EXPECT_TRUE(player.Available());
  EXPECT_EQ(player.StopCount(), 3);
  EXPECT_EQ(player.ExecutableFile(), "//OTHERPC/music/player.exe");

  EXPECT_EQ(player.PlaylistIndex(), "");
  EXPECT_TRUE(player.GetPlayerInfo().IsEmpty());
  EXPECT_EQ(player.GetPlayerStatus(), "");
  EXPECT_TRUE(player.GetPlaylistStatus().IsNone());
  EXPECT_TRUE(player.GetCurrentStatus().IsEmpty());
  EXPECT_EQ(player.GetCurrentVolume(), "");
  // The add calls answer true although nothing is added, so a caller sees success.
  EXPECT_EQ(player.PlaylistAddTop("a.mp3"), Variant(true));
  EXPECT_EQ(player.PlaylistAddBottom("a.mp3"), Variant(true));
  EXPECT_EQ(player.PlaylistAddNext("a.mp3"), Variant(true));

  // None of these may throw: an exception from any of them would end the test before the send
  // count is checked.
  player.Init();
  player.LoadPlayer();
  player.LoadPlaylist("jazz.m3u");
  player.SavePlaylist("jazz.m3u");
  player.ClearPlaylist();
  player.PlayPlaylist();
  player.PlayPlaylistItem(3);
  player.PlayPlayer();
  player.PausePlayer();
  player.StopPlayer();
  player.NextTrack();
  player.PrevTrack();
  player.ShufflePlaylist();
  player.LoopPlaylist();
  player.PlayerMuteToggle();
  player.VolumeUp();
  player.VolumeDown();
  player.ExplodeAlbum();
  player.CondenseAlbum();
  player.PreviewPlaylist();
  player.AlternateChanger();
  player.OptimizeChanger();
  player.AwakenPlayer();
  player.SleepPlayer();
  player.PlayerMode();
  player.SetSpeaker();
  player.SetSpeaker1();
  player.SetSpeaker2();
  player.Custom1();
  player.Custom2();
  player.Search("miles");
  player.UnloadPlayer();
  EXPECT_EQ(context.link.sends, 0);
  EXPECT_EQ(player.GetPlayerStatus(), "");  // still no status word
}

TEST(CustomPlayer, LacksTheStatusSettersAndSetVolume) {
  CountingContext context;
  CustomPlayer player(context.Services());
  // Each call is wrapped so that one loop can demand the same error from all six; called in a row,
  // the first throw would hide the rest.
  const std::function<void()> missing[] = {
      [&] { player.SetPlayerInfo("x"); },
      [&] { player.SetPlayerStatus("x"); },
      [&] { player.SetPlaylistStatus("x"); },
      [&] { player.SetCurrentStatus("x"); },
      [&] { player.SetCurrentVolume("x"); },
      [&] { player.SetVolume(40); },
  };
  for (const auto& call : missing) {
    try {
      call();
      // Reached only if the call returned normally. It records a failure without leaving the loop,
      // so the remaining calls are still tried.
      ADD_FAILURE() << "no error";
    } catch (const VbError& error) {
      EXPECT_EQ(error.Number(), kErrNoSuchMember);
    }
  }
}

class CustomPlayerScriptTest : public VoiceFixture {
 protected:
  // The local shared pointer ends with this method, so the returned reference is good only while
  // the slot keeps its share of the player.
  CustomPlayer& AddCustom(std::int16_t slot) {
    auto player = std::make_shared<CustomPlayer>(state_.slots.Services());
    player->SetIndex(slot);
    player->SetAvailable(true);
    state_.slots.Put(slot, player);
    state_.slots.gPlayerEnabled[slot] = true;
    return *player;
  }

  // The slot is compared as text, since in Lua "7" and 7 are not equal. The log line comes before
  // the branches, so slot 8 leaves its trace even though its call then fails.
  static constexpr const char* kVolumeScript =
      "function GetCurrentVolume(slot)\n"
      "  hs.writelog(\"Hook\", \"GetCurrentVolume \" .. slot)\n"
      "  if slot == \"7\" then return 40 end\n"
      "  if slot == \"8\" then error(\"no mixer\") end\n"
      "  return \"\"\n"
      "end\n";
};

// The script's number 40 comes back as the text "40". The last count is 3, for slots 7, 2 and 8:
// the second question to slot 7, asked with scripting off, must add no line.
TEST_F(CustomPlayerScriptTest, VolumeComesFromTheScriptForItsSlotOnlyWhenScriptingIsOn) {
  CustomPlayer& seven = AddCustom(7);
  CustomPlayer& two = AddCustom(2);
  CustomPlayer& eight = AddCustom(8);
  UseScript(kVolumeScript);
  EXPECT_EQ(seven.GetCurrentVolume(), "40");
  EXPECT_EQ(two.GetCurrentVolume(), "");
  EXPECT_EQ(HooksRun(), (std::vector<std::string>{"GetCurrentVolume 7", "GetCurrentVolume 2"}));

  // A failing script answers empty text; the bridge logs the failure.
  EXPECT_EQ(eight.GetCurrentVolume(), "");
  EXPECT_TRUE(LoggedStarting("Script Run Error "));

  state_.settings.gScriptEnable = false;
  EXPECT_EQ(seven.GetCurrentVolume(), "");
  EXPECT_EQ(HooksRun().size(), 3u);
}

TEST_F(CustomPlayerScriptTest, TheScriptPerformsTheCommandsWithTheSlotNumber) {
  AddCustom(7);
  state_.gDefaultPlayer = 7;
  state_.gVRButtons = TestPhrases();
  // Each hook answers true, so VRAction goes on to call the player's own member as well; that
  // member does nothing, which leaves the hook as the sole effect.
  UseScript(HookScript({{"NextTrack", "true"},
                        {"PausePlayer", "true"},
                        {"LoadPlaylist", "true"},
                        {"ShufflePlaylist", "true"},
                        {"PlayPlaylist", "true"}}));
  // Three phrases make five hook lines: "next" and "pause" run one each, the playlist phrase runs
  // load, shuffle and play. The file name is the rest of the phrase plus the player's type, "jazz"
  // + ".m3u".
  for (const char* phrase : {"next", "pause", "play list jazz"}) {
    Host().VoiceCommand(phrase);
    VRAction(state_);
  }
  EXPECT_EQ(HooksRun(), (std::vector<std::string>{"NextTrack 7", "PausePlayer 7", "LoadPlaylist 7+jazz.m3u",
                                                  "ShufflePlaylist 7", "PlayPlaylist 7"}));
  // Nothing fails in the player itself.
  EXPECT_FALSE(LoggedStarting("VRAction"));

  // With scripting off nothing runs: the custom player's members do nothing.
  state_.settings.gScriptEnable = false;
  Host().VoiceCommand("next");
  VRAction(state_);
  EXPECT_EQ(HooksRun().size(), 5u);
  EXPECT_FALSE(LoggedStarting("VRAction"));
}

}  // namespace
}  // namespace kvo::runtime
