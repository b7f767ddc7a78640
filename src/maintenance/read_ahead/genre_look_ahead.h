#pragma once

// The download table's genres of the tag check's files (the run's genre
// dictionary, by artist, album and title), looked up on the music folder
// scan's read ahead threads as each album folder is read, so that the walk
// finds them looked up. The dictionary must not change meanwhile.

#include <atomic>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kvo::maintenance {

class MusicFolderScan;

using GenreDictionary = std::unordered_map<std::string, std::string>;

// The title a file's name gives: the name without ".mp3" and "artist - ".
std::string FileTitle(const std::string& artist, std::string_view name);

// The genre of the dictionary's row of the artist, album and title, or null;
// `key` is where the key is made.
const std::string* FindGenre(const GenreDictionary& genres, std::string_view artist, std::string_view album,
                             std::string_view title, std::string& key);

class GenreLookAhead {
 public:
  struct FileGenre {
    std::string title;
    const std::string* genre = nullptr;  // null: none
  };
  struct Album {
    std::string path;
    std::string artist;  // the folders' names
    std::string album;
  };

  GenreLookAhead(MusicFolderScan& scan, const GenreDictionary& genres) : scan_(scan), genres_(genres) {}
  // Stops the scan's read ahead, whose threads use this.
  ~GenreLookAhead();
  GenreLookAhead(const GenreLookAhead&) = delete;
  GenreLookAhead& operator=(const GenreLookAhead&) = delete;

  // Starts the scan's read ahead of the albums' folders, in that order; the
  // genres of an earlier call are forgotten.
  void ReadAhead(const std::vector<Album>& albums);

  // The genres of the folder's files in the order the scan gives them, once
  // its read ahead looked them up; null otherwise.
  const std::vector<FileGenre>* Genres(const std::string& folder) const;

 private:
  struct Folder {
    std::string artist;
    std::string album;
    std::vector<FileGenre> files;
    std::atomic<bool> ready{false};  // `files` is complete
  };
  void LookUp(Folder& folder, const std::vector<std::string_view>& names) const;

  MusicFolderScan& scan_;
  const GenreDictionary& genres_;
  std::unordered_map<std::string, Folder> folders_;  // by path; not changed while the read ahead runs
};

}  // namespace kvo::maintenance
