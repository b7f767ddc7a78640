/*
 * Builds the pieces of HTML and server-page script that picker pages are put together from, as
 * plain strings without any state. Titles pass through one of two filters: PageScriptText keeps
 * them readable inside a script literal, while PickerNamePart reduces them to characters fit for a
 * file name. The addresses in forms and links come from the constants in the header.
 */
#include "maintenance/picker/picker_text.h"

#include "common/cover_name.h"
#include "common/path_text.h"
#include "common/text.h"

namespace kvo::maintenance {
namespace {

constexpr std::string_view kCrLf = "\r\n";

// The cast matters where char is signed: bytes from 0x80 up, as in UTF-8 letters, would otherwise
// be negative and count as control characters.
bool IsControl(char c) noexcept { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }

// The title as a text of the page block: a literal between double quotes.
std::string PageScriptText(std::string_view title) {
  std::string safe;
  safe.reserve(title.size());
  // A blank is put in rather than the character dropped, so that a "%" and a ">" on either side of
  // it cannot join into "%>".
  for (const char c : title) safe += IsControl(c) ? ' ' : c;
  return ReplaceAll(ReplaceAll(safe, "%>", "% >"), "\"", "\"\"");
}

}  // namespace

std::string PickerListingAddress(int page) {
  return std::string(kPickerFolderAddress) + "AlbumPicker" + std::to_string(page) + ".asp";
}

std::string PickerListingForm(int page, std::string_view label) {
  // The label goes in unescaped between single quotes, so it must hold no apostrophe.
  return "<form action=\"" + PickerListingAddress(page) + "\"><input type='submit' value='" + std::string(label) +
         "'></form>";
}

std::string PickerNowPlayingLink() { return " <a href='" + std::string(kPickerMainAddress) + "'>NowPlaying</a>"; }

std::string PickerNowPlayingForm(std::string_view quote) {
  return "<form action=" + std::string(quote) + std::string(kPickerMainAddress) + std::string(quote) +
         " method='get'><input type='submit' name='NowPlaying' value = 'Now Playing'>"
         "<input type='submit' name='ClientAction' value = ''><input type='hidden' name='Frame' value=''></form>";
}

std::string GetBareFileName(std::string_view path) {
  // i stands one past the character looked at, so the unsigned counter ends at 0 without wrapping.
  // For "a/b.mp3" the match is at i = 2 and "b.mp3" is returned; a path ending in a separator
  // gives an empty text.
  for (std::size_t i = path.size(); i > 0; --i) {
    if (IsPathSeparator(path[i - 1])) return std::string(path.substr(i));
  }
  return std::string(path);
}

std::string PickerNamePart(std::string_view text) {
  constexpr std::string_view kRemoved = "\":.?><+[]{}~^%#$*|@`";
  std::string result;
  result.reserve(text.size());
  // "AC/DC: Live" becomes "AC-DC-Live": the slash and the blank turn into "-", the colon goes.
  // Different titles can give the same part, as "A.B" and "AB" do.
  for (const char c : text) {
    if (c == '/' || c == '\\' || c == ' ') {
      result += '-';
    } else if (kRemoved.find(c) == std::string_view::npos && !IsControl(c)) {
      result += c;
    }
  }
  return FoldCoverAccents(result);
}

std::string PickerPageHeader(std::string_view title) {
  std::string page;
  page += "<!--#include virtual=\"/includes/style.asp\"-->";
  page += kCrLf;
  page += "<!--#include virtual=\"/includes/header.asp\"-->";
  page += kCrLf;
  page += "<%";
  page += kCrLf;
  // Stands ahead of CustomHeader because Response.Redirect ends the script, so nothing after it
  // runs for the guest.
  page += "If Request.ServerVariables(\"AUTH_USER\") = \"guest\" Then Response.Redirect(\"/unauthorized.asp\")";
  page += kCrLf;
  page += "Response.Write CustomHeader(\"" + PageScriptText(title) + "\")";
  page += kCrLf;
  page += "%>";
  page += kCrLf;
  page += "<br><br>";
  return page;
}

std::string PickerPageFooter() { return std::string(kCrLf) + "<%Response.Write CustomFooter()%>"; }

std::string TwoDigitSeconds(std::optional<long long> seconds) {
  // Only pads and never takes a remainder: 5 gives "05", 75 gives "75" and 125 gives "125".
  if (!seconds || *seconds < 0) return "00";
  return (*seconds < 10 ? "0" : "") + std::to_string(*seconds);
}

}  // namespace kvo::maintenance
