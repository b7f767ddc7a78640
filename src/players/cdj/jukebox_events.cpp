// The jukebox's notifications: the jukebox state, the role devices, the
// spoken announcement and the questions asked back.

#include <filesystem>

#include "common/text.h"
#include "common/variant.h"
#include "common/vb.h"
#include "players/cdj/jukebox_link.h"
#include "players/status_records.h"

namespace kvo::cdj {
namespace {

constexpr std::string_view kName = "SlinkeEvent ";
constexpr std::string_view kStartOfPlaylist = "Start of Playlist";
constexpr std::string_view kEndOfPlaylist = "End of Playlist";

// The text between the first "[" and the last "]". Throws when there is none.
std::string Value(std::string_view text) {
  const std::size_t open = text.find('[');
  const std::size_t close = text.rfind(']');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) {
    throw std::invalid_argument("a notification without its bracketed value");
  }
  return std::string(text.substr(open + 1, close - open - 1));
}

// The text between the "[" and the last "," as a whole number. Throws when
// there is none or it is not a number.
int SizeOf(std::string_view sub) {
  const std::size_t open = sub.find('[');
  const std::size_t comma = sub.rfind(',');
  if (open == std::string_view::npos || comma == std::string_view::npos || comma < open) {
    throw std::invalid_argument("a size without its comma");
  }
  const int size = ToInteger(Variant(std::string(sub.substr(open + 1, comma - open - 1))));
  return std::clamp(size, 0, kMaxRow);
}

// Quoted fields separated by commas: `",` marks a field's end, the other
// double quotes go; in the "playing" value the brackets go too.
std::vector<std::string> ItemList(std::string value, bool playing) {
  if (playing) {
    std::erase(value, '[');
    std::erase(value, ']');
  }
  value = ReplaceAll(value, "\",", "|");
  std::erase(value, '"');
  return Split(value, "|");
}

std::string Field(const std::vector<std::string>& fields, std::size_t i) { return i < fields.size() ? fields[i] : ""; }

// A row number of the tables, its fraction cut off. Throws when it is not
// one of 0 to 1000 (also for an infinite number).
int Row(double row) {
  if (!(row > -1 && row < kMaxRow + 1)) throw std::out_of_range("a row outside 0 to 1000");
  return static_cast<int>(row);
}

}  // namespace

void JukeboxLink::StoreStatus(const JukeboxSettings& settings, const std::string& word) {
  Trapped(kName, [&] { WriteRole(settings, settings.roles.status, word); });
  Trapped(kName, [&] { state_.records.status_text = host_.NoNasties(word); });
}

