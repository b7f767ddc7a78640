/*
 * Exercises the local host through its public calls: devices, events, variables, settings, the log
 * and the starting of programs. A test opens a host on a temporary home folder, acts, and compares
 * the host's answers or the files it wrote. Changes to the tables are saved from the event loop or
 * when the host is destroyed, so the tests of persistence close one host and open a second on the
 * same folder. Others write a damaged or unfinished file first and then see what the host makes of
 * it.
 */
#include "platform/host/local_host.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <regex>

#include "common/event_loop.h"
#include "common/text.h"
#include "common/vb_error.h"
#include "support/eventually.h"
#include "support/files.h"
#include "support/temp_folder.h"

namespace kvo::host {
namespace {

class LocalHostTest : public ::testing::Test {
 protected:
  std::unique_ptr<LocalHost> Open() {
    return std::make_unique<LocalHost>(home_, loop_, LocalHost::Options{.echo_log_to_stderr = false});
  }
  // Creates a device the way the plug-in does on either generation.
  static std::int32_t AddDevice(LocalHost& hs, const std::string& name, const std::string& hc, const std::string& dc) {
    const std::int32_t ref = hs.NewDeviceRef(name);
    auto device = hs.GetDeviceByRef(ref);
    // "hc" and "dc" joined are the code by which a device is found: "M" and "1" give "M1".
    device->Set("hc", Variant(hc));
    device->Set("dc", Variant(dc));
    device->Set("location", Variant("Music"));
    device->Set("interface", Variant("kvoMusic"));
    return ref;
  }

