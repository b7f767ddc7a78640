/*
 * Checks how the local host passes events on. Log lines and voice commands are queued and reach
 * registered listeners only when the event loop is polled, while a matching voice command calls
 * the plug-in member named in an event's script at once. The fixture tests therefore open a host
 * on a temporary home folder, register listeners, act, and poll before they look at what was
 * recorded. Two table tests at the end try the grammar matcher and the script parser without a
 * host.
 */
#include <gtest/gtest.h>

#include <vector>

#include "common/event_loop.h"
#include "platform/host/local_host.h"
#include "support/temp_folder.h"

namespace kvo::host {
namespace {

class RecordingListener : public HostEventListener {
 public:
  // With a host given, the listener answers its first event with a log line, which becomes an
  // event of its own; without one it just records.
  explicit RecordingListener(LocalHost* host = nullptr) : host_(host) {}
  void HSEvent(const std::vector<Variant>& parms) override {
    // Recorded before the log call, so the size is 1 during the first event only; the event of the
    // listener's own line makes it 2 and ends the chain.
    events.push_back(parms);
    // A listener that logs must not be called back from inside its own call.
    if (host_ != nullptr && events.size() == 1) host_->writelog("Listener", "saw an event");
  }
  std::vector<std::vector<Variant>> events;

 private:
  // Not owned; null for a listener that only records.
  LocalHost* host_;
};

class HostEventsTest : public ::testing::Test {
 protected:
  std::unique_ptr<LocalHost> Open() {
    return std::make_unique<LocalHost>(home_, loop_, LocalHost::Options{.echo_log_to_stderr = false});
  }
  test::TempFolder folder_{"host"};
  std::filesystem::path home_ = folder_ / "home";  // made by the test or the host
  EventLoop loop_;
};

TEST_F(HostEventsTest, LogEventsReachListenersFromTheLoop) {
  auto hs = Open();
  RecordingListener listener(hs.get());
  RecordingListener voice_only;
  // The events that arrive for this registration carry 2 as their first value, not 3, so the two
  // numbers must not be taken for the same.
  hs->RegisterEventCB(3, &listener);
  hs->RegisterEventCB(kEventTypeVoice, &voice_only);
  hs->writelog("Track_File_Cmd", "next");
  EXPECT_TRUE(listener.events.empty());  // not inside writelog
  loop_.Poll();
  // The line the listener logs during the first poll may come in that poll or in the next, so only
  // "at least one" is certain here.
  ASSERT_GE(listener.events.size(), 1u);
  const auto& parms = listener.events[0];
  ASSERT_EQ(parms.size(), 4u);
  EXPECT_EQ(parms[0], Variant(std::int32_t{2}));
  EXPECT_EQ(parms[2], Variant("Track_File_Cmd"));
  EXPECT_EQ(parms[3], Variant("next"));
  loop_.Poll();
  ASSERT_EQ(listener.events.size(), 2u);  // its own log line, delivered later
  EXPECT_EQ(listener.events[1][2], Variant("Listener"));
  EXPECT_TRUE(voice_only.events.empty());
}

TEST_F(HostEventsTest, EventsOfBothGenerationsAndVoiceCommands) {
  auto hs = Open();
  const std::int32_t index = hs->NewEvent("kvoMusic Playlist");
  // The older call gives a 1-based index for GetEvent, while NewEventEx below gives the object
  // itself; both events end up in the one list walked afterwards.
  EXPECT_EQ(index, 1);
  auto playlist = hs->GetEvent(static_cast<std::int16_t>(index));
  playlist->Set("scripts", Variant("&hs.GetPlugins(\"kvoMusic\").VREvent()"));
  playlist->Set("vcmd", Variant("(play list)(Jazz|Rock)"));
  auto control = hs->NewEventEx("kvoMusic Control");
  control->Set("scripts", Variant("&hs.GetPlugins(\"kvoMusic\").VREvent()"));
  control->Set("vcmd", Variant("(next track|what is playing)"));
  auto walk = hs->GetEventEnumerator();
  std::vector<Variant> names;
  while (!walk->Finished()) names.push_back(walk->GetNext()->Get("Name"));
  EXPECT_EQ(names, (std::vector<Variant>{Variant("kvoMusic Playlist"), Variant("kvoMusic Control")}));

  std::vector<std::string> calls;
  hs->SetPluginCall([&](const std::string& plugin, const std::string& member) { calls.push_back(plugin + "." + member); });
  RecordingListener listener;
  hs->RegisterEventCB(kEventTypeVoice, &listener);

  hs->VoiceCommand("Next Track");
  EXPECT_EQ(hs->LastVoiceCommand(), "Next Track");
  // Checked before the loop runs: the plug-in is called from within VoiceCommand, whereas
  // listeners wait for Poll.
  EXPECT_EQ(calls, std::vector<std::string>{"kvoMusic.VREvent"});
  hs->VoiceCommand("play list jazz");
  EXPECT_EQ(calls.size(), 2u);
  hs->VoiceCommand("play list polka");  // the second group does not match
  hs->VoiceCommand("");
  EXPECT_EQ(calls.size(), 2u);
  loop_.Poll();
  // Four phrases were spoken and four arrive, the unmatched and the empty one too: listeners hear
  // what was said, not what matched.
  ASSERT_EQ(listener.events.size(), 4u);
  EXPECT_EQ(listener.events[0], (std::vector<Variant>{Variant(std::int32_t{1}), Variant("Next Track")}));
}

// The groups match in order, one alternative each, and must use up the whole phrase: "play list
// rocks" fails on the "s" left after "Rock". A short alternative must not end the search, so
// "(play|play list)" still takes "play list".
TEST(VoiceGrammarTest, Table) {
  struct Case {
    const char* grammar;
    const char* phrase;
    bool matches;
  } cases[] = {
      {"(play|stop)", "  STOP ", true},
      {"(play|stop)", "please stop", false},  // a recogniser hears only its grammar's sentences
      {"(play|stop)", "pause", false},
      {"(play|play list)", "play list", true},
      {"(play list)(Jazz|Rock and Roll)", "play list rock and roll", true},
      {"(play list)(Jazz|Rock)", "play list rocks", false},
      {"(play list)(Jazz|Rock)", "play list rock", true},
      {"(play list)(Jazz|Rock)", "play list", false},
      {"", "anything", false},
      {"(|)", "anything", false},
  };
  for (const Case& c : cases) EXPECT_EQ(VoiceGrammarMatches(c.grammar, c.phrase), c.matches) << c.grammar << " / " << c.phrase;
}

TEST(PluginCallActionTest, Table) {
  std::string plugin;
  std::string member;
  EXPECT_TRUE(ParsePluginCallAction("&hs.GetPlugins(\"kvoMusic\").IsSpeakingEvent()", plugin, member));
  EXPECT_EQ(plugin, "kvoMusic");
  EXPECT_EQ(member, "IsSpeakingEvent");
  // Each of these misses the accepted form in one way: no parentheses after the member, no leading
  // "&", no call at all, an empty plug-in name, an argument in the call.
  for (const char* other : {"&hs.GetPlugins(\"kvoMusic\").VREvent", "hs.GetPlugins(\"x\").VREvent()", "music.txt",
                            "&hs.GetPlugins(\"\").VREvent()", "&hs.GetPlugins(\"x\").VREvent(1)"}) {
    EXPECT_FALSE(ParsePluginCallAction(other, plugin, member)) << other;
  }
}

}  // namespace
}  // namespace kvo::host