void JukeboxLink::SlinkeEvent(const std::string& text) {
  JukeboxSettings settings;
  Trapped(kName, [&] { settings = host_.Settings(); });

  // 1. A new track. A value that cannot be taken apart changes nothing.
  if (text.starts_with("playing")) {
    Trapped(kName, [&] {
      const std::vector<std::string> fields = ItemList(Value(text), true);
      state_.album = Field(fields, 0);
      state_.artist = Field(fields, 1);
      state_.title = Field(fields, 2);
      state_.track_time = Field(fields, 3);
      state_.track_path = Field(fields, 4);
      state_.cdjid = Field(fields, 5);
      state_.track_number = Field(fields, 6);
      state_.pending = false;
      state_.announced = false;
      state_.waiting = true;
      state_.time_value = "0:00";
      ShowTrack(settings);
      SlinkeSendEx("cdj:playlist_getfilename");
      SlinkeSendEx("cdj:playlist_size");
    });
  }
  // 2. The first time report of three seconds or more.
  if (state_.waiting && text.substr(0, std::min<std::size_t>(10, text.size())) >= "time[0:03]" &&
      text.starts_with("time")) {
    state_.pending = true;
    state_.waiting = false;
  }
  // 3. The announcement.
  if (state_.pending) Announce(settings);
  // 4. The status word.
  if (text.starts_with("state")) {
    Trapped(kName, [&] {
      const std::string word = Value(text);
      StoreStatus(settings, word);
      // A jukebox that links up stopped or asleep plays no track: that is
      // its report of the current track (it stopped while unlinked), shown
      // as a stop shows it.
      if (!state_.current_reported && (word == kStatusStopped || word == kStatusSleeping)) {
        WriteRole(settings, settings.roles.current_song, "");
        state_.records.current_text.clear();
        state_.current_reported = true;
      }
    });
  }
  // 5. The running time.
  if (text.starts_with("time") && state_.announced) {
    Trapped(kName, [&] {
      state_.time_value = Value(text);
      const std::string current = ConvertTemplate(state_.templates.current_track, 0);
      WriteRole(settings, settings.roles.current_song, current);
      state_.records.current_text = current;
      state_.current_reported = true;
    });
  }
  // 6. The playlist.
  if (text.starts_with("playlist_")) OnPlaylistNotification(settings, text.substr(text.find('_') + 1));
  // 7. The jukebox program has started: the commands queued meanwhile go out.
  // Its records are those of this link from now on: until it reports them
  // (it may be one that ran on while this program or its link restarted),
  // the playlist and the current track are not known; the playlist and the
  // position are asked for at once.
  if (text.starts_with("startup")) {
    state_.current_reported = false;
    state_.playlist_reported = false;
    state_.shutdown_said = false;
    state_.link_ended = false;
    state_.program_gone = false;
    state_.program_starting = false;
    Trapped(kName, [&] { host_.StopLoadTimeout(); });
    Trapped(kName, [&] { FlushSlinkeQueue(); });
    SlinkeSendEx("cdj:getstate");
    Trapped(kName, [&] { TurnNotificationsOn(); });
    SlinkeSendEx("cdj:playlist_getfilename");
    SlinkeSendEx("cdj:playlist_size");
  }
  // 8. The jukebox sleeps.
  if (text.starts_with("shutdown")) {
    state_.shutdown_said = true;
    StoreStatus(settings, "sleeping");
  }
  // 9. The player in use.
  if (text.starts_with("using_player")) {
    Trapped(kName, [&] { WriteRole(settings, settings.roles.current_player, "Using Player : " + Value(text)); });
  }
  // 10. The search list.
  if (text.starts_with("searchlist_")) OnSearchListNotification(settings, text.substr(text.find('_') + 1));
}

void JukeboxLink::LinkEnded() {
  state_.link_ended = true;
  NoteWhetherGone();
}

void JukeboxLink::NoteWhetherGone() {
  // It said so (it sleeps), or it is shown gone already.
  if (!state_.link_ended || state_.shutdown_said || state_.records.status_text == kStatusUnloaded) return;
  bool gone = false;
  Trapped(kName, [&] { gone = !host_.JukeboxProgramRuns(); });
  if (!gone) return;  // it links up again
  JukeboxSettings settings;
  Trapped(kName, [&] { settings = host_.Settings(); });
  Trapped(kName, [&] { host_.WriteLog("kvoMusic", "The jukebox program ended without shutting down"); });
  Trapped(kName, [&] { WriteRole(settings, settings.roles.current_song, ""); });
  state_.records.current_text.clear();
  state_.caption.clear();
  state_.records.cover_name.clear();
  state_.current_reported = true;  // nothing plays
  state_.program_gone = true;
  state_.program_starting = false;
  StoreStatus(settings, std::string(kStatusUnloaded));
}

void JukeboxLink::ShowCannotStart() {
  if (state_.records.status_text == kStatusUnloaded) return;
  JukeboxSettings settings;
  Trapped(kName, [&] { settings = host_.Settings(); });
  state_.current_reported = true;  // nothing plays
  state_.program_gone = true;
  StoreStatus(settings, std::string(kStatusUnloaded));
}

bool JukeboxLink::ProgramGone() const noexcept { return state_.program_gone; }

