#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "common/field_text.h"
#include "players/basic_player.h"
#include "players/player_services.h"
#include "players/repeated_failures.h"

namespace kvo::db {
class Database;
}
namespace kvo::xap {
class Message;
}

namespace kvo {

class Slimp3Form;

// The SliMP3 network player (type 4). It never talks to its player: every
// command is an xAP message to the gateway that serves the player, addressed
// "KCSoft.SliMP3." and the program text (the gateway's instance, ":" and the
// player), sent through the plug-in's xAP window. The player's state arrives
// as messages the window routes to ReceiveMessage, is kept as received, and
// is published by each poll (GetPlayerInfo), which also looks the new track's
// cover up in the library. A SliMP3 player is always local: the status
// setters accept a text and change nothing.
//
// The playlist cache holds artist, album and title per playlist index (the
// gateway's, from 0) as the gateway answered them; it is filled by a
// read-ahead of at most 101 items per answer.
//
// Lacks SetVolume. Host thread only; no member raises an error: each logs
// its failing steps and goes on.
class SliMP3 final : public WithJukeboxCommands<BasicPlayer> {
 public:
  // The state as last received.
  struct Reported {
    std::string artist, album, title, duration, mode, index, path, tracks;
  };
  // One cached playlist item.
  struct CacheRow {
    std::string artist, album, track;
  };
  // Rows keyed by the index text as the gateway wrote it (so in text order).
  using PlaylistCache = std::map<std::string, CacheRow>;

  SliMP3(const PlayerServices& services, PlayerListener& listener);
  ~SliMP3() override;
  SliMP3(const SliMP3&) = delete;
  SliMP3& operator=(const SliMP3&) = delete;

  // ---- Properties.
  // The reported index at the last poll; "-1" before the first poll.
  std::string PlaylistIndex() const override { return std::to_string(playlist_position_); }

  // ---- Status (slimp3_status.cpp).
  Variant GetPlayerInfo() override;
  std::string GetPlayerStatus() override { return status_word_; }
  PlaylistStatus GetPlaylistStatus() override;
  Variant GetCurrentStatus() override;
  // The volume the gateway last reported, "50" until it reports one.
  std::string GetCurrentVolume() override { return volume_text_; }
  void SetPlayerInfo(const std::string&) override {}
  void SetPlayerStatus(const std::string&) override {}
  void SetPlaylistStatus(const std::string&) override {}
  void SetCurrentStatus(const std::string&) override {}
  void SetCurrentVolume(const std::string&) override {}

  // ---- Commands (slimp3_commands.cpp).
  void LoadPlayer() override;
  void LoadPlaylist(const std::string& sPlaylistName) override;
  void ClearPlaylist() override;
  Variant PlaylistAddTop(const std::string& filename) override;
  Variant PlaylistAddBottom(const std::string& filename) override;
  Variant PlaylistAddNext(const std::string& filename) override;
  void PlayPlaylistItem(std::int16_t iPlaylistIndex) override;
  void PlayPlayer() override;
  void PausePlayer() override;
  void StopPlayer() override;
  void NextTrack() override;
  void PrevTrack() override;
  void ShufflePlaylist() override;
  void LoopPlaylist() override;
  void PlayerMuteToggle() override;
  void VolumeUp() override;
  void VolumeDown() override;
  void AwakenPlayer() override;
  void SleepPlayer() override;

