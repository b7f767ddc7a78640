/*
 * Takes each received xAP text, finds the simulated player it is addressed to, and either answers
 * a query or carries out a command on that player. Command and Query read the message through
 * ItemOf, so a missing item shows up as xap::kUnknown. Time comes in from the caller, which must
 * pass the same clock to Handle and Tick and call Tick often enough for tracks to end on time. A
 * track started by a command or by Tick is announced by NowPlaying, and whatever goes out passes
 * through send_.
 */
#include "gateway.h"

#include <charconv>

#include "common/text.h"

namespace kvo::standin {
namespace {

// Address() appends the instance and the constructor adds the player, so instance "den" with
// player "slimp3" gives "KCSoft.SliMP3.den:slimp3".
constexpr std::string_view kAddressPrefix = "KCSoft.SliMP3.";
constexpr std::string_view kQueryClass = "xAP-Audio.Query";
constexpr std::string_view kUid = "FF0A0B00";

// An item's value, its name compared with blanks ignored (" Index" is
// "Index"); "Unknown" when there is none.
std::string ItemOf(const xap::Message& message, std::string_view section, std::string_view name) {
  // The search goes on past a section that lacks the item, so a later section of the same name can
  // still supply it. The first match wins.
  for (const xap::Block& block : message.Blocks()) {
    if (!EqualsNoCase(block.name, section)) continue;
    for (const xap::Item& item : block.items) {
      if (EqualsNoCase(Trim(item.name), name)) return item.value;
    }
  }
  return std::string(xap::kUnknown);
}

// An item that is present but empty counts as there, while one whose text equals xap::kUnknown
// counts as missing.
bool Has(const std::string& value) { return value != xap::kUnknown; }

// The query word of a section in lower case; empty when the section has none.
std::string QueryWord(const xap::Message& message, std::string_view section) {
  const std::string word = ItemOf(message, section, "Query");
  return Has(word) ? ToLowerAscii(word) : std::string();
}

// The whole trimmed text must be a number: " 3 " gives 3, while "", "-1", "3x" and a value too
// large for size_t give nullopt.
std::optional<std::size_t> IndexOf(std::string_view text) {
  text = Trim(text);
  std::size_t index = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), index);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return index;
}

}  // namespace

Gateway::Gateway(std::string instance, const std::vector<std::string>& players, std::int32_t track_seconds, Send send,
                 Log log)
    : instance_(std::move(instance)), send_(std::move(send)), log_(std::move(log)) {
  // Address() reads instance_, which the initialiser list has already filled. Of two players with
  // the same name only the first is ever reached, since Handle stops at the first match.
  for (const std::string& player : players) {
    players_.push_back({Address() + ":" + player, SimulatedPlayer(track_seconds)});
  }
}

std::string Gateway::Address() const { return std::string(kAddressPrefix) + instance_; }

void Gateway::Handle(const std::string& text, Clock::time_point now) {
  xap::Message message;
  try {
    message.fromXap(text);
  } catch (const xap::XapError&) {
    // Text that is not a valid message is dropped without a log line. Other exceptions go on to
    // the caller.
    return;
  }
  for (Addressed& target : players_) {
    // The full address is compared, so a message to the gateway's base address reaches no player.
    if (!EqualsNoCase(message.msgTarget(), target.address)) continue;
    if (message.CompareClass(kQueryClass)) {
      Query(target, message, now);
    } else {
      Command(target, message, now);
    }
    return;
  }
}

