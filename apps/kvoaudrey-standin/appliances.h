#pragma once

// The simulated Audrey appliances of the sibling plug-in stand-in, kept by
// name: each has a playlist (the entries of an .m3u file), a transport state
// and a current entry; all share one volume text. No sound. Not thread-safe:
// the host thread only.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace kvo::audrey_standin {

struct Appliance {
  std::vector<std::string> playlist;
  std::string state = "stopped";  // "playing", "paused" or "stopped"
  std::size_t track = 0;          // index into playlist
};

class Appliances {
 public:
  // Each action answers the line the plug-in logs for it. A name the
  // stand-in does not know creates that appliance. Playlist files are bare
  // names inside `folder`.

  // "prev", "next", "play", "pause" or "stop"; throws std::invalid_argument
  // for another action.
  std::string Transport(const std::string& name, const std::string& action);
  std::string Clear(const std::string& name);
  // Throws std::invalid_argument for a name that is not a bare file name and
  // std::runtime_error when the file cannot be read.
  std::string Load(const std::string& name, const std::filesystem::path& folder, const std::string& file);
  // Writes the playlist as an .m3u file. Throws as Load.
  std::string Save(const std::string& name, const std::filesystem::path& folder, const std::string& file);
  const std::string& Volume() const noexcept { return volume_; }

  // The appliance of that name, created when unknown.
  Appliance& Named(const std::string& name) { return appliances_[name]; }

 private:
  std::map<std::string, Appliance> appliances_;
  std::string volume_ = "50";
};

}  // namespace kvo::audrey_standin
