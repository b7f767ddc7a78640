#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process/child_process.h"

#include "runtime/runtime_state.h"
#include "setup/chooser.h"
#include "setup/control.h"
#include "setup/playlist_selection.h"
#include "setup/setup_services.h"

namespace kvo::runtime {
enum class Hook : std::uint8_t;
}

namespace kvo::setup {

using runtime::RuntimeState;

inline constexpr int kPlayerRows = kSlotCount;  // one row per plug-in slot
inline constexpr int kClientRows = 7;
inline constexpr int kVoicePhrases = 14;
inline constexpr int kRoleDevices = 16;

// The setup window as a model: every control's value, caption, enabled and
// visible state and list, filled by Load from the settings store, edited
// through SetField and the events, and written back by Update. Array
// controls are named with their index appended ("aVRButton3", "aExe0").
// Host thread only; nothing here throws to the caller.
class SetupForm {
 public:
  SetupForm(RuntimeState& state, SetupServices& services);

  // Fills every control from the settings store. A failing step logs
  // "frmSetup Form_Load " and the progress marker, skips the rest and leaves
  // the window not loaded, so Update saves nothing.
  void Load();
  // Saves every setting, re-initialises the plug-in and closes. Stops
  // without saving, the window open and the field marked, when a list field
  // holds its separator. A setting that could not be written (a full disk, a
  // settings file that is read-only or no file) leaves the window open with a
  // notice naming what was not saved. Returns false when it stopped so.
  bool Update();
  // Closes without saving.
  void Cancel();

  bool IsOpen() const noexcept { return open_; }
  bool IsLoaded() const noexcept { return loaded_; }
  // The marker the load failed at, -1 when it did not fail.
  int LoadFailureMarker() const noexcept { return failed_marker_; }
  // The field that stopped the last Update, and why; empty when none.
  const std::string& MarkedField() const noexcept { return marked_field_; }
  const std::string& Notice() const noexcept { return notice_; }
  // Whether the last Update saved the settings.
  bool Saved() const noexcept { return saved_; }

  // The control named so; throws std::out_of_range for an unknown name.
  Control& At(std::string_view name);
  const Control& At(std::string_view name) const;
  const Control* Find(std::string_view name) const;
  const std::map<std::string, Control, std::less<>>& Controls() const noexcept { return controls_; }

  // Applies one posted field: a text box's text, a check box's 0/1, an
  // option group's index, a list's position. Fields of unknown, disabled or
  // hidden controls are ignored, as a window would not let them change.
  void SetField(std::string_view name, std::string_view value);

  // Runs an event named by its handler, with an index after a blank for
  // array controls ("aPlayer_Click 3"). Returns false for an unknown event.
  bool Dispatch(std::string_view event);

  // The player-row events.
  void PlayerClick(int row);
  void LoadDefaultPlayerOptions(const std::string& name);

  // The tools, fetchers and actions (setup_actions.cpp). A tool button
  // returns false when `button` names none.
  bool ToolClick(std::string_view button);
  void RunLibraryTool(std::string_view flag);
  void FetcherClick(bool lyrics);
  void UnloadWMPClick();
  void UnloadRemotePlayersClick();
  void UnloadRemotesClick();
  void DisconnectClick();
  void CreateHouseCodeClick();

  // The playlist page (setup_playlists.cpp).
  void PlaylistOptionClick();
  void PlaylistTargetOptionClick();
  void ArrowClick(bool selected);
  void ListDblClick(bool available);
  void SameAsClick();
  const PlaylistSelection& Playlists() const noexcept { return playlists_; }

  // The choosers (setup_choosers.cpp): a double-click on a folder, database
  // or program box opens the chooser; its events move through the folders
  // and put the choice into the box. Returns false for another event.
  bool ChooserEvent(std::string_view handler, std::string_view argument);
  const Chooser& ChooserShown() const noexcept { return chooser_; }
  // The window's 16 custom colours (colour numbers), shared by the colour boxes.
  const std::array<std::int32_t, 16>& CustomColours() const noexcept { return custom_colours_; }
  static bool IsColourBox(std::string_view name) noexcept;

  // Colour text to the colour number (red in the lowest byte); black for a
  // text that is not six characters after an optional "#".
  static std::int32_t HtmlColorToLong(std::string_view text) noexcept;
  // The colour number as six upper-case hexadecimal digits, red first.
  static std::string ColorText(std::int32_t colour);

 private:
  void LoadFetcherState();
  std::string ShownType() const;
  bool DeviceTarget() const;
  void PopulateList(std::string_view list, bool selected, std::string_view name);
  void BuildPlaylists();
  void SavePlaylistSelections();
  void Close();
  void Unload();
  void MakeControls();
  Control& Make(const std::string& name, std::string caption = {});

  // Load steps.
  void LoadText(std::string_view name);
  void LoadCheck(std::string_view name);
  void LoadOption(std::string_view name);
  void LoadRoleDevices();
  void LoadVoicePhrases();
  void LoadClientRows(int& marker);
  void LoadPlayerTypeSettings();
  void LoadActionCaptions();
  void LoadEnabledStates();

  // Save steps.
  void SaveText(std::string_view name);
  void SaveCheck(std::string_view name);
  void SaveOption(std::string_view name);
  void SavePlayerRows();
  void SaveScreenLists();
  void SaveLibrarySettings();
  // Writes one setting; a failure is noted for the notice and the one log
  // line of the Update.
  void Save(std::string_view key, const std::string& value);
  // What the last Update could not write ("These settings were not saved:
  // ..."); empty when it wrote every setting.
  std::string UnsavedSettings() const;
  std::string UnsavedNotice() const;
  bool CheckFields();
  // A field as the notice names it: its caption, in double quotes.
  std::string FieldName(const std::string& name) const;

  std::string Read(std::string_view key, std::string_view default_value);
  static std::string Indexed(std::string_view name, int index) { return std::string(name) + std::to_string(index); }

  RuntimeState& state_;
  SetupServices& services_;
  std::map<std::string, Control, std::less<>> controls_;
  bool open_ = false;
  bool loaded_ = false;
  bool saved_ = false;
  int failed_marker_ = -1;
  int laid_out_rows_ = 0;
  std::string marked_field_;
  std::string notice_;
  // What the last Update could not write: the settings' keys in order, the
  // first failure's reason, how many it did write, and whether the playlist
  // selections failed.
  std::vector<std::string> unsaved_;
  std::string save_error_;
  int settings_written_ = 0;
  bool playlists_unsaved_ = false;
  PlaylistSelection playlists_;
  Chooser chooser_;
  // The folders the choosers may show, as stored when the window opened.
  std::vector<std::filesystem::path> chooser_roots_;
  std::array<std::int32_t, 16> custom_colours_{};
  void RememberColour(std::string_view text);
  // The fetcher scripts outlive the window; so do the maintenance runs,
  // collected once they have ended.
  std::optional<process::ChildProcess> gLyricsExec;
  std::optional<process::ChildProcess> gBioExec;
  std::vector<process::ChildProcess> maintenance_runs_;
};

}  // namespace kvo::setup