void Gateway::Command(Addressed& target, const xap::Message& message, Clock::time_point now) {
  SimulatedPlayer& player = target.player;
  // A branch that acts sets done for the log, and one that does not know the command returns
  // before anything is logged. The flag started is true only for a new track, so resuming from
  // pause announces nothing.
  bool started = false;
  std::string done;
  if (message.CompareClass("xAP-Audio.Transport")) {
    const std::string command = ToLowerAscii(ItemOf(message, "Audio.Transport", "Command"));  // "unknown" when none
    if (command == "play")
      started = player.Play(now);
    else if (command == "pause")
      player.Pause(now);
    else if (command == "stop")
      player.Stop();
    else if (command == "next")
      started = player.Next(now);
    else if (command == "prev")
      started = player.Previous(now);
    else
      return;
    done = command;
  } else if (message.CompareClass("xAP-Audio.Playlist")) {
    // The checks below run in order and only the first that fits acts: a message with both a valid
    // track command and an edit carries out just the track command.
    const std::string command = ItemOf(message, "Playlist.Track", "Command");
    const std::string track = ItemOf(message, "Playlist.Track", "Track");
    const std::string edit = ItemOf(message, "Playlist.Edit", "Edit");
    if (EqualsNoCase(command, "Play") && Has(track)) {
      started = player.LoadAndPlay(track, now);
      done = started ? "load " + track : "cannot load " + track;
    } else if (EqualsNoCase(command, "Index") && Has(track)) {
      const std::optional<std::size_t> index = IndexOf(track);
      // The test of index comes first so that it is not dereferenced when the text was no number.
      started = index && player.PlayIndex(*index, now);
      done = "item " + track;
    } else if (Has(ItemOf(message, "Playlist.Repeat", "Repeat"))) {
      // Any value other than "Off" turns repeat on.
      player.SetRepeat(!EqualsNoCase(ItemOf(message, "Playlist.Repeat", "Repeat"), "Off"));
      done = "repeat";
    } else if (Has(ItemOf(message, "Playlist.Shuffle", "Shuffle"))) {
      player.Shuffle();
      done = "shuffle";
    } else if (EqualsNoCase(edit, "Clear")) {
      player.Clear();
      done = "clear";
    } else if (EqualsNoCase(edit, "Add") && Has(ItemOf(message, "Playlist.Edit", "Track"))) {
      const std::string position = ItemOf(message, "Playlist.Edit", "Position");
      player.Add(ItemOf(message, "Playlist.Edit", "Track"), Has(position) ? position : "Bottom");
      done = "add " + ItemOf(message, "Playlist.Edit", "Track");
    } else {
      return;
    }
  } else if (message.CompareClass("xAP-Audio.Audio")) {
    const std::string volume = ItemOf(message, "Audio.Mixer", "Volume");
    if (!Has(volume)) return;
    // The log shows the volume after clamping: "+10" at 95 is logged as "volume 100".
    player.ChangeVolume(volume);
    done = "volume " + std::to_string(player.Volume());
  } else if (message.CompareClass("SliMP3.Transport")) {
    // Both spellings of the section are accepted. The help text documents "SliPM3", so that one is
    // read first.
    std::string command = ItemOf(message, "SliPM3.Transport", "Command");
    if (!Has(command)) command = ItemOf(message, "SliMP3.Transport", "Command");
    if (!Has(command)) return;
    // Any word other than "on" switches the player off, which also stops it. Switching on starts
    // no track.
    player.SetPower(EqualsNoCase(command, "on"));
    done = player.Power() ? "on" : "off";
  } else {
    return;
  }
  // The log is optional, and calling an empty std::function would throw. send_ is called without
  // such a test, so the constructor must be given a real one.
  if (log_) log_(target.address + ": " + done);
  if (started) NowPlaying(target);
}

