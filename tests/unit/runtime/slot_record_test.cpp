#include "runtime/slots/slot_record.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "players/player_log.h"
#include "support/files.h"
#include "support/temp_folder.h"

namespace kvo::runtime {
namespace {

struct Lines final : PlayerLog {
  void WriteLog(std::string_view, std::string_view message) override { lines.emplace_back(message); }
  void LogError(std::string_view message, const std::exception& error) override {
    lines.push_back(std::string(message) + ": " + error.what());
  }
  std::vector<std::string> lines;
};

constexpr const char* kGood = "[Slot 2]\nProgram=/opt/winamp\nPlaylist=Party.m3u\nPosition=1\nStatus=paused\n";
const KeptOwner kWinamp{PlayerType::Winamp, "/opt/winamp"};

class SlotRecordTest : public ::testing::Test {
 protected:
  std::filesystem::path File() const { return folder_ / std::string(kSlotRecordFile); }
  SlotRecord Record() {
    return SlotRecord([this] { return File(); }, log_);
  }

  test::TempFolder folder_{"slot-record"};
  Lines log_;
};

// A file written by a house that kept only its remote slots reads as it did.
TEST_F(SlotRecordTest, AnEarlierFileIsReadAsItWas) {
  test::WriteFile(File(), kGood);
  SlotRecord record = Record();
  const auto kept = record.Recall(2, kWinamp);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->playlist, "Party.m3u");
  EXPECT_EQ(kept->position, 1);
  EXPECT_EQ(kept->status, "paused");
  EXPECT_FALSE(record.Recall(2, {PlayerType::Winamp, "/opt/other"}));
  EXPECT_TRUE(log_.lines.empty());
}

// Every entry that cannot be given again is dropped with one line naming it
// and why, the file is written without it, and the good one stays.
TEST_F(SlotRecordTest, AnEntryThatCannotComeBackIsDroppedWithOneLine) {
  const struct {
    const char* entry;
    const char* why;
  } cases[] = {
      {"[Slot x]\nPlaylist=Party.m3u\nPosition=1\nStatus=paused\n", "[Slot x] is dropped: it names no slot"},
      {"[Slot 21]\nPlaylist=Party.m3u\nPosition=1\nStatus=paused\n", "[Slot 21] is dropped: it names no slot"},
      {"[Players]\nPlaylist=Party.m3u\nPosition=1\nStatus=paused\n", "[Players] is dropped: it names no slot"},
      {"[Slot 3]\nPosition=1\nStatus=paused\n", "[Slot 3] is dropped: it names no playlist"},
      {"[Slot 3]\nPlaylist=../../etc/passwd\nPosition=0\nStatus=paused\n",
       "[Slot 3] is dropped: its playlist ../../etc/passwd lies outside the playlist folders"},
      {"[Slot 3]\nPlaylist=/etc/x.m3u\nPosition=0\nStatus=paused\n",
       "[Slot 3] is dropped: its playlist /etc/x.m3u lies outside the playlist folders"},
      {"[Slot 3]\nPlaylist=//OTHERHOST/x.m3u\nPosition=0\nStatus=paused\n",
       "[Slot 3] is dropped: its playlist //OTHERHOST/x.m3u lies outside the playlist folders"},
      {"[Slot 3]\nPlaylist=Party\r.m3u\nPosition=0\nStatus=paused\n",
       "[Slot 3] is dropped: its playlist Party?.m3u lies outside the playlist folders"},
      {"[Slot 3]\nPlaylist=Party.m3u\nPosition=-1\nStatus=paused\n",
       "[Slot 3] is dropped: its position -1 is no item of a playlist"},
      {"[Slot 3]\nPlaylist=Party.m3u\nPosition=40000\nStatus=paused\n",
       "[Slot 3] is dropped: its position 40000 is no item of a playlist"},
      {"[Slot 3]\nPlaylist=Party.m3u\nPosition=two\nStatus=paused\n",
       "[Slot 3] is dropped: its position two is no item of a playlist"},
      {"[Slot 3]\nPlaylist=Party.m3u\nPosition=1\nStatus=unloaded\n",
       "[Slot 3] is dropped: its status unloaded is none a slot comes back in"},
      {"[Slot 3]\nKind=Gramophone\nPlaylist=Party.m3u\nPosition=1\nStatus=paused\n",
       "[Slot 3] is dropped: its kind Gramophone is none of the house's"},
      // Of two sections naming one slot the first counts, as a setting's does.
      {"[Slot 02]\nPlaylist=Jazz.m3u\nPosition=0\nStatus=playing\n",
       "[Slot 02] is dropped: [Slot 2] before it names slot 2"},
      {"[Slot 2]\nPlaylist=Jazz.m3u\nPosition=0\nStatus=playing\n",
       "[Slot 2] is dropped: [Slot 2] before it names slot 2"},
      // Lines of a damaged file.
      {"\x7f\x01garbage\n\xff\xfe\n", "2 lines that belong to no entry are dropped, the first: ??garbage"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    log_.lines.clear();
    test::WriteFile(File(), std::string(kGood) + c.entry);
    {
      SlotRecord record = Record();
      const auto kept = record.Recall(2, kWinamp);
      ASSERT_TRUE(kept);
      EXPECT_EQ(kept->playlist, "Party.m3u");
      EXPECT_FALSE(record.Recall(3, {PlayerType::Winamp, ""}));
    }
    ASSERT_EQ(log_.lines.size(), 1u);
    EXPECT_EQ(log_.lines[0], std::string("kvoMusicRemoteSlots.ini: ") + c.why);
    // The next start finds it gone, and says nothing more.
    SlotRecord again = Record();
    EXPECT_TRUE(again.Recall(2, kWinamp));
    EXPECT_EQ(log_.lines.size(), 1u);
  }
}

// A file that is junk through and through keeps nothing and says so once.
TEST_F(SlotRecordTest, AJunkFileKeepsNothingAndSaysSoOnce) {
  constexpr char kImage[] = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR=\x01\n";
  test::WriteFile(File(), std::string(kImage, sizeof kImage - 1));
  EXPECT_FALSE(Record().Recall(2, kWinamp));
  ASSERT_EQ(log_.lines.size(), 1u) << log_.lines.back();
  EXPECT_TRUE(log_.lines[0].starts_with("kvoMusicRemoteSlots.ini: 3 lines that belong to no entry are dropped, the first: "))
      << log_.lines[0];
  EXPECT_FALSE(Record().Recall(2, kWinamp));
  EXPECT_EQ(log_.lines.size(), 1u);
}

// Once the slots are set up, an entry is given only to its slot's player of
// the same kind and program; any other is dropped with one line saying what
// the slot holds now.
TEST_F(SlotRecordTest, AnEntryItsSlotNoLongerTakesIsDroppedWithOneLine) {
  const std::string kept = "[Slot 2]\nKind=Winamp\nProgram=/opt/winamp\nPlaylist=Party.m3u\nPosition=1\nStatus=paused\n";
  const struct {
    const char* name;
    SlotHolder holder;
    const char* why;  // none: it is taken
  } cases[] = {
      {"the same player", {PlayerType::Winamp, true, "/opt/winamp"}, nullptr},
      {"no player", {}, "its slot holds no player now"},
      {"another kind", {PlayerType::WMP, true, "/opt/winamp"}, "its slot now holds a player of the kind WMP, not Winamp"},
      {"another program", {PlayerType::Winamp, true, "/opt/other"}, "its slot's program is now /opt/other, not /opt/winamp"},
      {"a player that keeps nothing", {PlayerType::Winamp, false, "/opt/winamp"}, "its slot's player, of the kind Winamp, does not come back"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    log_.lines.clear();
    test::WriteFile(File(), kept);
    {
      SlotRecord record = Record();
      EXPECT_FALSE(record.Recall(2, {PlayerType::WMP, "/opt/winamp"})) << "another kind recalls nothing";
      record.Settle([&](std::int16_t slot) { return slot == 2 ? c.holder : SlotHolder{}; });
      EXPECT_EQ(record.Recall(2, kWinamp).has_value(), c.why == nullptr);
    }
    const std::vector<std::string> lines =
        c.why ? std::vector<std::string>{std::string("kvoMusicRemoteSlots.ini: [Slot 2] is dropped: ") + c.why}
              : std::vector<std::string>{};
    EXPECT_EQ(log_.lines, lines);
    EXPECT_EQ(Record().Recall(2, kWinamp).has_value(), c.why == nullptr);
    EXPECT_EQ(log_.lines, lines);
  }
}

// A value holding a lone CR (a hand edit, a damaged file) cannot be written:
// its entry is dropped with one line, and every later change is kept.
TEST_F(SlotRecordTest, AnEntryThatCannotBeWrittenStopsNoLaterSave) {
  test::WriteFile(File(), std::string(kGood) + "[Slot 4]\nProgram=/opt/win\ramp\nPlaylist=Jazz.m3u\nPosition=0\nStatus=playing\n");
  {
    SlotRecord record = Record();
    ASSERT_TRUE(record.Recall(4, {PlayerType::Winamp, "/opt/win\ramp"}));
    record.Keep(2, kWinamp, SlotResume::Kept{"Party.m3u", 2, "playing"});
    ASSERT_EQ(log_.lines.size(), 1u);
    EXPECT_EQ(log_.lines[0],
              "kvoMusicRemoteSlots.ini: [Slot 4] is dropped: it cannot be written (INI value holds a line break, key Program)");
    record.Keep(2, kWinamp, SlotResume::Kept{"Party.m3u", 2, "stopped"});
    EXPECT_EQ(log_.lines.size(), 1u);
  }
  SlotRecord again = Record();
  const auto kept = again.Recall(2, kWinamp);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->position, 2);
  EXPECT_EQ(kept->status, "stopped");
  EXPECT_FALSE(again.Recall(4, {PlayerType::Winamp, "/opt/win\ramp"}));
  // What a slot is given now is kept with its kind: another kind takes it not.
  EXPECT_FALSE(again.Recall(2, {PlayerType::WMP, "/opt/winamp"}));
}

// A slot dropped for a reason the record cannot see (its playlist gone) says
// so once and is not given again.
TEST_F(SlotRecordTest, ADroppedSlotIsNotGivenAgain) {
  test::WriteFile(File(), kGood);
  {
    SlotRecord record = Record();
    record.Drop(2, "its playlist Party.m3u is missing");
    record.Drop(2, "again");
  }
  ASSERT_EQ(log_.lines.size(), 1u);
  EXPECT_EQ(log_.lines[0], "kvoMusicRemoteSlots.ini: [Slot 2] is dropped: its playlist Party.m3u is missing");
  EXPECT_FALSE(Record().Recall(2, kWinamp));
}

// Where in its item a browser's page was is kept with the slot's entry, and
// read back by the next start, while the entry stays on that item: a change
// of its state keeps it, of its item lets it go; a place for another item
// than the entry's is not taken, nor a Place the file gives that is no time.
TEST_F(SlotRecordTest, APlaceInTheItemStaysWithTheItem) {
  test::WriteFile(File(), kGood);
  {
    SlotRecord record = Record();
    record.KeepPlace(2, 1, 42.66);
    record.KeepPlace(2, 3, 7);
    record.KeepPlace(5, 1, 7);
  }
  EXPECT_NE(test::ReadFile(File()).find("Place=42.7\n"), std::string::npos) << test::ReadFile(File());
  {
    SlotRecord record = Record();
    ASSERT_TRUE(record.Recall(2, kWinamp));
    EXPECT_EQ(record.Recall(2, kWinamp)->place, 42.7);
    record.Keep(2, kWinamp, SlotResume::Kept{"Party.m3u", 1, "playing", 1});
    EXPECT_EQ(record.Recall(2, kWinamp)->place, 42.7) << "the state changed";
    record.Keep(2, kWinamp, SlotResume::Kept{"Party.m3u", 2, "playing", 1});
    EXPECT_EQ(record.Recall(2, kWinamp)->place, 0) << "the item changed";
  }
  EXPECT_EQ(test::ReadFile(File()).find("Place="), std::string::npos);
  for (const char* place : {"-3", "x", "nan", "inf", ""}) {
    test::WriteFile(File(), std::string(kGood) + "Place=" + place + "\n");
    const auto kept = Record().Recall(2, kWinamp);
    ASSERT_TRUE(kept) << place;
    EXPECT_EQ(kept->place, 0) << place;
  }
  EXPECT_TRUE(log_.lines.empty());
}

}  // namespace
}  // namespace kvo::runtime
