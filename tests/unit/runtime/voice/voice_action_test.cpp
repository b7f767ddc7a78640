/*
 * Follows a spoken phrase through VRAction to its effect on the default player. Say hands the
 * phrase to the host and runs VRAction, which picks a command from the phrase table, asks the
 * script hook if scripting is on, and then calls the player's member. Tests read the outcome from
 * the recording player's `calls`, the "Hook" log lines and the spoken answers. These logs grow
 * during a test, so loops clear `calls` or compare with an earlier count.
 */
#include <gtest/gtest.h>

#include "runtime/voice/voice_commands.h"
#include "voice_fixture.h"

namespace kvo::runtime {
namespace {

// The scripts get this number as text, so the expected hook lines below spell out " 3" and must
// change along with it.
constexpr int kSlot = 3;

class VoiceActionTest : public VoiceFixture {
 protected:
  VoiceActionTest() : player_(AddPlayer(kSlot)) {
    state_.gDefaultPlayer = kSlot;
    state_.gVRButtons = TestPhrases();
  }

  void Say(const std::string& phrase) {
    Host().VoiceCommand(phrase);  // no event is registered: only the last phrase is kept
    VRAction(state_);
  }

  // The object belongs to the slot. Once a test replaces or resets that slot, this reference must
  // not be used.
  RecordingPlayer& player_;
};

// The eleven commands that offer a hook, then call the member of the same meaning.
const struct {
  // Hook and member carry the same name in each row. "custom", "play list" and "what is playing"
  // are absent because they follow other paths, tested further down.
  const char* phrase;
  const char* hook;
  const char* member;
} kHookedCommands[] = {
    {"wake up", "AwakenPlayer", "AwakenPlayer"},
    {"next", "NextTrack", "NextTrack"},
    {"go back", "PrevTrack", "PrevTrack"},
    {"stop", "StopPlayer", "StopPlayer"},
    {"play", "PlayPlayer", "PlayPlayer"},
    {"pause", "PausePlayer", "PausePlayer"},
    {"mute", "PlayerMuteToggle", "PlayerMuteToggle"},
    {"louder", "VolumeUp", "VolumeUp"},
    {"softer", "VolumeDown", "VolumeDown"},
    {"speaker one", "SetSpeaker1", "SetSpeaker1"},
    {"speaker two", "SetSpeaker2", "SetSpeaker2"},
};

TEST_F(VoiceActionTest, WithScriptingOffEachCommandCallsItsMember) {
  for (const auto& c : kHookedCommands) {
    player_.calls.clear();
    // The words around the phrase show that it is found anywhere in the spoken text, not just as
    // the whole of it.
    Say(std::string("Please ") + c.phrase + " now");
    EXPECT_EQ(player_.calls, std::vector<std::string>{c.member}) << c.phrase;
  }
  EXPECT_TRUE(Messages("kvoMusic").empty());
}

TEST_F(VoiceActionTest, WithScriptingOnTheHookGetsTheSlotAndDecides) {
  std::map<std::string, std::string> answers;
  for (const auto& c : kHookedCommands) answers[c.hook] = "true";
  // The answers are Lua source text: false and the number 0 veto the member, while true, the
  // number 1 and the string "True" let it run.
  answers["PausePlayer"] = "false";
  answers["NextTrack"] = "0";
  answers["VolumeUp"] = "\"True\"";
  answers["StopPlayer"] = "1";
  UseScript(HookScript(answers));

  for (const auto& c : kHookedCommands) {
    SCOPED_TRACE(c.phrase);
    player_.calls.clear();
    const std::size_t hooks_before = HooksRun().size();
    Say(c.phrase);
    // Must be an ASSERT: back() on an empty list in the next line would be undefined.
    ASSERT_EQ(HooksRun().size(), hooks_before + 1);
    EXPECT_EQ(HooksRun().back(), std::string(c.hook) + " 3");
    const bool vetoed = answers[c.hook] == "false" || answers[c.hook] == "0";
    EXPECT_EQ(player_.calls, vetoed ? std::vector<std::string>{} : std::vector<std::string>{c.member});
  }
}

// With scripting on, a command needs its hook: the failed call gives no approval, so the member is
// skipped and the error logged.
TEST_F(VoiceActionTest, AMissingHookVetoesTheMember) {
  UseScript("function Unrelated(p) return true end\n");
  Say("next");
  EXPECT_TRUE(player_.calls.empty());
  EXPECT_TRUE(LoggedStarting("Script Run Error "));
}

TEST_F(VoiceActionTest, CommandElevenRunsHookCustom1OnlyAndNeverAMember) {
  Say("custom");
  EXPECT_TRUE(player_.calls.empty());
  EXPECT_TRUE(HooksRun().empty());

  // Both hooks are defined so that the test would notice if custom2 ran too. The lower case
  // matters, as Lua names are case-sensitive.
  UseScript(HookScript({{"custom1", "true"}, {"custom2", "true"}}));
  Say("custom");
  EXPECT_EQ(HooksRun(), std::vector<std::string>{"custom1 3"});
  EXPECT_TRUE(player_.calls.empty());
}

TEST_F(VoiceActionTest, PlaylistCommandLoadsShufflesAndPlaysWithScriptingOff) {
  // Matching ignores case, but the playlist name keeps the case in which it was spoken.
  Say("Play List Jazz Classics");  // holds "play": the playlist still wins
  EXPECT_EQ(player_.calls,
            (std::vector<std::string>{"LoadPlaylist Jazz Classics.m3u", "ShufflePlaylist", "PlayPlaylist"}));

  player_.calls.clear();
  state_.settings.gAutoShuffle = false;
  player_.SetPlaylistType(".pla");
  Say("play list rock");
  EXPECT_EQ(player_.calls, (std::vector<std::string>{"LoadPlaylist rock.pla", "PlayPlaylist"}));
}

// A vetoed load ends the sequence before the other hooks are even asked. A vetoed shuffle skips
// only the shuffling, and PlayPlaylist still runs.
TEST_F(VoiceActionTest, PlaylistHooksGateEachStep) {
  UseScript(HookScript({{"LoadPlaylist", "false"}, {"ShufflePlaylist", "true"}, {"PlayPlaylist", "true"}}));
  Say("play list jazz");
  EXPECT_EQ(HooksRun(), std::vector<std::string>{"LoadPlaylist 3+jazz.m3u"});
  EXPECT_TRUE(player_.calls.empty());

  UseScript(HookScript({{"LoadPlaylist", "true"}, {"ShufflePlaylist", "false"}, {"PlayPlaylist", "true"}}));
  Say("play list jazz");
  EXPECT_EQ(player_.calls, (std::vector<std::string>{"LoadPlaylist jazz.m3u", "PlayPlaylist"}));
  const std::vector<std::string> hooks = HooksRun();
  ASSERT_GE(hooks.size(), 3u);
  // The log still holds the line from the first phrase, so only the last three are compared.
  EXPECT_EQ(std::vector<std::string>(hooks.end() - 3, hooks.end()),
            (std::vector<std::string>{"LoadPlaylist 3+jazz.m3u", "ShufflePlaylist 3", "PlayPlaylist 3"}));
}

TEST_F(VoiceActionTest, WhatIsPlayingIsAnsweredBySpeech) {
  // Built by count, because the literal "\0" would convert to an empty string.
  const std::string sep(1, '\0');
  // Counted from 0, field 0 is the playlist, 4 the artist, 5 the album and 6 the title. A record
  // of two fields has no title to name, hence the "unknown playlist" answer.
  const std::string record = "Evening" + sep + "2" + sep + "x" + sep + "y" + sep + "Miles Davis" + sep +
                             "Kind of Blue" + sep + "So What";
  const struct {
    const char* status;
    std::string record;
    const char* spoken;
  } cases[] = {
      {"playing", record, "Now Playing So What on Kind of Blue by Miles Davis"},
      {"paused", record, "Paused at So What on Kind of Blue by Miles Davis"},
      {"stopped", record, "Stopped in Playlist Evening"},
      {"sleeping", record, "Stopped in Playlist Evening"},
      {"playing", "Evening" + sep + "2", "playing with unknown playlist"},
      {"", record, "Don't know"},
      {"playing", "", "Don't know"},
  };
  for (const auto& c : cases) {
    player_.status = c.status;
    player_.record = c.record;
    Say("What is Playing");
    const std::vector<std::string> spoken = Spoken();
    ASSERT_FALSE(spoken.empty());
    EXPECT_EQ(spoken.back(), c.spoken) << c.status;
    EXPECT_TRUE(player_.calls.empty());  // "play" occurs in the question, but is not carried out
  }
  // Neighbouring cases expect the same sentence, so back() alone could pass on an old answer; the
  // total proves one answer per question.
  EXPECT_EQ(Spoken().size(), std::size(cases));
}

TEST_F(VoiceActionTest, UnknownPhrasesAndEmptyPhraseTablesDoNothing) {
  Say("good morning");
  // Empty text occurs in every phrase, so a plain substring search would match all fourteen
  // entries. Empty entries must count as not offered.
  state_.gVRButtons.assign(14, std::string());
  Say("play");
  EXPECT_TRUE(player_.calls.empty());
  EXPECT_TRUE(Spoken().empty());
  EXPECT_TRUE(Messages("kvoMusic").empty());
}

TEST_F(VoiceActionTest, AMemberThePlayerLacksIsLoggedAndNothingElseHappens) {
  // Takes over the default slot with a player that has no AwakenPlayer. The log line joins the
  // routine's name and error number 438, Visual Basic's "Object doesn't support this property or
  // method".
  auto& winamp = AddPlayer<RecordingWinampLikePlayer>(kSlot);
  Say("wake up");
  EXPECT_TRUE(LoggedStarting("VRAction438 "));
  EXPECT_TRUE(winamp.calls.empty());
}

TEST_F(VoiceActionTest, AnEmptyDefaultSlotIsLoggedAndNothingIsSpokenButDontKnow) {
  state_.slots.gPlayers[kSlot].reset();
  Say("next");
  // 91 is Visual Basic's "Object variable not set", raised here because the slot holds no player.
  EXPECT_TRUE(LoggedStarting("VRAction91 "));
  Say("what is playing");
  EXPECT_EQ(Spoken(), std::vector<std::string>{"Don't know"});
}

}  // namespace
}  // namespace kvo::runtime
