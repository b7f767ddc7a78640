/*
 * Holds the slots' entries in a map and keeps an INI file in step with it. Recall, Keep,
 * KeepPlace, Settle and Drop begin with Load, which reads the file on the first call alone and
 * takes just the sections that WhyNotTaken passes. From then on the map is the source: calls that
 * alter an entry's stored values end in Save, which builds the whole file anew from the map.
 * Entries are matched to a player by program and kind, through IsOwnedBy during play and through
 * WhyNotHeld when Settle runs.
 */
#include "runtime/slots/slot_record.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <exception>
#include <map>
#include <string_view>
#include <vector>

#include "platform/ini/ini_file.h"
#include "players/player_log.h"
#include "players/player_registry.h"
#include "players/playlist_names.h"
#include "players/slot_table.h"

namespace kvo::runtime {
namespace {

constexpr std::string_view kSectionPrefix = "Slot ";

std::optional<std::int32_t> Number(std::string_view text) {
  std::int32_t number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  // The whole text must be the number: "", "12a", " 5" and a value too large for 32 bits give
  // none. "-3" does parse, so callers check the range themselves.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return number;
}

std::string Section(std::int16_t slot) { return std::string(kSectionPrefix) + std::to_string(slot); }

// A place in an item as the file gives it: seconds, 0 for none or text that is none.
double Place(std::string_view text) {
  double seconds = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
  // from_chars also reads "inf" and "nan" as numbers, hence the isfinite test.
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(seconds) || seconds < 0) return 0;
  return seconds;
}

std::string PlaceText(double seconds) {
  char text[32];
  // One decimal is the precision of the file: 83.27 is written as "83.3". KeepPlace compares
  // places in this form too.
  std::snprintf(text, sizeof text, "%.1f", seconds);
  return text;
}

// The slot a section names; none for a section of no slot.
std::optional<std::int16_t> SlotOf(const std::string& section) {
  const std::optional<std::int32_t> slot =
      section.starts_with(kSectionPrefix) ? Number(std::string_view(section).substr(kSectionPrefix.size())) : std::nullopt;
  if (!slot || !SlotTable::IsSlot(*slot)) return std::nullopt;
  return static_cast<std::int16_t>(*slot);
}

// The kind named `name` ("Winamp"); none for a name of no kind.
std::optional<PlayerType> KindNamed(std::string_view name) {
  for (const PlayerKind& kind : PlayerKinds()) {
    if (kind.type_name == name) return kind.type;
  }
  return std::nullopt;
}

std::string NameOf(PlayerType kind) { return std::string(KindOf(kind).type_name); }

// Why the entry of the section cannot be given again; none when it can.
std::optional<std::string> WhyNotTaken(const ini::IniFile& file, const std::string& section) {
  // Load relies on these checks: once none is returned, it dereferences SlotOf and the position's
  // Number without testing them again.
  if (!SlotOf(section)) return "it names no slot";
  const std::optional<std::string> kind = file.Find(section, "Kind");
  // A missing Kind passes; one that is present but unknown does not.
  if (kind && !KindNamed(*kind)) return "its kind " + PrintableName(*kind) + " is none of the house's";
  const std::string playlist = file.Get(section, "Playlist", "");
  if (playlist.empty()) return "it names no playlist";
  if (!IsSafePlaylistName(playlist)) return "its playlist " + PrintableName(playlist) + " lies outside the playlist folders";
  const std::string position = file.Get(section, "Position", "");
  const std::optional<std::int32_t> number = Number(position);
  // An empty position fails in Number; a position equal to kMaxItems still passes.
  if (!number || *number < 0 || *number > SlotResume::kMaxItems) {
    return "its position " + PrintableName(position) + " is no item of a playlist";
  }
  const std::string status = file.Get(section, "Status", "");
  if (!SlotResume::IsSteadyStatus(status)) {
    return "its status " + PrintableName(status) + " is none a slot comes back in";
  }
  return std::nullopt;
}

}  // namespace

void SlotRecord::LogDropped(const std::string& entry, const std::string& why) {
  log_.WriteLog("kvoMusic", std::string(kSlotRecordFile) + ": [" + PrintableName(entry) + "] is dropped: " + why);
}

