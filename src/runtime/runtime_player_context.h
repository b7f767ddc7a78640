#pragma once

#include <memory>

#include "platform/audrey/audrey_plugin.h"
#include "players/player_services.h"
#include "runtime/runtime_state.h"
#include "runtime/slots/slot_record.h"
#include "runtime/status_publisher.h"

namespace kvo::cdj {
class JukeboxLink;
}

namespace kvo::runtime {

struct RuntimeJukebox;
struct RuntimeXap;

// The plug-in's services to its players and its answers to what they ask:
// the host log and traps, the settings values, the host thread's loop,
// program starts through the host (the slots' programs started and kept
// here, ended at shutdown), the windows folder, the remote link, what the
// slots were given (its record, kept in the host folder), and the publishing of
// a player's state. Owned by the state object, made before
// its slot table.
class RuntimePlayerContext final : public PlayerLog,
                                   public PlayerLoop,
                                   public ProgramLauncher,
                                   public RemoteLink,
                                   public SlotRequests,
                                   public NameCleaning,
                                   public PlayerScript,
                                   public BrowserRequests,
                                   public PlayerListener,
                                   public audrey::AudreyPluginFinder {
 public:
  explicit RuntimePlayerContext(RuntimeState& state);
  ~RuntimePlayerContext() override;

  PlayerServices Services() noexcept {
    return {*this, state_.settings, *this, *this, windows_, *this, wmp_form_, *this, *this, *this, *this,
            &Jukebox(), &XapWindow(), this, &slot_record_};
  }

  // The house's record of what every slot was given.
  SlotRecord& Record() noexcept { return slot_record_; }

  // The hidden form of the media players' controls.
  media::WMPForm& WmpForm() noexcept { return wmp_form_; }

  // The link with the jukebox program that the CDJ players share.
  cdj::JukeboxLink& Jukebox() noexcept;
  // The xAP window that the SliMP3 players share.
  Slimp3Form& XapWindow() noexcept;

  // ---- Services.
  void WriteLog(std::string_view source, std::string_view message) override;
  void LogError(std::string_view message, const std::exception& error) override;
  void LetPendingEventsRun() override;
  void WaitDispatching(std::int32_t milliseconds) override;
  EventLoop* HostLoop() noexcept override;
  void StartProgram(const std::string& program, const std::vector<std::string>& arguments) override;
  bool StartSlotProgram(std::int16_t slot, const std::string& program,
                        const std::vector<std::string>& arguments) override;
  bool SlotProgramRuns(std::int16_t slot) override;
  std::optional<process::EndWatch> WatchSlotProgramEnd(std::int16_t slot, EventLoop& loop,
                                                       std::function<void()> ended) override;
  void AskSlotProgramToEnd(std::int16_t slot) override;
  void EndSlotProgram(std::int16_t slot) override;
  bool KillSlotProgram(std::int16_t slot) override;
  // Ends the programs started for the slots (the shutdown).
  void EndSlotPrograms() noexcept { slot_programs_.EndAll(); }
  bool RemoteCommand(std::int16_t slot, const std::string& text) override;
  bool RemoteSend(std::int16_t slot, const std::string& payload) override;
  void RemoteConnect(std::int16_t slot) override;
  std::uint32_t LinkUps(std::int16_t slot) const override;
  bool Awaits(std::int16_t slot, std::string_view member) const override;
  std::chrono::system_clock::time_point Now() const override;
  std::optional<std::chrono::seconds> ResendWindow() const override;

  // The host's "kvoAudrey" plug-in; none without a host object.
  std::shared_ptr<audrey::AudreyPlugin> FindAudreyPlugin() override;

  // ---- What players ask (the media player's part in media/wmp_player_context.cpp).
  std::int32_t OrdinalInKind(PlayerType type, std::int16_t slot) override;
  void SetUpSlotAgain(std::int16_t slot) override;
  // Looks as the slot set-up does, skipping the folder while it is unchanged
  // since a lookup found no window.
  // A second window of the slot's class found is closed (KeepOneWindow).
  winmsg::Hwnd FindSlotWindow(std::int16_t slot) override;
  void MeetProgramLeftBehind(std::int16_t slot) override;
  std::string NoNasties(std::string_view text) override;
  std::string CleanUpCover(std::string_view text) override;
  std::optional<std::string> ScriptCurrentVolume(std::int16_t slot) override;
  bool OfferToScript(std::string_view hook, std::string_view argument) override;
  std::string BrowserAddress() override;
  std::optional<std::int32_t> BrowserClientSlot(const std::string& address) override;
  void GiveBrowserClientSlot() override;
  void QueueBrowserCommands(std::int16_t slot, std::int32_t client, std::string_view items) override;
  void SetBrowserTrigger(std::int16_t slot, std::int32_t client, std::string_view trigger) override;
  std::string RequestValue(std::string_view name) override;
  RequestPlaylist CurrentRequestPlaylist() override;

  // ---- What players tell.
  void WindowHandleChanged(std::int16_t slot, std::int32_t handle) override;
  void WindowHandleReleased(std::int16_t slot) override;
  void MediaControlPublished(std::int16_t slot, std::int32_t control) override;
  void MediaControlReleased(std::int16_t slot) override;
  void PublishStatus(std::int16_t slot, const PolledStatus& polled) override;
  void PublishTrackChangeBegins(std::int16_t slot) override;
  std::string PublishCover(const std::string& cover, const std::string& artist, const std::string& title) override;
  void PublishTrackText(std::int16_t slot, const std::string& track_text) override;
  void PublishTrackUnchanged(std::int16_t slot) override;
  void PublishNoPlaylist(std::int16_t slot) override;

  // The remote link the remote slots forward to; until one is set, none
  // (nothing is sent).
  void SetRemoteLink(RemoteLink* link) noexcept { remote_link_ = link; }

 private:
  RemoteLink& Link() noexcept { return remote_link_ != nullptr ? *remote_link_ : no_remote_link_; }

  RuntimeState& state_;
  WindowsFolder windows_;
  SlotPrograms slot_programs_;
  media::WMPForm wmp_form_;
  std::unique_ptr<RuntimeJukebox> jukebox_;
  std::unique_ptr<RuntimeXap> xap_;
  RemoteLink* remote_link_ = nullptr;
  NoRemoteLink no_remote_link_;
  SlotRecord slot_record_;
};

}  // namespace kvo::runtime
