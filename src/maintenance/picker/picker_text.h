#pragma once

// The text rules of the album picker's pages: the page frame (the server-page
// header and footer every page is wrapped in), the names of album pages, the
// two-digit seconds, and the fixed addresses the pages name each other and
// the plug-in by. Pure functions.

#include <optional>
#include <string>
#include <string_view>

namespace kvo::maintenance {

// The address of the page folder in the host's web site, and of the plug-in's page.
inline constexpr std::string_view kPickerFolderAddress = "/kvoMusic/AlbumPicker/";
inline constexpr std::string_view kPickerMainAddress = "/kvoMusic/kvoMusic.asp";
// The placeholder cover of the web cover folder.
inline constexpr std::string_view kNoCoverName = "notfnd.jpg";

// The address of listing page `page` ("AlbumPicker0.asp" is the index).
std::string PickerListingAddress(int page);

// A form whose submit button, labelled `label`, leads to listing page `page`.
std::string PickerListingForm(int page, std::string_view label);

// The link and the form that lead to the plug-in's page (its frameset). The
// form's action stands between `quote`s.
std::string PickerNowPlayingLink();
std::string PickerNowPlayingForm(std::string_view quote = "\"");

// The file-name part of a path: what follows its last "/" or "\"; a path
// without a separator unchanged.
std::string GetBareFileName(std::string_view path);

// An artist or album title as part of an album page's file name, letter case
// kept: every double quote, ":" and "." removed; "/", "\" and blank turned
// into "-"; the characters PickerCoverName removes removed as well, and
// control characters; the accented letters folded.
std::string PickerNamePart(std::string_view text);

// The opening of a page: the two site includes, the block that sends the
// guest to /unauthorized.asp and writes the site's header with `title`, then
// "<br><br>" without a line end. The title is made safe for the block: every
// double quote doubled, control characters turned into blanks and "%>"
// broken up, so that no title can end the block or become code.
std::string PickerPageHeader(std::string_view title);

// The closing of a page: CR LF and the block that writes the site's footer.
std::string PickerPageFooter();

// Seconds of a length as two digits: "0" in front below 10; a null or a
// negative value gives "00".
std::string TwoDigitSeconds(std::optional<long long> seconds);

}  // namespace kvo::maintenance
