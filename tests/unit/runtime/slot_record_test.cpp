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
  const auto kept = record.Recall(2, "/opt/winamp");
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->playlist, "Party.m3u");
  EXPECT_EQ(kept->position, 1);
  EXPECT_EQ(kept->status, "paused");
  EXPECT_FALSE(record.Recall(2, "/opt/other"));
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
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    log_.lines.clear();
    test::WriteFile(File(), std::string(kGood) + c.entry);
    {
      SlotRecord record = Record();
      EXPECT_TRUE(record.Recall(2, "/opt/winamp"));
      EXPECT_FALSE(record.Recall(3, ""));
    }
    ASSERT_EQ(log_.lines.size(), 1u);
    EXPECT_EQ(log_.lines[0], std::string("kvoMusicRemoteSlots.ini: ") + c.why);
    // The next start finds it gone, and says nothing more.
    SlotRecord again = Record();
    EXPECT_TRUE(again.Recall(2, "/opt/winamp"));
    EXPECT_EQ(log_.lines.size(), 1u);
  }
}

// A value holding a lone CR (a hand edit, a damaged file) cannot be written:
// its entry is dropped with one line, and every later change is kept.
TEST_F(SlotRecordTest, AnEntryThatCannotBeWrittenStopsNoLaterSave) {
  test::WriteFile(File(), std::string(kGood) + "[Slot 4]\nProgram=/opt/win\ramp\nPlaylist=Jazz.m3u\nPosition=0\nStatus=playing\n");
  {
    SlotRecord record = Record();
    ASSERT_TRUE(record.Recall(4, "/opt/win\ramp"));
    record.Keep(2, "/opt/winamp", RemoteResume::Kept{"Party.m3u", 2, "playing"});
    ASSERT_EQ(log_.lines.size(), 1u);
    EXPECT_EQ(log_.lines[0],
              "kvoMusicRemoteSlots.ini: [Slot 4] is dropped: it cannot be written (INI value holds a line break, key Program)");
    record.Keep(2, "/opt/winamp", RemoteResume::Kept{"Party.m3u", 2, "stopped"});
    EXPECT_EQ(log_.lines.size(), 1u);
  }
  SlotRecord again = Record();
  const auto kept = again.Recall(2, "/opt/winamp");
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->position, 2);
  EXPECT_EQ(kept->status, "stopped");
  EXPECT_FALSE(again.Recall(4, "/opt/win\ramp"));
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
  EXPECT_FALSE(Record().Recall(2, "/opt/winamp"));
}

}  // namespace
}  // namespace kvo::runtime
