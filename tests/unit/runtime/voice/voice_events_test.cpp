/*
 * Checks how BuildVREvents turns the phrase table and the playlist selection into two host events,
 * one for control commands and one for playlists. The fixture puts a .m3u player into slot 0 and
 * fills the selection with mixed types; a test then sets phrases, builds, and reads the events
 * back through Event and Field. Several tests build more than once, because a later build updates
 * the events already there instead of adding new ones. The selection keeps the filter of the last
 * build, which matters when a test changes it in between.
 */
#include <gtest/gtest.h>

#include "library/library_lookups.h"
#include "runtime/voice/voice_commands.h"
#include "voice_fixture.h"

namespace kvo::runtime {
namespace {

class VoiceEventsTest : public VoiceFixture {
 protected:
  VoiceEventsTest() {
    AddPlayer(0);
    state_.settings.gBrowserPlaylists = library::EmptyPlaylistSelection();
    // The types have no leading dot, unlike the player's ".m3u", and the third is in capitals.
    // Expecting both jazz and Blues therefore also tests that the comparison ignores case.
    state_.settings.gBrowserPlaylists.Append({db::Value("jazz"), db::Value("m3u")});
    state_.settings.gBrowserPlaylists.Append({db::Value("cdj rock"), db::Value("pla")});
    state_.settings.gBrowserPlaylists.Append({db::Value("Blues"), db::Value("M3U")});
  }

  // Compares the name exactly, case included, so a test must ask for the spelling under which the
  // event was created. Events without a name are passed over.
  const host::EventRecord* Event(const std::string& name) {
    for (const auto& event : Host().Tables().Events()) {
      const auto found = event.fields.find("Name");
      if (found != event.fields.end() && ToText(found->second) == name) return &event;
    }
    return nullptr;
  }

