/*
 * Binds each step to its caption and function in one constant table, which RunSteps hands out.
 * Rows are found by position, so they must stand in the order of the Step enumerators:
 * Step::kRefreshPlaylist has the value 7 and its row is the eighth. The compiler refuses a row too
 * many, but not two rows swapped, and a row left out shifts those after it and leaves an empty one
 * at the end. Functions that take both the run and the shared state are named directly or called
 * from a lambda.
 */
#include "maintenance/steps/run_steps.h"

#include <array>

#include "maintenance/download/download_genres.h"
#include "maintenance/download/download_table_upkeep.h"
#include "maintenance/import/file_import.h"
#include "maintenance/picker/album_picker.h"
#include "maintenance/playlists/moved_files_in_m3u.h"
#include "maintenance/playlists/pla_to_m3u.h"
#include "maintenance/playlists/playlist_capture.h"
#include "maintenance/playlists/playlist_generation.h"
#include "maintenance/playlists/playlist_validation.h"
#include "maintenance/playlists/remote_paths.h"
#include "maintenance/reconcile/cover_verification.h"
#include "maintenance/reconcile/duplicate_removal.h"
#include "maintenance/reconcile/folder_reconcile.h"
#include "maintenance/reconcile/reconcile_report.h"
#include "maintenance/run/library_form.h"
#include "maintenance/tags/id3_to_db.h"
#include "maintenance/tags/id3_verification.h"
#include "maintenance/tags/tag_writing.h"

namespace kvo::maintenance {
namespace {

// A step whose function needs nothing of what the phases share calls it
// from a lambda that leaves that out.
const std::array<StepRow, static_cast<std::size_t>(Step::kCount)> kSteps{{
    {"CapturePlaylists", "1. Capture Playlists", CapturePlaylists},
    {"RemoveDuplicates", "2. Remove Duplicates", RemoveDuplicates},
    {"VerifyID3Tags", "3. Verify ID3", VerifyID3Tags},
    {"RefreshDatabase", "4. Add Folder Tracks to Library", RefreshDatabase},
    {"PopulateSpinnerTracks", "5. Add Library Tracks to Download Table", PopulateSpinnerTracks},
    {"CorrelateDownloadTable", "6. Correlate Download Table with Library", {}},
    {"PopulateSpinnerArtist", "7. Add Artist to Download Table", [](LibraryForm& run, PhaseState&) { PopulateSpinnerArtist(run); }},
    {"RefreshPlaylist", "8. Updatae Playlist References",
     [](LibraryForm& run, PhaseState& shared) {
       // A row holds one function, so the two jobs of this phase share a lambda; the second runs
       // only if this call returns without throwing.
       RefreshPlaylist(run, shared);
       FollowMovedFilesInM3u(run, shared.moved_files);
     }},
    {"CreateNewPlaylists", "9. Create New Playlists", CreateNewPlaylists},
    {"RefreshAlbumCovers", "10. Verify Album Covers", RefreshAlbumCovers},
    {"BuildAlbumPicker", "1. Build Album Picker", [](LibraryForm& run, PhaseState&) { BuildAlbumPicker(run); }},
    {"aPlaToM3u_Click", "1. Pla to M3u Playlists", [](LibraryForm& run, PhaseState&) { aPlaToM3u_Click(run); }},
    {"M3uToPla", "1. M3u to Pla Playlists", [](LibraryForm& run, PhaseState&) { M3uToPla(run); }},
    {"StoreID3", "1.Write ID3", [](LibraryForm& run, PhaseState& shared) { StoreID3(run, shared); }},
    {"UpdateDBfromID3", "1.Update Database from ID3", [](LibraryForm& run, PhaseState&) { UpdateDBfromID3(run); }},
    {"MakeRemote", "1. Update Files for Remote Reference", [](LibraryForm& run, PhaseState&) { MakeRemote(run); }},
    {"AddFilesToLibrary", "1. Add files to Library", [](LibraryForm& run, PhaseState&) { AddFilesToLibrary(run); }},
    {"PopulateGenre", "", [](LibraryForm& run, PhaseState& shared) { PopulateGenre(run, shared); }},
    {"OutputReconcileTable", "1. Output Reconcilliation File", [](LibraryForm& run, PhaseState&) { OutputReconcileTable(run); }},
}};

}  // namespace

// The span is a view of kSteps, not a copy, and stays valid until the program's static objects are
// destroyed. The table's std::function members are built during start-up, so this is to be called
// from main onwards, not from another file's static initialiser. A caller tests a row's function
// before calling it, as calling an empty one, such as that of CorrelateDownloadTable, throws
// std::bad_function_call.
StepTable RunSteps() noexcept { return kSteps; }

}  // namespace kvo::maintenance
