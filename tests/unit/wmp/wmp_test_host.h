#pragma once

// A program without host for the media player's tests: it records the log,
// the published polls, the program starts, the browsers' queues and the
// hooks offered, answers request values from a table, and runs the media
// form on a clock the test moves.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "../players/recording_link.h"
#include "players/player_services.h"
#include "players/remote_forwarder.h"
#include "players/slot_resume.h"
#include "players/slot_table.h"
#include "players/wmp/wmp_player.h"
#include "support/files.h"

namespace kvo::test {

// The house's record of what the slots were given, one entry for every slot.
struct KeptSlot final : KeptSlots {
  std::optional<SlotResume::Kept> Recall(std::int16_t, const KeptOwner&) override { return entry; }
  void Keep(std::int16_t, const KeptOwner&, const std::optional<SlotResume::Kept>& kept) override {
    // The place stays with the entry while its playlist and position do.
    const double place = entry && kept && kept->place == 0 && entry->playlist == kept->playlist &&
                                 entry->position == kept->position
                             ? entry->place
                             : 0;
    entry = kept;
    if (entry && place > 0) entry->place = place;
  }
  void KeepPlace(std::int16_t, std::int32_t position, double seconds) override {
    if (entry && entry->position == position) entry->place = seconds;
  }
  std::optional<SlotResume::Kept> entry;
};

class WmpTestHost : public StandalonePlayerHost {
 public:
  PlayerServices Services() noexcept {
    PlayerServices services = StandalonePlayerHost::Services();
    services.kept_slots = &kept;
    return services;
  }

  explicit WmpTestHost(const std::filesystem::path& folder) : folder_(folder) {
    std::filesystem::create_directories(folder / "Playlists");
    settings.gLocalComputer = "HTPC";
    settings.PlaylistPath2 = (folder / "Playlists").string() + "/";
    settings.gAppPath = folder.string();
    settings.gHSIP = "http://htpc:8080";
    wmp_form.SetClock([this] { return now; });
    remote = &link;
  }

  void WriteLog(std::string_view source, std::string_view message) override {
    log.push_back(std::string(source) + ": " + std::string(message));
  }
  void LogError(std::string_view message, const std::exception& error) override {
    log.push_back("error: " + std::string(message) + " " + error.what());
  }
  void StartProgram(const std::string& program, const std::vector<std::string>& arguments) override {
    started.push_back(program + (arguments.empty() ? "" : " " + arguments[0]));
  }
  void PublishStatus(std::int16_t, const PolledStatus& polled) override { published.push_back(polled); }
  std::int32_t OrdinalInKind(PlayerType, std::int16_t slot) override { return slot - first_wmp; }
  void MediaControlPublished(std::int16_t slot, std::int32_t control) override {
    variables["kvoMusic_WMP" + std::to_string(slot - first_wmp + 1)] = control;
  }
  void MediaControlReleased(std::int16_t slot) override {
    if (!release_failure.empty()) throw std::runtime_error(release_failure);
    variables.erase("kvoMusic_WMP" + std::to_string(slot - first_wmp + 1));
  }
  bool OfferToScript(std::string_view hook, std::string_view argument) override {
    offered.push_back(std::string(hook) + "(" + std::string(argument) + ")");
    return !refused_hooks.contains(std::string(hook));
  }
  std::string BrowserAddress() override { return address; }
  std::optional<std::int32_t> BrowserClientSlot(const std::string& browser) override {
    const auto found = client_slots.find(browser);
    return found == client_slots.end() ? std::nullopt : std::optional<std::int32_t>(found->second);
  }
  void GiveBrowserClientSlot() override {
    if (client_slots.emplace(address, client_count).second) ++client_count;
  }
  void QueueBrowserCommands(std::int16_t slot, std::int32_t client, std::string_view items) override {
    commands[{slot, client}] += items;
  }
  void SetBrowserTrigger(std::int16_t slot, std::int32_t client, std::string_view trigger) override {
    triggers[{slot, client}] = trigger;
  }
  std::string RequestValue(std::string_view name) override {
    const auto found = request.find(std::string(name));
    return found == request.end() ? std::string() : found->second;
  }
  RequestPlaylist CurrentRequestPlaylist() override { return request_playlist; }

