// The setup window's choosers: colours, folders and files.

#include <algorithm>

#include "common/text.h"
#include "common/vb.h"
#include "setup/setup_form.h"

namespace kvo::setup {
namespace {

// Ties a path box to the chooser that its double-click opens; the handler name is the box name
// with "_DblClick" added.
struct ChooserBox {
  std::string_view name;
  Chooser::Kind kind;
  std::string_view title;
};

constexpr ChooserBox kBoxes[] = {
    {"aFromFilesPath", Chooser::Kind::kFolder, "Please top folder as source of mp3 to be added"},
    {"aLibraryRoot", Chooser::Kind::kFolder, "Please select a Library Root folder"},
    {"aPlaylistPath", Chooser::Kind::kFolder, "Please select the CDJ (pla) Playlist folder"},
    {"aPlaylistPath2", Chooser::Kind::kFolder, "Please select the (m3u) Playlist folder"},
    {"aAlbumCoverFolder", Chooser::Kind::kFolder, "Please select the Album Cover folder"},
    {"aLibraryDatabase", Chooser::Kind::kDatabase, "Library DB(*.mdb)"},
};

constexpr std::string_view kColourBoxes[] = {"aTch", "aTci", "aTcb", "aTca", "aTcc", "aTcd",
                                             "aTce", "aTcf", "aTcg", "aBca", "aBcb"};

}  // namespace

// SetField asks this to decide whether a changed value joins the custom colours.
bool SetupForm::IsColourBox(std::string_view name) noexcept {
  return std::find(std::begin(kColourBoxes), std::end(kColourBoxes), name) != std::end(kColourBoxes);
}

// A colour the user picked joins the custom colours, newest first.
void SetupForm::RememberColour(std::string_view text) {
  std::string_view digits = text;
  if (digits.starts_with('#')) digits.remove_prefix(1);
  // Anything but six hex digits, with or without "#", is dropped here, because HtmlColorToLong
  // would turn it into a number all the same.
  if (digits.size() != 6 || digits.find_first_not_of("0123456789abcdefABCDEF") != std::string_view::npos) return;
  const std::int32_t colour = HtmlColorToLong(text);
  auto found = std::find(custom_colours_.begin(), custom_colours_.end(), colour);
  // A new colour takes the place of the last, oldest one.
  if (found == custom_colours_.end()) found = custom_colours_.end() - 1;
  // Moves the found place to the front and shifts those before it back by one. From A, B, C, D,
  // picking C gives C, A, B, D; picking a new E gives E, A, B, C.
  std::rotate(custom_colours_.begin(), found, found + 1);
  custom_colours_[0] = colour;
}

// Returns true for each event that belongs to a chooser, even one it ignores, so Dispatch looks no
// further.
bool SetupForm::ChooserEvent(std::string_view handler, std::string_view argument) {
  for (const ChooserBox& box : kBoxes) {
    if (handler == std::string(box.name) + "_DblClick") {
      if (At(box.name).enabled) {
        chooser_.Open(std::string(box.name), box.kind, std::string(box.title), chooser_roots_, At(box.name).value);
      }
      return true;
    }
  }
  if (handler == "aExe_DblClick") {
    const int row = static_cast<int>(Val(argument));
    // "aExe_DblClick 3" is for row 3; a missing, non-numeric or out-of-range row is ignored.
    if (!IsNumeric(argument) || row < 0 || row >= kPlayerRows) return true;
    const std::string name = Indexed("aExe", row);
    if (!At(name).enabled || !At(name).visible) return true;
    // These rows hold a player address instead of a program path, so the double-click explains the
    // syntax in the tooltip and opens no chooser.
    if (ToLowerAscii(At(Indexed("aPlayer", row)).caption).find("slimp3") != std::string::npos) {
      At(name).tooltip = "Syntax ComputerName:PlayerName   PlayerName may be IP";
      return true;
    }
    chooser_.Open(name, Chooser::Kind::kProgram, "Player", chooser_roots_, At(name).value);
    return true;
  }
  if (!handler.starts_with("Chooser_")) return false;
  // An event sent from a page older than the chooser's closing is taken and ignored.
  if (!chooser_.IsOpen()) return true;
  if (handler == "Chooser_Enter") {
    chooser_.Enter(argument);
  } else if (handler == "Chooser_Up") {
    chooser_.Up();
  } else if (handler == "Chooser_Root") {
    if (IsNumeric(argument)) chooser_.ShowRoot(static_cast<std::size_t>(Val(argument)));
  } else if (handler == "Chooser_Choose") {
    // Only a folder chooser can end this way; the other kinds end through Chooser_File.
    if (chooser_.KindOf() == Chooser::Kind::kFolder && !chooser_.Folder().empty()) {
      At(chooser_.Field()).value = chooser_.Folder();
      chooser_.Close();
    }
  } else if (handler == "Chooser_File") {
    // A name that yields no file leaves the field unchanged and the chooser open.
    if (const auto file = chooser_.File(argument)) {
      At(chooser_.Field()).value = *file;
      chooser_.Close();
    }
  } else if (handler == "Chooser_Cancel") {
    chooser_.Close();
  }
  return true;
}

}  // namespace kvo::setup
