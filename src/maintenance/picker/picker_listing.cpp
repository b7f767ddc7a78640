/*
 * Reads all qualifying album and track rows in one query, then walks them once to write the grid
 * pages, the album pages and the index page. The listing page total comes first, because album
 * pages and navigation blocks written midway already link to the last page. In the walk, a change
 * of CDJID starts an album: its page is opened, its cover cell goes into the grid, and its rows
 * then feed that page. The page number, column and grid row are shared by these steps, so their
 * order matters. A failure leaves as RunStopped, logged with the step reached.
 */
#include "maintenance/picker/picker_listing.h"

#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/text.h"
#include "common/vb_error.h"
#include "maintenance/picker/album_page.h"
#include "maintenance/picker/picker_page_file.h"
#include "maintenance/picker/picker_text.h"
#include "maintenance/run/library_form.h"
#include "platform/db/database.h"

namespace kvo::maintenance {
namespace {

// Ends with a grid row already open, so the first album's cell can follow directly; whoever ends
// the page has to close both row and table.
constexpr std::string_view kGridOpening =
    "<br><table width='300'><COL width='50'><COL width='50'><COL width='50'><COL width='50'><COL width='50'>"
    "<COL width='50'><tr>";
// The first and last album texts are kept for this many listing pages.
constexpr int kMaxListingPages = 1000;
constexpr int kMaxInteger = 32767;

// The inner join drops albums without tracks, and a null track count fails the comparison, so
// NumberOf in the album page code meets no null. The sort keeps an album's rows adjacent, which
// the grouping by CDJID relies on.
constexpr std::string_view kAlbumQuery =
    "SELECT a.CDJID, a.Title, a.Artist, a.ImageFile, a.Tracks, a.Minutes, a.Seconds,"
    " t.Track, t.Title, t.Minutes, t.Seconds"
    " FROM Albums AS a INNER JOIN Tracks AS t ON a.CDJID = t.CDJID"
    " WHERE a.Tracks >= ?"
    " ORDER BY a.Artist, a.Title, a.CDJID, t.Track";

const std::string kMain(kPickerMainAddress);

// A link to listing page `page`.
std::string PageLink(int page, std::string_view label) {
  return "<a href=\"" + PickerListingAddress(page) + "\">" + std::string(label) + "</a>";
}

std::string Block(const std::string& part) { return "<br><center>" + part + "</center>"; }

// The navigation of a listing page that is full (another page follows).
std::string FullPageBlock(bool buttons, int page, int page_count) {
  if (buttons) {
    return Block(PickerListingForm(0, "Index") + (page > 1 ? PickerListingForm(page - 1, "Previous") : std::string()) +
                 PickerListingForm(page + 1, "Next") + PickerListingForm(page_count, "Last") + PickerNowPlayingForm());
  }
  const std::string previous = page > 1 ? PageLink(page - 1, "Previous") + " | " : std::string();
  const std::string part = PageLink(0, "Index") + " | " + previous + PageLink(page_count, "Last") + " | " +
                           PageLink(page + 1, "Next") + " | " + PickerNowPlayingLink();
  return Block(part);
}

// The navigation of the last listing page.
std::string LastPageBlock(bool buttons, int page) {
  // On a single-page build, Previous gets page 0, which is the index page.
  if (buttons) return Block(PickerListingForm(0, "Index") + PickerListingForm(page - 1, "Previous"));
  return Block(PageLink(0, "Index") + " | " + PageLink(page - 1, "Previous"));
}

// The save form and navigation of the index page.
std::string IndexBlock(bool buttons, int page_count) {
  const std::string name_field = "Playlist Name: <input type='text' name='filename' value = '' size='30'>";
  // These fields also close the form, so they must come after every other input of it; the
  // navigation that follows lies outside.
  const std::string save_fields =
      "<input type='hidden' name='ClientAction' value = 'save'>"
      "<input type='hidden' name='Frame' value='Picker'></form>";
  if (buttons) {
    return Block("<form action=\"" + kMain + "\" method='get'>" + name_field +
                 "<input type='submit' name='save' value = 'Save Playlist'>" + save_fields +
                 PickerListingForm(1, "First") + PickerListingForm(page_count, "Last") + PickerListingForm(1, "Next"));
  }
  // The form's name must match the one in the script link, which does the submitting here in place
  // of a button.
  return Block("<form name='savePlaylist' action=\"" + kMain + "\" method='get'>" + name_field + save_fields +
               "<a href=\"javascript:document.savePlaylist.submit()\">Save Playlist | </a>" + PageLink(1, "First") + " | " +
               PageLink(page_count, "Last") + " | " + PageLink(1, "Next") + " | " + PickerNowPlayingLink());
}

std::vector<PickerRow> ReadAlbumRows(db::Database& db, std::int16_t picker_minimum) {
  db::Statement query = db.Prepare(kAlbumQuery);
  query.BindAll(static_cast<int>(picker_minimum));
  std::vector<PickerRow> rows;
  while (query.Step()) {
    rows.push_back({query.GetText(0), query.GetText(1), query.GetText(2), query.GetText(3), query.GetValue(4),
                    query.GetValue(5), query.GetValue(6), query.GetValue(7), query.GetText(8), query.GetValue(9),
                    query.GetValue(10)});
  }
  return rows;
}

// Counts changes of CDJID between neighbouring rows, the same test Generate uses to start an
// album, so the page total agrees with the pages written. Rows with ids A, A, B give 2.
int CountAlbums(const std::vector<PickerRow>& rows) {
  int albums = 0;
  const std::string* previous = nullptr;
  for (const PickerRow& row : rows) {
    if (previous == nullptr || row.cdjid != *previous) ++albums;
    previous = &row.cdjid;
  }
  return albums;
}

// Left unescaped; the index loop escapes it when writing.
std::string AlbumText(const PickerRow& row) { return row.artist + " - " + row.title; }

// The whole run; `mark` is the step under way when it throws.
void Generate(LibraryForm& form, const PickerFolders& folders, int& mark) {
  const RunSettings& settings = form.Settings();
  const int wide = settings.gImagesWide;
  const int high = settings.gImagesHigh;
  const int cells = wide * high;
  // Both this product and the album count are held to the 16-bit maximum: 200 wide by 200 high
  // gives 40000 and stops the run.
  if (cells > kMaxInteger) throw VbError(kErrOverflow, "Overflow");
  mark = 1;
  db::Database db = db::Database::Open(form.DatabasePath(), db::OpenMode::kReadOnly);
  mark = 2;
  const std::vector<PickerRow> rows = ReadAlbumRows(db, settings.gPickerMinimum);
  mark = 21;
  const int albums = CountAlbums(rows);
  if (albums > kMaxInteger) throw VbError(kErrOverflow, "Overflow");
  // Must precede the division below, which is undefined in C++ for a zero divisor.
  if (cells == 0) throw VbError(11, "Division by zero");
  // Rounds up: 25 albums at 12 cells a page give 2 full pages plus 1.
  const int page_count = albums / cells + (albums % cells != 0 ? 1 : 0);

  // A cover folder of just "/" counts as not set, so PublishCover skips its lookup there. The
  // album page writer keeps a reference to this object, which therefore has to outlive it.
  const PickerStyle style{settings.gPickerFormatOption, settings.gCoverPath,
                          Trim(settings.gAlbumCoverFolder) == "/" ? std::string() : settings.gAlbumCoverFolder};
  mark = 22;
  int page = 1;
  int column = 0;
  int row_in_page = 1;
  // One extra element, because pages are numbered from 1 and slot 0 stays unused.
  std::vector<std::string> first_album(kMaxListingPages + 1);
  std::vector<std::string> last_album(kMaxListingPages + 1);
  const auto open_listing = [&](int number) {
    PickerPageFile listing(folders.page_folder / ("AlbumPicker" + std::to_string(number) + ".asp"), folders.kept_pages);
    listing.Write(PickerPageHeader("Album Picker Page " + std::to_string(number)));
    listing.Line(kGridOpening);
    return listing;
  };
  // Opened before any row is seen, so page 1 is written even when no album qualifies.
  std::optional<PickerPageFile> listing(open_listing(page));
  PickerPageFile index(folders.page_folder / "AlbumPicker0.asp", folders.kept_pages);
  index.Write(PickerPageHeader("Album Picker Index Page"));
  index.Line("<br><br>");

  mark = 3;
  form.Log().SetItem("2. Copying Covers from Library to Web Server area");
  AlbumPageWriter album_pages(style, folders, page_count);
  const std::string* previous = nullptr;
  for (auto at = rows.begin(); at != rows.end(); ++at) {
    const PickerRow& row = *at;
    if (previous == nullptr || row.cdjid != *previous) {
      const auto album_end =
          std::find_if(at, rows.end(), [&](const PickerRow& next) { return next.cdjid != row.cdjid; });
      // Runs before the grid can move to a new page: Start also finishes the previous album's
      // page, whose link back needs the listing page that album's cover is on.
      const AlbumPageWriter::Cell cell = album_pages.Start(std::span<const PickerRow>(at, album_end), page, mark);
      mark = 8;
      // The position advances just before a cell is written, so a new page opens only when another
      // album needs it. With 2 wide and 2 high, album 3 wraps to column 1 of row 2, and album 5
      // finds row 2 full and opens page 2.
      if (column == wide) {
        column = 1;
        listing->Line("</tr><tr>");
        if (row_in_page == high) {
          form.Log().SetItem("3. On Page " + std::to_string(page) + ", Artist " + row.artist,
                             {static_cast<std::size_t>(page), static_cast<std::size_t>(page_count)});
          row_in_page = 1;
          listing->Line("</tr></table>");
          listing->Write(FullPageBlock(style.buttons, page, page_count));
          listing->Write(PickerPageFooter());
          listing->Close();
          listing.reset();
          ++page;
          mark = 9;
          listing.emplace(open_listing(page));
        } else {
          ++row_in_page;
        }
      } else {
        ++column;
      }
      mark = 10;
      // Guards the two text vectors, whose last valid index is 1000.
      if (page > kMaxListingPages) throw VbError(kErrSubscript, "Subscript out of range");
      if (column == 1 && row_in_page == 1) first_album[static_cast<std::size_t>(page)] = AlbumText(row);
      last_album[static_cast<std::size_t>(page)] = AlbumText(row);
      listing->Line("<td valign='top'><a href=\"" + HtmlEscape(cell.page_address) + "\"><img src=\"" +
                    HtmlEscape(cell.cover_address) + "\" width=100 height=100></a><br>" + HtmlEscape(row.artist) +
                    " - " + HtmlEscape(row.title) + "</td>");
      // Points into the row vector, which is not changed after reading, so the pointer stays
      // valid.
      previous = &row.cdjid;
    }
    mark = 11;
    // Runs for the album's first row too, since that row also carries a track.
    album_pages.AddTrack(row);
  }
  mark = 12;
  album_pages.FinishLast(page, mark);

  mark = 13;
  listing->Line("</tr></table>");
  listing->Write(LastPageBlock(style.buttons, page));
  listing->Write(PickerPageFooter());
  listing->Close();

  mark = 14;
  // The index is filled last because the first and last album of each page are known only after
  // the walk.
  for (int i = 1; i <= page; ++i) {
    const auto at = static_cast<std::size_t>(i);
    index.Line("<a href=\"" + PickerListingAddress(i) + "\">Page " + std::to_string(i) + "</a>    " +
               HtmlEscape(first_album[at]) + " | " + HtmlEscape(last_album[at]) + "<br>");
  }
  index.Write(IndexBlock(style.buttons, page_count));
  index.Write(PickerPageFooter());
  index.Close();
  mark = 15;
}

}  // namespace

void BuildcdjPages(LibraryForm& form, const PickerFolders& folders) {
  int mark = 0;
  try {
    Generate(form, folders, mark);
  } catch (const RunStopped&) {
    // Passed on as it is, so a stop already raised gets no second log entry here.
    throw;
  } catch (const std::exception& error) {
    form.Log().LogFailure("BuildcdjPages " + std::to_string(mark), mark, error);
    // BuildAlbumPicker removes the half-built folder only on RunStopped, so other exceptions are
    // converted to it.
    throw RunStopped("the album picker build stopped: " + form.Log().LastError());
  }
}

}  // namespace kvo::maintenance
