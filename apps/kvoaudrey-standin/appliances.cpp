/*
 * Carries out playlist and transport commands on appliances held in memory and answers each with a
 * line of text. Transport, Clear and Load change the entry that Named finds or creates and
 * describe the result; Save writes its playlist out. Load and Save resolve the file name first, so
 * a refused name creates no appliance. The track index must stay below the playlist's size, or 0
 * when it is empty.
 */
#include "appliances.h"

#include <fstream>
#include <stdexcept>

#include "common/path_text.h"
#include "common/text.h"

namespace kvo::audrey_standin {
namespace {

std::filesystem::path PlaylistFile(const std::filesystem::path& folder, const std::string& file) {
  if (folder.empty()) throw std::invalid_argument("no playlist folder is set");
  if (!IsSafePathName(file)) throw std::invalid_argument("not a playlist name: " + file);
  return folder / file;
}

// Indexes the playlist unchecked, relying on a valid track. The number shown counts from 1: index
// 0 of 3 entries reads "track 1 of 3".
std::string Describe(const std::string& name, const Appliance& appliance) {
  std::string line = name + ": " + appliance.state;
  if (appliance.playlist.empty()) return line + ", playlist empty";
  return line + ", track " + std::to_string(appliance.track + 1) + " of " + std::to_string(appliance.playlist.size()) +
         " (" + appliance.playlist[appliance.track] + ")";
}

}  // namespace

std::string Appliances::Transport(const std::string& name, const std::string& action) {
  Appliance& appliance = Named(name);
  const std::size_t count = appliance.playlist.size();
  if (action == "play") {
    appliance.state = count == 0 ? "stopped" : "playing";
  } else if (action == "pause") {
    if (appliance.state == "playing") appliance.state = "paused";
  } else if (action == "stop") {
    appliance.state = "stopped";
  } else if (action == "next") {
    if (count > 0) appliance.track = (appliance.track + 1) % count;
  } else if (action == "prev") {
    // The count is added first because the index is unsigned: from track 0 of 3, (0 + 3 - 1) % 3
    // gives 2, the last entry.
    if (count > 0) appliance.track = (appliance.track + count - 1) % count;
  } else {
    throw std::invalid_argument("unknown action " + action);
  }
  return Describe(name, appliance);
}

std::string Appliances::Clear(const std::string& name) {
  Appliance& appliance = Named(name);
  appliance = Appliance{};
  return Describe(name, appliance);
}

std::string Appliances::Load(const std::string& name, const std::filesystem::path& folder, const std::string& file) {
  const std::filesystem::path path = PlaylistFile(folder, file);
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  Appliance& appliance = Named(name);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::string_view entry = Trim(line);
    // Entries are appended to those already there: 3 entries and a file of 2 make 5. Lines
    // starting with '#', such as #EXTM3U, are skipped.
    if (!entry.empty() && entry.front() != '#') appliance.playlist.emplace_back(entry);
  }
  if (appliance.track >= appliance.playlist.size()) appliance.track = 0;
  return Describe(name, appliance) + " after loading " + file;
}

std::string Appliances::Save(const std::string& name, const std::filesystem::path& folder, const std::string& file) {
  const std::filesystem::path path = PlaylistFile(folder, file);
  const Appliance& appliance = Named(name);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << "#EXTM3U\n";
  for (const std::string& entry : appliance.playlist) out << entry << '\n';
  // Closed before the check, because buffered text may fail to reach the disk only now.
  out.close();
  if (!out) throw std::runtime_error("cannot write " + path.string());
  return name + ": " + std::to_string(appliance.playlist.size()) + " entries saved as " + file;
}

}  // namespace kvo::audrey_standin