void SlotRecord::Load() {
  if (loaded_) return;
  // Set before the read, so a file that fails to load is not tried again and the record starts out
  // empty.
  loaded_ = true;
  ini::IniFile file;
  try {
    file = ini::IniFile::Load(file_());
  } catch (const std::exception& error) {
    log_.LogError("What the slots played is not known: " + file_().string(), error);
    return;
  }
  bool dropped = false;
  if (const std::vector<std::string> unread = file.UnreadLines(); !unread.empty()) {
    const std::string lines = unread.size() == 1 ? "a line that belongs to no entry is dropped: "
                                                 : std::to_string(unread.size()) +
                                                       " lines that belong to no entry are dropped, the first: ";
    log_.WriteLog("kvoMusic", std::string(kSlotRecordFile) + ": " + lines + PrintableName(unread.front()));
    dropped = true;
  }
  // Where two sections name one slot, the first counts, as a setting's does.
  std::map<std::int16_t, std::string> taken;
  for (const std::string& section : file.SectionNames()) {
    if (const std::optional<std::string> why = WhyNotTaken(file, section)) {
      LogDropped(section, *why);
      dropped = true;
      continue;
    }
    const std::int16_t slot = *SlotOf(section);
    // Different section names can give one slot, as "Slot 1" and "Slot 01" do. Only sections that
    // passed the checks are entered here, so a rejected one does not block a good one after it.
    if (const auto [first, added] = taken.emplace(slot, section); !added) {
      LogDropped(section, "[" + PrintableName(first->second) + "] before it names slot " + std::to_string(slot));
      dropped = true;
      continue;
    }
    const std::optional<std::string> kind = file.Find(section, "Kind");
    // kEarlierRun is set here because the file has no key for the connection.
    entries_[slot] = {kind ? KindNamed(*kind) : std::nullopt, file.Get(section, "Program", ""), {file.Get(section, "Playlist", ""), *Number(file.Get(section, "Position", "")), file.Get(section, "Status", ""), SlotResume::kEarlierRun, Place(file.Get(section, "Place", ""))}};
  }
  // Written back at once, so that the next start does not meet the same dropped entries and log
  // them again.
  if (dropped) Save();
}

void SlotRecord::Save() {
  ini::IniFile file;
  for (auto entry = entries_.begin(); entry != entries_.end();) {
    const std::string section = Section(entry->first);
    // One lambda serves both the trial and the real file, so both get the same values. Kind and
    // Place are left out when there is nothing to tell; Load reads their absence as any kind and
    // as place 0.
    const auto write = [&](ini::IniFile& to) {
      if (entry->second.kind) to.Set(section, "Kind", NameOf(*entry->second.kind));
      to.Set(section, "Program", entry->second.program);
      to.Set(section, "Playlist", entry->second.kept.playlist);
      to.Set(section, "Position", std::to_string(entry->second.kept.position));
      to.Set(section, "Status", entry->second.kept.status);
      if (entry->second.kept.place > 0) to.Set(section, "Place", PlaceText(entry->second.kept.place));
    };
    try {
      // Tried alone first: an entry is written whole or not at all.
      ini::IniFile alone;
      // A value that cannot be written throws here, before the shared file has received any key of
      // this section.
      write(alone);
      write(file);
      ++entry;
    } catch (const std::invalid_argument& error) {
      LogDropped(section, std::string("it cannot be written (") + error.what() + ")");
      // The entry leaves the map too, so Recall no longer gives it. erase returns the next entry,
      // which is why the loop header has no increment.
      entry = entries_.erase(entry);
    }
  }
  try {
    file.Save(file_());
    failure_logged_ = false;
  } catch (const std::exception& error) {
    // The map keeps its entries after a failed write, so the next Save tries them all again.
    if (failure_logged_) return;
    failure_logged_ = true;
    log_.LogError("What the slots play is not kept for the next start", error);
  }
}

bool SlotRecord::IsOwnedBy(const Entry& entry, const KeptOwner& owner) {
  return entry.program == owner.program && (!entry.kind || *entry.kind == owner.kind);
}

