#pragma once

// What each remote slot was given (its playlist, item and status, once its
// server played it), kept in a file of the host folder, so that a restarted
// plug-in gives a server that lost it the playlist again as the running one
// does (RemoteForwarder). The file, Data/kvoMusic/kvoMusicRemoteSlots.ini,
// has a section "Slot N" a slot, with the slot's player program, the
// playlist, the position and the status; it is written whole (beside, then
// renamed) when what a slot was given changes, not when only the connection
// it played on does. A file that cannot be read keeps nothing; one that
// cannot be written is logged once until a write succeeds again. Host thread
// only.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "players/remote_resume.h"

namespace kvo::runtime {

struct RuntimeState;

inline constexpr std::string_view kKeptRemoteSlotsFile = "kvoMusicRemoteSlots.ini";

class HostFolderRemoteSlots final : public KeptRemoteSlots {
 public:
  explicit HostFolderRemoteSlots(RuntimeState& state) : state_(state) {}

  std::optional<RemoteResume::Kept> Recall(std::int16_t slot, const std::string& program) override;
  void Keep(std::int16_t slot, const std::string& program, const std::optional<RemoteResume::Kept>& kept) override;

 private:
  struct Entry {
    std::string program;
    RemoteResume::Kept kept;
  };

  std::filesystem::path File() const;
  // Reads the file once, at the first use.
  void Load();
  void Save();

  RuntimeState& state_;
  bool loaded_ = false;
  bool failure_logged_ = false;
  std::map<std::int16_t, Entry> entries_;
};

}  // namespace kvo::runtime
