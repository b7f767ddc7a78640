#pragma once

#include <cstdint>
#include <string>

#include "players/basic_player.h"

namespace kvo {

class PlayerListener;

// The CDJ jukebox player (type 0). Not yet driven: the Slink-e commands, the
// program start and the host-device poll are not built, so commands do
// nothing. Its status members already work on the jukebox's record texts as
// the remote link stores them: the records are kept in template form and
// answered as records, the empty records when nothing is stored. Until the
// jukebox notification handler exists, those texts live in the object rather
// than in the one jukebox state that all CDJ objects share. Lacks SetVolume.
class CDJ final : public WithJukeboxCommands<NotYetDrivenPlayer> {
 public:
  explicit CDJ(PlayerListener& listener)
      : WithJukeboxCommands(PlayerType::CDJ, ".pla"), listener_(listener) {}

  // The playlist pointer in decimal.
  std::string PlaylistIndex() const override { return std::to_string(pointer_); }

  // Status word, NUL, pointer, NUL, empty text.
  Variant GetPlayerInfo() override;
  std::string GetPlayerStatus() override { return status_; }
  // The stored playlist text as a record, passed through the name cleaner;
  // the empty playlist record when none.
  Variant GetPlaylistStatus() override;
  // The stored current-track text as a record; the empty record when none.
  Variant GetCurrentStatus() override;
  // When scripting is on, the script's answer for this slot; else empty text.
  std::string GetCurrentVolume() override;

  // A non-empty text of exactly three fields sets status, pointer (when the
  // field is numeric) and cover name; any other text changes nothing.
  void SetPlayerInfo(const std::string& sText) override;
  void SetPlayerStatus(const std::string& sText) override { status_ = sText; }
  void SetPlaylistStatus(const std::string& sText) override;
  void SetCurrentStatus(const std::string& sText) override;
  void SetCurrentVolume(const std::string&) override {}

  const std::string& CoverName() const noexcept { return cover_name_; }

 private:
  PlayerListener& listener_;
  std::string status_;
  std::int16_t pointer_ = 0;
  std::string cover_name_;
  std::string playlist_text_;
  std::string current_text_;
};

}  // namespace kvo
