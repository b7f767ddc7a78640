/*
 * Loads the plug-in's settings into state.settings, then sets up what is built on them: folders,
 * library database, devices, player slots and voice events. GetIni runs numbered steps in a fixed
 * order, because later steps use values of earlier ones; step 9, for instance, needs the locations
 * of step 4 and the drive of step 8. Reads pass through Statements, which logs a failure with its
 * place number and lets the next statement run, so a setting whose read fails keeps its former
 * value. gAppPath must be filled in before step 4.
 */
#include "runtime/get_ini.h"

#include <algorithm>
#include <array>
#include <functional>
#include <vector>

#include "common/path_text.h"
#include "common/text.h"
#include "common/vb.h"
#include "common/vb_error.h"
#include "platform/host/host_application.h"
#include "runtime/devices/role_devices.h"
#include "runtime/devices/speaking.h"
#include "runtime/host_log.h"
#include "runtime/library/library_database.h"
#include "runtime/names/name_helpers.h"
#include "runtime/settings/folders.h"
#include "runtime/settings/screen_layout.h"
#include "runtime/settings/settings_file.h"
#include "runtime/settings/settings_keys.h"
#include "runtime/slots/slot_table.h"
#include "runtime/voice/voice_commands.h"

namespace kvo::runtime {
namespace {

namespace keys = settings_keys;

constexpr std::size_t kRoleCount = 16;
constexpr std::string_view kSpeechPlugin = "Is Speaking";

// Runs one statement of the reading; a failure is logged as "GetIni PLACE".
class Statements {
 public:
  explicit Statements(RuntimeState& state) : state_(state) {}
  // Returns false when the body failed; the callers here ignore that, as the next statement is to
  // run in either case. The place number tells the statements apart in the log, so no two should
  // share one.
  bool operator()(int place, const std::function<void()>& body) {
    return TrapAndLog(state_, "GetIni " + std::to_string(place), body);
  }

