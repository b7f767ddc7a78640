#pragma once

// The player of a remote slot: the slot set-up puts it in front of the kind's
// own player when the program path names another computer. It sends the
// command members that the remote server performs (remote::kMembers) to the
// remote link by name (with the field separator and the argument where the
// member takes one), except those its kind lists as not forwarded; everything else (properties,
// status members, the members the server does not perform, and the kind's
// exceptions) runs on the kind's own player, which answers its status from
// the copies the link stores through the status setters.
//
// LoadPlayer and LoadPlaylist make sure the slot's connection is on its way
// first; a playlist name that would leave the playlist folder is refused (one
// log line) before it is sent. A load sent waits for its server's answer
// (which the host cannot foresee where it cannot look into the playlist
// folder): until it comes the slot waits (Waits), and the commands given
// meanwhile wait in the slot's door, in their order, with the caller's own
// effects of the load (AfterLoad). A server that loaded it gives the kind's
// player the playlist's name, and the commands go out; one that loaded
// nothing (its answer says why, in the one line the link logs) leaves the
// slot's name and state as they were: the commands that played, shuffled or
// named the new playlist are dropped, the others go out. An answer that
// cannot come any more (a later frame was answered, or the link gave the
// frame up) counts as loaded. A command held longer than the link sends its
// own again (its resend window) is not sent (WhyNotCarriedOut): the door
// names what it dropped in one line.
//
// For a kind whose playing lives in its server's program (`resumes`), the
// forwarder keeps what the slot was told to play (SlotResume): when the
// server's first answer after the connection came up again says it holds
// nothing, the playlist is restored with the item and the transport state
// the slot had, which the server puts it at as it loads it (nothing plays
// that the slot was not playing), unless another client gave the slot
// something since the server came back; once the server's player is there
// (or, should it not be, once it was put there with the commands given
// meanwhile), one log line says it is back; a server that played on says so in its first answer to the
// program's next run, and one line says the slot is back. Until it is there, the kind's player keeps its copies, so the
// slot shows what it played. A load its server answered as loaded counts
// as played on that connection: a server that ends while its player's
// program starts with it (before it answered that it plays it) is given it
// again too. What the slot was given is kept by the
// program (PlayerServices::kept_slots): the slot's next forwarder, in
// this run or the program's next one, gives it again in the same way. Host
// thread only.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "players/basic_player.h"
#include "players/forwarding_player.h"
#include "players/player_services.h"
#include "players/slot_resume.h"
#include "remote_protocol/members.h"

namespace kvo {

class RemoteForwarder final : public ForwardingPlayer {
 public:
  // Takes the kind's player; from now on that player's Self() is this.
  RemoteForwarder(std::shared_ptr<BasicPlayer> player, const PlayerServices& services,
                  std::span<const std::string_view> not_forwarded, bool resumes = false);
  // The kind's player, if still held elsewhere, is its own Self() again.
  ~RemoteForwarder() override;
  RemoteForwarder(const RemoteForwarder&) = delete;
  RemoteForwarder& operator=(const RemoteForwarder&) = delete;

  void SetPlayerInfo(const std::string& sText) override;
  void SetPlayerStatus(const std::string& sText) override {
    if (!Holding()) Own().SetPlayerStatus(sText);
  }
  void SetPlaylistStatus(const std::string& sText) override {
    if (!Holding()) Own().SetPlaylistStatus(sText);
  }
  void SetCurrentStatus(const std::string& sText) override {
    if (!Holding()) Own().SetCurrentStatus(sText);
  }
  void SetCurrentVolume(const std::string& sText) override {
    if (!Holding()) Own().SetCurrentVolume(sText);
  }