void JukeboxLink::Announce(const JukeboxSettings& settings) {
  state_.pending = false;
  state_.announced = true;
  std::string file_name;
  Trapped(kName, [&] { file_name = FileNameFromPath(state_.track_path); });
  Trapped(kName, [&] {
    const std::string tested = ReplaceAll(
        settings.gHomeseerComputer + "/html" + settings.coverPath + host_.CleanUpCover(file_name), "\\", "/");
    std::error_code error;
    state_.cover = std::filesystem::exists(tested, error) ? file_name : "notfnd.jpg";
  });
  state_.speech = "Now Playing. " + state_.title + ". by " + state_.artist + ". on " + state_.album + ".";
  Trapped(kName, [&] {
    WriteRole(settings, settings.roles.lyrics,
              "<pre>" + host_.GetLibraryLyrics(state_.track_number, state_.cdjid) + "</pre>");
  });
  ShowTrack(settings);
  if (state_.voice) Trapped(kName, [&] { host_.speak(state_.speech); });
}

void JukeboxLink::ShowTrack(const JukeboxSettings& settings) {
  Trapped(kName, [&] {
    if (!RoleDeviceUnit(settings.roles.explode)) return;
    state_.caption = state_.artist + " - " + state_.title;
    state_.records.cover_name = host_.CleanUpCover(FileNameFromPath(state_.track_path));
    WriteTrackFieldDevices(settings, false);
  });
  Trapped(kName, [&] {
    const std::string current = ConvertTemplate(state_.templates.current_track, 0);
    WriteRole(settings, settings.roles.current_song, current);
    state_.records.current_text = current;
    state_.current_reported = true;
  });
}

void JukeboxLink::ShowItem(const JukeboxSettings& settings, const PlaylistRow& item) {
  if (item.artist.empty() && item.title.empty()) return;
  Trapped(kName, [&] {
    if (!RoleDeviceUnit(settings.roles.explode)) return;
    state_.album = item.album;
    state_.artist = item.artist;
    state_.title = item.title;
    state_.track_time = item.track_time;
    state_.track_path.clear();
    state_.cdjid = item.cdjid;
    state_.track_number = item.track_number;
    state_.caption = state_.artist + " - " + state_.title;
    state_.records.cover_name.clear();  // its cover is known once it plays
    WriteTrackFieldDevices(settings, false);
  });
}

void JukeboxLink::WriteTrackFieldDevices(const JukeboxSettings& settings, bool clear) {
  const std::optional<int> unit = RoleDeviceUnit(settings.roles.explode);
  if (!unit || !settings.gPopulateTTFDevices) return;
  const std::string letter = settings.roles.explode.substr(0, 1);
  const std::string fields[] = {state_.album, state_.artist, state_.title, state_.track_time,
                                state_.track_path, state_.cdjid, state_.track_number};
  for (int i = 0; i < 7; ++i) {
    host_.SetDeviceString(letter + std::to_string(*unit + i), clear ? std::string() : fields[i]);
  }
}

