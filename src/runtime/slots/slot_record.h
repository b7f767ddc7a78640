#pragma once

// The house's one record of what every slot was given, local or remote, of
// every kind: its player program, the playlist, the position (as the slot's
// player-info record gives it) and the status, so that each slot comes back
// on its item and in its state after any part restarts. A remote slot's
// forwarder keeps its entry (RemoteForwarder, through KeptRemoteSlots); a
// local slot's entry is kept by the slot's comeback (slot_comeback.h) from
// its loads and polls. The file, Data/kvoMusic/kvoMusicRemoteSlots.ini (its
// name from the time it kept only the remote slots, whose entries it reads
// as before), has a section "Slot N" a slot with the keys Program,
// Playlist, Position and Status; it is written whole (beside, then renamed)
// when what a slot was given changes.
//
// An entry is taken only when it can be given again: its section names a
// slot, its playlist is a name inside the playlist folders, its position a
// whole number of a playlist's range and its status "playing", "paused" or
// "stopped"; any other is dropped with one log line naming the entry and
// why, and the file written without it. An entry that cannot be written (a
// value holding a line break, as a hand edit leaves it) is dropped with one
// line; the others are written. A file that cannot be read keeps nothing; one
// that cannot be written is logged once until a write succeeds again. Host
// thread only.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "players/remote_resume.h"

namespace kvo {
class PlayerLog;
}

namespace kvo::runtime {

inline constexpr std::string_view kSlotRecordFile = "kvoMusicRemoteSlots.ini";

class SlotRecord final : public KeptRemoteSlots {
 public:
  // `file` answers the record's path at each use (the host folder is known
  // once the settings are read).
  SlotRecord(std::function<std::filesystem::path()> file, PlayerLog& log) : file_(std::move(file)), log_(log) {}

  std::optional<RemoteResume::Kept> Recall(std::int16_t slot, const std::string& program) override;
  void Keep(std::int16_t slot, const std::string& program, const std::optional<RemoteResume::Kept>& kept) override;
  // Drops the slot's entry with one log line saying why.
  void Drop(std::int16_t slot, const std::string& why);

 private:
  struct Entry {
    std::string program;
    RemoteResume::Kept kept;
  };

  // Reads the file once, at the first use.
  void Load();
  void Save();
  void LogDropped(const std::string& entry, const std::string& why);

  std::function<std::filesystem::path()> file_;
  PlayerLog& log_;
  bool loaded_ = false;
  bool failure_logged_ = false;
  std::map<std::int16_t, Entry> entries_;
};

}  // namespace kvo::runtime
