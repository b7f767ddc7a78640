/*
 * Supplies a control whose calls do nothing, so JukeboxLink can run its usual set-up and commands
 * with no jukebox program behind it.
 */
#include "players/cdj/no_jukebox.h"

#include "platform/slinke/slinke.h"

namespace kvo::cdj {
namespace {

// A control that no jukebox program ever links up with.
class UnlinkedControl final : public slinke::SlinkeControl {
 public:
  void Initialize() override {}
  void SetProperty2(std::int32_t) override {}
  void DefineDevice(const std::string&, const std::string&, std::int32_t, std::int32_t, std::int32_t) override {}
  void AddDevice(const std::string&, const std::string&, std::int32_t, std::int32_t, std::int32_t) override {}
  // SlinkeSendEx reads 0 as no jukebox linked and keeps the command in its queue; FlushSlinkeQueue
  // reads it as a command to drop.
  std::int32_t Send(const std::string&) override { return 0; }
  void Notify(const std::string&, const std::string&) override {}
  void Close() override {}
  void SetNotificationHandler(slinke::NotificationHandler) override {}
  void SetLinkEndedHandler(slinke::LinkEndedHandler) override {}
};

}  // namespace

std::unique_ptr<slinke::SlinkeControl> NoJukeboxHost::OpenControl() { return std::make_unique<UnlinkedControl>(); }

}  // namespace kvo::cdj
