/*
 * Merges the files of two playlist folders with the flags stored in table Playlists, holds the
 * choices in memory while they are edited, and writes them back on a save. Build fills entries_
 * and records whether the table and each folder could be read; the editing calls change nothing
 * but entries_. Save then pairs stored rows with entries, and those recorded results decide which
 * rows it may delete. Build has to come before Save, because a selection that was not built leaves
 * the table as it is.
 */
#include "setup/playlist_selection.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <utility>

#include "common/text.h"
#include "library/playlist_queries.h"
#include "platform/db/database.h"
#include "runtime/devices/device_helpers.h"
#include "runtime/devices/device_layout.h"
#include "runtime/devices/host_calls.h"
#include "runtime/host_log.h"

namespace kvo::setup {
namespace {

// Passed to both device calls in Save, so the lookup of a playlist's host device and the request
// for its code use the same location.
constexpr std::string_view kLocation = "Music";

struct StoredFlags {
  bool browser = false;
  bool device = false;
};

// The maintenance program writes ".pla" and ".m3u"; the window's own rows
// carry "pla" and "m3u". Both name the same playlists.
std::string EntryType(std::string_view stored) {
  if (stored == ".pla" || stored == ".m3u") stored.remove_prefix(1);
  return std::string(stored);
}

// An empty folder stays empty instead of becoming "/", because Save takes the empty result as the
// sign of an emptied box.
std::string WithSeparator(std::string folder) {
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

}  // namespace

// The result points into entries_, so it holds only until the vector next grows or is reordered.
PlaylistSelection::Entry* PlaylistSelection::Find(std::string_view name, std::string_view type) {
  for (Entry& entry : entries_) {
    if (entry.name == name && entry.type == type) return &entry;
  }
  return nullptr;
}

void PlaylistSelection::Build(runtime::RuntimeState& state, const std::string& pla_folder,
                              const std::string& m3u_folder) {
  entries_.clear();
  next_id_ = 0;
  table_read_ = pla_listed_ = m3u_listed_ = false;
  std::map<std::pair<std::string, std::string>, StoredFlags> stored;
  // A failure here does not stop the listing below: the files still show, with both flags off
  // where no row was collected, and table_read_ then keeps Save away from the table.
  table_read_ = runtime::TrapAndLog(state, "BuildPlaylistRecordset", [&] {
    db::Database database = db::Database::Open(state.settings.gLibraryDatabase, db::OpenMode::kReadOnly);
    for (const library::PlaylistChoiceRow& row : library::ReadPlaylistChoices(database)) {
      // The first row of a name and type gives the flags.
      stored.try_emplace({row.filename, EntryType(row.type)}, StoredFlags{row.browser, row.device});
    }
  });
  const auto scan = [&](const std::string& folder, const char* type, bool& listed) {
    if (folder.empty()) {
      listed = true;  // an empty box lists nothing; its rows go at the save
      return;
    }
    listed = runtime::TrapAndLog(state, "BuildPlaylistRecordset", [&] {
      // All names are gathered before the first entry is made, so a listing that fails midway adds
      // no entries. Sorting gives a fixed id order, as directory_iterator promises none.
      std::vector<std::string> names;
      for (const auto& file : std::filesystem::directory_iterator(folder)) {
        if (!file.is_directory()) names.push_back(file.path().filename().string());
      }
      std::sort(names.begin(), names.end());
      const std::string extension = std::string(".") + type;
      for (const std::string& file : names) {
        Entry entry;
        // "Jazz.pla" becomes "Jazz", while a file without the extension, such as "notes.txt", is
        // listed under its whole name.
        entry.name = ReplaceAll(file, extension, "");
        entry.type = type;
        const auto flags = stored.find({entry.name, type});
        if (flags != stored.end()) {
          entry.browser = flags->second.browser;
          entry.device = flags->second.device;
        }
        entry.id = ++next_id_;
        entries_.push_back(std::move(entry));
      }
    });
  };
  scan(pla_folder, "pla", pla_listed_);
  scan(m3u_folder, "m3u", m3u_listed_);
  // The folders were scanned one after the other, so a stable sort keeps the pla entry ahead of
  // the m3u entry of the same name.
  std::stable_sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
}

std::vector<std::string> PlaylistSelection::Names(std::string_view type, bool device_target, bool selected) const {
  std::vector<std::string> names;
  for (const Entry& entry : entries_) {
    if (entry.type == type && (device_target ? entry.device : entry.browser) == selected) names.push_back(entry.name);
  }
  return names;
}

bool PlaylistSelection::Choose(std::string_view name, std::string_view type, bool device_target, bool selected) {
  Entry* entry = Find(name, type);
  if (!entry) return false;
  (device_target ? entry->device : entry->browser) = selected;
  return true;
}

void PlaylistSelection::ChooseAll(std::string_view type, bool device_target, bool selected) {
  for (Entry& entry : entries_) {
    if (entry.type == type) (device_target ? entry.device : entry.browser) = selected;
  }
}

void PlaylistSelection::SameAs(std::string_view type, bool device_target) {
  const std::string other = type == "pla" ? "m3u" : "pla";
  // Copies rather than pointers, because the insertions below can move the elements of entries_.
  std::vector<Entry> sources;
  for (const Entry& entry : entries_) {
    if (entry.type == other && (device_target ? entry.device : entry.browser)) sources.push_back(entry);
  }
  for (const Entry& source : sources) {
    if (Entry* same = Find(source.name, type)) {
      // Made selected like its namesake.
      (device_target ? same->device : same->browser) = true;
      continue;
    }
    Entry copy = source;
    copy.type = std::string(type);
    copy.id = ++next_id_;
    // Goes in behind the last entry of the same name. The binary search needs entries_ in name
    // order, which Build sets up and each insertion here keeps.
    const auto at = std::upper_bound(entries_.begin(), entries_.end(), copy,
                                     [](const Entry& a, const Entry& b) { return a.name < b.name; });
    entries_.insert(at, std::move(copy));
  }
}

void PlaylistSelection::Save(runtime::RuntimeState& state, const std::string& pla_folder,
                             const std::string& m3u_folder) {
  // Without the stored flags the entries may show choices as off that the table has on, and a save
  // would overwrite them.
  if (!table_read_) {
    runtime::hsWriteLog(state, runtime::kLogSource,
                        "SavePlaylistSelections: table Playlists was not read when the window opened; left as it is");
    return;
  }
  // Marks left by an earlier save would keep entries from being paired with their rows again.
  for (Entry& entry : entries_) entry.matched = false;
  db::Database database = db::Database::Open(state.settings.gLibraryDatabase);
  const std::vector<library::PlaylistRow> rows = library::ReadPlaylistRows(database);
  const auto folder_of = [&](std::string_view type) { return WithSeparator(type == "m3u" ? m3u_folder : pla_folder); };
  for (const library::PlaylistRow& row : rows) {
    const std::string type = EntryType(row.type);
    Entry* match = nullptr;
    // A box the user emptied drops the rows of its type.
    if (!type.empty() && !folder_of(type).empty()) {
      // An entry is paired with one row at most. Of two "Jazz" rows of type pla the first is
      // updated; the second finds no free entry and is deleted unless it is automatic.
      for (Entry& entry : entries_) {
        if (!entry.matched && entry.name == row.filename && entry.type == type) {
          match = &entry;
          break;
        }
      }
    }
    if (!match) {
      // A folder that could not be listed tells nothing about its rows, and
      // the maintenance program's generated playlists stay.
      const bool unlisted = (type == "pla" && !pla_listed_) || (type == "m3u" && !m3u_listed_);
      if (!row.automatic && !unlisted) library::DeletePlaylistRow(database, row.id);
      continue;
    }
    // A playlist not chosen for the devices loses its host device; an empty code means there is
    // none to delete.
    if (!match->device) {
      const std::string code = runtime::hsGetDeviceCode(state, kLocation, row.filename);
      if (!code.empty()) runtime::DeleteDevice(state, code);
    }
    // The folder comes from the current box, so a changed path also reaches the rows that stay.
    library::UpdatePlaylistChoice(database, row.id, folder_of(match->type), match->device, match->browser);
    match->matched = true;
  }
  // What is still unmatched has no row yet: a new file or an entry added by SameAs.
  for (Entry& entry : entries_) {
    if (entry.matched) continue;
    const std::string folder = folder_of(entry.type);
    if (folder.empty()) continue;
    // A device code is requested just for entries chosen for the devices; the others are stored
    // with an empty one.
    const std::string code = entry.device ? runtime::PlaylistDeviceCode(state, kLocation, entry.name) : std::string();
    library::InsertPlaylistRow(database, folder, code, entry.name, entry.type, entry.browser, entry.device);
    entry.matched = true;
  }
}

}  // namespace kvo::setup
