#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/host/web_request.h"
#include "players/basic_player.h"
#include "plugin/frames.h"
#include "runtime/runtime_state.h"
#include "support/host_fixture.h"
#include "web/process_asp.h"

namespace kvo::web {

// A player whose status answers are set by the test.
class FakePlayer final : public BasicPlayer {
 public:
  FakePlayer(std::string icon, std::string playlist_type) : BasicPlayer(PlayerType::Custom, std::move(playlist_type)) {
    SetIcon(std::move(icon));
  }
  std::string GetPlayerStatus() override { return status; }
  PlaylistStatus GetPlaylistStatus() override { return PlaylistStatus(playlist); }
  Variant GetCurrentStatus() override { return Variant(current); }
  std::string GetCurrentVolume() override { return volume; }

  std::string status = "stopped";
  std::string playlist;
  std::string current;
  std::string volume = "50";
};

class FakeRequest final : public host::WebRequest {
 public:
  std::map<std::string, std::string> query;
  std::map<std::string, std::string> variables{{"REMOTE_ADDR", "10.0.0.5"}};

  std::string QueryString(std::string_view name) const override {
    const auto found = query.find(std::string(name));
    return found == query.end() ? std::string() : found->second;
  }
  std::string ServerVariables(std::string_view name) const override {
    const auto found = variables.find(std::string(name));
    return found == variables.end() ? std::string() : found->second;
  }
};

// Keeps the headers the pages add.
class RecordedResponse final : public host::WebResponse {
 public:
  void SetContentType(std::string_view) override {}
  void AddHeader(std::string_view name, std::string_view value) override { headers.emplace_back(name, value); }

  std::vector<std::pair<std::string, std::string>> headers;
};

// Builds a NUL-separated record from its fields (field 0 included).
inline std::string Record(std::initializer_list<std::string> fields) {
  std::string text;
  bool first = true;
  for (const std::string& field : fields) {
    if (!first) text += '\0';
    first = false;
    text += field;
  }
  return text;
}

// A plug-in state over a real host stand-in with two fake players (slot 0 a
// jukebox-like ".pla" player, slot 1 a Winamp-like ".m3u" one).
class WebFixture : public test::HostFixture {
 protected:
  WebFixture() {
    state_.host.Attach(&Host(), &Host());
    state_.settings.gAppPath = home_.string();
    state_.settings.gBakPath = "/kvoMusic/backs/";
    state_.settings.gButtonPrefix = "/kvoMusic/buttons/02";
    state_.settings.gButtonSizeAttr = {" width='60' height='60' ", " width='70' height='70' "};
    state_.gDefaultPlaylistFields = {"", "", "", "", "", "", "", "", "", "0", "0"};
    state_.slots.gMaxPlayer = 1;
    state_.slots.gFirstCDJ = 0;
    jukebox_ = std::make_shared<FakePlayer>("cdj.gif", ".pla");
    state_.slots.Put(0, jukebox_);
    winamp_ = std::make_shared<FakePlayer>("Winamp.gif", ".m3u");
    state_.slots.Put(1, winamp_);
  }

  // Replaces the builder of the frame table's row for `frame`.
  void SetBuilder(std::string_view frame, FrameBuilder builder) {
    for (FrameRow& row : frames_) {
      if (row.frame == frame) row.builder = builder;
    }
  }

  // One request through ProcessASP; returns the page text.
  std::string Get(std::map<std::string, std::string> query, const std::string& address = "10.0.0.5") {
    request_.query = std::move(query);
    request_.variables["REMOTE_ADDR"] = address;
    ProcessASP(state_, r_, request_, response_, frames_);
    return r_.gPageBuffer.Value();
  }

  runtime::RuntimeState state_;
  // The context of the requests this test makes.
  RequestContext r_;
  // The plug-in's frame table, as this test changes it.
  std::vector<FrameRow> frames_{plugin::Frames().begin(), plugin::Frames().end()};
  std::shared_ptr<FakePlayer> jukebox_;
  std::shared_ptr<FakePlayer> winamp_;
  FakeRequest request_;
  RecordedResponse response_;
};

}  // namespace kvo::web
