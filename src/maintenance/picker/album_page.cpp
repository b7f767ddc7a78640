#include "maintenance/picker/album_page.h"

#include <sys/stat.h>

#include <algorithm>
#include <stdexcept>

#include "common/cover_name.h"
#include "common/file_copy.h"
#include "common/path_text.h"
#include "maintenance/picker/picker_text.h"

namespace kvo::maintenance {
namespace {

constexpr std::string_view kRowOpen = "<table cellspacing='0' cellpadding='0'><tr><td width='300'>";
constexpr std::string_view kCellBreak = "</td><td><center>";
constexpr std::string_view kRowClose = "</center></td></tr></table>";
constexpr std::string_view kFrameField = "<input type='hidden' name='Frame' value='Picker'></form>";

const std::string kMain(kPickerMainAddress);

// The album's track count as the page shows it; a null fails the build (the
// listing's query passes only albums whose count is a number).
std::string NumberOf(const db::Value& value, const char* what) {
  if (value.IsNull()) throw std::runtime_error(std::string("Invalid use of Null (") + what + ")");
  return value.AsText();
}

std::string AlbumAction(const PickerStyle& style, const std::string& cdjid, const std::string& title_part) {
  if (style.buttons) {
    return "<form action='" + kMain + "' method='get'>" + "<input type='hidden' name='ClientAction' value = 'add'>" +
           "<input type='submit' name='add' value = \"" + HtmlEscape(title_part) + "\">" +
           "<input type='hidden' name='CDJID' value='" + HtmlEscape(cdjid) + "'>" +
           "<input type='hidden' name='ref' value='0'" + ">" + std::string(kFrameField);
  }
  return "<A HREF=\"" + kMain + "?Frame=Picker&ClientAction=add&CDJID=" + UrlEncode(cdjid) + "&ref=0" + "\">" +
         HtmlEscape(title_part) + "</a>";
}

std::string TrackActions(const PickerStyle& style, const std::string& cdjid, const std::string& track) {
  if (style.buttons) {
    return "<form action=\"" + kMain + "\" method='get'>" + "<input type='submit' name='ClientAction' value = 'add'>" +
           "<input type='submit' name='ClientAction' value = 'next'>" +
           "<input type='submit' name='ClientAction' value = 'play'>" + "<input type='hidden' name='CDJID' value=\"" +
           HtmlEscape(cdjid) + "\">" + "<input type='hidden' name='ref' value=\"" + track + "\">" +
           std::string(kFrameField);
  }
  const std::string query = "&CDJID=" + UrlEncode(cdjid) + "&ref=" + track + "\"";
  return "<a href=\"" + kMain + "?Frame=Picker&ClientAction=add" + query + ">Add</a> | " + "<a href=\"" + kMain +
         "?Frame=Picker&ClientAction=next" + query + ">Next</a> | " + "<a href=\"" + kMain +
         "?Frame=Picker&ClientAction=play" + query + ">Play</a>";
}

// The closing block's part of the style. In the button style every album
// page carries the listing and clear forms that work (not only the last). The
// link style's Next leads to the listing page after the album's own, from the
// last listing page to the first.
std::string ClosingPart(const PickerStyle& style, int listing_page, int page_count, bool last) {
  if (!style.buttons) {
    const int next = listing_page < page_count ? listing_page + 1 : 1;
    return "<a href=\"" + PickerListingAddress(listing_page) + "\">Back to Album Listing</a> | " + "<a href=\"" + kMain +
           "?Frame=Picker&ClientAction=clear" + "\">Clear Current Playlist</a> | <a href=\"" +
           PickerListingAddress(next) + "\">Next</a> | " + PickerNowPlayingLink();
  }
  const std::string forms = PickerListingForm(listing_page, "Album Listing") + "<form action=\"" + kMain +
                            "\" method='get'>" + "<input type='submit' name='clear' value = 'Clear Playlist'>" +
                            "<input type='hidden' name='ClientAction' value = 'clear'>" + std::string(kFrameField);
  // The last page's form is written with double quotes, the others' with single ones.
  return forms + PickerNowPlayingForm(last ? "\"" : "'");
}

// A stored number as a whole number: null, or not a number, counts as 0.
long long NumberOrZero(const db::Value& value) {
  if (value.IsNull()) return 0;
  try {
    return value.AsInt();
  } catch (const std::exception&) {
    return 0;
  }
}

bool IsFile(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);
}

// True when `copy` is a file (not a link) of the size and modification time
// of `source`: the copy a publication made (it gives the copy the source's
// time) of a source that has not changed since.
bool IsCopyOf(const std::filesystem::path& copy, const std::filesystem::path& source) {
  struct stat copied {};
  struct stat original {};
  return ::lstat(copy.c_str(), &copied) == 0 && ::stat(source.c_str(), &original) == 0 && S_ISREG(copied.st_mode) &&
         copied.st_size == original.st_size && copied.st_mtim.tv_sec == original.st_mtim.tv_sec &&
         copied.st_mtim.tv_nsec == original.st_mtim.tv_nsec;
}

}  // namespace

std::string TwoDigitSecondsOf(const db::Value& seconds) {
  if (seconds.IsNull()) return TwoDigitSeconds(std::nullopt);
  try {
    return TwoDigitSeconds(seconds.AsInt());
  } catch (const std::exception&) {
    return TwoDigitSeconds(std::nullopt);  // not a number
  }
}

