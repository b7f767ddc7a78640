#pragma once

#include "platform/db/record_set.h"

namespace kvo::runtime {

// The plug-in's copies of library data.
struct LibraryState {
  // The playlists offered in the browser: fields "Filename" and "type", one
  // row per Playlists row marked Browser, in database order. Refilled at
  // every reading of the settings; readers filter it by type.
  db::RecordSet gBrowserPlaylists;
};

}  // namespace kvo::runtime
