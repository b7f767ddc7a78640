#pragma once

// The house's one record of what every slot was given, local or remote, of
// every kind: the kind of its player, its player program, the playlist, the
// position (as the slot's player-info record gives it) and the status, so
// that each slot comes back on its item and in its state after any part
// restarts. A remote slot's forwarder keeps its entry (RemoteForwarder,
// through KeptSlots); a local slot's entry is kept by the slot's
// comeback (slot_comeback.h) from its loads and polls. The file,
// Data/kvoMusic/kvoMusicRemoteSlots.ini (its name from the time it kept only
// the remote slots, whose entries it reads as before), has a section
// "Slot N" a slot with the keys Kind, Program, Playlist, Position and Status,
// and Place (seconds into the item) where the slot's player told it (a
// browser's page); it is written whole (beside, then renamed) when what a
// slot was given changes. An entry without Kind (written before the kind was
// kept) is the entry of any kind with its program. A Place that is no time in
// an item is taken as the item's start.
//
// An entry is taken only when it can be given again: its section names a
// slot no section before it names, its kind is one of the house's, its
// playlist is a name inside the playlist folders, its position a whole
// number of a playlist's range and its status "playing", "paused" or
// "stopped"; any other is dropped with one log line naming the entry and
// why, and the file written without it. Lines of the file that belong to no
// entry (a damaged file) are dropped with one line. Once the slots are set
// up (Settle), an entry whose slot now holds no player that comes back, or
// one of another kind or program, is dropped with one line. An entry that
// cannot be written (a value holding a line break, as a hand edit leaves it)
// is dropped with one line; the others are written. A file that cannot be
// read keeps nothing; one that cannot be written is logged once until a
// write succeeds again. Host thread only.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "players/slot_resume.h"

namespace kvo {
class PlayerLog;
}

namespace kvo::runtime {

inline constexpr std::string_view kSlotRecordFile = "kvoMusicRemoteSlots.ini";

// What a slot holds once the slots are set up, as its entry is checked
// against it.
struct SlotHolder {
  // The kind of its player; none: the slot holds no player.
  std::optional<PlayerType> kind;
  // Its player keeps what it is given: a local slot's comeback, or a remote
  // slot's forwarder of a kind that plays on its server.
  bool keeps = false;
  std::string program;
};

class SlotRecord final : public KeptSlots {
 public:
  // `file` answers the record's path at each use (the host folder is known
  // once the settings are read).
  SlotRecord(std::function<std::filesystem::path()> file, PlayerLog& log) : file_(std::move(file)), log_(log) {}

  std::optional<SlotResume::Kept> Recall(std::int16_t slot, const KeptOwner& owner) override;
  void Keep(std::int16_t slot, const KeptOwner& owner, const std::optional<SlotResume::Kept>& kept) override;
  void KeepPlace(std::int16_t slot, std::int32_t position, double seconds) override;
  // Drops the slot's entry with one log line saying why.
  void Drop(std::int16_t slot, const std::string& why);
  // The slots are set up: `holder` says what each slot holds. Each entry
  // whose slot holds no player that keeps, or a player of another kind or
  // program, is dropped with one line saying so.
  void Settle(const std::function<SlotHolder(std::int16_t slot)>& holder);

 private:
  struct Entry {
    std::optional<PlayerType> kind;  // none: any kind (an earlier file's entry)
    std::string program;
    SlotResume::Kept kept;
  };

  // Reads the file once, at the first use.
  void Load();
  void Save();
  void LogDropped(const std::string& entry, const std::string& why);
  static bool IsOwnedBy(const Entry& entry, const KeptOwner& owner);
  // Why the slot's entry is not the holder's; none when it is.
  static std::optional<std::string> WhyNotHeld(const Entry& entry, const SlotHolder& holder);

  std::function<std::filesystem::path()> file_;
  PlayerLog& log_;
  bool loaded_ = false;
  bool failure_logged_ = false;
  std::map<std::int16_t, Entry> entries_;
};

}  // namespace kvo::runtime
