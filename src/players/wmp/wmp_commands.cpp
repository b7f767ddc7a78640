// The media player's transport, mute and volume members in its three modes.
// A remote slot's forwarder sends the transport members and the volume steps
// before they get here; mute and SetVolume are sent from here.

#include <algorithm>

#include "platform/media/media_control.h"
#include "players/wmp/wmp_player.h"
#include "remote_protocol/members.h"

namespace kvo {
namespace {

constexpr std::int32_t kVolumeStep = 10;

}  // namespace

// In the server's build a member without control does nothing; in the
// plug-in's local control it fails as a call on a missing control. While a
// long playlist is read it waits in its turn, in a browser too: the page is
// sent the list, then what was given after it.
void WMP::Transport(const remote::Member& member, void (media::MediaControl::*call)(), std::string_view browser_item,
                    int step) {
  if (Remote()) {
    services_.remote.RemoteCommand(index(), std::string(member.name));
    return;
  }
  if (services_.settings.gServerBuild) {
    if (control_ != nullptr) (control_->*call)();
  } else if (CurrentMode() == Mode::kLocalControl) {
    (Control().*call)();
  } else {
    QueueBrowserCommand(browser_item);
    if (step != 0) SteppedInBrowser(step);
    GivenBetweenPages(member);
  }
}

void WMP::PrevTrack() {
  Transport(remote::MemberNamed("PrevTrack"), &media::MediaControl::previous, "player.controls=previous", -1);
}

void WMP::NextTrack() {
  Transport(remote::MemberNamed("NextTrack"), &media::MediaControl::next, "player.controls=next", 1);
}
void WMP::PlayPlayer() { Transport(remote::MemberNamed("PlayPlayer"), &media::MediaControl::play, "player.controls=play"); }
void WMP::PausePlayer() { Transport(remote::MemberNamed("PausePlayer"), &media::MediaControl::pause, "player.controls=pause"); }
void WMP::StopPlayer() { Transport(remote::MemberNamed("StopPlayer"), &media::MediaControl::stop, "player.controls=stop"); }

void WMP::PlayerMuteToggle() {
  if (Remote()) {
    services_.remote.RemoteCommand(index(), "PlayerMuteToggle");
  } else if (CurrentMode() == Mode::kBrowser && !services_.settings.gServerBuild) {
    QueueBrowserCommand("player.controls=mute");
  } else {
    media::MediaControl& control = Control();
    control.SetMute(!control.mute());
  }
}

// The volume members of browser mode queue a step of ±10 for the browser's
// player, which applies it to the level it plays at (0 to 100): the button
// is heard, and each of several presses before the browser's next Monitor
// answer counts.
void WMP::VolumeUp() {
  if (Remote()) {
    services_.remote.RemoteCommand(index(), "VolumeUp");
  } else if (CurrentMode() == Mode::kBrowser && !services_.settings.gServerBuild) {
    QueueBrowserCommand("player.volumestep=" + std::to_string(kVolumeStep));
  } else {
    media::MediaControl& control = Control();
    control.SetVolume(std::min(control.Volume() + kVolumeStep, 100));
  }
}

void WMP::VolumeDown() {
  if (Remote()) {
    services_.remote.RemoteCommand(index(), "VolumeDown");
  } else if (CurrentMode() == Mode::kBrowser && !services_.settings.gServerBuild) {
    QueueBrowserCommand("player.volumestep=-" + std::to_string(kVolumeStep));
  } else {
    media::MediaControl& control = Control();
    control.SetVolume(std::max(control.Volume() - kVolumeStep, 0));
  }
}

void WMP::SetVolume(std::int16_t VolumeLevel) {
  const std::int32_t level = VolumeLevel < 0 ? 0 : VolumeLevel;
  if (Remote()) {
    services_.remote.RemoteCommand(index(), "SetVolume" + services_.settings.gEOT + std::to_string(level));
  } else if (CurrentMode() == Mode::kBrowser && !services_.settings.gServerBuild) {
    QueueBrowserCommand("player.volume=" + std::to_string(std::min(level, 100)));
  } else {
    Control().SetVolume(level);
  }
}

void WMP::Search(const std::string& sQuery) {
  if (Remote()) SendRemote("Search", sQuery);
}

}  // namespace kvo