std::string AlbumPageTime(std::span<const PickerRow> album) {
  const PickerRow& first = album.front();
  long long minutes = NumberOrZero(first.minutes);
  if (minutes >= 0) return std::to_string(minutes) + ":" + TwoDigitSecondsOf(first.seconds);
  long long total = 0;
  for (const PickerRow& track : album) {
    if (track.track_title.empty()) continue;  // not listed
    const long long m = NumberOrZero(track.track_minutes);
    const long long s = NumberOrZero(track.track_seconds);
    if (m >= 0) total += m * 60 + std::max(s, 0LL);
  }
  return std::to_string(total / 60) + ":" + TwoDigitSeconds(total % 60);
}

std::string PublishCover(const PickerStyle& style, const PickerFolders& folders, const std::string& image_file,
                         int& mark) {
  const std::string no_cover = style.cover_path + std::string(kNoCoverName);
  if (image_file.empty()) return no_cover;
  mark = 41;
  const std::string bare = GetBareFileName(image_file);
  mark = 42;
  const std::string published = PickerCoverName(bare);
  if (published.empty()) return no_cover;
  std::filesystem::path source;
  if (bare != image_file && IsRootedPath(image_file) && IsFile(image_file)) {
    source = image_file;
  } else if (!style.album_cover_folder.empty() && IsFile(style.album_cover_folder + bare)) {
    source = style.album_cover_folder + bare;
  } else {
    return no_cover;
  }
  const std::filesystem::path target = folders.web_cover_folder / published;
  std::error_code error;
  // A cover folder that is the web cover folder itself holds the cover
  // already; a cover published before and not changed since is left as it is.
  if (!std::filesystem::equivalent(source, target, error) && !IsCopyOf(target, source)) {
    CopyFileWhole(source, target, {.keep_time = true});
  }
  return style.cover_path + UrlEncode(published);
}

std::string AlbumPageWriter::PageFileName(const PickerRow& row) {
  std::string title_part = PickerNamePart(row.title);
  std::string artist_part = PickerNamePart(row.artist);
  if (row.title.empty() && row.artist.empty()) title_part = "x";
  std::string name = artist_part + "-" + title_part;
  // Albums of equal cleaned names get a page each.
  if (!used_names_.insert(name).second) {
    name += "-" + PickerNamePart(row.cdjid);
    used_names_.insert(name);
  }
  return name + ".asp";
}

AlbumPageWriter::Cell AlbumPageWriter::Start(std::span<const PickerRow> album, int listing_page, int& mark) {
  const PickerRow& row = album.front();
  Finish(listing_page, false);
  mark = 4;
  const std::string cover_address = PublishCover(style_, folders_, row.image_file, mark);
  mark = 5;
  const std::string title_part = (row.title.empty() && row.artist.empty()) ? "x" : PickerNamePart(row.title);
  const std::string page_title = row.artist + "-" + title_part;
  mark = 6;
  const std::string time = AlbumPageTime(album);
  const std::string file_name = PageFileName(row);
  page_.emplace(folders_.page_folder / file_name, folders_.kept_pages);
  cdjid_ = row.cdjid;
  mark = 7;
  page_->Write(PickerPageHeader(page_title));
  page_->Line(std::string(kRowOpen) + "<img src=\"" + HtmlEscape(cover_address) + "\" width=200 height=200>");
  page_->Line("</td><td><li>Album:" + AlbumAction(style_, row.cdjid, title_part) + "<li>Artist:" +
              HtmlEscape(row.artist) + "<li>Tracks: " + NumberOf(row.tracks, "album tracks") +
              "<li>Time: " + time);
  page_->Line(kRowClose);
  page_->Line(std::string(kRowOpen) + "<center><b>Track Name</b></center></td><td width='54'><b>Time</b></td>");
  page_->Line(std::string(kCellBreak) + "<b><center>Add To Playlist</b></center>");
  page_->Line(kRowClose);
  return {std::string(kPickerFolderAddress) + UrlEncode(file_name), cover_address};
}

void AlbumPageWriter::AddTrack(const PickerRow& row) {
  if (!page_ || row.track_title.empty()) return;
  // Another program's tracks may leave these null: read as 0, as the album's length is.
  const std::string track = std::to_string(NumberOrZero(row.track));
  const std::string minutes = std::to_string(NumberOrZero(row.track_minutes));
  page_->Line(std::string(kRowOpen) + "<li>" + track + ")" + HtmlEscape(ReplaceAll(row.track_title, "\"", " ")) +
              "</td><td width='54'> " + minutes + ":" + TwoDigitSecondsOf(row.track_seconds) + "</td>" +
              std::string(kCellBreak) + TrackActions(style_, cdjid_, track) + std::string(kRowClose));
}

void AlbumPageWriter::FinishLast(int listing_page, int& mark) {
  if (!page_) return;
  mark = 121;
  Finish(listing_page, true, &mark);
}

void AlbumPageWriter::Finish(int listing_page, bool last, int* mark) {
  if (!page_) return;
  page_->Line("<br><br><center>" + ClosingPart(style_, listing_page, page_count_, last) + "</center>");
  if (mark != nullptr) *mark = 122;
  page_->Write(PickerPageFooter());
  page_->Close();
  page_.reset();
}

}  // namespace kvo::maintenance
