/*
 * Remembers in a map what each remote slot was given and mirrors that map to an INI file. Recall
 * and Keep both load the file first, because Save writes the whole map and would otherwise drop
 * slots not yet read. Keep changes the map and saves only when a stored field differs; Recall only
 * reads. File errors are logged, not thrown.
 */
#include "runtime/remote/kept_remote_slots.h"

#include <charconv>
#include <exception>
#include <string_view>

#include "platform/ini/ini_file.h"
#include "players/slot_table.h"
#include "runtime/host_log.h"
#include "runtime/runtime_state.h"

namespace kvo::runtime {
namespace {

constexpr std::string_view kSectionPrefix = "Slot ";

// The whole text has to be a number: "3" gives 3, while "", "3x", " 3" and "+3" give nothing.
std::optional<std::int32_t> Number(std::string_view text) {
  std::int32_t number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return number;
}

}  // namespace

std::filesystem::path HostFolderRemoteSlots::File() const {
  return std::filesystem::path(state_.settings.gAppPath) / "Data" / "kvoMusic" / kKeptRemoteSlotsFile;
}

void HostFolderRemoteSlots::Load() {
  if (loaded_) return;
  // Set before the read, so a file that fails is not read and logged again at every Recall and
  // Keep.
  loaded_ = true;
  ini::IniFile file;
  try {
    file = ini::IniFile::Load(File());
  } catch (const std::exception& error) {
    LogError(state_, "What the remote slots played is not known: " + File().string(), error);
    return;
  }
  for (const std::string& section : file.SectionNames()) {
    if (!section.starts_with(kSectionPrefix)) continue;
    const std::optional<std::int32_t> slot = Number(std::string_view(section).substr(kSectionPrefix.size()));
    const std::optional<std::int32_t> position = Number(file.Get(section, "Position", ""));
    if (!slot || !SlotTable::IsSlot(*slot) || !position) continue;
    // The file holds no connection, so a loaded entry is marked as coming from an earlier run.
    entries_[static_cast<std::int16_t>(*slot)] = {
        file.Get(section, "Program", ""),
        {file.Get(section, "Playlist", ""), *position, file.Get(section, "Status", ""), RemoteResume::kEarlierRun}};
  }
}

void HostFolderRemoteSlots::Save() {
  try {
    ini::IniFile file;
    for (const auto& [slot, entry] : entries_) {
      const std::string section = std::string(kSectionPrefix) + std::to_string(slot);
      file.Set(section, "Program", entry.program);
      file.Set(section, "Playlist", entry.kept.playlist);
      file.Set(section, "Position", std::to_string(entry.kept.position));
      file.Set(section, "Status", entry.kept.status);
    }
    file.Save(File());
    failure_logged_ = false;
  } catch (const std::exception& error) {
    // A row of failed writes gives one log line; a write that succeeds arms the log again.
    if (failure_logged_) return;
    failure_logged_ = true;
    LogError(state_, "What the remote slots play is not kept for the next start", error);
  }
}

std::optional<RemoteResume::Kept> HostFolderRemoteSlots::Recall(std::int16_t slot, const std::string& program) {
  Load();
  const auto found = entries_.find(slot);
  // What another program played in this slot is not returned, though the entry stays.
  if (found == entries_.end() || found->second.program != program) return std::nullopt;
  return found->second.kept;
}

void HostFolderRemoteSlots::Keep(std::int16_t slot, const std::string& program,
                                 const std::optional<RemoteResume::Kept>& kept) {
  Load();
  const auto found = entries_.find(slot);
  // No value means forget the slot; the file is written only if there was an entry.
  if (!kept) {
    if (found == entries_.end()) return;
    entries_.erase(found);
    return Save();
  }
  // The connection it played on is this run's own: the file stays as it is.
  const bool same = found != entries_.end() && found->second.program == program &&
                    found->second.kept.playlist == kept->playlist && found->second.kept.position == kept->position &&
                    found->second.kept.status == kept->status;
  // Has to follow the comparison, which reads the entry replaced here.
  entries_[slot] = {program, *kept};
  if (!same) Save();
}

}  // namespace kvo::runtime
