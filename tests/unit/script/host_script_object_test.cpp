/*
 * Runs Lua code in a real engine against FakeHost to check how the host's members behave when a
 * script calls them. One procedure exercises the working calls and joins their answers into a
 * single string; three more must each fail with their own error number.
 */
#include "platform/script/host_script_object.h"

#include <gtest/gtest.h>

#include "fake_host.h"
#include "platform/script/script_engine.h"

namespace kvo::script {
namespace {

// The host's members as a script calls them.
TEST(HostScriptObjectTest, ScriptReachesTheHost) {
  // Declared before the adapter and the engine, so it is destroyed after both that were built on
  // it.
  script_test::FakeHost hs;
  hs.device_values["M3"] = 40;
  hs.device_values["M4"] = 2.5;
  HostScriptObject hs_object(hs);
  ScriptEngine engine;
  engine.AddObject("hs", hs_object, true);
  engine.AddModule("M");
  engine.AddCode("M", R"(
function Run()
  hs.SaveINISetting("Corvane", "Volume", 12, "kvoMusic.ini")
  local v = hs.GetINISetting("Corvane", "Volume", "0", "kvoMusic.ini")
  local d = hs.GetINISetting("Corvane", "Missing", "dflt", "kvoMusic.ini")
  hs.SetDeviceString("M1", "playing")
  SetDeviceStatus("M1", "2")
  speak("hello " .. hs.DeviceString("M1"))
  hs.launch("/usr/bin/mpc", "volume", 40)
  return table.concat({v, d, tostring(hs.IsON("M1")), tostring(isOff("M1")),
                       hs.DeviceValue("M3"), hs.DeviceValue("M4"), GetAppPath(), hs.Version()}, ",")
end
function WrongCount() return hs.writelog("only one") end
function Unknown() return hs.GetDevice(1) end
function NotANumber() hs.SetDeviceStatus("M1", "on") end
)",
                 "m.txt");
  // The text "2" was converted to status 2, hence true,false. Lua would write a float as 40.0, so
  // "40" shows the whole value did not arrive as one.
  EXPECT_EQ(engine.Run("M", "Run", {}), Variant("12,dflt,true,false,40,2.5,/srv/host,2.0.0.0"));
  EXPECT_EQ(hs.device_status["M1"], 2);
  EXPECT_EQ(hs.spoken, std::vector<std::string>{"hello playing"});
  ASSERT_EQ(hs.launched.size(), 1u);
  EXPECT_EQ(hs.launched[0], (std::vector<std::string>{"/usr/bin/mpc", "volume", "40"}));

  // One argument too few, a member scripts are not offered, and text that is no number.
  const struct {
    const char* procedure;
    std::int32_t number;
  } failures[] = {{"WrongCount", kErrInvalidCall}, {"Unknown", kErrNoSuchMember}, {"NotANumber", kErrTypeMismatch}};
  for (const auto& f : failures) {
    try {
      engine.Run("M", f.procedure, {});
      ADD_FAILURE() << f.procedure;
    } catch (const ScriptError& error) {
      EXPECT_EQ(error.Number(), f.number) << f.procedure << ": " << error.what();
    }
  }
}

}  // namespace
}  // namespace kvo::script