std::optional<SlotResume::Kept> SlotRecord::Recall(std::int16_t slot, const KeptOwner& owner) {
  Load();
  const auto found = entries_.find(slot);
  // An entry of another owner is withheld, not erased: it stays until Keep replaces it or Keep,
  // Settle or Drop removes it.
  if (found == entries_.end() || !IsOwnedBy(found->second, owner)) return std::nullopt;
  return found->second.kept;
}

void SlotRecord::Keep(std::int16_t slot, const KeptOwner& owner, const std::optional<SlotResume::Kept>& kept) {
  Load();
  const auto found = entries_.find(slot);
  // Nothing kept means the slot's entry goes, whoever owns it; without an entry the file is not
  // touched.
  if (!kept) {
    if (found == entries_.end()) return;
    entries_.erase(found);
    return Save();
  }
  // The connection it played on is this run's own: the file stays as it is.
  const bool same_item = found != entries_.end() && IsOwnedBy(found->second, owner) &&
                         found->second.kept.playlist == kept->playlist && found->second.kept.position == kept->position;
  // The kind is compared strictly here, unlike in IsOwnedBy: an entry without a kind differs from
  // the owner's, so the first Keep writes the file once with Kind added.
  const bool same = same_item && found->second.kind == owner.kind && found->second.kept.status == kept->status;
  Entry entry{owner.kind, owner.program, *kept};
  // The place in the item stays with the item.
  if (entry.kept.place == 0 && same_item) entry.kept.place = found->second.kept.place;
  // Must be worked out before the assignment below, which overwrites the entry that found refers
  // to.
  const bool place_changed = found != entries_.end() && entry.kept.place != found->second.kept.place;
  // The map takes the new entry even when no write follows, so Recall gives this run's connection.
  entries_[slot] = std::move(entry);
  if (!same || place_changed) Save();
}

void SlotRecord::KeepPlace(std::int16_t slot, std::int32_t position, double seconds) {
  Load();
  const auto found = entries_.find(slot);
  // The position must be the kept one, so a late report about the item before cannot move the
  // place of the current one.
  if (found == entries_.end() || found->second.kept.position != position || !std::isfinite(seconds)) return;
  const double place = seconds > 0 ? seconds : 0;
  // Written as the file gives it back.
  if (PlaceText(place) == PlaceText(found->second.kept.place)) return;
  found->second.kept.place = place;
  Save();
}

std::optional<std::string> SlotRecord::WhyNotHeld(const Entry& entry, const SlotHolder& holder) {
  // Comes first because the checks below dereference holder.kind.
  if (!holder.kind) return "its slot holds no player now";
  if (entry.kind && *entry.kind != *holder.kind) {
    return "its slot now holds a player of the kind " + NameOf(*holder.kind) + ", not " + NameOf(*entry.kind);
  }
  if (!holder.keeps) return "its slot's player, of the kind " + NameOf(*holder.kind) + ", does not come back";
  if (entry.program != holder.program) {
    return "its slot's program is now " + PrintableName(holder.program) + ", not " + PrintableName(entry.program);
  }
  return std::nullopt;
}

void SlotRecord::Settle(const std::function<SlotHolder(std::int16_t slot)>& holder) {
  Load();
  bool dropped = false;
  for (auto entry = entries_.begin(); entry != entries_.end();) {
    // The callback is asked once for each entry, not for each slot; a slot without an entry is
    // never asked about.
    if (const std::optional<std::string> why = WhyNotHeld(entry->second, holder(entry->first))) {
      LogDropped(Section(entry->first), *why);
      entry = entries_.erase(entry);
      dropped = true;
    } else {
      ++entry;
    }
  }
  // One write covers all the entries dropped in the loop.
  if (dropped) Save();
}

void SlotRecord::Drop(std::int16_t slot, const std::string& why) {
  Load();
  const auto found = entries_.find(slot);
  // A slot without an entry gives neither a log line nor a write, so a repeated Drop does nothing.
  if (found == entries_.end()) return;
  LogDropped(Section(slot), why);
  entries_.erase(found);
  Save();
}

}  // namespace kvo::runtime
