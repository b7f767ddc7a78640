// Audrey players in the plug-in with the sibling plug-in stand-in
// (libhspi_kvoAudrey.so) loaded as the host loads plug-ins: slot names from
// the sibling's settings file, device commands, button presses, playlists and
// the volume through the player bridge reaching the stand-in's appliances.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>

#include "common/vb.h"
#include "kvohost/plugin_library.h"
#include "platform/host/local_host.h"
#include "support/files.h"
#include "support/plugin_fixture.h"

namespace kvo::runtime {
namespace {

std::filesystem::path StandinLibrary() { return std::filesystem::path(KVO_BIN_DIR) / "libhspi_kvoAudrey.so"; }

// Two Audrey slots, both enabled; the stand-in's section names Kitchen (slot
// 0) and Den (slot 1); one playlist Jazz in the .m3u folder.
class AudreyPlayerTest : public test::PluginFixture {
 protected:
  void SetUp() override {
    test::WriteFile(folder_ / "m3u" / "Jazz.m3u", "#EXTM3U\n#EXTINF:200,Abba - SOS\n/music/SOS.mp3\n/music/Fernando.mp3\n");
    SetSettings(
        {{"PlayerCountAudrey", "2"}, {"Audrey", "1"}, {"Audrey2", "1"}, {"PlayListPath2", (folder_ / "m3u").native()}});
    Host().SaveINISetting("Audrey Names", "1", "Kitchen,M1", "kvoAudreyUtilities.ini");
    Host().SaveINISetting("Audrey Names", "2", "\"Den\",M11", "kvoAudreyUtilities.ini");
    test::MakeAnyPlayerDevice(Host());
  }

  // Loads the stand-in (unless `without_sibling`) and starts the plug-in.
  void Start(bool without_sibling = false) {
    if (!without_sibling) {
      sibling_.emplace(StandinLibrary());
      Host().AddPlugin(sibling_->Object());
      sibling_->Plugin().RegisterCallback(Host());
    }
    StartPlugin();
  }

  void TearDown() override {
    PluginFixture::TearDown();
    if (sibling_) sibling_->DestroyPlugin();
  }

  std::optional<host::PluginLibrary> sibling_;
};

TEST_F(AudreyPlayerTest, CommandsReachTheSiblingsAppliances) {
  Start();
  const SlotTable& slots = plugin_.State().slots;
  EXPECT_EQ(slots.At(0).Name(), "Kitchen Audrey");
  EXPECT_EQ(slots.At(1).Name(), "Den Audrey");
  for (const int slot : {0, 1}) {
    EXPECT_TRUE(slots.At(slot).Available()) << slot;
    EXPECT_EQ(slots.At(slot).Handle(), 0) << slot;
  }

  // A playlist loaded through the player bridge, then a device command
  // (slot 0's Status device, value 2: play) and a button press.
  const Variant jazz("Jazz.m3u");
  plugin_.SetMethod(Variant(0), Variant("LoadPlaylist"), &jazz);
  plugin_.SetIO(Variant(), plugin_.State().gHouseCode, "3", 19, 2, 0, 0);
  plugin_.ButtonPress(Variant("Kitchen Audrey Pause"));
  plugin_.GetMethod(Variant(0), Variant("NextTrack"));
  plugin_.ButtonPress(Variant("Den Audrey Play"));
  EXPECT_EQ(ToText(plugin_.GetMethod(Variant(1), Variant("GetCurrentVolume"))), "50");
  const Variant kitchen("Kitchen.m3u");
  plugin_.SetMethod(Variant(0), Variant("SavePlaylist"), &kitchen);

  EXPECT_EQ(Messages("kvoAudrey"),
            (std::vector<std::string>{
                "Kitchen Audrey: stopped, playlist empty",
                "Kitchen Audrey: stopped, track 1 of 2 (/music/SOS.mp3) after loading Jazz.m3u",
                "Kitchen Audrey: playing, track 1 of 2 (/music/SOS.mp3)",
                "Kitchen Audrey: paused, track 1 of 2 (/music/SOS.mp3)",
                "Kitchen Audrey: paused, track 2 of 2 (/music/Fernando.mp3)",
                "Den Audrey: stopped, playlist empty",
                "volume 50",
                "Kitchen Audrey: 2 entries saved as Kitchen.m3u",
            }));
  EXPECT_EQ(test::ReadFile(folder_ / "m3u" / "Kitchen.m3u"), "#EXTM3U\n/music/SOS.mp3\n/music/Fernando.mp3\n");
}

TEST_F(AudreyPlayerTest, ASiblingFailureIsLoggedByTheCaller) {
  Start();
  // A playlist saved over a folder: the sibling cannot write it.
  std::filesystem::create_directories(folder_ / "m3u" / "Blocked.m3u");
  const Variant blocked("Blocked.m3u");
  plugin_.SetMethod(Variant(1), Variant("SavePlaylist"), &blocked);
  EXPECT_TRUE(LoggedStarting("kvoAudrey", "AudreyMP3Save failed: cannot write ")) << ::testing::PrintToString(LogLines());
  // The bridge's trap logs the failure it received, with the sibling's reason.
  const auto lines = Messages("kvoMusic");
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
    return line.find("SetMethod") != std::string::npos && line.find("cannot write") != std::string::npos;
  })) << ::testing::PrintToString(lines);
}

// A playlist whose file is missing is looked for before the sibling is
// called: one line names the file, and the appliance is given nothing.
TEST_F(AudreyPlayerTest, APlaylistWhoseFileIsMissingIsNotGivenToTheSibling) {
  Start();
  const Variant missing("Missing.m3u");
  plugin_.SetMethod(Variant(1), Variant("LoadPlaylist"), &missing);
  const auto sibling = Messages("kvoAudrey");
  EXPECT_TRUE(std::none_of(sibling.begin(), sibling.end(),
                           [](const std::string& line) { return line.find("Missing.m3u") != std::string::npos; }))
      << ::testing::PrintToString(sibling);
  const auto lines = Messages("kvoMusic");
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& line) { return line.find("/Missing.m3u is missing") != std::string::npos; }),
            1)
      << ::testing::PrintToString(lines);
}

TEST_F(AudreyPlayerTest, WithoutTheSiblingTheSlotsAreNamedButInert) {
  Start(/*without_sibling=*/true);
  EXPECT_EQ(plugin_.State().slots.At(1).Name(), "Den Audrey");
  plugin_.SetIO(Variant(), plugin_.State().gHouseCode, "3", 19, 2, 0, 0);
  EXPECT_EQ(ToText(plugin_.GetMethod(Variant(0), Variant("GetCurrentVolume"))), "");
  EXPECT_TRUE(Messages("kvoAudrey").empty());
}

}  // namespace
}  // namespace kvo::runtime
