#pragma once

// The album pages of the album picker: one page per album with its cover,
// its facts, its tracks and the actions that put the album or a track on the
// playlist of the browser's current player (requests to the plug-in's picker
// frame). At most one album page is open at a time. Single-threaded.

#include <filesystem>
#include <optional>
#include <set>
#include <span>
#include <string>

#include "common/text.h"
#include "maintenance/picker/picker_page_file.h"
#include "platform/db/value.h"

namespace kvo::maintenance {

// The folders of one picker build.
struct PickerFolders {
  std::filesystem::path web_cover_folder;  // the disk folder behind the web address coverPath
  std::filesystem::path page_folder;       // the disk folder the pages are written into
  std::filesystem::path kept_pages;        // the pages the build replaces (empty: none), kept where unchanged
};

// What the album pages need of the run's settings.
struct PickerStyle {
  bool buttons = false;            // PickerFormatOption: forms with buttons, else links
  std::string cover_path;          // coverPath, the covers' web address, "/" at both ends
  std::string album_cover_folder;  // AlbumCoverFolder with its trailing "/"; empty when not set
};

// One row of the album query: an album's fields and one of its tracks.
struct PickerRow {
  std::string cdjid;
  std::string title;
  std::string artist;
  std::string image_file;
  db::Value tracks;
  db::Value minutes;
  db::Value seconds;
  db::Value track;
  std::string track_title;
  db::Value track_minutes;
  db::Value track_seconds;
};

// Publishes the album's cover into the web cover folder and returns the
// cover's web address (coverPath + the published name), or the address of
// "notfnd.jpg" when the album has no cover file. The file looked up is the
// one ImageFile names when it is a full path that exists, else the file of
// its bare name in the album cover folder. `mark` is set to the step under
// way. Throws when an existing cover cannot be copied.
std::string PublishCover(const PickerStyle& style, const PickerFolders& folders, const std::string& image_file,
                         int& mark);

class AlbumPageWriter {
 public:
  // `page_count`: the number of listing pages of the build.
  AlbumPageWriter(const PickerStyle& style, const PickerFolders& folders, int page_count)
      : style_(style), folders_(folders), page_count_(page_count) {}

  // What the listing's cell of a started album shows.
  struct Cell {
    std::string page_address;   // the album page's web address, URL-encoded
    std::string cover_address;  // the cover's web address, URL-encoded
  };

  // Finishes the open album page, if any (it was not the last album, and its
  // cover lies on listing page `listing_page`), then publishes the cover of
  // the album of `album` (its rows, one per track) and creates its page with
  // the lines above the track rows. `mark` is set to the step under way.
  // Throws on every failure.
  Cell Start(std::span<const PickerRow> album, int listing_page, int& mark);

  // Writes the row's track row into the open page, unless its title is empty.
  // Throws when the track number or minutes are null.
  void AddTrack(const PickerRow& row);

  // Finishes the open page, if any, as the page of the last album.
  void FinishLast(int listing_page, int& mark);

 private:
  // Writes the closing block and the footer (setting *mark to 122 before it) and closes the page.
  void Finish(int listing_page, bool last, int* mark = nullptr);
  std::string PageFileName(const PickerRow& row);

  const PickerStyle& style_;
  const PickerFolders& folders_;
  int page_count_;
  std::optional<PickerPageFile> page_;
  std::string cdjid_;
  std::set<std::string, LessNoCase> used_names_;
};

// The two-digit seconds of a stored value: null or not a number gives "00".
std::string TwoDigitSecondsOf(const db::Value& seconds);

// The time an album page shows for the album of `album` (its rows, one per
// track), as minutes, ":" and two-digit seconds: the album's stored Minutes
// and Seconds, a null counting as 0; when its Minutes is negative (a time
// never stored, as the maintenance program's own albums have it), the sum of
// the track times the page lists, read as the page shows them (negative
// seconds as 00), a track with negative minutes counting as 0.
std::string AlbumPageTime(std::span<const PickerRow> album);

}  // namespace kvo::maintenance
