/*
 * Checks the devices and events the plug-in keeps on the host: role devices at configured codes,
 * the composite devices that sum up the players, the speaking events, and the reset of device
 * status. The tests prepare host devices and players, call one runtime function, and read the
 * outcome back from the host's device records or the players' counters. In the statuses used here
 * 2 is on and 3 is off.
 */
#include "runtime/devices/role_devices.h"

#include "common/vb.h"
#include "device_fixture.h"
#include "runtime/devices/clear_status.h"
#include "runtime/devices/device_layout.h"
#include "runtime/devices/host_events.h"
#include "runtime/devices/speaking.h"

namespace kvo::runtime {
namespace {

using RoleHosts = BothHosts;

TEST_P(RoleHosts, RoleDevicesAtTheirCodes) {
  // The place in the list decides the role. The empty second entry makes no device but still uses
  // up its place, so z11 gets the third role and z24, at index 15, the sixteenth. The item after
  // that has no role name and is named after its own code.
  std::vector<std::string> codes = {"z9", "", "z11"};
  for (int unit = 12; unit <= 24; ++unit) codes.push_back("z" + std::to_string(unit));
  codes.push_back("y5");  // a seventeenth item
  // Made first so that z12 is already taken: its name must survive, while its location still
  // becomes Music.
  MakeDevice("z12", "Mine", "Other");
  devices::CreateTTFDevices(state_, codes);
  EXPECT_EQ(Field("z9", "Name"), "CURRENT_SONG_DEVICE");
  EXPECT_EQ(Field("z9", "location"), "CDJ");
  EXPECT_EQ(Field("z9", "interface"), "");
  EXPECT_EQ(Field("z11", "Name"), "ALBUM_DEVICE");
  EXPECT_EQ(Field("z24", "Name"), "UPDATE_DEVICE");
  EXPECT_EQ(Field("y5", "Name"), "y5");
  EXPECT_EQ(Field("z12", "Name"), "Mine");
  EXPECT_EQ(Field("z12", "location"), "Music");
  // 17 codes, one empty, one taken already: 15 new devices beside it.
  EXPECT_EQ(Host().DeviceCount(), 16);
}

// Two enabled players in slots 0 and 1. Their player status devices are M3 and M5, and M6 is the
// playlist status of slot 1; M1 sums up the player side and M2 the playlist side.
class CompositeHosts : public BothHosts {
 protected:
  CompositeHosts() {
    AddPlayer(0, "Alpha");
    AddPlayer(1, "Beta");
    BuildPlayerDevices(state_);
  }
  // Dereferences without a check, so the code must belong to an existing device.
  int Status(const std::string& code) { return Device(code)->status; }
};

TEST_P(CompositeHosts, AnyPlayerFollowsTheStatusDevices) {
  EXPECT_EQ(Status("M1"), 3);
  // One call sets the named device and then works out the composite again: M1 goes on with the
  // first player on, and off only when the last one is off.
  UpdateCompositeStatus(state_, "M5", 2);
  EXPECT_EQ(Status("M5"), 2);
  EXPECT_EQ(Status("M1"), 2);
  UpdateCompositeStatus(state_, "M3", 2);
  UpdateCompositeStatus(state_, "M5", 3);
  EXPECT_EQ(Status("M1"), 2);  // slot 0 still on
  UpdateCompositeStatus(state_, "M3", 3);
  EXPECT_EQ(Status("M1"), 3);
  EXPECT_EQ(Status("M2"), 3);  // the playlist side never moved
}

TEST_P(CompositeHosts, ADisabledSlotDoesNotKeepAnyPlayerOn) {
  UpdateCompositeStatus(state_, "M5", 2);
  // M5 keeps its status 2 but no longer counts. M3 was off already, so the next update serves to
  // have M1 worked out again.
  state_.slots.gPlayerEnabled[1] = false;
  UpdateCompositeStatus(state_, "M3", 3);
  EXPECT_EQ(Status("M5"), 2);
  EXPECT_EQ(Status("M1"), 3);
}

TEST_P(CompositeHosts, PlaylistStatusDevicesDriveAnyPlaylist) {
  // An odd unit that is on does not count for the playlist side.
  UpdateCompositeStatus(state_, "M3", 2);
  UpdateCompositeStatus(state_, "M6", 2);
  EXPECT_EQ(Status("M2"), 2);
  // M3 is still on here, so M2 going off shows that the two sides are summed up separately.
  UpdateCompositeStatus(state_, "M6", 3);
  EXPECT_EQ(Status("M2"), 3);
  EXPECT_EQ(Status("M1"), 2);
}

TEST_P(CompositeHosts, NoHouseCodeLeavesEverythingAlone) {
  // With no house code the update writes nothing, not even the status of the device it names.
  state_.gHouseCode.clear();
  UpdateCompositeStatus(state_, "M5", 2);
  EXPECT_EQ(Status("M5"), 3);
  EXPECT_EQ(Status("M1"), 3);
}

TEST_P(CompositeHosts, ToggleDeviceSwitchesOnAndOff) {
  // A status that is neither 2 nor 3 is treated as off, so the first toggle switches on.
  MakeDevice("M40", "fresh");  // neither on nor off
  ToggleDevice(state_, "M40");
  EXPECT_EQ(Status("M40"), 2);
  ToggleDevice(state_, "M40");
  EXPECT_EQ(Status("M40"), 3);
  ToggleDevice(state_, "M40");
  EXPECT_EQ(Status("M40"), 2);
}

TEST_P(RoleHosts, SpeakingEventsNeedASpeakingDevice) {
  // With no speaking device present, no event is made and the remembered code stays empty.
  devices::makeIsSpeakingEvent(state_);
  EXPECT_EQ(EventExistsByName(state_, "kvoMusic Is Speaking"), nullptr);
  EXPECT_EQ(state_.devices.gSpeakingDevice, "");

  // The reference number is kept because the events name their trigger device by it, in
  // ev_trig_hc, and not by the code S7.
  const std::int32_t speaker = MakeDevice("S7", "Voice", "Is Speaking").ref;
  devices::makeIsSpeakingEvent(state_);
  devices::makeIsSpeakingEvent(state_);  // a second time changes nothing
  EXPECT_EQ(Host().Tables().Events().size(), 2u);
  EXPECT_EQ(state_.devices.gSpeakingDevice, "S7");
  // Both events carry the same script command; they differ in name and in ev_time, which holds the
  // device value they stand for.
  const std::pair<const char*, const char*> events[] = {{"kvoMusic Is Speaking", "1"},
                                                        {"kvoMusic Is Not Speaking", "0"}};
  for (const auto& [name, value] : events) {
    const auto event = EventExistsByName(state_, name);
    ASSERT_NE(event, nullptr) << name;
    EXPECT_EQ(ToText(event->Get("Group")), "kvoMusic");
    EXPECT_EQ(ToText(event->Get("scripts")), "&hs.GetPlugins(\"kvoMusic\").IsSpeakingEvent()");
    EXPECT_EQ(ToText(event->Get("ev_abs_time")), "12");
    EXPECT_EQ(ToLong(event->Get("ev_trig_hc")), speaker);
    EXPECT_EQ(ToText(event->Get("ev_trig_dc")), "0");
    EXPECT_EQ(ToText(event->Get("ev_time")), value);
    EXPECT_EQ(ToText(event->Get("misc")), "16384");
  }
}

TEST_P(RoleHosts, SpeechPausesAndResumesOnlyLocalPlayingPlayers) {
  MakeDevice("S7", "Voice", "Is Speaking");
  devices::makeIsSpeakingEvent(state_);
  // Only the first player meets all the conditions. Each of the others misses exactly one: not
  // playing, on a remote server, or disabled.
  TestPlayer& playing = AddPlayer(0, "Alpha", true, "playing");
  TestPlayer& stopped = AddPlayer(1, "Beta", true, "stopped");
  TestPlayer& remote = AddPlayer(2, "Gamma", true, "playing");
  TestPlayer& disabled = AddPlayer(3, "Delta", false, "playing");
  state_.gRemoteServer[2] = "OTHERPC";
  // The host runs the events' script command, which reaches the plug-in.
  std::vector<std::string> calls;
  // Takes the plug-in's place: it records the call and runs IsSpeaking, as the script command
  // would.
  Host().SetPluginCall([&](const std::string& plugin, const std::string& member) {
    calls.push_back(plugin + "." + member);
    IsSpeaking(state_);
  });
  // The device value is set before the event runs: IsSpeaking gets only the state, and the command
  // is the same for start and end of speech.
  const auto speak = [&](double value) {
    Host().ValueChangeEvent("S7", value);
    Host().RunEvent(ToLong(EventExistsByName(state_, value == 1 ? "kvoMusic Is Speaking" : "kvoMusic Is Not Speaking")
                               ->Get("ref")));
  };
  speak(1);
  EXPECT_EQ(calls, std::vector<std::string>{"kvoMusic.IsSpeakingEvent"});
  EXPECT_EQ(playing.pauses, 1);
  EXPECT_EQ(playing.GetPlayerStatus(), "paused");
  EXPECT_EQ(stopped.pauses + remote.pauses + disabled.pauses, 0);
  speak(0);
  EXPECT_EQ(playing.plays, 1);
  EXPECT_EQ(stopped.plays + remote.plays + disabled.plays, 0);
  // The user stops slot 0; the next speech does not start it again.
  playing.StopPlayer();
  // A stopped player is not paused by speech, so the end of speech finds nothing to resume and
  // both counters stay at 1.
  speak(1);
  speak(0);
  EXPECT_EQ(playing.pauses, 1);
  EXPECT_EQ(playing.plays, 1);
  EXPECT_EQ(playing.GetPlayerStatus(), "stopped");
}

TEST_P(RoleHosts, ClearHSStatusResetsThePluginsDevices) {
  // This version together with gMaxDeviceUnit makes the reset start at unit 63 instead of 98.
  Host().SaveINISetting("Settings", "Version", "1.6.100", "settings.ini");
  state_.gMaxDeviceUnit = 63;
  // Unit 61 is left out on purpose. The reset walks down from 63, clears 63 and 62, and ends at
  // the gap, so M60 keeps its text.
  for (const char* code : {"M63", "M62", "M60", "M98"}) MakeDevice(code, code).string = "text";
  // These lie below the gap and are reset all the same, so they do not depend on the walk from the
  // top.
  for (const char* code : {"M1", "M3", "M30"}) {
    host::DeviceRecord& device = MakeDevice(code, code);
    device.string = "playing";
    device.status = 2;
    device.value = 5;
  }
  ClearHSStatus(state_);
  EXPECT_EQ(Device("M63")->string, "");
  EXPECT_EQ(Device("M62")->string, "");
  EXPECT_EQ(Device("M60")->string, "text");  // after the gap at unit 61
  EXPECT_EQ(Device("M98")->string, "text");  // above this host's top unit
  for (const char* code : {"M1", "M3", "M30"}) {
    EXPECT_EQ(Device(code)->string, "") << code;
    EXPECT_EQ(Device(code)->status, 3) << code;
    EXPECT_EQ(Device(code)->value, 0) << code;
  }
}

TEST_P(RoleHosts, ClearHSStatusStartsAtUnit98OnLaterHosts) {
  // No version or top unit is set here, so the walk begins at 98 and goes on to 97.
  MakeDevice("M98", "top").string = "text";
  MakeDevice("M97", "next").string = "text";
  ClearHSStatus(state_);
  EXPECT_EQ(Device("M98")->string, "");
  EXPECT_EQ(Device("M97")->string, "");
}

INSTANTIATE_TEST_SUITE_P(Generations, RoleHosts, ::testing::Bool(), HostName);
// A derived fixture is a suite of its own and needs its own instantiation, or its tests would not
// run.
INSTANTIATE_TEST_SUITE_P(Generations, CompositeHosts, ::testing::Bool(), HostName);

}  // namespace
}  // namespace kvo::runtime
