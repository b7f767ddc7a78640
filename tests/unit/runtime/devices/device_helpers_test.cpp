/*
 * Exercises the helpers that find, create and delete devices in the host's table, on the newer and
 * the older host generation. Devices are placed straight into the table by the fixture, the helper
 * is called through state_, and the table is read back. An empty code is the common answer for
 * "nothing assigned" or "nothing free". The version text saved in the host's settings sets the
 * highest unit, so tests change it before they search.
 */
#include "runtime/devices/device_helpers.h"

#include "common/vb.h"
#include "device_fixture.h"
#include "faulty_host.h"
#include "runtime/devices/host_calls.h"
#include "runtime/devices/host_version.h"

namespace kvo::runtime {
namespace {

using HelperHosts = BothHosts;

TEST_F(DeviceFixture, HostVersionDecidesTheTopUnit) {
  struct Case {
    const char* version;
    std::int32_t number;
    std::int16_t top;
  };
  // Major, minor and build are packed as major * 100000 + minor * 1000 + build: 1.7.44 gives
  // 107044. The top unit changes between 1.6.100 and 1.6.101, and a version that yields 0 gets the
  // lower top.
  const Case cases[] = {
      {"2.5.0.81", 205000, 98},
      {"1.7.44", 107044, 98},
      {"1.6.100", 106100, 63},
      {"1.6.101", 106101, 98},
      {"2.0", 0, 63},
      {"1.33.0", 0, 63},
  };
  for (const Case& c : cases) {
    Host().SaveINISetting("Settings", "Version", c.version, "settings.ini");
    EXPECT_EQ(GetHSVersion(state_), c.number) << c.version;
    EXPECT_EQ(TopDeviceUnit(state_), c.top) << c.version;
  }
  // A minor number above 32 overflows its 16-bit product: logged, 0.
  EXPECT_TRUE(Logged("GetHSVersion"));
}

TEST_P(HelperHosts, FindUnusedDeviceSearchesFromEitherEnd) {
  MakeDevice("M98", "a");
  MakeDevice("M97", "b");
  // With true the search runs down from the top unit, past 98 and 97 to 96; with false it runs up
  // from 1.
  EXPECT_EQ(FindUnusedDevice(state_, "M", true), "M96");
  EXPECT_EQ(FindUnusedDevice(state_, "M", false), "M1");
  MakeDevice("M1", "c");
  EXPECT_EQ(FindUnusedDevice(state_, "M", false), "M2");
}

TEST_P(HelperHosts, FindUnusedDeviceIsEmptyWhenEveryUnitIsTaken) {
  // gMaxDeviceUnit stays at 98 here, so the results show that the search takes its upper end from
  // the version.
  Host().SaveINISetting("Settings", "Version", "1.6.100", "settings.ini");
  for (int unit = 1; unit <= 63; ++unit) MakeDevice("M" + std::to_string(unit), "d");
  EXPECT_EQ(FindUnusedDevice(state_, "M", true), "");
  EXPECT_EQ(FindUnusedDevice(state_, "M", false), "");
  // Unit 64 and above do not count on this host.
  EXPECT_EQ(FindUnusedDevice(state_, "N", true), "N63");
}

TEST_P(HelperHosts, AssignSpecificDeviceCreatesAVirtualDevice) {
  // The name is passed empty, and the code then serves as the name.
  EXPECT_EQ(AssignSpecificDevice(state_, "M5", "Music", "", "kvoMusic"), "M5");
  const host::DeviceRecord* device = Device("M5");
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(Field("M5", "Name"), "M5");
  EXPECT_EQ(Field("M5", "location"), "Music");
  EXPECT_EQ(Field("M5", "dev_type_string"), "virtual");
  EXPECT_EQ(Field("M5", "hc"), "M");
  EXPECT_EQ(Field("M5", "dc"), "5");
  EXPECT_EQ(Field("M5", "interface"), "kvoMusic");
  // Bit 15 and all above it on the newer host.
  EXPECT_EQ(ToLong(device->fields.at("misc")), GetParam() ? -16384 : 0x4000);
  EXPECT_EQ(device->status, 3);
  EXPECT_EQ(device->string, "");
  EXPECT_GT(device->last_change, 40000.0);
}

TEST_P(HelperHosts, AssignSpecificDeviceLeavesAnExistingOrMalformedCodeAlone) {
  // A code already in use is refused and not taken over: name, interface and status must come out
  // unchanged.
  host::DeviceRecord& existing = MakeDevice("M5", "Kept", "Other");
  existing.status = 2;
  EXPECT_EQ(AssignSpecificDevice(state_, "M5", "Music", "", "kvoMusic"), "");
  EXPECT_EQ(Field("M5", "Name"), "Kept");
  EXPECT_EQ(Field("M5", "interface"), "Other");
  EXPECT_EQ(Device("M5")->status, 2);
  for (const char* code : {"M", "", "Mx", "M5a"}) {
    EXPECT_EQ(AssignSpecificDevice(state_, code, "Music", "n", "kvoMusic"), "") << code;
  }
  // Still the one device made above, so no malformed code left a half-made entry behind.
  EXPECT_EQ(Host().DeviceCount(), 1);
}

TEST_P(HelperHosts, AssignDeviceTakesTheFirstFreeUnit) {
  MakeDevice("M98", "a");
  EXPECT_EQ(AssignDevice(state_, "M", "Music", "Jazz.m3u", "kvoMusic", true), "M97");
  EXPECT_EQ(Field("M97", "Name"), "Jazz.m3u");
  EXPECT_EQ(Field("M97", "hc"), "M");
  EXPECT_EQ(Field("M97", "dc"), "97");
  // The newer host's value is the older one with bit 15 and up set: 0x10 becomes 0xFFFF8010, just
  // as 0x4000 becomes -16384 for a virtual device.
  EXPECT_EQ(ToLong(Device("M97")->fields.at("misc")), GetParam() ? static_cast<std::int32_t>(0xFFFF8010u) : 0x10);
  EXPECT_EQ(Device("M97")->status, 3);
}

TEST_P(HelperHosts, DeleteDeviceDeletesOnlyAnExistingDevice) {
  MakeDevice("M3", "first");
  MakeDevice("M5", "second");
  // No device has this code, so the call must leave both entries in place.
  DeleteDevice(state_, "M7");
  EXPECT_EQ(Host().DeviceCount(), 2);
  DeleteDevice(state_, "M5");
  EXPECT_EQ(Device("M5"), nullptr);
  EXPECT_NE(Device("M3"), nullptr);
}

TEST_P(HelperHosts, AFailedLookupNeitherDeletesNorCreates) {
  MakeDevice("M3", "first");
  MakeDevice("M5", "second");
  FaultyHost faulty(Host());
  // Swaps in the faulty host for the calls but keeps the callback already attached.
  state_.host.Attach(state_.host.CallbackOrNull(), &faulty);
  faulty.fail_lookups = true;
  DeleteDevice(state_, "M5");
  // A failed lookup gives -1, the same as an absent device, so callers cannot go by this value
  // alone. M9 and M98 are in fact free, yet the next two calls return an empty code instead of
  // taking the failure for a free unit.
  EXPECT_EQ(hsDeviceExists(state_, "M5"), -1);
  EXPECT_EQ(AssignSpecificDevice(state_, "M9", "Music", "", "kvoMusic"), "");
  EXPECT_EQ(FindUnusedDevice(state_, "M", true), "");
  EXPECT_EQ(Host().DeviceCount(), 2);
  EXPECT_TRUE(Logged("hsDeviceExists M5"));
}

TEST_P(HelperHosts, GenerationCallsReachTheSameTable) {
  const std::int32_t ref = hsNewDevice(state_, "Lamp");
  // A new device has no code until both hc and dc are set; after that it is found as "m4",
  // whatever the case of the letter.
  hsGetDevice(state_, ref)->Set("hc", Variant("M"));
  hsGetDevice(state_, ref)->Set("dc", Variant("4"));
  EXPECT_EQ(hsDeviceExists(state_, "m4"), ref);
  EXPECT_EQ(hsDeviceExists(state_, "M6"), -1);
  MakeDevice("M8", "Fan");
  const DeviceList list = hsGetDeviceList(state_);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(ToText(list[0]->Get("Name")), "Lamp");
  EXPECT_EQ(ToText(list[1]->Get("Name")), "Fan");
  // Looked up by location and name together; MakeDevice put Fan in "Music".
  EXPECT_EQ(hsGetDeviceCode(state_, "Music", "Fan"), "M8");
}

TEST_P(HelperHosts, DeviceExistsByInterfaceComparesWithoutCase) {
  // No match is 0 here, unlike the -1 of hsDeviceExists. When several devices match, the first one
  // made is returned.
  EXPECT_EQ(DeviceExistsByInterface(state_, "Is Speaking"), 0);
  MakeDevice("A1", "lamp", "X10");
  const std::int32_t speaker = MakeDevice("S1", "Speaker", "Is Speaking").ref;
  MakeDevice("S2", "Speaker 2", "IS SPEAKING");
  EXPECT_EQ(DeviceExistsByInterface(state_, "is speaking"), speaker);
}

TEST_P(HelperHosts, HouseCodeOfThePluginsDevices) {
  EXPECT_EQ(GetHouseCode(state_), "");
  // This device comes first but has another interface, so its letter must not be picked up.
  MakeDevice("A1", "lamp", "X10");
  MakeDevice("Q7", "music", "kvoMusic");
  EXPECT_EQ(GetHouseCode(state_), "Q");
}

TEST_F(DeviceFixture, NewHouseCodeIsAFreeLetter) {
  MakeDevice("A1", "lamp", "X10");
  EXPECT_EQ(GetNewHouseCode(state_), "B");
  // One device is enough to make a letter count as taken; once A to Z each have one, the result is
  // empty.
  for (char letter = 'B'; letter <= 'Z'; ++letter) MakeDevice(std::string(1, letter) + "1", "x");
  EXPECT_EQ(GetNewHouseCode(state_), "");
}

TEST(BoolToCheckbox, GivesOneOrZero) {
  EXPECT_EQ(BoolToCheckbox(true), 1);
  EXPECT_EQ(BoolToCheckbox(false), 0);
}

// Runs each TEST_P above once per generation, with Newer or Older in the test name.
INSTANTIATE_TEST_SUITE_P(Generations, HelperHosts, ::testing::Bool(), HostName);

}  // namespace
}  // namespace kvo::runtime
