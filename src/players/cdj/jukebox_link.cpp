// The control's window, its set-up, sending and the start-up queue.

#include "players/cdj/jukebox_link.h"

#include <filesystem>
#include <fstream>

#include "common/text.h"
#include "common/trap.h"
#include "common/variant.h"
#include "common/vb.h"
#include "platform/slinke/slinke.h"
#include "platform/winmsg/winmsg.h"
#include "players/status_records.h"

namespace kvo::cdj {
namespace {

constexpr const char* kHostVariable = "kvoMusic_SlinkX";
constexpr const char* kDevicesFile = "/Config/slinkdevices.ini";

// A control that cannot be made for the same reason as the last time: the
// reason is in the log already.
class AlreadyReported : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The cast matters where char is signed: bytes from 0x80 up would be negative there, fall below
// 0x20 and make accented text look like control characters. Tab, carriage return and line feed all
// count.
bool HoldsControlCharacter(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

}  // namespace

JukeboxLink::JukeboxLink(JukeboxHost& host, bool& initialized) : host_(host), initialized_(initialized) {}

// Defined here because the unique_ptr members need the complete SlinkeControl to delete it, and
// the header only declares that class.
JukeboxLink::~JukeboxLink() = default;

// The inner try drops what the log itself throws: this function is noexcept, so an exception
// leaving the handler would end the program.
void JukeboxLink::Trapped(std::string_view name, const std::function<void()>& step) noexcept {
  RunTrapped(step, [&](const std::exception& error) {
    if (dynamic_cast<const AlreadyReported*>(&error) != nullptr) return;
    try {
      host_.LogError(name, error);
    } catch (...) {
    }
  });
}

void JukeboxLink::LoadSlinkeForm() {
  if (control_) return;
  try {
    control_ = host_.OpenControl();
  } catch (const std::exception& error) {
    // Every command tries again; the log says why only when the reason changes.
    if (refused_ == error.what()) throw AlreadyReported(error.what());
    // Stored only for a new reason, and the original exception goes on to the caller, whose trap
    // logs it once. A repeat leaves as AlreadyReported, which Trapped passes over.
    refused_ = error.what();
    throw;
  }
  // Forgetting the reason after a success lets the same failure be logged again if it comes back
  // later.
  refused_.clear();
  // Both handlers capture this link. They are set before any set-up call, so the answers to
  // "cdj:getstate" and the notification requests find SlinkeEvent in place.
  control_->SetNotificationHandler([this](std::int32_t, const std::string& text) { SlinkeEvent(text); });
  control_->SetLinkEndedHandler([this] { LinkEnded(); });
  Trapped("SlinkeForm", [&] {
    host_.CreateVar(kHostVariable);
    host_.SaveVar(kHostVariable, host_.LinkName());
  });
}

// Loads the control on demand, so the reference is to a live control; throws what LoadSlinkeForm
// throws, which is why callers run it inside a trap.
slinke::SlinkeControl& JukeboxLink::Control() {
  LoadSlinkeForm();
  return *control_;
}

void JukeboxLink::Slinkx_Init() {
  constexpr std::string_view kName = "Slinkx_Init";
  Trapped(kName, [&] { sequence_ = 0; });
  Trapped(kName, [&] {
    state_.templates = Templates{std::string(kCurrentTrackTemplate), std::string(kPlaylistItemTemplate),
                                 std::string(kPlaylistHeadTemplate), std::string(kPlaylistEndTemplate),
                                 std::string(kSearchListItemTemplate), std::string(kSearchListHeadTemplate),
                                 std::string(kSearchListEndTemplate)};
    state_.cover = "/album.jpg";
  });
  Trapped(kName, [&] {
    state_.records.current_text.clear();
    state_.records.status_text.clear();
    state_.records.playlist_text.clear();
    state_.search_text.clear();
    state_.current_reported = false;
    state_.playlist_reported = false;
  });
  // Stays null when the control cannot be made; the control's steps are then skipped, while the
  // state above has been reset all the same.
  slinke::SlinkeControl* control = nullptr;
  Trapped(kName, [&] { control = &Control(); });
  if (control != nullptr) {
    Trapped(kName, [&] { control->Initialize(); });
    Trapped(kName, [&] { control->SetProperty2(1); });
    Trapped(kName, [&] { control->DefineDevice("cdj", "type=devtx", 1, 1, 0); });
    Trapped(kName, [&] { control->DefineDevice("cdjr", "type=devrx", 1, 1, 0); });
    Trapped(kName, [&] {
      const std::filesystem::path file = host_.Settings().gHomeseerComputer + kDevicesFile;
      if (!std::filesystem::exists(file)) return;
      std::ifstream lines(file);
      std::string line;
      while (std::getline(lines, line)) {
        // getline keeps the carriage return of a CRLF line where the platform does not translate
        // it; left on, it would become part of the last number.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // A trap for each line: a bad line is logged and the lines after it are still read.
        Trapped(kName, [&] {
          if (MidString(line, 1, ",") != "CDJADDDEV") return;
          // For "CDJADDDEV,a|b|1|2|3" the second comma field is "a|b|1|2|3", which splits into two
          // texts and three numbers. The field ends at the next comma, so the values cannot hold
          // one; parts after the fifth are not read.
          const std::vector<std::string> parts = Split(MidString(line, 2, ","), "|");
          if (parts.size() < 5) throw std::runtime_error("devices-file line with fewer than five values: " + line);
          control->AddDevice(parts[0], parts[1], ToLong(Variant(parts[2])), ToLong(Variant(parts[3])),
                             ToLong(Variant(parts[4])));
        });
      }
    });
    Trapped(kName, [&] { control->Send("cdj:getstate"); });
    Trapped(kName, [&] { TurnNotificationsOn(); });
  }
  initialized_ = true;
}

void JukeboxLink::TurnNotificationsOn() {
  AskCurrentItem();
  Control().Notify("cdj", "notify_playing_timecode[on]");
}

void JukeboxLink::AskCurrentItem() { Control().Notify("cdj", "notify_playing_item[on]"); }

bool JukeboxHost::JukeboxProgramRuns() {
  return !winmsg::Desktop::Default().FindWindowsLike(kJukeboxWindowClassPrefix, kJukeboxWindowTitle).empty();
}

void JukeboxLink::EnsureInitialized() {
  if (initialized_) return;
  bool loaded = false;
  // Loading is tried apart from the set-up: on failure the flag stays false and the next call
  // tries again, without running Slinkx_Init for nothing.
  Trapped("SlinkeForm", [&] {
    LoadSlinkeForm();
    loaded = true;
  });
  if (loaded) Slinkx_Init();
}

void JukeboxLink::Shutdown() noexcept {
  if (!initialized_) return;
  RunTrapped([&] { if (control_) control_->Close(); }, [](const std::exception&) {});
  RunTrapped([&] { host_.DeleteVar(kHostVariable); }, [](const std::exception&) {});
  // Kept rather than destroyed, so that Sending can still report its last lines. With control_
  // empty, a later LoadSlinkeForm makes a new control.
  closed_control_ = std::move(control_);
  initialized_ = false;
}

bool JukeboxLink::Sending() const noexcept {
  return (control_ && control_->Sending()) || (closed_control_ && closed_control_->Sending());
}

std::int32_t JukeboxLink::SlinkeSendEx(const std::string& command) {
  constexpr std::string_view kName = "SlinkeSendEx";
  std::int32_t result = 0;
  Trapped(kName, [&] {
    if (HoldsControlCharacter(command)) throw std::invalid_argument("a command holds a control character");
    // While the timer runs, even a command that could be sent joins the queue, so it cannot
    // overtake those already waiting.
    if (host_.LoadTimeoutEnabled()) {
      queue_.push_back({++sequence_, command});
      return;
    }
    // If this throws, the failure is logged, the answer stays 0 and the command is not queued;
    // only a send that answers 0 reaches the queue below.
    result = Control().Send(command);
    if (result != 0) return;
    // No jukebox is linked: the program is starting, or runs on and has not
    // linked up yet with a control made anew (this program restarted). The
    // command waits with those after it for the jukebox's startup, or the
    // start-up time, as while the program starts.
    queue_.push_back({++sequence_, command});
    host_.StartLoadTimeout();
  });
  return result;
}

void JukeboxLink::FlushSlinkeQueue() {
  std::vector<QueuedCommand> queued;
  Trapped("FlushSlinkeQueue", [&] {
    std::stable_sort(queue_.begin(), queue_.end(),
                     [](const QueuedCommand& a, const QueuedCommand& b) { return a.ID < b.ID; });
    queued.swap(queue_);  // a command queued while these go out waits for the next flush
  });
  for (const QueuedCommand& row : queued) {
    Trapped("FlushSlinkeQueue", [&] {
      // Sends directly, not through SlinkeSendEx, which would put an untaken command back in the
      // queue and start the timer again. The trap around each row lets the rest go out when one
      // fails.
      if (Control().Send(row.Data) == 0 && host_.Settings().gDebugMode) {
        host_.WriteLog("kvoMusic Debug", "SlinkeSendEx no jukebox linked, dropped " + row.Data);
      }
    });
  }
}

void JukeboxLink::LoadTimeoutFired() {
  state_.program_starting = false;
  // Stopped before the flush, since SlinkeSendEx queues for as long as the timer counts as
  // enabled. The two traps are separate, so the queue is flushed even if stopping fails.
  Trapped("CDJLoadTimeout_Timer", [&] { host_.StopLoadTimeout(); });
  Trapped("CDJLoadTimeout_Timer", [&] { FlushSlinkeQueue(); });
}

void JukeboxLink::WriteRole(const JukeboxSettings& settings, const std::string& code, const std::string& text) {
  if (code.empty() || !settings.gPopulateTTFDevices) return;
  host_.SetDeviceString(code, text);
}

std::string MidString(std::string_view text, int n, std::string_view delimiter) {
  // An empty delimiter is found at every position without moving start forward, so the loop below
  // could run forever.
  if (delimiter.empty()) return n == 1 ? std::string(text) : std::string();
  std::size_t start = 0;
  // For "a,b,c" and n = 2, the first comma moves start to 2 and the second, at 3, ends the field
  // "b". With n = 4 the text runs out at count 3 and the answer is empty; an n below 1 matches no
  // count and also gives empty text.
  for (int count = 1;; ++count) {
    const std::size_t found = text.find(delimiter, start);
    if (found == std::string_view::npos) return count == n ? std::string(text.substr(start)) : std::string();
    if (count == n) return std::string(text.substr(start, found - start));
    start = found + delimiter.size();
  }
}

std::string FileNameFromPath(std::string_view path) {
  const std::size_t last = path.find_last_of("/\\");
  return std::string(last == std::string_view::npos ? path : path.substr(last + 1));
}

std::optional<int> RoleDeviceUnit(std::string_view code) {
  if (code.size() < 2 || !IsNumeric(code.substr(1))) return std::nullopt;
  return ToInteger(Variant(std::string(code.substr(1))));
}

}  // namespace kvo::cdj
