#pragma once

// The stand-in jukebox's state: a playlist of library albums and tracks, a
// play state on a clock, a search list, and the "cdj:" commands that change
// them, each answered with the notifications the jukebox sends.

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "jukebox_library.h"

namespace kvo::jukebox_standin {

class Jukebox {
 public:
  using Lines = std::vector<std::string>;

  Jukebox(JukeboxLibrary library, std::filesystem::path playlist_folder);

  // What the jukebox says when it links up: "startup" and the player in use.
  Lines Startup() const;
  // Handles one command line ("cdj:verb" or "cdj:verb[argument]"); answers
  // the notifications it causes. Lines without "cdj:" and unknown verbs
  // change nothing.
  Lines Handle(const std::string& line);
  // Lets the clock run: time reports once a second of playing, and the next
  // track when one ends.
  Lines Tick(std::chrono::milliseconds elapsed);

  bool ExitRequested() const noexcept { return exit_requested_; }
  // The window title: "CDJ" and what plays.
  std::string Title() const;

 private:
  // A playlist entry: a track (from 1) of an album, or the whole album (0).
  struct Entry {
    std::string cdjid;
    int track = 0;
  };

  std::vector<TrackInfo> TracksOf(const Entry& entry) const;
  const TrackInfo* Current();
  std::string PlayingNotification();
  std::string ItemNotification(int position) const;
  std::string SizeNotification() const;

  void Load(const std::string& name, Lines& out);
  void Save() const;
  void Insert(const std::string& argument);
  void StartTrack(Lines& out);
  // Moves one track on (or back); false at the end of the playlist.
  bool Step(int direction);
  void Explode();
  void Condense();
  void Stop(Lines& out);

  JukeboxLibrary library_;
  std::filesystem::path playlist_folder_;
  std::filesystem::path playlist_file_;
  std::vector<Entry> entries_;
  int pointer_ = 0;    // current entry, from 1; 0 with an empty playlist
  int sub_track_ = 0;  // index of the current track within an album entry
  std::vector<TrackInfo> current_tracks_;
  std::string status_ = "stopped";
  std::chrono::milliseconds played_{0};
  bool notify_item_ = false;
  bool notify_time_ = false;
  bool loop_ = false;
  bool preview_ = false;
  bool muted_ = false;
  int volume_ = 50;
  std::string mode_ = "manual";
  std::string search_mode_ = "track";
  std::vector<TrackInfo> search_list_;
  bool exit_requested_ = false;
};

}  // namespace kvo::jukebox_standin
