#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "common/event_loop.h"
#include "common/text.h"
#include "common/vb.h"
#include "platform/host/local_host.h"
#include "players/basic_player.h"
#include "runtime/runtime_state.h"
#include "runtime/script/user_script.h"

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
  return {"wake up",  "next",        "go back",     "stop", "play",      "pause",     "mute",
          "louder",   "softer",      "speaker one", "speaker two", "custom", "play list", "what is playing"};
}

// The plug-in's state on a real host stand-in over a fresh temporary host
// folder. The user script, when a test writes one, is loaded from the host
// folder's Scripts folder.
class VoiceFixture : public ::testing::Test {
 protected:
  VoiceFixture() {
    home_ = std::filesystem::temp_directory_path() /
            ("kvo-voice-" + std::to_string(std::random_device{}()) + "-" + std::to_string(::getpid()));
    host::LocalHost::CreateHostFolder(home_);
    loop_.SentQueue().BindToCurrentThread();
    host_ = std::make_unique<host::LocalHost>(home_, loop_, host::LocalHost::Options{false});
    state_.hs = host_.get();
    state_.gCallback = host_.get();
    state_.gIsHS2 = true;
    state_.gAppPath = home_.string();
    state_.gVRButtons.assign(14, std::string());
  }
  ~VoiceFixture() override {
    state_.gUserScript.reset();
    host_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(home_, ignored);
  }

  host::LocalHost& Host() { return *host_; }

  template <class P = RecordingPlayer>
  P& AddPlayer(int slot) {
    auto player = std::make_shared<P>();
    player->SetIndex(static_cast<std::int16_t>(slot));
    player->SetAvailable(true);
    state_.gPlayers[slot] = player;
    state_.gPlayerEnabled[slot] = true;
    if (slot > state_.gMaxPlayer) state_.gMaxPlayer = static_cast<std::int16_t>(slot);
    return *player;
  }

  // Writes the user script and loads it; scripting is switched on.
  void UseScript(const std::string& lua) {
    const auto file = home_ / "Scripts" / "kvoMusic" / "kvoMusicPlayer.txt";
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << lua;
    state_.gUserScript = std::make_unique<UserScript>(UserScriptSetup{home_ / "Scripts", host_.get(), nullptr, {}});
    state_.gUserScript->InitScript();
    state_.gScriptEnable = true;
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

  // The host log's lines as "source<TAB>message", without the time stamp.
  std::vector<std::string> LogLines() {
    std::ifstream in(Host().LogPath());
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
      const auto tab = line.find('\t');
      lines.push_back(tab == std::string::npos ? line : line.substr(tab + 1));
    }
    return lines;
  }

  // The messages of the lines with that source, in order.
  std::vector<std::string> Messages(const std::string& source) {
    std::vector<std::string> messages;
    for (const auto& line : LogLines()) {
      if (line.rfind(source + "\t", 0) == 0) messages.push_back(line.substr(source.size() + 1));
    }
    return messages;
  }

  std::vector<std::string> Spoken() { return Messages("Speak"); }
  std::vector<std::string> HooksRun() { return Messages("Hook"); }

  // A "kvoMusic" line whose message starts with `prefix`.
  bool LoggedStarting(const std::string& prefix) {
    for (const auto& message : Messages("kvoMusic")) {
      if (message.rfind(prefix, 0) == 0) return true;
    }
    return false;
  }

  std::filesystem::path home_;
  EventLoop loop_;
  std::unique_ptr<host::LocalHost> host_;
  RuntimeState state_;
};

}  // namespace kvo::runtime
