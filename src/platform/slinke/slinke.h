#pragma once

// The Slink-e control: the link between a program and the CDJ jukebox
// program. A program sets the control up once with the set-up calls, then
// sends the jukebox text commands ("cdj:getstate") and receives its
// notifications ("state[playing]") as events.
//
// The calls keep the control's dispatch numbers in their comments, since the
// code that drives the control names them so:
//   13 Initialize   2 SetProperty2   8 DefineDevice   4 AddDevice
//    7 Send         6 Notify        14 Close
//
// Thread rule: every member is called on the thread of the loop the control
// was made on, and the notification handler runs there too, never inside a
// member call of the control.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace boost::asio {
class io_context;
}

namespace kvo::slinke {

// The control's notification event: a number and a text (the jukebox's
// notification, one line of it).
using NotificationHandler = std::function<void(std::int32_t number, const std::string& text)>;

// The end of a jukebox's link: it closed or broke (the program exited or
// died), not when the control closes or a new jukebox takes its place.
using LinkEndedHandler = std::function<void()>;

class SlinkeControl {
 public:
  virtual ~SlinkeControl() = default;

  // Dispatch 13: the first call of the set-up.
  virtual void Initialize() = 0;
  // Dispatch 2 (a property): the second call of the set-up, with 1.
  virtual void SetProperty2(std::int32_t value) = 0;
  // Dispatch 8: defines a device ("cdj" with "type=devtx", "cdjr" with "type=devrx").
  virtual void DefineDevice(const std::string& name, const std::string& options, std::int32_t a, std::int32_t b,
                            std::int32_t c) = 0;
  // Dispatch 4: adds a device of the devices file.
  virtual void AddDevice(const std::string& first, const std::string& second, std::int32_t a, std::int32_t b,
                         std::int32_t c) = 0;
  // Dispatch 7: sends one command text. Answers 1 when a jukebox took it, 0
  // when none is connected (the command is dropped) or the text cannot be
  // one line (it holds a line break).
  virtual std::int32_t Send(const std::string& command) = 0;
  // Dispatch 6: turns a notification of a device on ("cdj",
  // "notify_playing_item[on]").
  virtual void Notify(const std::string& device, const std::string& option) = 0;
  // Dispatch 14: closes the control; no notification arrives afterwards and
  // every later Send answers 0. Commands sent before still reach the jukebox.
  virtual void Close() = 0;
  // Whether lines sent, before a Close too, are still on their way to the
  // jukebox: the loop must run on for them to go out.
  virtual bool Sending() const noexcept { return false; }

  // The handler of the notification event; replaces the previous one.
  virtual void SetNotificationHandler(NotificationHandler handler) = 0;
  // The handler of the end of a jukebox's link; replaces the previous one.
  // It runs on the control's loop like the notifications.
  virtual void SetLinkEndedHandler(LinkEndedHandler handler) = 0;
};

// Where the control listens for the jukebox program: "slinke.sock" in the
// windows folder (winmsg::Desktop::DefaultFolder), the private runtime folder
// of the programs of this user. The jukebox program finds it the same way.
std::filesystem::path DefaultSocketPath();

// The backing: the control listens on a Unix-domain socket at `socket_path`
// and the jukebox program connects to it when it starts. A socket left there
// by an earlier run is replaced; one that another program listens on is left
// alone (the control cannot be made). Closing removes the socket only when it
// is still the one the control made. One LF-ended line per call or
// notification:
//   to the jukebox    each Send's command text; each Notify as
//                     device ":" option ("cdj:notify_playing_item[on]")
//   from the jukebox  each line is one notification (number 0)
// The set-up calls 13, 2, 8 and 4 concern the control alone and send
// nothing. One jukebox at a time: a new connection replaces the old one.
// Lines longer than kMaxLine end the connection. Throws std::runtime_error
// when the socket cannot be made, with a one-line text that says why.
inline constexpr std::size_t kMaxLine = 64 * 1024;
std::unique_ptr<SlinkeControl> OpenSocketSlinke(boost::asio::io_context& context,
                                                const std::filesystem::path& socket_path);

}  // namespace kvo::slinke
