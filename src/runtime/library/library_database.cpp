/*
 * Connects the library code to the runtime state: it settles where the database lies, creates or
 * opens it, and answers lookups from it. ResolveDatabaseMarker has to run first, because
 * everything else here uses the database path that it stores in the settings. The single-value
 * lookups pass through Trapped, which logs an escaping error and returns a fallback, while
 * ReadPlaylistDeviceRows and ResolveDatabaseMarker let errors reach their caller.
 */
#include "runtime/library/library_database.h"

#include "common/trap.h"
#include "library/library_location.h"
#include "library/library_lookups.h"
#include "library/library_schema.h"
#include "library/playlist_queries.h"
#include "platform/db/database.h"
#include "runtime/host_log.h"
#include "runtime/names/name_helpers.h"

namespace kvo::runtime {
namespace {

library::LibraryLookups Lookups(RuntimeState& state) {
  // Made anew for each lookup, so a changed database path takes effect with the next one.
  return library::LibraryLookups(state.settings.gLibraryDatabase, HostLibraryLog(state));
}

// Runs a lookup; an error escaping it (none should) is logged under `name`.
template <class Result, class Lookup>
Result Trapped(RuntimeState& state, std::string_view name, Result fallback, Lookup&& lookup) noexcept {
  Result result = fallback;
  // The assignment happens only once lookup() has returned. When it throws, result still holds the
  // fallback; GetTrackNum, for example, then gives 0.
  TrapAndLog(state, name, [&] { result = lookup(); });
  return result;
}

}  // namespace

library::LibraryLog HostLibraryLog(RuntimeState& state) {
  library::LibraryLog log;
  // Both callbacks hold the state by reference, so the log must not outlive it.
  log.line = [&state](std::string_view message) {
    // hsWriteLog throws without a host object, and a lost log line must not break off the library
    // work. LogError below needs no such guard, as it is noexcept.
    SkipOnError([&] { hsWriteLog(state, kLogSource, message); });
  };
  log.error = [&state](std::string_view message, const std::exception& error) { LogError(state, message, error); };
  return log;
}

void ResolveDatabaseMarker(RuntimeState& state) {
  // Works on copies: if resolving throws, the settings keep all four of their old values.
  library::LibraryLocations locations{state.settings.gLibraryDatabase, state.settings.gLibraryRoot, state.settings.PlaylistPath,
                                      state.settings.gAlbumCoverFolder};
  // Has to be read before the call below, which may replace the marker with a real path.
  const bool from_options = locations.gLibraryDatabase == library::kDefaultDatabaseMarker;
  library::ResolveLibraryDatabase(
      locations, state.settings.gAppPath,
      [&state](library::LibraryLocations& options) {
        // Without a host the options stay as they were passed in, where Hs() would raise an error
        // and end the resolving.
        if (state.host.HasHost()) library::ReadCDJOptions(state.host.Hs(), options);
      },
      [&state](const library::LibraryLocations& resolved) {
        if (state.host.HasHost()) library::SaveLibraryLocations(state.host.Hs(), resolved);
      });
  // The database and root are stored in either case; the two folders below change only when the
  // marker was set.
  state.settings.gLibraryDatabase = locations.gLibraryDatabase;
  state.settings.gLibraryRoot = locations.gLibraryRoot;
  if (from_options) {
    // The options name folders as the CDJ program writes them; the plug-in
    // joins file names to these two.
    state.settings.PlaylistPath = AddFolderBackslash(locations.PlaylistPath);
    state.settings.gAlbumCoverFolder = AddFolderBackslash(locations.gAlbumCoverFolder);
  }
}

void InitLibraryDatabase(RuntimeState& state) noexcept {
  TrapAndLog(state, "InitLibraryDatabase", [&] {
    library::InitLibraryDatabase(state.settings.gLibraryDatabase, library::GenreSeedFile(state.settings.gAppPath), HostLibraryLog(state));
  });
}

void BufferPlaylistSelection(RuntimeState& state) noexcept {
  TrapAndLog(state, "BufferPlaylistSelection", [&] {
    // Emptied first, so a failing read leaves the empty selection and not the one from the
    // previous database.
    state.settings.gBrowserPlaylists = library::EmptyPlaylistSelection();
    state.settings.gBrowserPlaylists = Lookups(state).BufferPlaylistSelection();
  });
}

std::vector<library::PlaylistDeviceRow> ReadPlaylistDeviceRows(RuntimeState& state) {
  // Opened read-only for this one read. Nothing is trapped here, so a database that cannot be
  // opened raises its error in the caller.
  db::Database database = db::Database::Open(state.settings.gLibraryDatabase, db::OpenMode::kReadOnly);
  return library::ReadPlaylistDeviceRows(database);
}

std::string GetLibraryLyrics(RuntimeState& state, std::string_view track_number, std::string_view cdjid) noexcept {
  return Trapped(state, "lyrics", std::string(),
                 [&] { return Lookups(state).GetLibraryLyrics(track_number, cdjid); });
}

std::string GetCDJID(RuntimeState& state, std::string_view artist, std::string_view title) noexcept {
  return Trapped(state, "GetCDJID", std::string(), [&] { return Lookups(state).GetCDJID(artist, title); });
}

std::string GetSoundFile(RuntimeState& state, std::string_view cdjid, std::string_view track) noexcept {
  return Trapped(state, "GetSoundFile", std::string(), [&] { return Lookups(state).GetSoundFile(cdjid, track); });
}

std::int16_t GetTrackNum(RuntimeState& state, std::string_view cdjid, std::string_view title) noexcept {
  return Trapped(state, "GetTrackNum", std::int16_t{0}, [&] { return Lookups(state).GetTrackNum(cdjid, title); });
}

}  // namespace kvo::runtime
