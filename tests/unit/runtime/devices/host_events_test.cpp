/*
 * Checks how timed events are defined on the host and found again by name. The tests create events
 * through DefineTimeEvent and then read the host's event fields back by name, so they pin down
 * which field each input ends up in. The whole suite runs once for each value of the boolean
 * parameter.
 */
#include "runtime/devices/host_events.h"

#include "common/vb.h"
#include "device_fixture.h"
#include "runtime/devices/host_calls.h"

namespace kvo::runtime {
namespace {

using EventHosts = BothHosts;

// Turns the field into text, so that numeric and string fields can be compared with the same
// literals.
std::string EventField(const std::shared_ptr<host::HostEvent>& event, const char* field) {
  return ToText(event->Get(field));
}

TEST_P(EventHosts, DefineTimeEventSetsTimeAndAction) {
  struct Case {
    const char* time;
    const char* action;
    const char* abs_time;
    const char* field;  // where the action goes
    std::string value;
  };
  const std::string scripts = Host().GetAppPath() + "/Scripts/";
  // The form of the time sets ev_abs_time: plain seconds give 6, a clock time gives 0. The form of
  // the action picks the field: a leading & or a .txt ending in either case stays in scripts, a
  // .lua file goes to ev_app_path with the Scripts folder in front, and other text lands in
  // events.
  const Case cases[] = {
      {"90", "&hs.speak(\"hi\")", "6", "scripts", "&hs.speak(\"hi\")"},
      {"10:30 pm", "notes.TXT", "0", "scripts", "notes.TXT"},
      {"10:30 PM", "wake.lua", "0", "ev_app_path", scripts + "wake.lua"},
      {"5", "Lights Off", "6", "events", "Lights Off"},
  };
  for (const Case& c : cases) {
    const auto event = DefineTimeEvent(state_, std::string("Event ") + c.time + c.action, "Group A", c.time, c.action);
    ASSERT_NE(event, nullptr) << c.time;
    EXPECT_EQ(EventField(event, "ev_abs_time"), c.abs_time) << c.time;
    EXPECT_EQ(EventField(event, c.field), c.value) << c.time;
    EXPECT_EQ(EventField(event, "ev_days"), "127");
    EXPECT_EQ(EventField(event, "Group"), "Group A");
    EXPECT_EQ(EventField(event, "misc"), "16384");
  }
  // 90 seconds are split into 1 minute and 30 seconds; 5 seconds below give 0 and 5.
  const auto recurring = DefineTimeEvent(state_, "every 90", "g", "90", "x");
  EXPECT_EQ(EventField(recurring, "rec_mins"), "1");
  EXPECT_EQ(EventField(recurring, "rec_secs"), "30");
  const auto short_one = DefineTimeEvent(state_, "every 5", "g", "5", "x");
  EXPECT_EQ(EventField(short_one, "rec_mins"), "0");
  EXPECT_EQ(EventField(short_one, "rec_secs"), "5");
  const auto at_time = DefineTimeEvent(state_, "at", "g", "10:30 PM", "x");
  EXPECT_EQ(EventField(at_time, "ev_time"), "10:30 PM");
  // Four events from the table and the three made after it.
  EXPECT_EQ(hsGetEventList(state_).size(), 7u);
}

TEST_P(EventHosts, DefineTimeEventLogsItsNameAndTheErrorNumber) {
  // The failure comes back as a null event and a log line, not as an exception.
  EXPECT_EQ(DefineTimeEvent(state_, "bad", "g", "soon", "x"), nullptr);
  // A time that is no number: type mismatch, error 13.
  EXPECT_TRUE(Logged("DefineTimeEvent13"));
}

TEST_P(EventHosts, EventExistsByNameIgnoresCaseAndTakesTheFirst) {
  EXPECT_EQ(EventExistsByName(state_, "Morning"), nullptr);
  const auto first = DefineTimeEvent(state_, "Morning", "g", "60", "x");
  DefineTimeEvent(state_, "MORNING", "g", "60", "y");
  // This spelling matches both events; the action x, not y, shows that the earlier one was
  // returned.
  const auto found = EventExistsByName(state_, "mOrNiNg");
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(ToText(found->Get("events")), "x");
  EXPECT_EQ(EventExistsByName(state_, "Evening"), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Generations, EventHosts, ::testing::Bool(), HostName);

}  // namespace
}  // namespace kvo::runtime
