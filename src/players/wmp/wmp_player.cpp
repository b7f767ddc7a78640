// The media player: construction and release, the mode, the control it
// drives, and the queue of a browser's commands.

#include "players/wmp/wmp_player.h"

#include "common/path_text.h"
#include "common/text.h"
#include "common/vb_error.h"
#include "platform/media/media_control.h"
#include "players/slot_table.h"

namespace kvo {

WMP::WMP(const PlayerServices& services, PlayerListener& listener)
    : WithJukeboxCommands(PlayerType::WMP, ".m3u"),
      services_(services),
      listener_(listener),
      tracks_(*this, services_, listener) {
  // No three-field record: a remote player reads as unloaded until its server answers.
  copies_.player_info = "unloaded";
  services_.log.Trap(" WMP Class_Initialize ", [&] { tracks_.OpenLibrary(); });
  services_.log.Trap(" WMP Class_Initialize ", [&] { tracks_.CreateRecordset(); });
}

WMP::~WMP() {
  // Each step on its own: a failure is logged as the Winamp's release logs
  // its, and the next step runs.
  const std::string failed = Name() + " Terminate";
  // A browser's page that plays as the program ends: the next run's first
  // page goes on from its place.
  services_.log.Trap(failed, [&] { KeepReportedPlace(); });
  services_.log.Trap(failed, [&] {
    if (services_.settings.gServerBuild && control_ != nullptr) control_->stop();
  });
  services_.log.Trap(failed, [&] {
    if (control_ != nullptr) control_->close();
  });
  control_ = nullptr;
  services_.log.Trap(failed, [&] { listener_.MediaControlReleased(index()); });
}

void WMP::SetExecutableFile(std::string value) {
  remote_ = IsRemoteProgramPath(value, services_.settings.gLocalComputer);
  BasicPlayer::SetExecutableFile(std::move(value));
}

WMP::Mode WMP::CurrentMode() const noexcept {
  if (Remote()) return Mode::kRemote;
  return ExecutableFile().empty() ? Mode::kBrowser : Mode::kLocalControl;
}

std::int32_t WMP::ControlNumber() const { return services_.slots.OrdinalInKind(PlayerType::WMP, index()); }

void WMP::SetIndex(std::int16_t value) {
  BasicPlayer::SetIndex(value);
  if (Remote()) return;
  media::MediaControl& control = services_.wmp_form.Control(ControlNumber());
  listener_.MediaControlPublished(value, ControlNumber());
  BasicPlayer::SetHandle(1);
  if (ExecutableFile().empty()) return;  // a browser's player takes control 13 at its first playlist
  control_ = &control;
  control_->SetAutoStart(true);
  control_->SetMute(false);
}

media::MediaControl& WMP::Control() const {
  if (control_ == nullptr) throw VbError(kErrObjectNotSet, "Object variable or With block variable not set");
  return *control_;
}

void WMP::LoadPlayer() {
  if (CurrentMode() != Mode::kBrowser || services_.settings.gServerBuild) return;
  const std::optional<std::int32_t> client = ClientSlot();
  if (!client) return;
  services_.browser.SetBrowserTrigger(index(), *client, kPlayerFrameTrigger);
}

void WMP::UnloadPlayer() {
  if (Remote()) {
    services_.remote.RemoteCommand(index(), "UnloadPlayer");
    return;
  }
  if (services_.settings.gServerBuild && control_ != nullptr) StopPlayer();
  control_ = nullptr;
}

std::optional<std::int32_t> WMP::ClientSlot() {
  return services_.browser.BrowserClientSlot(answered_address_.value_or(services_.browser.BrowserAddress()));
}

void WMP::QueueBrowserCommand(std::string_view item) {
  const std::optional<std::int32_t> client = ClientSlot();
  if (!client) return;
  services_.browser.QueueBrowserCommands(index(), *client, "Frame.name=hWMP|" + std::string(item) + "|");
}

void WMP::RemotePlaylistLoaded(const std::string& sPlaylistName) {
  if (CurrentMode() != Mode::kBrowser || services_.settings.gServerBuild) {
    playlist_name_ = ReplaceAll(sPlaylistName, PlaylistType(), "");
    return;
  }
  // A browser's page plays on from its own copy: the player reads the
  // playlist as a load does, and sends the page nothing.
  page_plays_on_ = true;
  try {
    LoadPlaylist(sPlaylistName);
  } catch (...) {
    page_plays_on_ = false;
    throw;
  }
  page_plays_on_ = false;
}

void WMP::SendRemote(std::string_view member, const std::string& argument) {
  services_.remote.RemoteSend(index(), std::string(member) + services_.settings.gEOT + argument);
}

WMP* BrowserPlayerOf(const SlotTable& slots, int slot) noexcept {
  const int first = slots.gFirstWMP;
  const int count = slots.gPlayerCount[static_cast<int>(PlayerType::WMP)];
  if (first < 0 || slot < first || slot >= first + count) return nullptr;
  Player* const held = slots.Find(slot);
  auto* player = held == nullptr ? nullptr : dynamic_cast<WMP*>(held->Kind());
  return player != nullptr && player->CurrentMode() == WMP::Mode::kBrowser ? player : nullptr;
}

}  // namespace kvo
