/*
 * Builds the setup window as a set of named controls, fills them from the settings, takes in the
 * page's values and events, and writes the values back on Update. Load creates the controls before
 * anything looks them up and sets loaded_ as its last step; Update writes nothing while that flag
 * is off, so a half-filled window does not overwrite stored settings. SetField filters incoming
 * values, and Dispatch leads events to their handlers. A setting that cannot be written is noted
 * while the others are still tried, and the window then stays open for another Update.
 */
#include "setup/setup_form.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "common/path_text.h"
#include "common/text.h"
#include "common/vb.h"
#include "players/player.h"
#include "players/player_registry.h"
#include "runtime/host_log.h"
#include "runtime/settings/screen_layout.h"
#include "runtime/settings/settings_file.h"
#include "runtime/settings/settings_keys.h"
#include "setup/control_table.h"

namespace kvo::setup {
namespace {

namespace keys = runtime::settings_keys;

// Text boxes in the order the load fills them (the library boxes come first,
// with their own step).
constexpr std::array<std::string_view, 40> kTextLoadOrder{
    "coverPath", "MaxPlaylistLength", "imgPath", "splPath", "butPath", "bakPath", "numPath", "gServer",
    "ImagesWide", "ImagesHigh", "PollForStateChangeTime", "bsz", "bgc", "bca", "bcb", "bga", "rbc", "acb", "tch",
    "tci", "tcb", "tca", "tcc", "tcd", "tce", "tcf", "tcg", "num", "ArtistThreshold", "ExcludeList", "VolumeDC",
    "PickerMinimum", "GraphicAlt", "CoverAlt", "HSIP", "HSDrive", "PixelWidth", "LyricsSearchURL", "LyricsPageURL",
    "LyricsBanner"};

// A stored value that CheckValue rejects ends the whole load at that key, and the boxes after it
// keep the "0" from MakeControls.
constexpr std::array<std::string_view, 36> kCheckLoadOrder{
    "PopulateTTFDevices", "HomeseerTTFCommands", "AutoShuffle", "expcon", "prev", "next", "preview", "alternate",
    "optimize", "mode", "shuffle", "loop", "play", "pause", "stop", "volp", "volm", "mute", "awaken", "speaker1",
    "speaker2", "custom2", "bio", "lyrics", "burn", "search", "ArtistPlaylist", "GenrePlaylist", "build",
    "ID3Reconcile", "debugMode", "ScriptEnable", "ExcludeElapsedTime", "ShowVolume", "ShowInMenu",
    "RandomizePlaylist"};

// The text settings the window's own save writes, in order ("DefaultPlayer"
// goes between "num" and "VolumeDC").
constexpr std::array<std::string_view, 26> kTextSaveOrderHead{
    "PlayListPath2", "coverPath", "imgPath", "splPath", "butPath", "bakPath", "numPath", "gServer",
    "PollForStateChangeTime", "bsz", "bgc", "bca", "bcb", "bga", "rbc", "acb", "tch", "tci", "tcb", "tca", "tcc",
    "tcd", "tce", "tcf", "tcg", "num"};
// Text keys that are loaded but missing from both save lists, such as ArtistThreshold and
// ExcludeList, are written through kLibrarySaveOrder.
constexpr std::array<std::string_view, 9> kTextSaveOrderTail{
    "VolumeDC", "GraphicAlt", "CoverAlt", "HSIP", "HSDrive", "PixelWidth", "LyricsSearchURL", "LyricsPageURL",
    "LyricsBanner"};

// ArtistPlaylist, GenrePlaylist, ID3Reconcile and RandomizePlaylist are loaded with the check
// boxes but saved with the library settings, so they are not in this list.
constexpr std::array<std::string_view, 32> kCheckSaveOrder{
    "HomeseerTTFCommands", "PopulateTTFDevices", "AutoShuffle", "expcon", "prev", "next", "preview", "alternate",
    "optimize", "mode", "shuffle", "loop", "play", "pause", "stop", "volp", "volm", "mute", "awaken", "speaker1",
    "speaker2", "custom2", "bio", "lyrics", "burn", "search", "build", "debugMode", "ScriptEnable",
    "ExcludeElapsedTime", "ShowVolume", "ShowInMenu"};

// Library settings in the order SaveLibrarySettings writes them.
constexpr std::array<std::string_view, 23> kLibrarySaveOrder{
    "FromFilesPath", "LibraryRoot", "Vazodo_CDJ_DB", "PlayListPath", "PlayListPath2", "AlbumCoverFolder",
    "ArtistThreshold", "PickerMinimum", "ImagesWide", "ImagesHigh", "ExcludeList", "MaxPlaylistLength",
    "GenrePlaylist", "ArtistPlaylist", "ID3Reconcile", "RandomizePlaylist", "PlaylistByAlbumOption",
    "PickerFormatOption", "ID3VersionOption", "ID3ActionOption", "ReconcileOption", "LibraryDepthOption",
    "FlatStructure"};

// The control of a setting's key; one exists for every key the form saves.
const ControlRow& ControlOfKey(std::string_view key) {
  const ControlRow* setting_control = FindByKey(key);
  // A key without a row is a mistake in the lists above, not in the user's settings, hence a
  // logic_error.
  if (!setting_control) throw std::logic_error("no control for setting " + std::string(key));
  return *setting_control;
}

// A check box's stored text as its value: a whole number 0, 1 or 2 ("True"
// and "False", as the plug-in accepts them, read 1 and 0). Throws otherwise.
int CheckValue(std::string_view text) {
  if (EqualsNoCase(Trim(text), "True")) return 1;
  if (EqualsNoCase(Trim(text), "False")) return 0;
  if (!IsNumeric(text)) throw std::runtime_error("Type mismatch");
  // Halves round to the even number and the range is tested afterwards: "1.5" and "2.5" both give
  // 2, while "2.6" gives 3 and is refused.
  const double value = BankersRound(Val(text));
  if (value < 0 || value > 2) throw std::runtime_error("Invalid property value");
  return static_cast<int>(value);
}

// Shown by Load when the settings name no library database.
std::string ShowDefaultDatabase(const RuntimeState& state) { return state.settings.gAppPath + "/Data/kvoMusic/kvoMusic.mdb"; }

}  // namespace

SetupForm::SetupForm(RuntimeState& state, SetupServices& services) : state_(state), services_(services) {}

// Throws for an unknown name instead of creating a control, so a misspelt name shows up as an
// error in the trap around the caller.
Control& SetupForm::At(std::string_view name) {
  const auto found = controls_.find(name);
  if (found == controls_.end()) throw std::out_of_range("no control " + std::string(name));
  return found->second;
}

const Control& SetupForm::At(std::string_view name) const {
  const auto found = controls_.find(name);
  if (found == controls_.end()) throw std::out_of_range("no control " + std::string(name));
  return found->second;
}

// For names that may not exist: gives nullptr where At would throw.
const Control* SetupForm::Find(std::string_view name) const {
  const auto found = controls_.find(name);
  return found == controls_.end() ? nullptr : &found->second;
}

// Creates the control or resets an existing one, so nothing of an earlier value, list or enabled
// state carries over.
Control& SetupForm::Make(const std::string& name, std::string caption) {
  Control& control = controls_[name];
  control = Control{};
  control.caption = std::move(caption);
  return control;
}

// Must run before any call of At. Starting from an empty set makes each opening of the window
// begin with the same presets.
void SetupForm::MakeControls() {
  controls_.clear();
  for (const ControlRow& setting_control : SettingControls()) {
    Control& control = Make(std::string(setting_control.name), std::string(setting_control.label));
    control.tooltip = std::string(setting_control.tooltip);
    // The value of an option group is the index of its chosen button, kept as text.
    if (setting_control.kind == ControlKind::kOption) {
      control.items = Split(setting_control.options, "|");
      control.value = "0";
    } else if (setting_control.kind == ControlKind::kCheck) {
      control.value = "0";
    }
  }
  // Button 1, "HS Device", is the one Load disables while there is no house code.
  Make("aPlaylistTargetOption").items = {"Browser or VR", "HS Device"};
  At("aPlaylistTargetOption").value = "0";
  At("aPlaylistTargetOption").caption.clear();
  for (int i = 0; i < kVoicePhrases; ++i) Make(Indexed("aVRButton", i), std::string(VoicePhraseLabels()[i]));
  At("aVRButton12").tooltip = "Phrase to prefix onto playlist filename";
  At("aVRButton13").tooltip = "Phase to speak what is currently playing";
  for (int i = 0; i < kRoleDevices; ++i) Make(Indexed("aTTFDevice", i), std::string(RoleDeviceLabels()[i]));
  for (int i = 0; i < kClientRows; ++i) {
    Make(Indexed("aIP", i));
    // "-1" means that no entry is highlighted; LoadClientRows fills the list and sets the real
    // position.
    Make(Indexed("aIPSize", i)).value = "-1";
  }
  // The box is named after the number of the player type, which is how the load and the save find
  // it again for a kind.
  for (const PlayerKind& kind : PlayerKinds()) {
    Make(Indexed("aPlayerTypeCount", static_cast<int>(kind.type)), std::string(kind.count_caption));
  }
  // A row is made for each possible slot; LoadPlayerTypeSettings hides them all and then shows as
  // many as the stored counts ask for.
  for (int i = 0; i < kPlayerRows; ++i) {
    Make(Indexed("aPlayer", i)).value = "0";
    Make(Indexed("aExe", i));
    Make(Indexed("aExeLabel", i));
  }
  Make("aDefaultPlayer", "Default and VR Player");
  Make("aAvailablePlaylists", "Available Playlists").value = "-1";
  Make("aSelectedPlaylists").value = "-1";
  Make("aStreamPort", "Streaming Server Port");
  for (const auto& [name, caption] : std::initializer_list<std::pair<const char*, const char*>>{
           {"aUpdate", "Update"},
           {"aCancel", "Cancel"},
           {"lblVer", ""},
           {"aHouseCodelLabel", ""},
           {"aCreateHouseCode", "Create Plugin House Code"},
           {"aUnloadRemotes", "Unload Remote Servers"},
           {"aUnloadRemotePlayers", "Exit All Players"},
           {"aSameAs", "Same as m3u"},
           {"aSelectedPlaylistLabel", ""},
           {"aFromFiles", "From non-Library Files"},
           {"aMakeRemote", "For Remote Operations"},
           {"aUpdateDBfromID3", "From ID3 Reconcillation"},
           {"aID3", "Insert ID3 Tags in MP3 Files"},
           {"aReconcile", "Reconcile Library vs Database"},
           {"aAlbumPicker", "Build Playlist Picker"},
           {"aBuildPlaylists", "Auto Build Playlists"},
           {"aPlaToM3u", "Make m3u from pla Playlists"},
           {"aM3uToPla", "Make pla from m3u Playlists"},
           {"aGetLyrics", "Get Lyrics"},
           {"aUnloadWMP", "Unload Local WMP"},
           {"aDisconnect", "Disconnect from Database"},
           {"aRightArrow", "Move All"},
           {"aLeftArrow", "Remove All"},
           {"aGetBio", "Get Bios"},
           {"aLyricsPID", ""},
           {"aBioPID", ""},
       }) {
    // Not a field: SetField refuses values for these buttons and labels, and CheckFields skips
    // them.
    Make(name, caption).field = false;
  }
}

std::string SetupForm::Read(std::string_view key, std::string_view default_value) {
  return runtime::ReadSetting(state_, key, default_value);
}

// Does not throw on a failed write, so the remaining settings are still tried. Each failed key is
// noted once, and the first error text stands for all of them.
void SetupForm::Save(std::string_view key, const std::string& value) {
  try {
    runtime::SaveSetting(state_, key, value);
    ++settings_written_;
  } catch (const std::exception& error) {
    if (std::find(unsaved_.begin(), unsaved_.end(), key) == unsaved_.end()) unsaved_.emplace_back(key);
    if (save_error_.empty()) save_error_ = error.what();
  }
}

std::string SetupForm::UnsavedSettings() const {
  if (unsaved_.empty()) return {};
  // With no successful write at all, the message blames the settings file as a whole; otherwise it
  // names the keys that failed.
  return (settings_written_ == 0 ? "No setting was saved: none could be written to " + std::string(runtime::kIniFile)
                                 : "These settings were not saved: " + Join(unsaved_, ", ")) +
         " (" + save_error_ + ").";
}

std::string SetupForm::UnsavedNotice() const {
  std::string notice = UnsavedSettings();
  // The separating space is needed only when the settings part has already put text in the notice.
  if (playlists_unsaved_) notice += std::string(notice.empty() ? "" : " ") + "The playlist selections were not saved.";
  return notice + " The window stays open: Update again once the settings can be written, or Cancel.";
}

void SetupForm::LoadText(std::string_view key) {
  const ControlRow& setting_control = ControlOfKey(key);
  // The default for HSDrive is worked out from the application path instead of the table. It is
  // kept in a variable because the read takes it as a string_view, which must not outlive its
  // text.
  const std::string host_drive = key == keys::kHSDrive ? runtime::HostFolderDrive(state_.settings.gAppPath) : std::string();
  std::string value = Read(setting_control.key, key == keys::kHSDrive ? std::string_view(host_drive) : setting_control.default_value);
  // The pixel width is shown without its fraction: "800.9" becomes "800".
  if (key == keys::kPixelWidth.name) value = NumberText(std::trunc(Val(value)));
  At(setting_control.name).value = value;
}

void SetupForm::LoadCheck(std::string_view key) {
  const ControlRow& setting_control = ControlOfKey(key);
  At(setting_control.name).value = std::to_string(CheckValue(Read(setting_control.key, setting_control.default_value)));
}

void SetupForm::LoadOption(std::string_view key) {
  const ControlRow& setting_control = ControlOfKey(key);
  const std::string stored = Read(setting_control.key, setting_control.default_value);
  if (!IsNumeric(stored)) throw std::runtime_error("Type mismatch");
  // Rounded before the range test: with three buttons "2.4" selects button 2, while "3" falls back
  // to button 0.
  const double index = BankersRound(Val(stored));
  Control& group = At(setting_control.name);
  // ShowOption: an index outside the buttons selects button 0.
  group.value = (index >= 0 && index < static_cast<double>(group.items.size())) ? NumberText(index) : "0";
}

void SetupForm::LoadRoleDevices() {
  std::string list = Read(keys::kTTFDevice.name, keys::kTTFDevice.default_value);
  // A key that is present but empty gets the default list too, not just a missing one.
  if (list.empty()) list = keys::kTTFDevice.default_value;
  const auto items = Split(list, ",");
  for (std::size_t i = 0; i < items.size(); ++i) {
    // Surplus codes end the load with an error, whereas LoadVoicePhrases drops surplus phrases.
    if (i >= kRoleDevices) throw std::runtime_error("Control array element '" + std::to_string(i) + "' doesn't exist");
    At(Indexed("aTTFDevice", static_cast<int>(i))).value = items[i];
  }
}

void SetupForm::LoadVoicePhrases() {
  // A stored list shorter than the row of boxes leaves the remaining boxes blank.
  for (int i = 0; i < kVoicePhrases; ++i) At(Indexed("aVRButton", i)).value.clear();
  const std::string stored = Read(keys::kVRButton.name, keys::kVRButton.default_value);
  if (stored.empty()) return;
  const auto items = Split(stored, ",");
  for (std::size_t i = 0; i < items.size() && i < kVoicePhrases; ++i) {
    At(Indexed("aVRButton", static_cast<int>(i))).value = items[i];
  }
}

// The marker belongs to Load and is updated here so that a failure in the middle of the rows is
// logged with its own step number.
void SetupForm::LoadClientRows(int& marker) {
  // SaveScreenLists puts double quotes around both lists; they are taken off before splitting.
  const std::string addresses = ReplaceAll(Read(keys::kClientSizeIP.name, ""), "\"", "");
  const std::string sizes_text = ReplaceAll(Read(keys::kClientSize.name, ""), "\"", "");
  marker = 15;
  // Used when no addresses are stored: one blank address with size entry 0. Stored sizes are then
  // ignored, as they have no address to belong to.
  std::vector<std::string> address_items{""};
  std::vector<std::string> size_items{"0"};
  if (!addresses.empty()) {
    address_items = Split(addresses, ",");
    if (!sizes_text.empty()) size_items = Split(sizes_text, ",");
  }
  const auto& names = state_.settings.gScreenSize;
  for (int row = 0; row < kClientRows; ++row) {
    Control& list = At(Indexed("aIPSize", row));
    list.items = names;
    int entry = 0;
    if (row < static_cast<int>(size_items.size())) {
      const double value = BankersRound(Val(size_items[row]));
      // A position outside the list falls back to entry 0. With four screen sizes, 3 is kept and 4
      // becomes 0.
      entry = (value < 0 || value > static_cast<double>(names.size()) - 1) ? 0 : static_cast<int>(value);
    }
    list.value = names.empty() ? "-1" : std::to_string(entry);
    At(Indexed("aIP", row)).value = row < static_cast<int>(address_items.size()) ? address_items[row] : "";
  }
  marker = 19;
  // Row 0 stands for the default client whatever address was stored. With both its boxes disabled,
  // SetField refuses changes to it.
  At("aIP0").value = "Default";
  At("aIP0").enabled = false;
  At("aIPSize0").enabled = false;
}

// Lays the players of all kinds out in one run of rows: counts of 2 and 1 for the first two kinds
// fill rows 0 and 1, then row 2. Rows beyond the last player stay hidden and disabled.
void SetupForm::LoadPlayerTypeSettings() {
  for (int i = 0; i < kPlayerRows; ++i) {
    for (const char* part : {"aPlayer", "aExe", "aExeLabel"}) {
      Control& control = At(Indexed(part, i));
      control.enabled = false;
      control.visible = false;
    }
  }
  int row = 0;
  bool cut = false;
  for (const PlayerKind& kind : PlayerKinds()) {
    Control& count_box = At(Indexed("aPlayerTypeCount", static_cast<int>(kind.type)));
    count_box.value = Read(PlayerCountKey(kind), "0");
    // A count that is no number stays visible in its box but lays out no rows.
    if (!IsNumeric(count_box.value)) continue;
    const long count = static_cast<long>(BankersRound(Val(count_box.value)));
    for (long n = 1; n <= count; ++n) {
      // The break leaves just this kind's loop; a later kind with a count stops here at once too,
      // and the log gets one line after all kinds are done.
      if (row >= kPlayerRows) {
        cut = true;
        break;
      }
      // The row's caption is its settings key with a space before the number.
      const bool numbered = kind.always_numbered || n > 1;
      // SavePlayerRows gets the settings key back by removing the blanks from this caption, so it
      // must keep agreeing with SlotSettingsKey. The first player of a kind that is not always
      // numbered has no number; the second gets " 2".
      const std::string label = std::string(kind.type_name) + (numbered ? " " + std::to_string(n) : "");
      const std::string key = SlotSettingsKey(kind, static_cast<int>(n));
      Control& check = At(Indexed("aPlayer", row));
      Control& exe = At(Indexed("aExe", row));
      Control& exe_label = At(Indexed("aExeLabel", row));
      exe_label.visible = exe.visible = check.visible = true;
      // Kinds that take no program show the box but do not accept input in it.
      exe.enabled = TakesProgram(kind);
      check.enabled = exe_label.enabled = true;
      exe_label.caption = check.caption = label;
      check.value = std::to_string(CheckValue(Read(key, "0")));
      exe.value = Read(key + "Exe", "");
      ++row;
    }
  }
  // Tells SavePlayerRows how many rows stand for a stored player.
  laid_out_rows_ = row;
  if (cut) {
    runtime::hsWriteLog(state_, runtime::kLogSource,
                        "frmSetup LoadPlayerTypeSettings: more players counted than " + std::to_string(kPlayerRows) +
                            " slots; rows after the last slot are not shown");
  }
}

// Offers the captions of the rows whose value is "1"; a row holding "2" is left out. The given
// name is kept as the value even when it is not among them.
void SetupForm::LoadDefaultPlayerOptions(const std::string& name) {
  runtime::TrapAndLog(state_, "LoadDefaultPlayerOptions", [&] {
    Control& box = At("aDefaultPlayer");
    box.items.clear();
    for (int i = 0; i < kPlayerRows; ++i) {
      const Control& check = At(Indexed("aPlayer", i));
      if (check.value == "1") box.items.push_back(check.caption);
    }
    box.value = name;
  });
}

// Hands the current choice back in, so ticking a player refreshes the list without losing the
// default player.
void SetupForm::PlayerClick(int /*row*/) { LoadDefaultPlayerOptions(At("aDefaultPlayer").value); }

void SetupForm::LoadActionCaptions() {
  Control& remotes = At("aUnloadRemotes");
  remotes.caption = state_.gRemoteServersLoaded ? "Unload Remote Servers" : "Reload Remote Servers";
  // The button can be pressed only while the servers are loaded; UnloadRemotesClick disables it in
  // the same way.
  remotes.enabled = state_.gRemoteServersLoaded;
  At("aUnloadRemotePlayers").caption = state_.gAllPlayersExited ? "Enable Remote Players" : "Exit All Players";
}

// Has to run after LoadPlayerTypeSettings, which enables every row it lays out and would undo
// these restrictions.
void SetupForm::LoadEnabledStates() {
  const auto& slots = state_.slots;
  const int cdj_count = slots.gPlayerCount[0];
  for (int n = 0; n < cdj_count; ++n) {
    const int slot = slots.gFirstCDJ + n;
    if (slot < 0 || slot >= kPlayerRows) continue;
    // A CDJ row can be changed only if its slot has a remote server or the Slink-e server is
    // installed.
    At(Indexed("aPlayer", slot)).enabled = !state_.gRemoteServer[slot].empty() || state_.gSlinkeServerInstalled;
  }
  // A disabled control keeps its loaded value: SetField refuses a new one, but the save still
  // writes it, as SaveLibrarySettings does for this group.
  At("aID3VersionOption").enabled = false;
  At("aM3uToPla").enabled = false;
  At("aSearch").enabled = false;
  At("aStreamPort").enabled = false;
  const int audrey_count = slots.gPlayerCount[1];
  for (int n = 0; n < audrey_count; ++n) {
    const int slot = slots.gFirstAudrey + n;
    if (slot >= 0 && slot < kPlayerRows) At(Indexed("aPlayer", slot)).enabled = false;
  }
}

void SetupForm::Load() {
  if (open_) return;  // an open window is shown as it stands
  MakeControls();
  // Set before the loading starts, so a window whose load fails still counts as open and can be
  // cancelled.
  open_ = true;
  loaded_ = false;
  failed_marker_ = -1;
  marked_field_.clear();
  notice_.clear();
  // Names the current step. The trap's text is built from this variable, so the log entry of a
  // failure carries the step reached.
  int marker = 0;
  const bool ok = runtime::TrapWith(
      state_, [&] { return "frmSetup Form_Load " + std::to_string(marker); },
      [&] {
        LoadRoleDevices();
        for (std::string_view key : {"FromFilesPath", "LibraryRoot"}) LoadText(key);
        Control& database = At("aLibraryDatabase");
        database.value = Read(library::kLibraryDatabase.name, "");
        if (database.value.empty()) database.value = ShowDefaultDatabase(state_);
        for (std::string_view key : {"PlayListPath", "PlayListPath2", "AlbumCoverFolder"}) LoadText(key);
        bool network = false;
        for (const char* name :
             {"aLibraryDatabase", "aLibraryRoot", "aPlaylistPath", "aPlaylistPath2", "aAlbumCoverFolder"}) {
          network = network || IsNetworkPath(At(name).value);
        }
        // Remote operation is offered if at least one of the five library paths is a network path.
        At("aMakeRemote").enabled = network;
        for (std::string_view key : kTextLoadOrder) LoadText(key);
        LoadPlayerTypeSettings();
        LoadVoicePhrases();
        marker = 1;
        for (std::string_view key : kCheckLoadOrder) LoadCheck(key);
        LoadClientRows(marker);
        for (std::string_view key : {"FlatStructure", "LibraryDepthOption", "ReconcileOption", "PlaylistOption"}) {
          LoadOption(key);
        }
        At("aSameAs").caption = At("aPlaylistOption").value == "1" ? "Same as pla" : "Same as m3u";
        marker = 20;
        for (std::string_view key : {"PlaylistTargetOption", "PickerFormatOption", "ID3VersionOption",
                                     "ID3ActionOption", "PlaylistByAlbumOption"}) {
          LoadOption(key);
        }
        At("aSelectedPlaylistLabel").caption = At("aPlaylistTargetOption").value == "1"
                                                   ? "Playlists to be placed in Homeseer Devices"
                                                   : "Playlists to be included in Browser Pulldown";
        // The marker values are labels and do not count upwards: 20 is followed by 2, then by 100
        // plus the slot, then by 3.
        marker = 2;
        LoadActionCaptions();
        // Rows of Audrey players show the appliance's name and availability.
        for (int slot = 0; slot <= state_.slots.gMaxPlayer && slot < kPlayerRows; ++slot) {
          // A failure at slot 3 is logged as step 103.
          marker = 100 + slot;
          const Player* player = state_.slots.Find(slot);
          const int first = state_.slots.gFirstAudrey;
          // A negative first slot fails the first test, so no row is then taken for an Audrey
          // player.
          const bool audrey = first >= 0 && slot >= first && slot < first + state_.slots.gPlayerCount[1];
          if (player && audrey) {
            Control& check = At(Indexed("aPlayer", slot));
            check.value = player->Available() ? "1" : "0";
            check.caption = player->Name();
          }
        }
        marker = 3;
        BuildPlaylists();
        At("lblVer").caption = "Version " + runtime::PluginVersion();
        At("aHouseCodelLabel").caption = "House Code " + state_.gHouseCode;
        At("aCreateHouseCode").enabled = state_.gHouseCode.empty();
        if (state_.gHouseCode.empty()) At("aPlaylistTargetOption").disabled_items = {1};
        // Comes after the player rows have their values and captions, since the list is gathered
        // from them.
        LoadDefaultPlayerOptions(Read("DefaultPlayer", "CDJ"));
        LoadEnabledStates();
        LoadFetcherState();
        // The application folder comes first, followed by each library folder that is stored and
        // not empty; Chooser_Root picks from this list by position.
        chooser_roots_ = {state_.settings.gAppPath};
        for (std::string_view key : {"LibraryRoot", "PlayListPath", "PlayListPath2", "AlbumCoverFolder",
                                     "FromFilesPath"}) {
          const std::string folder = Read(key, "");
          if (!folder.empty()) chooser_roots_.emplace_back(folder);
        }
        runtime::GetScreenSettings(state_);
        // The last step on purpose: any exception before it leaves the flag off, and Update then
        // closes the window without saving.
        loaded_ = true;
      });
  if (!ok) failed_marker_ = marker;
}

// Stops at the first value that the settings file could not give back unchanged, marks its field
// and sets the notice. It writes nothing itself.
bool SetupForm::CheckFields() {
  marked_field_.clear();
  const auto mark = [&](const std::string& name, const std::string& what) {
    marked_field_ = name;
    notice_ = "Nothing was saved: " + what;
    return false;
  };
  for (int i = 0; i < kVoicePhrases; ++i) {
    // The phrases are stored as one comma-separated list. A phrase "a,b" would come back as two
    // and push the later ones along by a box.
    if (At(Indexed("aVRButton", i)).value.find(',') != std::string::npos) {
      return mark(Indexed("aVRButton", i), "a voice phrase cannot hold \",\".");
    }
  }
  for (int i = 0; i < kRoleDevices; ++i) {
    if (At(Indexed("aTTFDevice", i)).value.find(',') != std::string::npos) {
      return mark(Indexed("aTTFDevice", i), "a device code cannot hold \",\".");
    }
  }
  for (int i = 0; i < kClientRows; ++i) {
    // A comma would split the address, and a double quote would vanish, because LoadClientRows
    // strips the quotes from the whole list.
    if (At(Indexed("aIP", i)).value.find_first_of(",\"") != std::string::npos) {
      return mark(Indexed("aIP", i), "a client address cannot hold \",\" or a double quote.");
    }
  }
  // The settings file keeps a value on one line.
  for (const auto& [name, control] : controls_) {
    if (control.field && control.value.find_first_of("\r\n") != std::string::npos) {
      return mark(name, "the field " + FieldName(name) + " cannot hold a line break.");
    }
  }
  return true;
}

// Gives the name the user sees for a control, in quotes, for the notice of CheckFields. A control
// without a caption is called by its own name.
std::string SetupForm::FieldName(const std::string& name) const {
  std::string caption(Trim(At(name).caption));
  while (caption.ends_with(':')) caption.pop_back();
  if (name.starts_with("aExe") && !name.starts_with("aExeLabel")) {
    // "aExe2" has no caption of its own, so it is named after the player in "aPlayer2".
    caption = "program of " + At("aPlayer" + name.substr(4)).caption;
  } else if (name.starts_with("aIP")) {
    // Rows are counted from 1 for the user: "aIPSize3" becomes "client 4 size" and "aIP0" becomes
    // "client 1 address".
    caption = "client " + std::to_string(std::stoi(name.substr(name.starts_with("aIPSize") ? 7 : 3)) + 1) +
              (name.starts_with("aIPSize") ? " size" : " address");
  }
  return "\"" + (caption.empty() ? name : caption) + "\"";
}

void SetupForm::SaveText(std::string_view key) {
  const ControlRow& setting_control = ControlOfKey(key);
  Save(setting_control.key, At(setting_control.name).value);
}

// A check box already holds its value as the text to be stored, so it is saved like a text box.
void SetupForm::SaveCheck(std::string_view key) { SaveText(key); }

void SetupForm::SaveOption(std::string_view key) {
  runtime::TrapAndLog(state_, "SaveOption", [&] {
    const ControlRow& setting_control = ControlOfKey(key);
    const Control& group = At(setting_control.name);
    const double index = Val(group.value);
    // A value that is no number or lies outside the buttons is stored as "0", the same fallback
    // LoadOption uses for an index out of range.
    const bool valid = IsNumeric(group.value) && index >= 0 && index < static_cast<double>(group.items.size());
    Save(setting_control.key, valid ? NumberText(index) : "0");
  });
}

void SetupForm::SavePlayerRows() {
  // Only rows laid out from the stored counts carry a key of their own.
  for (int i = 0; i < laid_out_rows_; ++i) {
    const Control& check = At(Indexed("aPlayer", i));
    // Turns the caption back into the settings key that LoadPlayerTypeSettings read, by dropping
    // the blank before the number.
    const std::string key = ReplaceAll(check.caption, " ", "");
    Save(key, check.value);
    Save(key + "Exe", At(Indexed("aExe", i)).value);
  }
  // The counts are written for each kind, apart from the rows above. A count changed in the window
  // lays out its rows at the next Load.
  for (const PlayerKind& kind : PlayerKinds()) {
    Save(PlayerCountKey(kind), At(Indexed("aPlayerTypeCount", static_cast<int>(kind.type))).value);
  }
}

void SetupForm::SaveScreenLists() {
  // These lists come from the running settings, not from controls, and are written back as they
  // stand.
  for (const auto& list : keys::kScreenListKeys) Save(list.name, Join(state_.settings.*list.list, ","));
  // Blank rows are written too, so that the same position in both lists belongs to the same
  // client.
  std::vector<std::string> addresses;
  std::vector<std::string> sizes;
  for (int row = 0; row < kClientRows; ++row) {
    addresses.push_back(At(Indexed("aIP", row)).value);
    sizes.push_back(At(Indexed("aIPSize", row)).value);
  }
  Save(keys::kClientSizeIP.name, "\"" + Join(addresses, ",") + "\"");
  Save(keys::kClientSize.name, "\"" + Join(sizes, ",") + "\"");
}

// Also called by RunLibraryTool, so that a maintenance program starts with the library values
// shown in the window.
void SetupForm::SaveLibrarySettings() {
  for (std::string_view key : kLibrarySaveOrder) {
    const ControlRow& setting_control = ControlOfKey(key);
    if (setting_control.kind == ControlKind::kOption) {
      SaveOption(key);
    } else {
      SaveText(key);
    }
  }
}

// Returns true once the window has closed. False means that it was not open, that a field was
// refused, or that something could not be saved and the window stays open.
bool SetupForm::Update() {
  if (!open_) return false;
  // A window that did not load completely skips the whole save and is just closed; saved_ then
  // stays false although the result is true.
  saved_ = loaded_;
  if (loaded_) {
    // Checked before the first write, so a refused field leaves all settings as they were.
    if (!CheckFields()) return saved_ = false;
    // Clears the record of an earlier attempt; otherwise a successful retry would still report the
    // old failures and keep the window open.
    unsaved_.clear();
    save_error_.clear();
    settings_written_ = 0;
    playlists_unsaved_ = false;
    for (std::string_view key : kTextSaveOrderHead) SaveText(key);
    Save("DefaultPlayer", At("aDefaultPlayer").value);
    for (std::string_view key : kTextSaveOrderTail) SaveText(key);
    std::vector<std::string> phrases;
    for (int i = 0; i < kVoicePhrases; ++i) phrases.push_back(At(Indexed("aVRButton", i)).value);
    Save(keys::kVRButton.name, Join(phrases, ","));
    SavePlayerRows();
    SaveScreenLists();
    for (std::string_view key : kCheckSaveOrder) SaveCheck(key);
    SaveOption("PlaylistOption");
    SaveOption("PlaylistTargetOption");
    SaveLibrarySettings();
    SavePlaylistSelections();
    std::vector<std::string> roles;
    for (int i = 0; i < kRoleDevices; ++i) roles.push_back(At(Indexed("aTTFDevice", i)).value);
    Save(keys::kTTFDevice.name, Join(roles, ","));
    // However many settings a full disk refused, one line.
    if (!unsaved_.empty()) {
      // The log may be as unwritable as the settings, and an error here must not break off the
      // rest of the update.
      runtime::SkipOnError([&] { runtime::hsWriteLog(state_, runtime::kLogSource, "aUpdate_Click: " + UnsavedSettings()); });
    }
    // Cleared before the reinitialization, which also keeps Close from doing it a second time.
    state_.gDBDisconnected = false;
    services_.ReinitializeSettings();
    // The settings that could be written are already in effect at this point; only the closing is
    // held back.
    if (!unsaved_.empty() || playlists_unsaved_) {
      notice_ = UnsavedNotice();
      return saved_ = false;
    }
  }
  Close();
  return true;
}

void SetupForm::Cancel() {
  if (open_) Close();
}

void SetupForm::Close() {
  // A database released from the window is taken up again on closing.
  if (state_.gDBDisconnected) {
    state_.gDBDisconnected = false;
    services_.ReinitializeSettings();
  }
  Unload();
}

// Leaves the controls in place, since the next Load rebuilds them, and does not touch the running
// fetchers.
void SetupForm::Unload() {
  chooser_.Close();
  open_ = false;
  loaded_ = false;
  laid_out_rows_ = 0;
}

// Takes one value from the page. A value that does not suit its control is dropped without a
// message and the old one stays; the same goes for unknown, disabled or hidden controls and for
// those that are no fields.
void SetupForm::SetField(std::string_view name, std::string_view value) {
  const auto found = controls_.find(name);
  if (found == controls_.end()) return;
  Control& control = found->second;
  if (!control.field || !control.enabled || !control.visible) return;
  const ControlRow* setting_control = FindControl(name);
  // The player boxes are check boxes made outside the control table. The count boxes share their
  // prefix and have to be excluded, or they would accept nothing but 0 and 1.
  const bool player_row = name.starts_with("aPlayer") && !name.starts_with("aPlayerTypeCount");
  const bool is_check = (setting_control && setting_control->kind == ControlKind::kCheck) || player_row;
  if (is_check) {
    // A box the user did not click keeps its stored 0/1/2.
    if (value != "0" && value != "1") return;
  }
  if (!control.items.empty() && !setting_control) {
    // A list's highlighted position.
    if (!IsNumeric(value) || Val(value) < -1 || Val(value) >= static_cast<double>(control.items.size())) return;
  }
  if (setting_control && setting_control->kind == ControlKind::kOption) {
    const double index = Val(value);
    if (!IsNumeric(value) || index < 0 || index >= static_cast<double>(control.items.size())) return;
    // A disabled button cannot be chosen by a sent value either, such as "HS Device" without a
    // house code.
    for (int disabled : control.disabled_items) {
      if (index == disabled) return;
    }
  }
  // Compared before the value is replaced. Without the test, each unchanged colour the page sends
  // back would move to the front of the custom colours.
  if (IsColourBox(name) && control.value != value) RememberColour(value);
  control.value = std::string(value);
}

// Splits an event at its first blank: "aPlayer_Click 3" gives the handler "aPlayer_Click" and the
// row 3. Choosers are asked first, then the table, the player rows and the tools; the result is
// false if none of them knows the event.
bool SetupForm::Dispatch(std::string_view event) {
  // The events of one control each, by handler name.
  using Handler = void (*)(SetupForm&);
  static constexpr std::pair<std::string_view, Handler> kHandlers[] = {
      {"aUpdate_Click", [](SetupForm& form) { form.Update(); }},
      {"aCancel_Click", [](SetupForm& form) { form.Cancel(); }},
      {"aGetLyrics_Click", [](SetupForm& form) { form.FetcherClick(true); }},
      {"aGetBio_Click", [](SetupForm& form) { form.FetcherClick(false); }},
      {"aUnloadWMP_Click", [](SetupForm& form) { form.UnloadWMPClick(); }},
      {"aUnloadRemotePlayers_Click", [](SetupForm& form) { form.UnloadRemotePlayersClick(); }},
      {"aUnloadRemotes_Click", [](SetupForm& form) { form.UnloadRemotesClick(); }},
      {"aDisconnect_Click", [](SetupForm& form) { form.DisconnectClick(); }},
      {"aCreateHouseCode_Click", [](SetupForm& form) { form.CreateHouseCodeClick(); }},
      {"aPlaylistOption_Click", [](SetupForm& form) { form.PlaylistOptionClick(); }},
      {"aPlaylistTargetOption_Click", [](SetupForm& form) { form.PlaylistTargetOptionClick(); }},
      {"aRightArrow_Click", [](SetupForm& form) { form.ArrowClick(true); }},
      {"aLeftArrow_Click", [](SetupForm& form) { form.ArrowClick(false); }},
      {"aAvailablePlaylists_DblClick", [](SetupForm& form) { form.ListDblClick(true); }},
      {"aSelectedPlaylists_DblClick", [](SetupForm& form) { form.ListDblClick(false); }},
      {"aSameAs_Click", [](SetupForm& form) { form.SameAsClick(); }},
  };
  const auto blank = event.find(' ');
  const std::string_view handler = event.substr(0, blank);
  const std::string_view argument = blank == std::string_view::npos ? std::string_view() : event.substr(blank + 1);
  // An event without an argument gets -1, which fails the row test below.
  const int index = argument.empty() ? -1 : static_cast<int>(Val(argument));
  notice_.clear();  // what the event has to say shows on the page it returns
  if (ChooserEvent(handler, argument)) return true;
  for (const auto& [name, run] : kHandlers) {
    if (name == handler) return run(*this), true;
  }
  // The events of the control arrays and of the maintenance tools' buttons.
  if (handler == "aPlayer_Click" && index >= 0 && index < kPlayerRows) return PlayerClick(index), true;
  // Six characters are the length of "_Click", so "aReconcile_Click" asks for the tool button
  // "aReconcile".
  return handler.ends_with("_Click") && ToolClick(handler.substr(0, handler.size() - 6));
}

// The first pair of digits goes into the lowest byte: "#FF8000" gives 255 + 256 * 128 + 65536 * 0
// = 33023. A text of the wrong length gives 0, the same as black, and a character that is no hex
// digit counts as 0.
std::int32_t SetupForm::HtmlColorToLong(std::string_view text) noexcept {
  if (text.starts_with('#')) text.remove_prefix(1);
  if (text.size() != 6) return 0;
  const auto digit = [](char c) -> std::int32_t {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return 0;
  };
  const auto byte = [&](std::size_t at) { return 16 * digit(text[at]) + digit(text[at + 1]); };
  return byte(0) + 256 * byte(2) + 65536 * byte(4);
}

// The reverse of HtmlColorToLong, lowest byte first and without "#": 33023 gives FF, 80 and 00, so
// "FF8000". Bits above the third byte are ignored.
std::string SetupForm::ColorText(std::int32_t colour) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string text;
  for (int shift : {0, 8, 16}) {
    const int part = (colour >> shift) & 0xFF;
    text += kHex[part >> 4];
    text += kHex[part & 0xF];
  }
  return text;
}

}  // namespace kvo::setup