  test::TempFolder folder_{"host"};
  std::filesystem::path home_ = folder_ / "home";  // made by the test or the host
  // Work the host puts off runs when a test polls this loop, so the test decides when that
  // happens.
  EventLoop loop_;
};

TEST_F(LocalHostTest, BothGenerationsAddressOneTable) {
  auto hs = Open();
  const std::int32_t first = AddDevice(*hs, "Any Player", "M", "1");
  const std::int32_t second = AddDevice(*hs, "Any Playlist", "M", "2");
  EXPECT_NE(first, second);

  // Newer generation: by reference; older: by 1-based index.
  EXPECT_EQ(hs->DeviceExistsRef("M2"), second);
  EXPECT_EQ(hs->DeviceExistsRef("m2"), second);  // codes compare without case
  EXPECT_EQ(hs->DeviceExists("M2"), 2);
  // Both lookups answer -1 for an unknown code, so callers must check before using the result as
  // an index or a reference.
  EXPECT_EQ(hs->DeviceExists("M3"), -1);
  EXPECT_EQ(hs->DeviceExistsRef("M3"), -1);
  EXPECT_EQ(hs->DeviceCount(), 2);
  EXPECT_EQ(hs->GetDevice(2)->Get("ref"), Variant(second));
  EXPECT_EQ(hs->GetDevice(2)->Get("NAME"), Variant("Any Playlist"));  // fields without case
  EXPECT_TRUE(hs->GetDevice(1)->Get("misc").IsEmpty());               // never written: empty
  EXPECT_THROW(hs->GetDevice(3), VbError);

  // A device made through the older call is the same table's.
  const std::int32_t index = hs->NewDevice("Old Style");
  EXPECT_EQ(index, 3);
  hs->GetDevice(static_cast<std::int16_t>(index))->Set("hc", Variant("M"));
  hs->GetDevice(static_cast<std::int16_t>(index))->Set("dc", Variant(std::int32_t{5}));  // a number reads as text
  EXPECT_EQ(hs->DeviceExists("M5"), 3);
  const std::int32_t third = hs->DeviceExistsRef("M5");
  EXPECT_EQ(hs->GetDeviceByRef(third)->Get("Name"), Variant("Old Style"));
  // The text is location and name joined by a blank, compared without case: "Music" and "Any
  // Playlist" lead to M2.
  EXPECT_EQ(hs->GetDeviceCode("music any playlist"), "M2");
  EXPECT_EQ(hs->GetDeviceCode("Music Nothing"), "");

  // The lists of both generations give the same devices in the same order.
  const auto list = hs->GetDeviceList();
  auto walk = hs->GetDeviceEnumerator();
  std::vector<Variant> walked;
  while (!walk->Finished()) walked.push_back(walk->GetNext()->Get("ref"));
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(walked, (std::vector<Variant>{list[0]->Get("ref"), list[1]->Get("ref"), list[2]->Get("ref")}));
  // Going on past the end gives null and does not throw.
  EXPECT_EQ(walk->GetNext(), nullptr);

  // Delete by reference: indexes close up, an object of the deleted device fails.
  auto deleted = hs->GetDeviceByRef(first);
  hs->DeleteDevice(first);
  EXPECT_EQ(hs->DeviceExists("M1"), -1);
  // An index is only a position: M2 was 2 and is 1 once the device before it is gone. An index
  // kept across a delete may therefore name another device, while a stale reference fails.
  EXPECT_EQ(hs->DeviceExists("M2"), 1);
  EXPECT_EQ(hs->DeviceCount(), 2);
  EXPECT_THROW(deleted->Get("Name"), VbError);
  EXPECT_THROW(hs->GetDeviceByRef(first), VbError);
  EXPECT_THROW(deleted->Set("ref", Variant(std::int32_t{1})), VbError);
}

TEST_F(LocalHostTest, EnumeratorReportsAChangeDuringTheWalk) {
  auto hs = Open();
  AddDevice(*hs, "a", "M", "1");
  AddDevice(*hs, "b", "M", "2");
  auto walk = hs->GetDeviceEnumerator();
  EXPECT_FALSE(walk->CountChanged());
  auto first = walk->GetNext();
  AddDevice(*hs, "c", "M", "3");
  EXPECT_TRUE(walk->CountChanged());
  EXPECT_FALSE(walk->CountChanged());  // reported once
  // A device added during the walk is still reached: after "a" come "b" and the new "c".
  std::vector<Variant> rest;
  while (!walk->Finished()) rest.push_back(walk->GetNext()->Get("Name"));
  EXPECT_EQ(rest, (std::vector<Variant>{Variant("b"), Variant("c")}));

  // Deleting the device just returned does not make the walk skip the next one.
  auto again = hs->GetDeviceEnumerator();
  auto a = again->GetNext();
  // The delete moves "b" from position 2 to 1. A walk that simply went on at position 2 would miss
  // it.
  hs->DeleteDevice(a->Get("ref").AsLong());
  ASSERT_FALSE(again->Finished());
  EXPECT_EQ(again->GetNext()->Get("Name"), Variant("b"));
}

TEST_F(LocalHostTest, DeviceStateAndValueNames) {
  auto hs = Open();
  AddDevice(*hs, "Winamp 1 Status", "M", "3");
  EXPECT_FALSE(hs->IsON("M3"));
  EXPECT_FALSE(hs->isOff("M3"));  // neither before a status is set
  // Status 2 counts as on and 3 as off. Since a device without a status is neither, "not on" must
  // not be read as "off".
  hs->SetDeviceStatus("M3", 2);
  EXPECT_TRUE(hs->IsON("m3"));
  hs->SetDeviceStatus("M3", 3);
  EXPECT_TRUE(hs->isOff("M3"));
  hs->SetDeviceString("M3", "Playing");
  EXPECT_EQ(hs->DeviceString("M3"), "Playing");
  EXPECT_EQ(hs->DeviceString("Q9"), "");  // no device: empty, no failure
  // Writing to a code without a device must not throw either.
  hs->SetDeviceString("Q9", "x");
  hs->ValueChangeEvent("M3", 7);
  EXPECT_EQ(hs->DeviceValue("M3"), 7);

  // Each entry is a name, \x02 and a value, with \x01 between entries. The literals are broken
  // after \x02 because a hex escape takes in every hex digit that follows: "\x020" would be the
  // single character 0x20, a blank.
  hs->DeviceValuesAdd("M3",
                      "Winamp 1 Stop\x02"
                      "0\x01Winamp 1 Pause\x02"
                      "1",
                      false);
  hs->DeviceValuesAdd("M3",
                      "Winamp 1 Halt\x02"
                      "0\x01Winamp 1 Play\x02"
                      "2",
                      false);  // renames 0, adds 2
  // With false the entries are merged by value. The renamed 0 keeps its place at the front, 1 is
  // untouched and 2 goes to the end; the comparison includes the order.
  const std::vector<std::pair<std::string, double>> expected{
      {"Winamp 1 Halt", 0}, {"Winamp 1 Pause", 1}, {"Winamp 1 Play", 2}};
  EXPECT_EQ(hs->Tables().DeviceByCode("M3")->value_names, expected);
  // With true the old names go first, so three entries become one.
  hs->DeviceValuesAdd("M3",
                      "Only\x02"
                      "5",
                      true);
  EXPECT_EQ(hs->Tables().DeviceByCode("M3")->value_names.size(), 1u);
}

TEST_F(LocalHostTest, TablesSurviveARestart) {
  // The separators \x01 and \x02 are control characters that must come through the text file
  // unchanged. The literal is broken before "All" because "A" is a hex digit.
  const std::string buttons =
      "kvoMusic\x02"
      "All Players Stop\x01kvoMusic\x02"
      "All Players Play";
  // Declared outside the block, since the first host must be destroyed, and so have saved its
  // tables, before the second one reads them.
  std::int32_t ref = 0;
  {
    auto hs = Open();
    ref = AddDevice(*hs, "Any Player", "M", "1");
    auto device = hs->GetDeviceByRef(ref);
    // The fields set from here on hold 32-bit and 16-bit integers, a boolean, a fraction and text,
    // which the file must tell apart when it is read back.
    device->Set("misc", Variant(std::int32_t{-16384}));
    device->Set("Buttons", Variant(buttons));
    // A line break, a backslash, brackets and an equals sign could all be taken for the file's own
    // syntax if they were written as they are.
    device->Set("Note", Variant("two\nlines \\ and a [bracket] = sign"));
    device->Set("Flag", Variant(true));
    device->Set("Small", Variant(std::int16_t{7}));
    device->Set("Half", Variant(0.5));
    hs->SetDeviceString("M1", "Winamp 1");
    hs->SetDeviceStatus("M1", 2);
    hs->SetDeviceLastChange("M1", 45000.25);
    hs->DeviceValuesAdd("M1",
                        "All Players Stop\x02"
                        "0",
                        true);
    auto event = hs->NewEventEx("kvoMusic Control");
    event->Set("vcmd", Variant("(play|stop)"));
    event->Set("misc", Variant(std::int32_t{16392}));
    hs->CreateVar("Empty");
    hs->SaveVar("Counter", Variant(std::int32_t{3}));
    hs->SaveVar("Gone", Variant("x"));
    hs->DeleteVar("gone");
  }
  auto hs = Open();
  ASSERT_EQ(hs->DeviceExistsRef("M1"), ref);
  auto device = hs->GetDeviceByRef(ref);
  EXPECT_EQ(device->Get("misc"), Variant(std::int32_t{-16384}));
  EXPECT_EQ(device->Get("buttons"), Variant(buttons));
  EXPECT_EQ(device->Get("Note"), Variant("two\nlines \\ and a [bracket] = sign"));
  EXPECT_EQ(device->Get("Flag"), Variant(true));
  EXPECT_EQ(device->Get("Small"), Variant(std::int16_t{7}));
  EXPECT_EQ(device->Get("Half"), Variant(0.5));
  EXPECT_EQ(hs->DeviceString("M1"), "Winamp 1");
  EXPECT_TRUE(hs->IsON("M1"));
  EXPECT_EQ(hs->Tables().DeviceByCode("M1")->last_change, 45000.25);
  EXPECT_EQ(hs->Tables().DeviceByCode("M1")->value_names.size(), 1u);
  ASSERT_EQ(hs->GetEventList().size(), 1u);
  EXPECT_EQ(hs->GetEvent(1)->Get("vcmd"), Variant("(play|stop)"));
  // A variable created without a value is saved too, and is found whatever the case of its name.
  EXPECT_EQ(hs->Tables().Variables().count("empty"), 1u);
  EXPECT_EQ(hs->Tables().Variables().at("Counter"), Variant(std::int32_t{3}));
  EXPECT_EQ(hs->Tables().Variables().count("Gone"), 0u);
  // Reference numbers are never given twice, also across a restart.
  EXPECT_GT(hs->NewDeviceRef("new"), ref);
}

// Numbers a hand-edited or damaged file holds beyond what the tables take
// are refused one by one; the host starts and keeps the rest.
TEST_F(LocalHostTest, NumbersOutOfRangeInTheTablesFileAreRefused) {
  // 2147483647 is the largest 32-bit number, so a device or event that bore it would leave no
  // higher reference to give out; 99999999999 does not fit at all. Device 1001 is sound, but some
  // of its fields are not.
  test::WriteFile(home_ / "Data" / "hostdata.ini",
                  "[Tables]\nNextDeviceRef=99999999999999\nNextEventRef=-5\n"
                  "[Device 2147483647]\nf.hc=s:A\nf.dc=s:1\n"
                  "[Device 99999999999]\nf.hc=s:B\nf.dc=s:1\n"
                  "[Event 2147483647]\nf.Name=s:x\n"
                  "[Device 1001]\nf.hc=s:M\nf.dc=s:1\nStatus=3000000000\nValue=1e999\n"
                  "f.Small=i:40000\nf.Big=l:9999999999\nf.Fine=i:-7\n");
  auto hs = Open();
  EXPECT_EQ(hs->DeviceExistsRef("A1"), -1);
  EXPECT_EQ(hs->DeviceExistsRef("B1"), -1);
  EXPECT_TRUE(hs->GetEventList().empty());
  const DeviceRecord* device = hs->Tables().DeviceByCode("M1");
  ASSERT_NE(device, nullptr);
  // 3000000000 is beyond 32 bits and 1e999 beyond a double. Both fields stay 0, and the rest of
  // the section still counts.
  EXPECT_EQ(device->status, 0);
  EXPECT_EQ(device->value, 0);
  auto object = hs->GetDeviceByRef(device->ref);
  // "i:" marks a 16-bit number, which ends at 32767. As 40000 does not fit, the text is kept with
  // its prefix, so nothing of the file is lost.
  EXPECT_EQ(object->Get("Small"), Variant("i:40000"));  // read as its raw text
  EXPECT_EQ(object->Get("Big"), Variant("l:9999999999"));
  EXPECT_EQ(object->Get("Fine"), Variant(std::int16_t{-7}));
  // The stored counters were refused, so numbering follows what was kept: one above device 1001,
  // and 1 for events, of which none remained.
  EXPECT_EQ(hs->NewDeviceRef("next"), 1002);
  EXPECT_EQ(hs->NewEventEx("e")->Get("ref"), Variant(std::int32_t{1}));
  const std::string log = test::ReadFile(hs->LogPath());
  EXPECT_NE(log.find("[Device 2147483647] skipped"), std::string::npos) << log;
  EXPECT_NE(log.find("[Event 2147483647] skipped"), std::string::npos) << log;
}

// Escapes of ASCII characters and of "\\" read back as the characters; an
// escaped byte beyond ASCII, an unfinished escape and a lone "\" at the end
// of a hand-edited file stay text, the same after a save.
TEST_F(LocalHostTest, HandEditedEscapesReadTheSameAfterASave) {
  test::WriteFile(home_ / "Data" / "hostdata.ini",
                  "[Device 1001]\nf.hc=s:M\nf.dc=s:1\nString=s:a\\x09b \\xDE \\x7f \\x41 \\x4 \\\\ c\\\n");
  // Traced through: \x09 becomes a tab, \xDE stays four characters, \x7f and \x41 become DEL and
  // "A", \x4 lacks a digit and stays, the doubled backslash becomes one, and the last has nothing
  // after it.
  const std::string expected = "a\tb \\xDE \x7f A \\x4 \\ c\\";
  {
    auto hs = Open();
    EXPECT_EQ(hs->DeviceString("M1"), expected);
    // A change makes the host write the file anew; otherwise the second host could be reading the
    // handwritten text again and would show nothing about saving.
    hs->SetDeviceStatus("M1", 2);
  }
  EXPECT_EQ(Open()->DeviceString("M1"), expected);
}

// A host killed while saving leaves a temporary file beside the one it
// replaces; the next start removes it, unless its writer still runs.
TEST_F(LocalHostTest, StartUpRemovesTemporariesOfDeadWriters) {
  // The child ends at once and is waited for, which leaves a process number that belongs to no
  // running process.
  pid_t dead = ::fork();
  // _exit skips the exit handlers and buffered output that the child inherited from the test
  // program.
  if (dead == 0) ::_exit(0);
  ::waitpid(dead, nullptr, 0);
  const std::string stale_tables = "hostdata.ini.tmp." + std::to_string(dead) + ".3";
  const std::string stale_settings = "kvoMusic.ini.tmp." + std::to_string(dead) + ".0";
  // The parent process is still running, so this name looks like that of a save in progress.
  const std::string live = "kvoMusic.ini.tmp." + std::to_string(::getppid()) + ".1";
  // "notes.tmp.txt" has no process number and counter after ".tmp.", so it is not one of the
  // host's temporaries and has to stay.
  for (const auto& [folder, name] : std::vector<std::pair<const char*, std::string>>{
           {"Data", stale_tables}, {"Config", stale_settings}, {"Config", live}, {"Config", "notes.tmp.txt"}}) {
    test::WriteFile(home_ / folder / name, "[Half\n");
  }
  auto hs = Open();
  EXPECT_FALSE(std::filesystem::exists(home_ / "Data" / stale_tables));
  EXPECT_FALSE(std::filesystem::exists(home_ / "Config" / stale_settings));
  EXPECT_TRUE(std::filesystem::exists(home_ / "Config" / live));
  EXPECT_TRUE(std::filesystem::exists(home_ / "Config" / "notes.tmp.txt"));
  EXPECT_NE(test::ReadFile(hs->LogPath()).find("Removed the unfinished file " + (home_ / "Data" / stale_tables).string()),
            std::string::npos);
}

TEST_F(LocalHostTest, ChangesAreSavedFromTheLoopWithoutARestart) {
  auto hs = Open();
  AddDevice(*hs, "a", "M", "1");
  loop_.Poll();
  // The host is still open here, so the text can only come from the save made by the poll, not
  // from one at closing.
  EXPECT_NE(test::ReadFile(home_ / "Data" / "hostdata.ini").find("f.hc=s:M"), std::string::npos);
}

TEST_F(LocalHostTest, SettingsVersionPluginsAndLog) {
  auto hs = Open();
  EXPECT_EQ(hs->Version(), "2.0.0.0");
  hs->SaveINISetting("Settings", "Version", "1.7.44", "settings.ini");
  // The saved setting replaces the default version at once, without a restart.
  EXPECT_EQ(hs->Version(), "1.7.44");
  EXPECT_EQ(hs->GetAppPath(), home_.string());

  EXPECT_TRUE(hs->GetPlugins().empty());
  hs->RecordPlugin("kvoMusic");
  hs->SaveINISetting("Plugins", "kvoAudrey", "0", "settings.ini");
  // A plug-in whose entry is "0" is left out of the list.
  EXPECT_EQ(hs->GetPlugins(), std::vector<std::string>{"kvoMusic"});

  hs->SaveINISetting("Audrey Names", "1", "Kitchen,M5", "kvoAudreyUtilities.ini");
  hs->SaveINISetting("Audrey Names", "2", "Den,M6", "kvoAudreyUtilities.ini");
  // A section comes back as "key=value" entries, each ended by a zero byte. The length has to be
  // given, or the string would stop at the first zero: 12 + 1 for the first entry and 8 + 1 for
  // the second make 22. The literal is broken because "\0" followed by "2" would be read as one
  // octal escape.
  EXPECT_EQ(hs->GetINISection("audrey names", "kvoAudreyUtilities.ini"),
            std::string("1=Kitchen,M5\0"
                        "2=Den,M6\0",
                        22));
  // A setting that is not there gives the caller's default.
  EXPECT_EQ(hs->GetINISetting("Corvane", "debugMode", "0", "kvoMusic.ini"), "0");

  hs->writelog("kvoMusic", "Version 1.11.58 Registered with Homeseer");
  hs->speak("Now Playing\tsomething\non two lines");
  const std::string log = test::ReadFile(home_ / "Logs" / "host.log");
  const std::regex line(
      "\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\tkvoMusic\tVersion 1.11.58 Registered with Homeseer\n"
      "\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\tSpeak\tNow Playing something on two lines\n");
  // The whole file has to match, so any further line in the log, even one from start-up, would
  // fail the test. Tabs part the fields and line breaks the entries, which is why neither may
  // remain in a message.
  EXPECT_TRUE(std::regex_match(log, line)) << log;
}

// Outside text reaches the log as text: what a terminal would act on and
// bytes that are no UTF-8 show as "\xNN"; line breaks and tabs stay blanks.
TEST_F(LocalHostTest, LogLinesShowControlsAndStrayBytesEscaped) {
  auto hs = Open();
  // The second message holds a zero byte, so its length of 10 is given. C0 AF is an overlong form
  // of "/", which UTF-8 does not allow, so both bytes are escaped. A carriage return and a line
  // feed give a blank each, hence the two blanks before "break".
  const struct {
    std::string message;
    std::string shown;
  } cases[] = {
      {"plain caf\xC3\xA9 \xE2\x82\xAC", "plain caf\xC3\xA9 \xE2\x82\xAC"},  // UTF-8 is kept
      {std::string("a\x1B[2Jb\x07"
                   "c\0d",
                   10),
       "a\\x1B[2Jb\\x07c\\x00d"},
      {"del\x7F bytes\xFF\xC3", "del\\x7F bytes\\xFF\\xC3"},
      {"c1 \xC2\x9B"
       "31m",
       "c1 \\xC2\\x9B31m"},  // a C1 control in UTF-8
      {"over\xC0\xAFlong", "over\\xC0\\xAFlong"},
      {"tab\tand\r\nbreak", "tab and  break"},
  };
  // The source name carries a control character as well, because it is escaped just like the
  // message.
  for (const auto& c : cases) hs->writelog("Web\x1B", c.message);
  const std::vector<std::string> lines = Split(test::ReadFile(home_ / "Logs" / "host.log"), "\n");
  // The log ends with a line break, so the split gives one empty piece more than there are lines.
  ASSERT_EQ(lines.size(), std::size(cases) + 1);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    // The time before the first tab varies and is left out of the comparison.
    const std::size_t fields = lines[i].find('\t');
    ASSERT_NE(fields, std::string::npos);
    EXPECT_EQ(lines[i].substr(fields), "\tWeb\\x1B\t" + cases[i].shown) << i;
  }
}

// A message of megabytes is cut to a line of a few kilobytes.
TEST_F(LocalHostTest, ALongMessageIsCut) {
  auto hs = Open();
  hs->writelog("Web", std::string(10000, 'x'));
  const std::vector<std::string> lines = Split(test::ReadFile(home_ / "Logs" / "host.log"), "\n");
  ASSERT_EQ(lines.size(), 2u);
  // 4096 characters are kept, and 10000 - 4096 = 5904 are reported as cut.
  EXPECT_EQ(lines[0].substr(lines[0].find('\t')), "\tWeb\t" + std::string(4096, 'x') + " [5904 more bytes]");
}

// Refusals from one address in a period: the first logged whole, the rest
// counted in one line when the period ends; past 256 addresses in a period
// the further ones are counted together.
TEST_F(LocalHostTest, RepeatedRefusalsAreCountedOnceAPeriod) {
  const auto period = std::chrono::milliseconds(200);
  auto hs = std::make_unique<LocalHost>(home_, loop_,
                                        LocalHost::Options{.echo_log_to_stderr = false, .refusal_period = period});
  const auto messages = [&] {
    std::vector<std::string> found;
    for (const std::string& line : Split(test::ReadFile(home_ / "Logs" / "host.log"), "\n")) {
      // Keeps only the host's own lines. The 6 is the length of the two tabs and "Host", so just
      // the message remains.
      if (const std::size_t tab = line.find("\tHost\t"); tab != std::string::npos) found.push_back(line.substr(tab + 6));
    }
    return found;
  };
  // The host's loop runs on past the end of the period.
  const auto end_period = [&] {
    test::Throughout(
        [&] {
          loop_.Poll();
          return true;
        },
        period * 3);
  };
  for (int i = 0; i < 3; ++i) hs->LogRefusal("Page refused", "10.0.0.1", "to 10.0.0.1: no");
  hs->LogRefusal("Page refused", "10.0.0.2", "to 10.0.0.2: no");
  EXPECT_EQ(messages(), (std::vector<std::string>{"Page refused to 10.0.0.1: no", "Page refused to 10.0.0.2: no"}));
  end_period();
  hs->LogRefusal("Page refused", "10.0.0.1", "to 10.0.0.1: again");
  EXPECT_EQ(messages(), (std::vector<std::string>{"Page refused to 10.0.0.1: no", "Page refused to 10.0.0.2: no",
                                                  "Page refused 2 more requests from 10.0.0.1 in the last 200 ms",
                                                  "Page refused to 10.0.0.1: again"}));
  // Closed before the log is removed, so that nothing it writes on closing lands in the log
  // examined next.
  hs.reset();
  std::filesystem::remove(home_ / "Logs" / "host.log");
  // This host has the default period of 60 s, so the calls below normally fall into one period.
  hs = Open();
  for (int i = 0; i < 300; ++i) {
    const std::string address = "10.0." + std::to_string(i / 256) + "." + std::to_string(i % 256);
    hs->LogRefusal("Page refused", address, "to " + address);
  }
  hs.reset();  // writes the counts still open
  const std::vector<std::string> written = messages();
  // 256 addresses are logged whole and the remaining 300 - 256 = 44 share one line, which makes
  // 257.
  ASSERT_EQ(written.size(), 257u);
  EXPECT_EQ(written[255], "Page refused to 10.0.0.255");
  EXPECT_EQ(written[256], "Page refused 44 more requests from further addresses in the last 60 s");
}

TEST_F(LocalHostTest, NextFreeHouseCodeSkipsUsedLetters) {
  auto hs = Open();
  EXPECT_EQ(hs->GetNextFreeIOCode(), 'A');
  // One device is enough to take a letter, whatever its "dc" is.
  AddDevice(*hs, "a", "A", "1");
  AddDevice(*hs, "b", "b", "1");  // letters compare without case
  EXPECT_EQ(hs->GetNextFreeIOCode(), 'C');
}

TEST_F(LocalHostTest, LaunchPassesArgumentsWithoutAShell) {
  auto hs = Open();
  // A shell would read this name as two commands, making "a" and then "b". Passed as one argument
  // it is the name of a single file.
  const auto made = home_ / "a; touch b";
  hs->launch("touch", {made.string()});
  // The program runs beside the test, so its file may appear a little after launch returns.
  EXPECT_TRUE(test::Eventually([&] { return std::filesystem::exists(made); }, std::chrono::seconds(2)));
  // A second command would have made "b" in the folder it ran in, so the home folder and the
  // current one are both looked at.
  EXPECT_FALSE(std::filesystem::exists(home_ / "b"));
  EXPECT_FALSE(std::filesystem::exists("b"));
  // A program that cannot be started is reported to the caller as an exception.
  EXPECT_THROW(hs->launch(home_.string() + "/no-such-program", {}), std::runtime_error);
}

}  // namespace
}  // namespace kvo::host