  // Writes a playlist into the playlist folder, its "/music/" tracks on the
  // folder's music disk (test::OnMusicDisk); answers its path.
  std::string WritePlaylist(const std::string& name, const std::string& text) {
    const std::filesystem::path file = folder_ / "Playlists" / name;
    std::ofstream(file, std::ios::binary) << test::OnMusicDisk(text, folder_ / "music");
    return file.string();
  }

  std::filesystem::path folder_;
  std::chrono::steady_clock::time_point now{};
  RecordingLink link;
  std::int16_t first_wmp = 0;
  std::vector<std::string> log;
  std::vector<std::string> started;
  std::vector<PolledStatus> published;
  std::map<std::string, std::int32_t> variables;
  std::vector<std::string> offered;
  std::set<std::string> refused_hooks;
  std::string address = "192.168.1.20";
  std::map<std::string, std::int32_t> client_slots;
  std::int32_t client_count = 0;
  std::map<std::pair<std::int16_t, std::int32_t>, std::string> commands;
  std::map<std::pair<std::int16_t, std::int32_t>, std::string> triggers;
  std::map<std::string, std::string> request;
  RequestPlaylist request_playlist;
  KeptSlot kept;
  // What MediaControlReleased throws, when not empty.
  std::string release_failure;
};

// A fresh folder per test.
class TempFolder {
 public:
  TempFolder()
      : path_(std::filesystem::temp_directory_path() /
              ("kvo_wmp_" + std::to_string(static_cast<long>(::getpid())) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~TempFolder() { std::filesystem::remove_all(path_); }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Three tracks of 100, 200 and 300 seconds by the system's .m3u form.
constexpr const char* kJazz =
    "#EXTM3U\n#EXTINF:100,Miles - So What\n/music/Miles/Kind of Blue/So What.mp3\n"
    "#EXTINF:200,Miles - Blue in Green\n/music/Miles/Kind of Blue/Blue in Green.mp3\n"
    "#EXTINF:300,Miles - All Blues\n/music/Miles/Kind of Blue/All Blues.mp3\n";

// A playlist of `count` one-minute tracks "Band - Song <i>": from a few
// thousand on, one the media player reads for its control apart.
inline std::string LongPlaylist(int count) {
  std::string text = "#EXTM3U\n";
  for (int i = 0; i < count; ++i) {
    text += "#EXTINF:60,Band - Song " + std::to_string(i) + "\n/music/Band/Album/Song " + std::to_string(i) + ".mp3\n";
  }
  return text;
}

// Slots of a program without host; the media player slots start at 5.
class WmpTest : public ::testing::Test {
 protected:
  WmpTest() : host_(folder_.path()), slots_(host_.Services(), host_) {}

  // A media player with that program path in slot `slot`, the WMP slots
  // starting at 5.
  WMP& PlayerIn(int slot, const std::string& exe) {
    host_.first_wmp = 5;
    slots_.Put(slot, PlayerType::WMP);
    slots_.gExe[slot] = exe;
    slots_.gPlayerEnabled[slot] = true;
    slots_.SetUp(slot, PlayerType::WMP, slot - 5);
    return dynamic_cast<WMP&>(*slots_.At(slot).Kind());
  }
  // The slot's door, which every road's commands pass.
  Player& Door(int slot) { return slots_.At(slot); }

  std::string Poll(Player& player) { return player.GetPlayerInfo().AsString(); }

  TempFolder folder_;
  WmpTestHost host_;
  SlotTable slots_;
};

}  // namespace kvo::test
