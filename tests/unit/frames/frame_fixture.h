/*
 * Provides the player double and the fixture that frame tests build on. FrameFixture fills state_
 * with two RecordingPlayers and with settings lists holding one entry for each of four screen
 * sizes. The tests hold the same player objects as the slots do, so they can set a status before a
 * request and read the recorded calls after it. Scripting needs a separate call to UseScript, made
 * before the request that should run a hook.
 */
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "runtime/script/user_script.h"
#include "unit/web/web_fixture.h"

namespace kvo::frames {

using web::Record;

// A player that records the members called on it. Like a Winamp player it
// lacks the jukebox members (ExplodeAlbum, SleepPlayer, ...) unless
// `jukebox` is set.
class RecordingPlayer : public BasicPlayer {
 public:
  RecordingPlayer(std::string icon, std::string playlist_type)
      : BasicPlayer(PlayerType::Custom, std::move(playlist_type)) {
    SetIcon(std::move(icon));
    // The apostrophe and the quotes are deliberate: pages put this path into an attribute and have
    // to escape it, as the player icons test checks.
    SetExecutableFile("/opt/player's \"x\".exe");
  }
  // The getters return plain fields, so a test decides what a page sees by assigning them; nothing
  // a page calls changes these fields.
  std::string GetPlayerStatus() override { return status; }
  PlaylistStatus GetPlaylistStatus() override { return PlaylistStatus(playlist); }
  Variant GetCurrentStatus() override { return Variant(current); }
  std::string GetCurrentVolume() override { return volume; }

  void LoadPlayer() override { calls.push_back("LoadPlayer"); }
  void UnloadPlayer() override { calls.push_back("UnloadPlayer"); }
  // Here and in PlayPlaylistItem the argument is recorded too, as in "PlayPlaylistItem 3"; other
  // members leave just their name.
  void LoadPlaylist(const std::string& name) override { calls.push_back("LoadPlaylist " + name); }
  void PlayPlaylist() override { calls.push_back("PlayPlaylist"); }
  void PlayPlaylistItem(std::int16_t item) override { calls.push_back("PlayPlaylistItem " + std::to_string(item)); }
  void PlayPlayer() override { calls.push_back("PlayPlayer"); }
  void PausePlayer() override { calls.push_back("PausePlayer"); }
  void StopPlayer() override { calls.push_back("StopPlayer"); }
  void NextTrack() override { calls.push_back("NextTrack"); }
  void PrevTrack() override { calls.push_back("PrevTrack"); }
  void ShufflePlaylist() override { calls.push_back("ShufflePlaylist"); }
  void LoopPlaylist() override { calls.push_back("LoopPlaylist"); }
  void PlayerMuteToggle() override { calls.push_back("PlayerMuteToggle"); }
  void VolumeUp() override { calls.push_back("VolumeUp"); }
  void VolumeDown() override { calls.push_back("VolumeDown"); }
  void SetSpeaker() override { calls.push_back("SetSpeaker"); }
  void ExplodeAlbum() override { Jukebox("ExplodeAlbum"); }
  void CondenseAlbum() override { Jukebox("CondenseAlbum"); }
  void AwakenPlayer() override { Jukebox("AwakenPlayer"); }
  void SleepPlayer() override { Jukebox("SleepPlayer"); }

  std::string status = "stopped";
  std::string playlist;
  std::string current;
  std::string volume = "50";
  // Read at each call, so it can be changed after construction; the fixture turns it on for pla_
  // only.
  bool jukebox = false;
  // Grows in call order and is never emptied here, so a test that makes several requests clears it
  // in between.
  std::vector<std::string> calls;

 private:
  void Jukebox(const std::string& member) {
    // Thrown before anything is recorded, so a refused call leaves no trace in calls.
    if (!jukebox) throw VbError(kErrNoSuchMember, "Object doesn't support this property or method");
    calls.push_back(member);
  }
};

// The plug-in state over the host stand-in with two recording players:
// slot 0 a ".pla" (jukebox) player, slot 1 a ".m3u" one; the client uses
// slot 1 unless a test says otherwise.
class FrameFixture : public web::WebFixture {
 protected:
  FrameFixture() {
    pla_ = std::make_shared<RecordingPlayer>("cdj.gif", ".pla");
    // The slot and the fixture share ownership of one object, so changes made through pla_ are
    // seen by the pages.
    state_.slots.Put(0, pla_);
    m3u_ = std::make_shared<RecordingPlayer>("Winamp.gif", ".m3u");
    state_.slots.Put(1, m3u_);
    pla_->jukebox = true;
    state_.slots.gPlayerEnabled[0] = state_.slots.gPlayerEnabled[1] = true;
    state_.slots.gPlayerTotal = 2;
    state_.settings.gImgPath = "/kvoMusic/images/";
    state_.settings.gButPath = "/kvoMusic/buttons/";
    state_.settings.gNumPath = "/kvoMusic/numbers/";
    // The row and column lists are indexed by screen size, 0 to 3: size 3 takes 130 here, 401 for
    // the cover row and 1020 for the screen width.
    state_.settings.gRowLinks = {"90", "110", "130", "130"};
    state_.settings.gRowPlaylist = {"45", "45", "45", "55"};
    state_.settings.gRowPlayitem = {"45", "45", "45", "55"};
    state_.settings.gRowCover = {"211", "251", "291", "401"};
    state_.settings.gRowButton = {"105", "105", "105", "105"};
    state_.settings.gColScreen = {"625", "720", "800", "1020"};
    state_.settings.gFontSize = {"0", "0", "0", "1"};
    state_.settings.gButtonSizeAttr = {" width='60' height='60' ", " width='60' height='60' ", " width='60' height='60' ",
                                       " width='60' height='60' "};
    state_.settings.gButtonCount = 9;
    // Maps the address the test requests come from to slot 1, which is why page tests adjust m3u_.
    state_.web.gClientPlayers["10.0.0.5"] = 1;
  }

  // Turns scripting on with a user script of the given Lua text.
  void UseScript(const std::string& lua) {
    const auto folder = home_ / "Scripts" / "kvoMusic";
    std::filesystem::create_directories(folder);
    // Written before the UserScript is created and initialised. The temporary stream closes at the
    // end of the statement, so the whole text is on disk by then, and a second call overwrites the
    // earlier script.
    std::ofstream(folder / "kvoMusicPlayer.txt") << lua;
    state_.gUserScript = std::make_unique<runtime::UserScript>(
        runtime::UserScriptSetup{home_ / "Scripts", &Host(), nullptr, {}, std::chrono::milliseconds(500)});
    state_.gUserScript->InitScript();
    // Has to be on for the hooks to be asked; a test that wants scripting off again resets it
    // itself.
    state_.settings.gScriptEnable = true;
  }

  std::shared_ptr<RecordingPlayer> pla_;
  std::shared_ptr<RecordingPlayer> m3u_;
};

// The number of times `part` occurs in `text`.
inline int Count(const std::string& text, const std::string& part) {
  int n = 0;
  // Advances by one character, so overlapping matches count: "aa" occurs twice in "aaa".
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

}  // namespace kvo::frames
