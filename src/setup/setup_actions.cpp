// The setup window's buttons that act at once: the maintenance tools, the
// lyrics and biography fetchers, and the remote-server, player, database and
// house-code actions.

#include <array>
#include <functional>
#include <optional>

#include "library/library_settings.h"
#include "players/player.h"
#include "runtime/devices/device_helpers.h"
#include "runtime/host_log.h"
#include "runtime/remote/remote_link.h"
#include "runtime/script_hooks.h"
#include "runtime/settings/settings_file.h"
#include "setup/setup_form.h"

namespace kvo::setup {
namespace {

using runtime::Hook;

// The nine mode flags in the order the tools reset them.
constexpr std::array<std::string_view, 9> kModeFlags{
    library::kAddFiles.name, library::kPlaylistsOnly.name, library::kReconcile.name,
    library::kID3Update.name, library::kID3Write.name, library::kAlbumPicker.name,
    library::kPlaToM3u.name, library::kM3uToPla.name, library::kMakeRemote.name};

// Ties a button to the mode flag it sets and to the script hook that can refuse the start. A tool
// without a hook starts without asking.
struct Tool {
  std::string_view button;
  std::string_view flag;
  std::optional<Hook> hook;
};

constexpr std::array<Tool, 8> kTools{{
    {"aFromFiles", library::kAddFiles.name, std::nullopt},
    {"aMakeRemote", library::kMakeRemote.name, std::nullopt},
    {"aUpdateDBfromID3", library::kID3Update.name, std::nullopt},
    {"aID3", library::kID3Write.name, Hook::InsertID3Tags},
    {"aReconcile", library::kReconcile.name, Hook::ReconcileDatabase},
    {"aAlbumPicker", library::kAlbumPicker.name, Hook::BuildPlaylistPicker},
    {"aBuildPlaylists", library::kPlaylistsOnly.name, Hook::AutoBuildPlaylists},
    {"aPlaToM3u", library::kPlaToM3u.name, Hook::ConvertToM3u},
}};

// The idle caption is more than text: FetcherClick compares the button's caption with it to decide
// between starting and stopping, so both captions must differ.
struct Fetcher {
  const char* button;
  const char* label;
  const char* idle;
  const char* running;
  Hook hook;
  const char* script;
};

constexpr Fetcher kLyrics{"aGetLyrics", "aLyricsPID", "Get Lyrics", "Abort Lyrics", Hook::PopulateDatabaseLyrics,
                          "kvoMusicLyrics.wsf"};
constexpr Fetcher kBios{"aGetBio", "aBioPID", "Get Bios", "Abort Bios", Hook::PopulateDatabaseBios,
                        "kvoMusicBio.wsf"};

}  // namespace

// The program is started without arguments and is told its task through the settings: all nine
// mode flags are cleared, then the wanted one is set. The settings must therefore be written
// before Start.
void SetupForm::RunLibraryTool(std::string_view flag) {
  for (std::string_view key : kModeFlags) runtime::SaveSetting(state_, key, "0");
  // Has to follow the loop, which clears this flag along with the others.
  runtime::SaveSetting(state_, flag, "1");
  // A window whose load broke off still holds blank or preset values, and saving those would
  // overwrite the stored library settings.
  if (loaded_) SaveLibrarySettings();
  // Programs that ended since the last start are collected.
  std::erase_if(maintenance_runs_, [](process::ChildProcess& run) { return !run.Running(); });
  const std::string program = state_.settings.gAppPath + "/bin/kvoMusic/kvoMusicManagement";
  try {
    maintenance_runs_.push_back(process::ChildProcess::Start(program, {}));
  } catch (const std::exception& error) {
    // The error names the program and says why.
    notice_ = "kvoMusicManagement (" + std::string(flag) + "): " + error.what();
    // Thrown on so that the trap in ToolClick logs it; the notice is set beforehand for the page.
    throw;
  }
  notice_ = "Started kvoMusicManagement (" + std::string(flag) +
            "), PID=" + std::to_string(maintenance_runs_.back().Id()) + "; its progress is in the host log.";
}

// True means the button belongs to a tool, even when it was disabled, refused by the script or
// failed to start. Dispatch uses the result to tell whether the event was known.
bool SetupForm::ToolClick(std::string_view button) {
  for (const Tool& tool : kTools) {
    if (tool.button != button) continue;
    if (!At(button).enabled) return true;
    runtime::TrapAndLog(state_, std::string(button) + "_Click", [&] {
      if (tool.hook && !runtime::OfferToScript(state_, *tool.hook, "")) {
        notice_ = "Nothing was started: the user script did not allow " + At(button).caption + ".";
        return;
      }
      if (button == "aReconcile") {
        // The jukebox program shares the library database: it is closed first.
        state_.slots.ForSlotsOf(PlayerType::CDJ, [&](int slot, int) {
          const auto player = state_.slots.Hold(slot);
          // A slot that yields no player, or a player whose handle is 0, is passed over.
          if (player && player->Handle() != 0) player->UnloadPlayer();
        });
      }
      RunLibraryTool(tool.flag);
    });
    return true;
  }
  return false;
}

// A script that could not start leaves the button as it was and says why.
void SetupForm::FetcherClick(bool lyrics) {
  const Fetcher& fetcher = lyrics ? kLyrics : kBios;
  std::optional<process::ChildProcess>& exec = lyrics ? gLyricsExec : gBioExec;
  Control& button = At(fetcher.button);
  runtime::TrapAndLog(state_, std::string(fetcher.button) + "_Click", [&] {
    // Any caption but the idle one makes this a stop click. If the script has ended by itself, the
    // click merely restores the caption, and the next one starts it again.
    if (button.caption != fetcher.idle) {
      button.caption = fetcher.idle;
      if (exec && exec->Running()) {
        exec->Terminate();
        At(fetcher.label).caption.clear();
        notice_ = std::string("Stopped ") + fetcher.script + ".";
      }
      return;
    }
    if (!runtime::OfferToScript(state_, fetcher.hook, "")) {
      notice_ = std::string("Nothing was started: the user script did not allow ") + fetcher.idle + ".";
      return;
    }
    const std::string script = state_.settings.gAppPath + "/Scripts/kvoMusic/" + fetcher.script;
    try {
      // Started into a local variable first, so a failed start throws before exec, the caption or
      // the label is touched.
      process::ChildProcess started = process::ChildProcess::Start(script, {});
      exec.reset();
      exec = std::move(started);
    } catch (const std::exception& error) {
      notice_ = std::string(fetcher.idle) + ": " + error.what();  // it names the script and says why
      throw;
    }
    button.caption = fetcher.running;
    At(fetcher.label).caption = "PID=" + std::to_string(exec->Id());
    notice_ = std::string("Started ") + fetcher.script + ", " + At(fetcher.label).caption + ".";
  });
}

// Fetchers keep running when the window closes, since Unload leaves them alone. On the next
// opening MakeControls has set the idle captions, and this puts back the running caption and the
// PID.
void SetupForm::LoadFetcherState() {
  for (const bool lyrics : {true, false}) {
    const Fetcher& fetcher = lyrics ? kLyrics : kBios;
    std::optional<process::ChildProcess>& exec = lyrics ? gLyricsExec : gBioExec;
    At(fetcher.label).caption.clear();
    if (exec && exec->Running()) {
      At(fetcher.label).caption = "PID=" + std::to_string(exec->Id());
      At(fetcher.button).caption = fetcher.running;
    }
  }
}

void SetupForm::UnloadWMPClick() {
  state_.slots.ForSlotsOf(PlayerType::WMP, [&](int slot, int) {
    // The trap sits inside the loop, so one player that fails to unload does not keep the rest
    // from being unloaded.
    runtime::TrapAndLog(state_, "aUnloadWMP_Click", [&] { state_.slots.At(slot).UnloadPlayer(); });
  });
}

void SetupForm::UnloadRemotePlayersClick() {
  // Each statement is trapped by itself: a failing one is logged and the next runs.
  const auto statement = [&](const std::function<void()>& body) {
    runtime::TrapAndLog(state_, "aUnloadRemotePlayers_Click", body);
  };
  // Flipped first: the new value picks the branch, true for unloading and false for taking the
  // players up again.
  state_.gAllPlayersExited = !state_.gAllPlayersExited;
  Control& button = At("aUnloadRemotePlayers");
  if (state_.gAllPlayersExited) {
    button.caption = "Enable Remote Players";
    statement([&] { runtime::DebugLog(state_, "Setup Unloading All Players"); });
    statement([&] { runtime::RemoteLinkOf(state_).SendPlayerExit(); });
    // Bounded by kSlotCount as well as gMaxPlayer, which keeps the index within the per-slot
    // arrays.
    for (int slot = 0; slot <= state_.slots.gMaxPlayer && slot < kSlotCount; ++slot) {
      statement([&] {
        // Slots with a remote server and slots that are not enabled are left as they are.
        if (!state_.gRemoteServer[slot].empty() || !state_.slots.gPlayerEnabled[slot]) return;
        const auto player = state_.slots.Hold(slot);
        if (!player) return;
        player->UnloadPlayer();
        // Shares a trap with UnloadPlayer, so a player that fails to unload keeps its slot.
        state_.slots.Empty(slot);
      });
    }
  } else {
    button.caption = "Exit All Players";
    services_.ReinitializeSettings();
    statement([&] { runtime::RemoteLinkOf(state_).ResumeRemotePlayers(); });
  }
}

void SetupForm::UnloadRemotesClick() {
  Control& button = At("aUnloadRemotes");
  if (!button.enabled) return;
  // The state and the button change under a trap of their own, so the exit message below is still
  // sent if something here fails.
  runtime::TrapAndLog(state_, "aUnloadRemotes_Click", [&] {
    state_.gRemoteServersLoaded = false;
    button.caption = "Reload Remote Servers";
    button.enabled = false;
    runtime::DebugLog(state_, "Setup Unloading Remote Servers");
  });
  runtime::TrapAndLog(state_, "aUnloadRemotes_Click", [&] { runtime::RemoteLinkOf(state_).SendServerExit(); });
}

void SetupForm::DisconnectClick() {
  runtime::TrapAndLog(state_, "aDisconnect_Click", [&] {
    // One button serves both directions. If the window closes while this is still true, Close
    // clears it and reinitializes the settings, just as a second click would.
    state_.gDBDisconnected = !state_.gDBDisconnected;
    Control& button = At("aDisconnect");
    if (state_.gDBDisconnected) {
      button.caption = "Reconnnect to Database";
      for (int slot = 0; slot <= state_.slots.gMaxPlayer && slot < kSlotCount; ++slot) state_.slots.Empty(slot);
    } else {
      button.caption = "Disconnect from Database";
      services_.ReinitializeSettings();
    }
  });
}

void SetupForm::CreateHouseCodeClick() {
  const std::string code = runtime::GetNewHouseCode(state_);
  // Without a new code the house code, the button and the labels stay as they were.
  if (code.empty()) return;
  state_.gHouseCode = code;
  At("aCreateHouseCode").enabled = false;
  At("aHouseCodelLabel").caption = "House Code " + code;
  // Load disables button 1, "HS Device", while there is no house code; from here on it can be
  // chosen.
  At("aPlaylistTargetOption").disabled_items.clear();
}

}  // namespace kvo::setup
