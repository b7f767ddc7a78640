#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/text.h"
#include "common/vb.h"
#include "platform/host/local_host.h"
#include "players/basic_player.h"
#include "runtime/runtime_state.h"
#include "runtime/script/user_script.h"
#include "support/files.h"
#include "support/host_fixture.h"

namespace kvo::runtime {

// A player that records the members called on it and answers the status the
// test gives. With jukebox commands unless `winamp_like` (then AwakenPlayer
// and the other jukebox commands are missing, as in the Winamp kind).
template <class Base>
class RecordingPlayerOf : public Base {
 public:
  RecordingPlayerOf() : Base(PlayerType::Custom, ".m3u") {}

  std::string GetPlayerStatus() override { return status; }
  Variant GetCurrentStatus() override { return record.empty() ? Variant() : Variant(record); }
  void LoadPlaylist(const std::string& name) override { calls.push_back("LoadPlaylist " + name); }
  void PlayPlaylist() override { calls.push_back("PlayPlaylist"); }
  void PlayPlayer() override { calls.push_back("PlayPlayer"); }
  void PausePlayer() override { calls.push_back("PausePlayer"); }
  void StopPlayer() override { calls.push_back("StopPlayer"); }
  void NextTrack() override { calls.push_back("NextTrack"); }
  void PrevTrack() override { calls.push_back("PrevTrack"); }
  void ShufflePlaylist() override { calls.push_back("ShufflePlaylist"); }
  void PlayerMuteToggle() override { calls.push_back("PlayerMuteToggle"); }
  void VolumeUp() override { calls.push_back("VolumeUp"); }
  void VolumeDown() override { calls.push_back("VolumeDown"); }
  void SetSpeaker1() override { calls.push_back("SetSpeaker1"); }
  void SetSpeaker2() override { calls.push_back("SetSpeaker2"); }
  void Custom1() override { calls.push_back("Custom1"); }
  void Custom2() override { calls.push_back("Custom2"); }

  std::string status;
  std::string record;
  std::vector<std::string> calls;
};

class RecordingPlayer final : public RecordingPlayerOf<WithJukeboxCommands<BasicPlayer>> {
 public:
  void AwakenPlayer() override { calls.push_back("AwakenPlayer"); }
};
using RecordingWinampLikePlayer = RecordingPlayerOf<BasicPlayer>;

// The phrases of the fourteen voice commands used throughout the tests.
inline std::vector<std::string> TestPhrases() {
  return {"wake up", "next", "go back", "stop", "play", "pause", "mute",
          "louder", "softer", "speaker one", "speaker two", "custom", "play list", "what is playing"};
}

// The plug-in's state on a real host stand-in over a fresh temporary host
// folder. The user script, when a test writes one, is loaded from the host
// folder's Scripts folder.
class VoiceFixture : public test::HostFixture {
 protected:
  VoiceFixture() {
    state_.host.Attach(&Host(), &Host());
    state_.gIsHS2 = true;
    state_.settings.gAppPath = home_.string();
    state_.gVRButtons.assign(14, std::string());
  }
  ~VoiceFixture() override { state_.gUserScript.reset(); }

  template <class P = RecordingPlayer>
  P& AddPlayer(int slot) {
    auto player = std::make_shared<P>();
    player->SetIndex(static_cast<std::int16_t>(slot));
    player->SetAvailable(true);
    state_.slots.Put(slot, player);
    state_.slots.gPlayerEnabled[slot] = true;
    if (slot > state_.slots.gMaxPlayer) state_.slots.gMaxPlayer = static_cast<std::int16_t>(slot);
    return *player;
  }

  // Writes the user script and loads it; scripting is switched on.
  void UseScript(const std::string& lua) {
    test::WriteFile(home_ / "Scripts" / "kvoMusic" / "kvoMusicPlayer.txt", lua);
    state_.gUserScript = std::make_unique<UserScript>(UserScriptSetup{home_ / "Scripts", &Host(), nullptr, {}});
    state_.gUserScript->InitScript();
    state_.settings.gScriptEnable = true;
  }

  // A user script whose hooks log "Hook<TAB>NAME PARAMETER" (Chr(0) shown as
  // "+") and answer as given (a Lua expression).
  static std::string HookScript(const std::map<std::string, std::string>& answers) {
    std::string lua;
    for (const auto& [hook, answer] : answers) {
      lua += "function " + hook + "(p)\n  hs.writelog(\"Hook\", \"" + hook +
             " \" .. (string.gsub(p, \"\\0\", \"+\")))\n  return " + answer + "\nend\n";
    }
    return lua;
  }

  std::vector<std::string> Spoken() { return Messages("Speak"); }
  std::vector<std::string> HooksRun() { return Messages("Hook"); }

  // A "kvoMusic" line whose message starts with `prefix`.
  using test::HostFixture::LoggedStarting;
  bool LoggedStarting(const std::string& prefix) const { return LoggedStarting("kvoMusic", prefix); }

  RuntimeState state_;
};

}  // namespace kvo::runtime
