// The setup window's playlist page: which playlists become host devices and
// which are offered in the browser list.

#include "common/vb.h"
#include "runtime/host_log.h"
#include "setup/setup_form.h"

namespace kvo::setup {

std::string SetupForm::ShownType() const { return At("aPlaylistOption").value == "1" ? "m3u" : "pla"; }

bool SetupForm::DeviceTarget() const { return At("aPlaylistTargetOption").value == "1"; }

// Refills one list from playlists_ for the type and target now shown, and stores the selected row
// as an index in text form. A name that is not found falls back to row 0, and an empty list gives
// "-1". With three items and no match the value is "0".
void SetupForm::PopulateList(std::string_view list_name, bool selected, std::string_view name) {
  runtime::TrapAndLog(state_, "PopulateList", [&] {
    Control& list = At(list_name);
    list.items = playlists_.Names(ShownType(), DeviceTarget(), selected);
    std::size_t position = 0;
    for (std::size_t i = 0; i < list.items.size(); ++i) {
      if (list.items[i] == name) {
        position = i;
        break;
      }
    }
    list.value = position < list.items.size() ? std::to_string(position) : "-1";
  });
}

void SetupForm::BuildPlaylists() {
  // Build comes first because both lists are filled from what playlists_ holds.
  playlists_.Build(state_, At("aPlaylistPath").value, At("aPlaylistPath2").value);
  PopulateList("aAvailablePlaylists", false, "");
  PopulateList("aSelectedPlaylists", true, "");
}

void SetupForm::PlaylistOptionClick() {
  // The caption names the type that is not shown, the one SameAs is offered against.
  At("aSameAs").caption = ShownType() == "m3u" ? "Same as pla" : "Same as m3u";
  PopulateList("aAvailablePlaylists", false, "");
  PopulateList("aSelectedPlaylists", true, "");
}

void SetupForm::PlaylistTargetOptionClick() {
  At("aSelectedPlaylistLabel").caption = DeviceTarget() ? "Playlists to be placed in Homeseer Devices"
                                                        : "Playlists to be included in Browser Pulldown";
  PopulateList("aAvailablePlaylists", false, "");
  PopulateList("aSelectedPlaylists", true, "");
}

void SetupForm::ArrowClick(bool selected) {
  playlists_.ChooseAll(ShownType(), DeviceTarget(), selected);
  PopulateList("aAvailablePlaylists", false, "");
  PopulateList("aSelectedPlaylists", true, "");
}

void SetupForm::ListDblClick(bool available) {
  const char* from = available ? "aAvailablePlaylists" : "aSelectedPlaylists";
  runtime::TrapAndLog(state_, std::string(from) + "_DblClick", [&] {
    Control& list = At(from);
    const double at = Val(list.value);
    // The value is text that may not be a number or may lie outside the list, "-1" for an empty
    // list included, so it is checked before it becomes an index.
    if (!IsNumeric(list.value) || at < 0 || at >= static_cast<double>(list.items.size())) return;
    const auto position = static_cast<std::size_t>(at);
    // Copied, since the erase below destroys the list's own string.
    const std::string name = list.items[position];
    if (!playlists_.Choose(name, ShownType(), DeviceTarget(), available)) return;
    list.items.erase(list.items.begin() + static_cast<std::ptrdiff_t>(position));
    // The selection stays at the same row, or moves to the new last one. Double-clicking row 2 of
    // three leaves two items, so min(2, 1) selects row 1. Repopulating this list instead would
    // jump back to row 0.
    list.value = list.items.empty() ? "-1" : std::to_string(std::min(position, list.items.size() - 1));
    // Only the receiving list is rebuilt. A playlist leaving the available list lands in the
    // selected one, so `available` also serves as the `selected` argument.
    PopulateList(available ? "aSelectedPlaylists" : "aAvailablePlaylists", available, "");
  });
}

void SetupForm::SameAsClick() {
  runtime::TrapAndLog(state_, "aSameAs_Click", [&] {
    playlists_.SameAs(ShownType(), DeviceTarget());
    PopulateList("aSelectedPlaylists", true, "");
    PopulateList("aAvailablePlaylists", false, "");
  });
}

void SetupForm::SavePlaylistSelections() {
  // The flag is set afresh from the result of each save, so an earlier outcome does not stick.
  playlists_unsaved_ = !runtime::TrapAndLog(
      state_, "SavePlaylistSelections", [&] { playlists_.Save(state_, At("aPlaylistPath").value, At("aPlaylistPath2").value); });
}

}  // namespace kvo::setup