  void LoadPlayer() override;
  void UnloadPlayer() override;
  void LoadPlaylist(const std::string& sPlaylistName) override;
  // Its server reads the file: the name is sent, as LoadPlaylist.
  void LoadFoundPlaylist(const PlaylistFound& found) override { LoadPlaylist(found.file_name); }
  void SavePlaylist(const std::string& sFileName) override;
  void ClearPlaylist() override;
  Variant PlaylistAddTop(const std::string& filename) override;
  Variant PlaylistAddBottom(const std::string& filename) override;
  Variant PlaylistAddNext(const std::string& filename) override;
  void PlayPlaylist() override;
  void PlayPlaylistItem(std::int16_t iPlaylistIndex) override;
  void PlayPlayer() override;
  void PausePlayer() override;
  void StopPlayer() override;
  void NextTrack() override;
  void PrevTrack() override;
  void ShufflePlaylist() override;
  void LoopPlaylist() override;
  void VolumeUp() override;
  void VolumeDown() override;

  void Search(const std::string& sQuery) override;

  // The server's result of the restore (kRestorePlaylist): one it refused
  // ends the resume (one log line), and the slot shows what it answers. One
  // whose load failed (no result; the reply's log text says why, as a file
  // gone meanwhile) ends it too: the slot holds nothing loaded and shows no
  // track or playlist (one log line), and the answer is true, for the caller
  // to name the player on no playlist device.
  bool RestoreAnswered(const std::string& result) override;
  // Ends a load that waits for its answer, as said above.
  void LoadAnswered(const std::string& result) override;

  // A load waits for its server's answer.
  bool Waits() const override { return awaited_load_.has_value() || Own().Waits(); }
  // The load that waits for its server's answer: a newer one goes out at
  // once, its server's door replaces it there, and its answer ends no wait.
  std::optional<LoadTakenBack> LoadToTakeBack(const PlaylistFound& newer) override;
  void TakeBackLoad() override;
  void SetEntrance(SlotEntrance* entrance) override;
  std::optional<std::string> WhyNotCarriedOut(std::chrono::system_clock::time_point given) const override;

 private:
  bool Forwards(std::string_view member) const noexcept;
  // Sends the member without argument; true when it was forwarded.
  bool Send(const remote::Member& member);
  // Sends the member with its argument; true when it was forwarded.
  bool SendWith(const remote::Member& member, const std::string& argument);
  // The server is being given the playlist again: the copies stay.
  bool Holding() const noexcept { return resume_ && resume_->Resuming(); }
  // Gives the server the playlist the slot played again.
  void Restore();
  // Puts the playlist the server plays again at the slot's item and state.
  void Place();
  // Notes what a call of `member` told the slot (its row's `kept`; `item`
  // for one that plays an item), and keeps it.
  void Note(const remote::Member& member, std::int16_t item = 0);
  // Notes that the slot holds the playlist loaded, and keeps it.
  void NoteLoaded(const std::string& playlist);
  // Gives what the slot plays to the program's kept remote slots.
  void KeepWhatItPlays();

  // The server loaded the playlist (or will have): the slot notes it, and
  // the kind's player takes its name. `loaded_on`: the connection (its
  // link-ups) on which the server answered that it loaded it; 0: not known.
  void Loaded(const std::string& sPlaylistName, std::uint32_t loaded_on = 0);
  // The awaited load's answer came, or cannot come any more: the door lets
  // the commands held go out in order.
  void EndAwaitedLoad(bool loaded, std::uint32_t loaded_on = 0);

  PlayerServices services_;
  std::span<const std::string_view> not_forwarded_;
  std::optional<SlotResume> resume_;         // for a kind whose playing lives in its server
  std::optional<std::string> awaited_load_;  // the playlist whose load waits for the server's answer
  int answers_of_loads_taken_back_ = 0;      // answers still to come of loads taken back (TakeBackLoad)
  SlotEntrance* entrance_ = nullptr;         // the slot's door
  // What the slot recalled was given in the program's earlier run: the
  // server's first answer says whether it played on.
  bool earlier_run_ = false;
};

}  // namespace kvo
