// The Monitor's reading of what a browser sends (ClientAction: the nine-field
// state it echoes, "WDTInstall" or any text) and of the status texts its
// player reports, through the plug-in's page entry. The page always comes
// back, text from outside never opens a tag in it, and the state a client is
// sent, echoed unchanged, reads as unchanged.

#include <map>
#include <memory>
#include <string>

#include "common/event_loop.h"
#include "fuzz_target.h"
#include "platform/host/local_host.h"
#include "platform/host/web_request.h"
#include "players/basic_player.h"
#include "plugin/frames.h"
#include "runtime/runtime_state.h"
#include "web/hidden_frame.h"
#include "web/monitor.h"
#include "web/process_asp.h"

namespace {

// A player whose status answers come from the input.
class InputPlayer final : public kvo::BasicPlayer {
 public:
  InputPlayer(std::string icon, std::string playlist_type)
      : BasicPlayer(kvo::PlayerType::Custom, std::move(playlist_type)) {
    SetIcon(std::move(icon));
  }
  std::string GetPlayerStatus() override { return status; }
  kvo::PlaylistStatus GetPlaylistStatus() override { return kvo::PlaylistStatus(playlist); }
  kvo::Variant GetCurrentStatus() override { return kvo::Variant(current); }
  std::string GetCurrentVolume() override { return volume; }

  std::string status;
  std::string playlist;
  std::string current;
  std::string volume;
};

class Request final : public kvo::host::WebRequest {
 public:
  std::map<std::string, std::string, std::less<>> query;
  std::string QueryString(std::string_view name) const override {
    const auto found = query.find(name);
    return found == query.end() ? std::string() : found->second;
  }
  std::string ServerVariables(std::string_view name) const override {
    return name == "REMOTE_ADDR" ? "10.0.0.5" : std::string();
  }
};

class Response final : public kvo::host::WebResponse {
 public:
  void SetContentType(std::string_view) override {}
  void AddHeader(std::string_view, std::string_view) override {}
};

struct Plugin {
  Plugin() {
    home = kvo::fuzz::ProcessFolder("monitor_state") / "home";
    kvo::host::LocalHost::CreateHostFolder(home);
    loop.SentQueue().BindToCurrentThread();
    host = std::make_unique<kvo::host::LocalHost>(home, loop, kvo::host::LocalHost::Options{false});
    state.host.Attach(host.get(), host.get());
    state.settings.gAppPath = home.string();
    state.settings.gButtonPrefix = "/kvoMusic/buttons/02";
    state.settings.gButtonSizeAttr = {" width='60' height='60' ", " width='70' height='70' "};
    state.gDefaultPlaylistFields = {"", "", "", "", "", "", "", "", "", "0", "0"};
    state.slots.gMaxPlayer = 1;
    state.slots.gFirstCDJ = 0;
    jukebox = std::make_shared<InputPlayer>("cdj.gif", ".pla");
    state.slots.Put(0, jukebox);
    winamp = std::make_shared<InputPlayer>("Winamp.gif", ".m3u");
    state.slots.Put(1, winamp);
  }

  std::filesystem::path home;
  kvo::EventLoop loop;
  std::unique_ptr<kvo::host::LocalHost> host;
  kvo::runtime::RuntimeState state;
  std::shared_ptr<InputPlayer> jukebox;
  std::shared_ptr<InputPlayer> winamp;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::unique_ptr<Plugin> plugin = std::make_unique<Plugin>();
  const std::string_view input = kvo::fuzz::Bytes(data, size);

  // The input: ClientAction, then the player's status word, playlist record,
  // current-track record and volume, separated by "\n"; the records keep
  // their NUL separators.
  kvo::fuzz::Pieces pieces(input, '\n');
  Request request;
  request.query["Frame"] = "Monitor";
  request.query["ClientAction"] = std::string(pieces.Next());
  const std::string status(pieces.Next());
  const std::string playlist(pieces.Next());
  const std::string current(pieces.Next());
  const std::string volume(pieces.Next());
  for (InputPlayer* player : {plugin->jukebox.get(), plugin->winamp.get()}) {
    player->status = status;
    player->playlist = playlist;
    player->current = current;
    player->volume = volume;
  }

  Response response;
  kvo::web::RequestContext context;
  kvo::web::ProcessASP(plugin->state, context, request, response, kvo::plugin::Frames());
  const std::string page = context.gPageBuffer.Value();
  KVO_FUZZ_CHECK(!page.empty());
  if (input.find("<kvo") != std::string_view::npos) KVO_FUZZ_CHECK(page.find("<kvo") == std::string::npos);

  // A client that echoes the state it was sent, nothing having changed, gets
  // only the watchdog's reset: no frame is triggered, nothing is redrawn.
  Request echo;
  echo.query["Frame"] = "Monitor";
  echo.query["ClientAction"] = kvo::web::CommandText(kvo::web::GetMonitorState(plugin->state, context));
  kvo::web::RequestContext echoed;
  kvo::web::ProcessASP(plugin->state, echoed, echo, response, kvo::plugin::Frames());
  KVO_FUZZ_CHECK(echoed.gMonitorTriggers.Value().empty());
  KVO_FUZZ_CHECK(echoed.gMonitorCommands.Value().starts_with("Frame.name=hWDT|"));
  return 0;
}