void Gateway::Query(Addressed& target, const xap::Message& message, Clock::time_point now) {
  const SimulatedPlayer& player = target.player;
  const Track* current = player.Current();
  // With an empty list there is no current track, and the text fields are then answered with an
  // empty Status instead of no reply.
  const auto field = [&](std::string Track::*member) { return current != nullptr ? current->*member : std::string(); };
  const std::string index = std::to_string(player.Index());

  // The sections are tried in the order Audio, Track, Playlist. The first that has a query word
  // decides, and an unknown word there ends the handling without a reply, even if a later section
  // holds a valid one.
  if (const std::string query = QueryWord(message, "Audio.Query"); !query.empty()) {
    std::string status;
    if (query == "mode")
      status = player.Mode();
    else if (query == "volume")
      status = std::to_string(player.Volume());
    else if (query == "sleep")
      status = "0";
    else if (query == "power")
      status = player.Power() ? "on" : "off";
    else
      return;
    Reply(target, "Audio.Notification", {{"Query", query}, {"Status", status}});
  } else if (const std::string query = QueryWord(message, "Track.Query"); !query.empty()) {
    // The duration is the length the playlist gave, so a track of unknown length answers 0
    // although the player still runs it for a set time. Time is in whole seconds.
    std::string status;
    if (query == "artist")
      status = field(&Track::artist);
    else if (query == "title")
      status = field(&Track::title);
    else if (query == "album")
      status = field(&Track::album);
    else if (query == "path")
      status = field(&Track::path);
    else if (query == "duration")
      status = current != nullptr ? std::to_string(current->seconds) : "0";
    else if (query == "time")
      status = std::to_string(player.Elapsed(now));
    else if (query == "genre")
      status = "";
    else
      return;
    Reply(target, "Track.Notification", {{"Query", query}, {"Status", status}});
  } else if (const std::string query = QueryWord(message, "Playlist.Query"); !query.empty()) {
    if (query == "index") {
      Reply(target, "Playlist.Notification", {{"Query", query}, {"Status", index}, {"Index", index}});
    } else if (query == "tracks") {
      Reply(target, "Playlist.Notification",
            {{"Query", query}, {"Status", std::to_string(player.Tracks().size())}, {"Index", index}});
    } else if (query == "path") {
      Reply(target, "Playlist.Notification", {{"Query", query}, {"Status", field(&Track::path)}, {"Index", index}});
    } else if (query == "shuffle") {
      Reply(target, "Playlist.Notification",
            {{"Query", query}, {"Status", player.Shuffled() ? "on" : "off"}, {"Index", index}});
    } else if (query == "artist" || query == "title" || query == "album") {
      // These three ask about the item named by Index, not about the current one. A missing,
      // malformed or out-of-range index gets no reply.
      const std::string asked = ItemOf(message, "Playlist.Query", "Index");
      const std::optional<std::size_t> item_index = Has(asked) ? IndexOf(asked) : std::nullopt;
      const Track* item = item_index ? player.At(*item_index) : nullptr;
      if (item == nullptr) return;
      const std::string& value = query == "artist" ? item->artist : query == "title" ? item->title
                                                                                     : item->album;
      // Index goes back as it was asked, apart from outer blanks, so the sender can match the
      // answer to its question: "02" returns as "02".
      Reply(target, "Playlist.Notification", {{"Query", query}, {"Status", value}, {"Index", std::string(Trim(asked))}});
    }
  }
}

void Gateway::Reply(const Addressed& target, const std::string& section,
                    const std::vector<std::pair<std::string, std::string>>& items) {
  // The reply sets no target, so listeners tell the players apart by the source address.
  xap::Message reply;
  reply.SetMsgClass(std::string(kQueryClass));
  reply.SetMsgSource(target.address);
  reply.SetMsgUID(std::string(kUid));
  reply.AddHeader();
  reply.AddSection(section);
  for (const auto& [name, value] : items) reply.AddItem(section, name, value);
  send_(reply.toXap());
}

void Gateway::NowPlaying(const Addressed& target) {
  const Track* track = target.player.Current();
  // An empty list has no current track to describe.
  if (track == nullptr) return;
  xap::Message event;
  event.SetMsgClass("xAP-Audio.Playlist.Event");
  event.SetMsgSource(target.address);
  event.SetMsgUID(std::string(kUid));
  event.AddHeader();
  event.AddSection("Now.Playing");
  event.AddItem("Now.Playing", "Artist", track->artist);
  event.AddItem("Now.Playing", "Title", track->title);
  event.AddItem("Now.Playing", "Album", track->album);
  event.AddItem("Now.Playing", "Path", track->path);
  event.AddItem("Now.Playing", "Duration", std::to_string(track->seconds));
  // Index counts from 0 and Tracks is the size of the list, so the last of 12 tracks is sent as
  // Index 11, Tracks 12.
  event.AddItem("Now.Playing", "Index", std::to_string(target.player.Index()));
  event.AddItem("Now.Playing", "Tracks", std::to_string(target.player.Tracks().size()));
  send_(event.toXap());
  if (log_) log_(target.address + ": now playing " + track->artist + " - " + track->title);
}

void Gateway::Tick(Clock::time_point now) {
  for (Addressed& target : players_) {
    const std::optional<Clock::time_point> end = target.player.TrackEnd();
    // The next track starts at now and not at the end that was due: an end due at 180.0 s and
    // noticed at 180.15 s starts the next track at 180.15 s. Advance returns false when the list
    // is over, and then nothing is announced.
    if (end && *end <= now && target.player.Advance(now)) NowPlaying(target);
  }
}

std::optional<Gateway::Clock::time_point> Gateway::NextTrackEnd() const {
  std::optional<Clock::time_point> earliest;
  for (const Addressed& target : players_) {
    const std::optional<Clock::time_point> end = target.player.TrackEnd();
    // Paused and stopped players have no end and are passed over. An end already in the past is
    // still returned until Tick deals with it.
    if (end && (!earliest || *end < *earliest)) earliest = end;
  }
  return earliest;
}

}  // namespace kvo::standin