 private:
  RuntimeState& state_;
};

std::string Read(RuntimeState& state, const keys::Key& key) { return ReadSetting(state, key.name, key.default_value); }

std::string WithoutQuotes(std::string_view text) { return ReplaceAll(text, "\"", ""); }

bool ReadCheckBox(RuntimeState& state, std::string_view key, std::string_view default_value) {
  return ToBoolean(Variant(ReadSetting(state, key, default_value)));
}

// The order must match that of setting TTFDevice and of kRoleDeviceNames, since the three are
// joined by position alone: the third code goes to gAlbumDevice and belongs to ALBUM_DEVICE. The
// pointers lead into `values`, which must outlive the array.
std::array<std::string*, kRoleCount> RoleDevices(SettingsValues& values) {
  return {&values.gCurrentSongDevice, &values.gExplodeDevice, &values.gAlbumDevice,
          &values.gArtistDevice, &values.gTrackDevice, &values.gLengthDevice,
          &values.gCoverDevice, &values.gCDJIDDevice, &values.gTrackNumberDevice,
          &values.gLyricsDevice, &values.gSearchDevice, &values.gPlaylistDevice,
          &values.gCurrentPlayerDevice, &values.gLast10Device, &values.gStatusDevice,
          &values.gUpdateDevice};
}

// "http://NAME:PORT", the name and the port without double quotes.
std::string ServerAddress(std::string_view name, std::string_view port) {
  return "http://" + WithoutQuotes(name) + ":" + WithoutQuotes(port);
}

std::string ReadHostWebPort(RuntimeState& state) {
  return HostObject(state).GetINISetting(keys::kHostSettingsSection, keys::kHostWebPort.name,
                                         keys::kHostWebPort.default_value, keys::kHostSettingsFile);
}

// The default name of gServer: the address the host's web server listens on
// when that is one interface other than loopback, else "localhost".
std::string HostWebName(RuntimeState& state) {
  const std::string address = WithoutQuotes(HostObject(state).GetINISetting(
      keys::kHostSettingsSection, keys::kHostWebAddress, "", keys::kHostSettingsFile));
  // The empty text and the wildcard addresses name no single interface, and a loopback address
  // cannot be reached from another computer, so these give the default name.
  for (const char* any : {"", "0.0.0.0", "::", "127.0.0.1", "::1"}) {
    if (address == any) return std::string(keys::kServer.default_value);
  }
  // A colon marks an IPv6 address, which a URL needs in brackets so that the port's colon stays
  // distinct.
  return address.find(':') == std::string::npos ? address : "[" + address + "]";
}

// Step 1: the role device codes. Returns the list for CreateTTFDevices.
std::vector<std::string> ReadRoleDevices(RuntimeState& state, Statements& statement) {
  // Stays empty when statement 101 fails; the sixteen assignments below then fail too, and each is
  // logged.
  std::vector<std::string> codes;
  statement(101, [&] {
    std::string list = Read(state, keys::kTTFDevice);
    if (list.empty()) list = keys::kTTFDevice.default_value;
    codes = Split(list, ",");
  });
  const auto roles = RoleDevices(state.settings);
  for (std::size_t i = 0; i < kRoleCount; ++i) {
    statement(110 + static_cast<int>(i), [&] {
      // A short list is logged role by role: with two codes, i = 2 fails as place 112 and
      // gAlbumDevice keeps its former value.
      if (i >= codes.size()) throw VbError(kErrSubscript, "Subscript out of range");
      *roles[i] = codes[i];
    });
  }
  // Codes past the sixteenth fill no setting but are still returned, so that CreateTTFDevices can
  // make devices for them.
  return codes;
}

// Step 4: LibraryRoot, Vazodo_CDJ_DB, AlbumCoverFolder, PlayListPath, PlayListPath2.
void ReadLibraryLocations(RuntimeState& state, Statements& statement) {
  statement(401, [&] {
    // With gAppPath "/host" the value "Music" becomes "/host/Music", while a rooted path is stored
    // unchanged.
    const std::string root = Read(state, keys::kLibraryRoot);
    // A relative value is taken under the host folder.
    state.settings.gLibraryRoot = IsRootedPath(root) ? root : state.settings.gAppPath + "/" + root;
  });
  statement(402, [&] {
    // "default" and the empty value are resolved in the next step.
    state.settings.gLibraryDatabase = Read(state, keys::kLibraryDatabase);
  });
  statement(403, [&] { state.settings.gAlbumCoverFolder = AddFolderBackslash(Read(state, keys::kAlbumCoverFolder)); });
  statement(404, [&] { state.settings.PlaylistPath = AddFolderBackslash(Read(state, keys::kPlaylistPath)); });
  statement(405, [&] { state.settings.PlaylistPath2 = AddFolderBackslash(Read(state, keys::kPlaylistPath2)); });
}

// Step 6.
void ReadWebPaths(RuntimeState& state, Statements& statement) {
  // Each key is paired with the setting it fills, and its position gives the log place: coverPath
  // is 601, gNumPath 606. A pair inserted in the middle shifts the places after it.
  const std::array<std::pair<const keys::Key*, std::string*>, 6> paths{{
      {&keys::kCoverPath, &state.settings.coverPath},
      {&keys::kImgPath, &state.settings.gImgPath},
      {&keys::kSplPath, &state.settings.gSplPath},
      {&keys::kButPath, &state.settings.gButPath},
      {&keys::kBakPath, &state.settings.gBakPath},
      {&keys::kNumPath, &state.settings.gNumPath},
  }};
  int place = 601;
  for (const auto& path : paths) {
    statement(place++, [&] { *path.second = FixPath(Read(state, *path.first)); });
  }
}

// Step 7.
void ReadServerAddresses(RuntimeState& state, Statements& statement) {
  statement(701, [&] {
    // HostWebName is evaluated as the default argument even when a server name is set, so a
    // failing read of the host's web address fails the whole statement and leaves gServer
    // unchanged.
    state.settings.gServer = ServerAddress(ReadSetting(state, keys::kServer.name, HostWebName(state)), ReadHostWebPort(state));
  });
  // Without a name the browser's media player takes addresses from the site's root.
  statement(702, [&] {
    const std::string name = Read(state, keys::kHSIP);
    state.settings.gHSIP = WithoutQuotes(name).empty() ? std::string() : ServerAddress(name, ReadHostWebPort(state));
  });
}

// Step 8: the style keys, VolumeDC, GraphicAlt, CoverAlt, HSDrive and PixelWidth.
void ReadPageSettings(RuntimeState& state, Statements& statement) {
  // Style keys count up from 801 and the fixed settings start at 831, so the log places stay
  // distinct for up to 30 style keys.
  int place = 801;
  for (const auto& key : keys::kStyleKeys) {
    statement(place++, [&] { state.settings.gStyle.*key.field = ReadSetting(state, key.name, key.default_value); });
  }
  statement(831, [&] { state.settings.gVolumeDC = Read(state, keys::kVolumeDC); });
  statement(832, [&] { state.settings.gGraphicAlt = Read(state, keys::kGraphicAlt); });
  statement(833, [&] { state.settings.gCoverAlt = Read(state, keys::kCoverAlt); });
  statement(834, [&] { state.settings.gHSDrive = ReadSetting(state, keys::kHSDrive, HostFolderDrive(state.settings.gAppPath)); });
  statement(835, [&] {
    // Ties round to the even number, so "100.5" gives 100 and "101.5" gives 102; a result beyond
    // 16 bits throws and gPixelWidth keeps its former value.
    state.settings.gPixelWidth = CheckedInteger(static_cast<long long>(BankersRound(Val(Read(state, keys::kPixelWidth)))));
  });
}

// Step 9.
void SetComputerNames(RuntimeState& state, Statements& statement) {
  statement(901, [&] { state.settings.gLocalComputer = LocalComputerName(); });
  // One network location is enough to have the host folder written in its network form; with local
  // paths only, gAppPath is taken as it is. Needs gLocalComputer from 901, the folders of step 4,
  // the database location after step 5 and gHSDrive of step 8.
  statement(902, [&] {
    const std::array<const std::string*, 5> locations{&state.settings.gLibraryDatabase, &state.settings.gLibraryRoot,
                                                      &state.settings.PlaylistPath, &state.settings.PlaylistPath2,
                                                      &state.settings.gAlbumCoverFolder};
    const bool remote_location = std::any_of(locations.begin(), locations.end(),
                                             [](const std::string* path) { return IsNetworkPath(*path); });
    state.settings.gHomeseerComputer =
        remote_location ? NetworkHostFolder(state.settings.gLocalComputer, state.settings.gHSDrive, state.settings.gAppPath) : state.settings.gAppPath;
  });
}

// Step 10.
void ReadVoicePhrases(RuntimeState& state, Statements& statement) {
  statement(1001, [&] {
    // Cleared first, so that an empty or shorter list leaves no phrase of an earlier reading
    // behind.
    for (std::string& phrase : state.gVRButtons) phrase.clear();
    const std::string list = Read(state, keys::kVRButton);
    if (list.empty()) return;
    const std::vector<std::string> items = Split(list, ",");
    // Stops at the shorter of the two: surplus phrases are dropped, and buttons without a phrase
    // stay empty.
    for (std::size_t i = 0; i < std::min(items.size(), state.gVRButtons.size()); ++i) state.gVRButtons[i] = items[i];
  });
}

// Step 13: the poll period, then the switches and button keys in their order.
void ReadSwitches(RuntimeState& state, Statements& statement) {
  statement(1301, [&] {
    state.settings.gPollForStateChangeTime = ToDouble(Variant(Read(state, keys::kPollForStateChangeTime)));
  });
  int place = 1310;
  for (const auto& key : keys::kSwitchKeys) {
    statement(place++, [&] {
      // Converted before either assignment, so a text that cannot be converted leaves both targets
      // unchanged.
      const bool value = ReadCheckBox(state, key.name, key.default_value);
      // A key may feed a plain switch, a button flag or both; a null member pointer means that it
      // has no such target.
      if (key.value != nullptr) state.settings.*key.value = value;
      if (key.button != nullptr) state.settings.gButtons.*key.button = value;
    });
  }
}

// Step 14.
void ReadXapAddresses(RuntimeState& state, Statements& statement) {
  statement(1401, [&] {
    state.settings.gInterfaceAddress = HostObject(state).GetINISetting(keys::kXapSection, keys::kInterfaceAddress.name,
                                                                       keys::kInterfaceAddress.default_value, keys::kXapFile);
  });
  statement(1402, [&] {
    state.settings.gBroadcastAddress = HostObject(state).GetINISetting(keys::kXapSection, keys::kBroadcastAddress.name,
                                                                       keys::kBroadcastAddress.default_value, keys::kXapFile);
  });
}

// Step 18, and the button sizes of this count: the bar of ten buttons or
// more fills the column of each screen size from the first reading on.
void CountButtons(RuntimeState& state, Statements& statement) {
  statement(1801, [&] {
    // Reset first, so that a second reading counts afresh instead of adding to the old total.
    state.settings.gButtonCount = 0;
    for (const auto& key : keys::kSwitchKeys) {
      // A key marked as counted must also have a button member, as the pointer is followed here
      // without a test.
      if (key.counted) CountButton(state.settings.gButtonCount, state.settings.gButtons.*key.button);
    }
  });
  statement(1802, [&] { BuildButtonSizeAttr(state.settings, state.settings.gButtonCount); });
}

// Step 22: the speaking events, when the host has a speech plug-in.
void MakeSpeakingEventsWhenSpeaking(RuntimeState& state) {
  for (const std::string& plugin : HostObject(state).GetPlugins()) {
    // Compares the whole name, case included. One match is enough, since the call takes care of
    // both events.
    if (plugin == kSpeechPlugin) {
      devices::makeIsSpeakingEvent(state);
      break;
    }
  }
}

}  // namespace

void GetIni(RuntimeState& state) noexcept {
  Statements statement(state);
  const std::vector<std::string> role_codes = ReadRoleDevices(state, statement);                                 // 1
  statement(201, [&] { ReadClientScreens(state); });                                                             // 2
  statement(301, [&] { ReadScreenLists(state); });                                                               // 3
  ReadLibraryLocations(state, statement);                                                                        // 4
  statement(501, [&] { ResolveDatabaseMarker(state); });                                                         // 5
  ReadWebPaths(state, statement);                                                                                // 6
  ReadServerAddresses(state, statement);                                                                         // 7
  ReadPageSettings(state, statement);                                                                            // 8
  SetComputerNames(state, statement);                                                                            // 9
  ReadVoicePhrases(state, statement);                                                                            // 10
  statement(1101, [&] { FillPlayerSlots(state); });                                                              // 11
  // Joins gButPath of step 6 with bsz from the style of step 8, so it has to follow both.
  statement(1201, [&] { state.settings.gButtonPrefix = state.settings.gButPath + state.settings.gStyle.bsz; });  // 12
  ReadSwitches(state, statement);                                                                                // 13
  ReadXapAddresses(state, statement);                                                                            // 14
  // Runs outside any statement and so must deal with its own failures: an exception leaving the
  // noexcept GetIni ends the process.
  CreateFolders(state);                                                                                          // 15
  statement(1601, [&] { InitLibraryDatabase(state); });                                                          // 16
  statement(1701, [&] {                                                                                          // 17
    if (state.settings.gPopulateTTFDevices) devices::CreateTTFDevices(state, role_codes);
  });
  // Needs the button flags of step 13; placed earlier, it would count those of the previous
  // reading.
  CountButtons(state, statement);  // 18
  // The slot set-ups log their own failures; from the remote connections on,
  // a failing statement is skipped without a line.
  SkipOnError([&] { SetUpPlayerSlots(state); });                // 19
  SkipOnError([&] { BufferPlaylistSelection(state); });         // 20
  SkipOnError([&] { BuildVREvents(state); });                   // 21
  SkipOnError([&] { MakeSpeakingEventsWhenSpeaking(state); });  // 22
}

}  // namespace kvo::runtime
