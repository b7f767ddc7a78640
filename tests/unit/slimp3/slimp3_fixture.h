#pragma once

// A SliMP3 player beside a fake xAP link: the context records what the
// player publishes and logs, the window's host hands out a FakeLink and the
// test's players as the SliMP3 slots.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/event_loop.h"
#include "platform/xap/fake_link.h"
#include "platform/xap/xap_message.h"
#include "players/player_services.h"
#include "players/slimp3/slimp3_form.h"
#include "players/slimp3/slimp3_player.h"
#include "players/slot_table.h"
#include "support/temp_folder.h"

namespace kvo::test {

// One message the fake link sent, read back.
struct Sent {
  std::string message_class;
  std::string section;
  std::vector<xap::Item> items;
  std::string target;
};

class Slimp3Fixture : public ::testing::Test, public StandalonePlayerHost, public Slimp3FormHost {
 protected:
  Slimp3Fixture();
  ~Slimp3Fixture() override;

  // A new SliMP3 player in the next SliMP3 slot (4, 5, ...) of the slot
  // table, set up by the table with that program text, enabled.
  SliMP3& AddPlayer(const std::string& program = "den:kitchen");

  // The messages sent since the last call, read back.
  std::vector<Sent> TakeSent();
  // A received message from `source`: one section with its items.
  static std::string MessageText(const std::string& source, const std::string& message_class,
                                 const std::string& section,
                                 const std::vector<std::pair<std::string, std::string>>& items);
  // Delivers it through the window's link, as the network would.
  void Receive(const std::string& source, const std::string& message_class, const std::string& section,
               const std::vector<std::pair<std::string, std::string>>& items);
  // An answer to a query of the kitchen player.
  void Answer(const std::string& section, const std::vector<std::pair<std::string, std::string>>& items) {
    Receive("KCSoft.SliMP3.den:kitchen", "xAP-Audio.Query", section, items);
  }
  // A library database with one album and its track.
  void MakeLibrary(const std::string& sound_file, const std::string& cdjid, const std::string& image_file);

  xap::FakeLink& Link();

  // ---- Services and listener.
  void WriteLog(std::string_view source, std::string_view message) override;
  void LogError(std::string_view message, const std::exception& error) override;
  void PublishStatus(std::int16_t slot, const PolledStatus& polled) override;
  void PublishTrackChangeBegins(std::int16_t slot) override;
  std::string PublishCover(const std::string& cover, const std::string& artist, const std::string& title) override;
  void PublishTrackText(std::int16_t slot, const std::string& track_text) override;
  void PublishTrackUnchanged(std::int16_t slot) override;
  void PublishNoPlaylist(std::int16_t) override {}
  std::string CleanUpCover(std::string_view text) override;

  // ---- Slimp3FormHost.
  std::unique_ptr<xap::Link> CreateLink() override;
  EventLoop& Loop() override { return loop; }
  std::string InterfaceAddress() override { return "Default"; }
  std::string BroadcastAddress() override { return "Default"; }
  std::vector<std::shared_ptr<Player>> SliMP3Slots() override { return slots; }
  void SetXapStarted(bool started) override { xap_started = started; }
  bool DebugMode() override { return true; }
  void CreateVar(std::string_view name) override;
  void SaveVar(std::string_view name, const std::string& value) override;
  void DeleteVar(std::string_view name) override;

  TempFolder folder{"slimp3"};
  EventLoop loop;
  std::int32_t init_result = 3639;
  bool xap_started = false;
  std::vector<std::shared_ptr<Player>> slots;
  // Log lines: "source|message" for lines, "message|error" for trapped failures.
  std::vector<std::string> log;
  // What the player published: "status slot word changed", "begins slot",
  // "cover file|artist|title", "text slot text", "unchanged slot".
  std::vector<std::string> published;
  std::vector<std::string> variables;
  Slimp3Form form{*this};
  SlotTable table{XapServices(), *this};

 private:
  PlayerServices XapServices() {
    PlayerServices services = Services();
    services.xap_window = &form;
    return services;
  }

  xap::FakeLink* link_ = nullptr;
  std::size_t taken_ = 0;
};

}  // namespace kvo::test