void JukeboxLink::OnPlaylistNotification(const JukeboxSettings& settings, const std::string& sub) {
  if (sub == "play" || sub == "stop" || sub == "pause") {
    const std::string word = sub == "play" ? "playing" : sub == "stop" ? "stopped"
                                                                       : "paused";
    if (sub == "stop") {
      Trapped(kName, [&] { WriteRole(settings, settings.roles.current_song, ""); });
      state_.records.current_text.clear();
      state_.current_reported = true;  // nothing plays
      SlinkeSendEx("cdj:playlist_getfilename");
      SlinkeSendEx("cdj:playlist_size");
    }
    // A jukebox that plays on with a track this link has not heard of (it
    // was paused when it linked up) is asked for it.
    if (sub == "play" && !state_.current_reported) Trapped(kName, [&] { AskCurrentItem(); });
    StoreStatus(settings, word);
  } else if (sub.starts_with("filename")) {
    Trapped(kName, [&] { state_.playlist_file = Value(sub); });
  } else if (sub.starts_with("size")) {
    Trapped(kName, [&] {
      const int size = SizeOf(sub);
      state_.records.playlist_text.clear();
      WriteRole(settings, settings.roles.playlist, "");
      state_.playlist_size = size;
      state_.playlist_reported = size == 0;  // an empty playlist has no record to wait for
      for (int i = 1; i <= size; ++i) SlinkeSendEx("cdj:playlist_getitem[" + std::to_string(i) + "]");
      SlinkeSendEx("cdj:playlist_getpointer[cur]");
    });
  } else if (sub.starts_with("item")) {
    Trapped(kName, [&] {
      const std::vector<std::string> fields = ItemList(Value(sub), false);
      const int row = Row(ToDouble(Variant(Field(fields, 0))));
      state_.playlist[static_cast<std::size_t>(row)] =
          PlaylistRow{Field(fields, 0), Field(fields, 1), Field(fields, 2), Field(fields, 3), Field(fields, 7),
                      Field(fields, 4), Field(fields, 5), Field(fields, 6)};
      if (row != state_.playlist_size) return;
      std::string text = ConvertTemplate(state_.templates.playlist_head, 0);
      for (int i = 1; i <= state_.playlist_size; ++i) text += ConvertTemplate(state_.templates.playlist_item, i);
      text += ConvertTemplate(state_.templates.playlist_end, 0);
      state_.records.playlist_text = text;
      state_.playlist_reported = true;
      WriteRole(settings, settings.roles.playlist, text);
      SlinkeSendEx("cdj:playlist_getpointer[cur]");
    });
  } else if (sub.starts_with("pointer")) {
    Trapped(kName, [&] {
      const std::int16_t p = ToInteger(Variant(Value(sub)));
      const bool has_previous = p > 1;
      const bool has_next = p != state_.playlist_size;
      if ((has_previous && p - 1 > kMaxRow) || (has_next && (p + 1 < 0 || p + 1 > kMaxRow))) {
        throw std::out_of_range("a pointer whose neighbours lie outside rows 0 to 1000");
      }
      // A paused jukebox names no track when its pointer moves: it is asked
      // for the one it moved to at once (and again when it plays on, should
      // it not have answered).
      const bool moved = p != state_.records.playlist_pointer;
      state_.records.playlist_pointer = p;
      if (moved && state_.records.status_text == kStatusPaused) {
        state_.current_reported = false;
        AskCurrentItem();
      }
      // A stopped jukebox names no track at all: the item it moved to is
      // the track its devices show (nothing plays: no current-track record).
      if (moved && state_.records.status_text == kStatusStopped && p >= 0 && p <= kMaxRow) {
        ShowItem(settings, state_.playlist[static_cast<std::size_t>(p)]);
      }
      if (has_previous) {
        const PlaylistRow& row = state_.playlist[static_cast<std::size_t>(p - 1)];
        state_.previous = {std::to_string(p - 1), row.album, row.artist, row.title};
      } else {
        const std::string start(kStartOfPlaylist);
        state_.previous = {"0", start, start, start};
      }
      if (has_next) {
        const PlaylistRow& row = state_.playlist[static_cast<std::size_t>(p + 1)];
        state_.next = {std::to_string(p + 1), row.album, row.artist, row.title};
      } else {
        const std::string end(kEndOfPlaylist);
        state_.next = {std::to_string(state_.playlist_size), end, end, end};
      }
    });
  }
}

void JukeboxLink::OnSearchListNotification(const JukeboxSettings& settings, const std::string& sub) {
  if (sub.starts_with("size")) {
    Trapped(kName, [&] {
      const int size = SizeOf(sub);
      state_.search_size = size;
      if (size == 0) WriteRole(settings, settings.roles.search, "Searchlist empty");
      for (int i = 1; i <= size; ++i) SlinkeSendEx("cdj:searchlist_getitem[" + std::to_string(i) + "]");
    });
  } else if (sub.starts_with("item")) {
    Trapped(kName, [&] {
      const std::vector<std::string> fields = ItemList(Value(sub), false);
      const int row = Row(ToDouble(Variant(Field(fields, 0))));
      for (std::size_t i = 0; i < 8; ++i) state_.search[static_cast<std::size_t>(row)][i] = Field(fields, i);
      if (row != state_.search_size) return;
      std::string text = ConvertTemplate(state_.templates.search_head, 1);
      for (int i = 1; i <= state_.search_size; ++i) text += ConvertTemplate(state_.templates.search_item, i);
      text += ConvertTemplate(state_.templates.search_end, 1);
      state_.search_text = text;
      WriteRole(settings, settings.roles.search, text);
    });
  }
}

}  // namespace kvo::cdj
