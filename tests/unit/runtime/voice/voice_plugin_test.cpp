#include <gtest/gtest.h>

#include "common/text.h"
#include "plugin/hspi.h"
#include "runtime/voice/voice_commands.h"
#include "voice_fixture.h"

namespace kvo::runtime {
namespace {

// The whole road: the settings give the phrases, the plug-in registers its
// events with the host, the host recognises a phrase and runs the matching
// event, whose action calls the plug-in's VREvent.
class VoicePluginTest : public VoiceFixture {
 protected:
  ~VoicePluginTest() override { plugin_.ShutdownIO(); }
  plugin::hspi plugin_;
};

TEST_F(VoicePluginTest, ARecognisedPhraseReachesTheDefaultPlayerThroughTheHostEvent) {
  Host().SaveINISetting("Corvane", "VRButton", Join(TestPhrases(), ","), "kvoMusic.ini");
  Host().SetPluginCall([&](const std::string& plugin, const std::string& member) {
    if (plugin == "kvoMusic" && member == "VREvent") plugin_.VREvent();
  });
  plugin_.RegisterCallback(Host());
  plugin_.InitIO(0);
  RuntimeState& state = plugin_.State();
  EXPECT_EQ(state.gVRButtons, TestPhrases());

  auto player = std::make_shared<RecordingPlayer>();
  state.slots.Put(state.gDefaultPlayer, player);
  BuildVREvents(state);
  ASSERT_EQ(Host().Tables().Events().size(), 1u);  // no browser playlists: only the control event

  player->status = "playing";
  const std::string sep(1, '\0');
  player->record = "Evening" + sep + "1" + sep + sep + sep + "Nina Simone" + sep + "Pastel Blues" + sep + "Sinnerman";
  Host().VoiceCommand("what is playing");
  Host().VoiceCommand("next");
  Host().VoiceCommand("good night");  // matches no grammar: no event runs
  EXPECT_EQ(Spoken(), std::vector<std::string>{"Now Playing Sinnerman on Pastel Blues by Nina Simone"});
  EXPECT_EQ(player->calls, std::vector<std::string>{"NextTrack"});
}

// The plug-in is given to the user script as "cv", its members also usable
// without the object's name, as the host's are.
TEST_F(VoicePluginTest, TheUserScriptCallsThePluginWithOrWithoutItsName) {
  test::WriteFile(home_ / "Scripts" / "kvoMusic" / "kvoMusicPlayer.txt",
                  "function PlayPlayer(slot)\n"
                  "  speak(GetProperty(slot, \"Name\") .. \" / \" .. cv.GetProperty(slot, \"Name\") .. \" / \" .. Name())\n"
                  "  return false\n"
                  "end\n");
  Host().SaveINISetting("Corvane", "VRButton", Join(TestPhrases(), ","), "kvoMusic.ini");
  plugin_.RegisterCallback(Host());
  plugin_.InitIO(0);
  RuntimeState& state = plugin_.State();
  state.settings.gScriptEnable = true;
  auto player = std::make_shared<RecordingPlayer>();
  player->SetName("Lounge");
  state.slots.Put(state.gDefaultPlayer, player);
  state.slots.gPlayerEnabled[state.gDefaultPlayer] = true;

  Host().VoiceCommand("play");
  VRAction(state);
  EXPECT_EQ(Spoken(), std::vector<std::string>{"Lounge / Lounge / kvoMusic"});
  EXPECT_TRUE(player->calls.empty());
  EXPECT_FALSE(LoggedStarting("Script Run Error"));
}

}  // namespace
}  // namespace kvo::runtime