  std::string Field(const std::string& event_name, const std::string& field) {
    const host::EventRecord* event = Event(event_name);
    // Keeps a missing event apart from a missing field, which gives empty text.
    if (event == nullptr) return "<none>";
    const auto found = event->fields.find(field);
    return found == event->fields.end() ? std::string() : ToText(found->second);
  }
};

// The playlists are there, but without a phrase to introduce them they make no event either.
TEST_F(VoiceEventsTest, AllPhrasesEmptyMakeNoEvent) {
  BuildVREvents(state_);
  EXPECT_TRUE(Host().Tables().Events().empty());
  EXPECT_TRUE(Messages("kvoMusic").empty());
}

class VoiceEventsBothHosts : public VoiceEventsTest, public ::testing::WithParamInterface<bool> {};

TEST_P(VoiceEventsBothHosts, MakesTheControlAndPlaylistEventsWithTheirFields) {
  // The expected events are the same for both values.
  state_.gIsHS2 = GetParam();
  state_.gVRButtons = TestPhrases();
  state_.gVRButtons[2].clear();  // "Previous" not offered
  BuildVREvents(state_);

  ASSERT_EQ(Host().Tables().Events().size(), 2u);
  // The playlist event is made before the control event, so it comes first in the host's table.
  EXPECT_EQ(ToText(Host().Tables().Events()[0].fields.at("Name")), "kvoMusic Playlist");
  // Phrases stand in table order. The cleared one leaves no empty alternative, and "play list" is
  // missing because it belongs to the other event.
  EXPECT_EQ(Field("kvoMusic Control", "vcmd"),
            "(wake up|next|stop|play|pause|mute|louder|softer|speaker one|speaker two|custom|what is playing)");
  EXPECT_EQ(Field("kvoMusic Playlist", "vcmd"), "(play list)(jazz|Blues)");
  for (const char* name : {"kvoMusic Control", "kvoMusic Playlist"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(Field(name, "Group"), "kvoMusic");
    EXPECT_EQ(Field(name, "scripts"), "&hs.GetPlugins(\"kvoMusic\").VREvent()");
    EXPECT_EQ(Field(name, "ev_abs_time"), "7");
    EXPECT_EQ(Field(name, "misc"), "16392");
    EXPECT_EQ(Field(name, "misc2"), "9");
  }
  // The playlist list stays filtered by the default player's type.
  EXPECT_EQ(state_.settings.gBrowserPlaylists.RecordCount(), 2u);
  // The host's matching finds the plug-in's grammar.
  EXPECT_TRUE(host::VoiceGrammarMatches(Field("kvoMusic Playlist", "vcmd"), "play list blues"));
}

INSTANTIATE_TEST_SUITE_P(Generations, VoiceEventsBothHosts, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Newer" : "Older"; });

TEST_F(VoiceEventsTest, NoPlaylistEventWithoutItsPhraseOrWithoutPlaylistsOfTheType) {
  state_.gVRButtons = TestPhrases();
  state_.gVRButtons[12].clear();
  BuildVREvents(state_);
  EXPECT_EQ(Event("kvoMusic Playlist"), nullptr);
  EXPECT_NE(Event("kvoMusic Control"), nullptr);

  state_.gVRButtons[12] = "play list";
  // No playlist in the selection has this type, so there would be nothing to choose from after
  // "play list".
  state_.slots.gPlayers[0]->SetPlaylistType(".wpl");
  BuildVREvents(state_);
  EXPECT_EQ(Event("kvoMusic Playlist"), nullptr);

  state_.slots.gPlayers[0]->SetPlaylistType(".pla");  // a jukebox's playlists
  BuildVREvents(state_);
  EXPECT_EQ(Field("kvoMusic Playlist", "vcmd"), "(play list)(cdj rock)");
}

TEST_F(VoiceEventsTest, AnExistingEventKeepsItsFieldsAndOnlyItsGrammarIsReplaced) {
  // The name differs in case from the plug-in's own, yet the build must find this event and not
  // add a second one.
  host::EventRecord& mine = Host().Tables().NewEvent("KVOMUSIC control");
  mine.fields["Group"] = Variant("My voice");
  mine.fields["misc"] = Variant(std::int32_t{5});
  mine.fields["vcmd"] = Variant("(old)");
  // Set in reverse on purpose: the grammar follows the index, giving "(stop|play)", not the order
  // of assignment.
  state_.gVRButtons[4] = "play";
  state_.gVRButtons[3] = "stop";
  BuildVREvents(state_);

  ASSERT_EQ(Host().Tables().Events().size(), 1u);
  EXPECT_EQ(Field("KVOMUSIC control", "vcmd"), "(stop|play)");
  EXPECT_EQ(Field("KVOMUSIC control", "Group"), "My voice");
  EXPECT_EQ(Field("KVOMUSIC control", "misc"), "5");
  // Empty because the field was never there: the build does not fill in missing fields of an event
  // it finds.
  EXPECT_EQ(Field("KVOMUSIC control", "ev_abs_time"), "");
}

TEST_F(VoiceEventsTest, EmptiedPhrasesLeaveTheGrammarButTheEventStays) {
  state_.gVRButtons = TestPhrases();
  BuildVREvents(state_);
  state_.gVRButtons.assign(14, std::string());
  state_.gVRButtons[1] = "next";
  BuildVREvents(state_);
  EXPECT_EQ(Field("kvoMusic Control", "vcmd"), "(next)");

  // With no phrase left, the build touches neither event, so each keeps the grammar from the last
  // build that had phrases for it: "(next)" from the second and the playlists from the first.
  state_.gVRButtons.assign(14, std::string());
  BuildVREvents(state_);
  EXPECT_EQ(Host().Tables().Events().size(), 2u);
  EXPECT_EQ(Field("kvoMusic Control", "vcmd"), "(next)");
  EXPECT_EQ(Field("kvoMusic Playlist", "vcmd"), "(play list)(jazz|Blues)");
}

TEST_F(VoiceEventsTest, ANewPlaylistReachesTheGrammarAtTheNextBuild) {
  state_.gVRButtons[12] = "play list";
  BuildVREvents(state_);
  state_.settings.gBrowserPlaylists.Append({db::Value("bebop"), db::Value("m3u")});
  // The first build left the selection filtered to the player's type. Clearing that shows the next
  // build sets its own filter: "cdj rock" stays out and "bebop" joins at the end.
  state_.settings.gBrowserPlaylists.ClearFilter();
  BuildVREvents(state_);
  EXPECT_EQ(Field("kvoMusic Playlist", "vcmd"), "(play list)(jazz|Blues|bebop)");
  EXPECT_EQ(Event("kvoMusic Control"), nullptr);
}

// Making the playlist grammar needs the player's type, so it fails with error 91 before any
// playlist event exists. The error is logged there and does not stop the control event, which
// needs only phrases.
TEST_F(VoiceEventsTest, AMissingDefaultPlayerIsLoggedAndTheControlEventIsStillMade) {
  state_.slots.gPlayers[0].reset();
  state_.gVRButtons = TestPhrases();
  BuildVREvents(state_);
  EXPECT_TRUE(LoggedStarting("MakeVRPlaylist91 "));
  EXPECT_EQ(Event("kvoMusic Playlist"), nullptr);
  EXPECT_NE(Event("kvoMusic Control"), nullptr);
}

}  // namespace
}  // namespace kvo::runtime
