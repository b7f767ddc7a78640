#include <gtest/gtest.h>

#include "common/text.h"
#include "runtime/hspi.h"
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
  hspi plugin_;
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
  state.gPlayers[state.gDefaultPlayer] = player;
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

}  // namespace
}  // namespace kvo::runtime