  // ---- xAP.
  // One message to the player's gateway address: the body "name=value,..."
  // split at every "," and each piece at "=" (nothing trimmed; text after a
  // second "=" dropped). A failing step is logged as "SendXap" and the next
  // runs: a piece without "=" is left out and the rest is sent.
  void SendXap(const std::string& message_class, const std::string& section, const std::string& body) override;
  // The state queries: mode, artist and title; all eleven when `quick` is
  // false, and on every tenth quick call and the first after a track change.
  void QueryCurrentInfo(bool quick) override;
  // Artist, title and album of one playlist index.
  void QueryNextTrack(const std::string& index) override;
  // Does nothing; here so that a call by name finds it.
  void SlimClient() override {}
  // Applies one received message (slimp3_received.cpp).
  void ReceiveMessage(const xap::Message& msg);
  // The gateway's address: "KCSoft.SliMP3." and the instance (the program
  // text up to its ":"), the source of its heartbeats.
  std::string GatewayAddress() const;
  // A heartbeat of the player's gateway, announcing its interval: the
  // gateway counts as gone once twice that passes without another. A
  // gateway that was gone is back: its state is asked for again.
  void GatewayHeartbeat(std::chrono::seconds interval);

  // ---- What tests and pages read.
  const Reported& ReportedState() const noexcept { return reported_; }
  const PlaylistCache& Cache() const noexcept { return cache_; }
  std::int32_t HighestCachedIndex() const noexcept { return highest_cached_index_; }
  const std::string& PlaylistName() const noexcept { return playlist_name_; }
  const std::string& CoverFile() const noexcept { return cover_file_; }
  const std::string& AlbumCDJID() const noexcept { return album_cdjid_; }
  const std::string& LengthText() const noexcept { return length_text_; }

 private:
  // Runs one step; a failure is logged as `message` and the member goes on.
  void Trapped(const std::string& message, const std::function<void()>& step) { services_.log.Trap(message, step); }
  // The xAP window; throws when the program has none.
  Slimp3Form& Window();
  void EnsureXapStarted();
  void SendQuery(const std::string& section, const std::string& body);
  void PlaylistAdd(const char* member, const std::string& filename, const char* position);

  void CreatePlaylistRecordset();
  void LoadSlimPlaylist(const std::string& start);
  void ReceiveTrackEvent(const xap::Message& msg);
  void ReceiveAnswer(const xap::Message& msg);
  void ReceivePlaylistAnswer(const std::string& query, const std::string& value, const std::string& index);
  void CacheDetail(const std::string& query, const std::string& value, const std::string& index);
  // The read-ahead of one item when the playlist reaches more than 100 items
  // beyond `index`.
  void ReadAhead(const std::string& index, bool only_below_tracks);

  // The poll's look at the heartbeats: a gateway whose heartbeat stopped
  // shows its player gone ("unloaded", no track), with one log line.
  void CheckHeartbeat();
  // The gateway is gone (its heartbeat stopped); the plug-in cannot start it.
  std::optional<std::string> ProgramGone() override;
  void TrackChanged(std::int32_t& stage);
  std::string LookUpCover();
  // The listing of the cached tracks, made anew once they changed.
  std::shared_ptr<const FieldText> BuildPlaylistListing();

  PlayerServices services_;
  // The poll's failures: the first of each written, its repeats counted.
  RepeatedFailures poll_failures_{services_.log};
  PlayerListener& listener_;
  std::unique_ptr<db::Database> library_connection_;
  std::unique_ptr<xap::Message> xap_message_;

  PlaylistCache cache_;
  std::int32_t highest_cached_index_ = -1;
  bool playlist_changed_ = false;

  std::string playlist_name_;
  std::string previous_title_, previous_artist_;
  std::string last_status_;
  std::string current_artist_, current_title_, current_index_, current_album_;
  std::string album_cdjid_;
  std::chrono::system_clock::time_point track_start_;
  std::string cover_file_;
  std::string length_text_;
  std::string status_word_;
  std::shared_ptr<const FieldText> playlist_listing_ = std::make_shared<const FieldText>();
  std::int32_t track_count_ = 0;  // as many as any playlist holds
  std::int32_t playlist_position_ = -1;
  std::string volume_text_ = "50";
  std::int16_t query_countdown_ = 0;
  Reported reported_;
  // When the gateway counts as gone unless it sends a heartbeat before;
  // none until its first heartbeat.
  std::optional<std::chrono::steady_clock::time_point> heartbeat_due_;
  bool gateway_gone_ = false;
};

}  // namespace kvo
