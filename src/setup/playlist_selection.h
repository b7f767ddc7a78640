#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/runtime_state.h"

namespace kvo::setup {

// The playlists of the two playlist folders with their choice for the host
// devices and for the browser list, as the setup window edits them; written
// to table Playlists of the library database at Update. Host thread only.
class PlaylistSelection {
 public:
  struct Entry {
    std::string name;  // the file name without the type's extension
    bool device = false;
    bool browser = false;
    std::string type;  // "pla" or "m3u"
    std::int32_t id = 0;
    bool matched = false;  // during a save
  };

  // Lists both folders (every file) and takes each entry's flags from the
  // first stored row of its name and type. A folder that cannot be listed
  // gives no entries and keeps its rows at the next save; an unreadable
  // table keeps every row. Failures are logged as "BuildPlaylistRecordset".
  void Build(runtime::RuntimeState& state, const std::string& pla_folder, const std::string& m3u_folder);

  // The names of the entries of `type` whose flag of the target is `selected`,
  // in name order.
  std::vector<std::string> Names(std::string_view type, bool device_target, bool selected) const;
  // Sets the target flag of the first entry of that name and type; false
  // when there is none.
  bool Choose(std::string_view name, std::string_view type, bool device_target, bool selected);
  // Sets the target flag of every entry of the type.
  void ChooseAll(std::string_view type, bool device_target, bool selected);
  // Copies the other type's selection for the target: an entry of `type` is
  // added (both flags of its source) for every chosen name of the other type
  // that has no entry of `type`; an existing unchosen one is chosen.
  void SameAs(std::string_view type, bool device_target);

  // Rewrites table Playlists from the entries (see the source for the rules)
  // and deletes the host devices of rows that are no devices any more.
  // Throws on a database error.
  void Save(runtime::RuntimeState& state, const std::string& pla_folder, const std::string& m3u_folder);

  const std::vector<Entry>& Entries() const noexcept { return entries_; }

 private:
  Entry* Find(std::string_view name, std::string_view type);

  std::vector<Entry> entries_;
  std::int32_t next_id_ = 0;
  bool table_read_ = false;
  bool pla_listed_ = false;
  bool m3u_listed_ = false;
};

}  // namespace kvo::setup
