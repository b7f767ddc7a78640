#pragma once

#include <functional>
#include <string>
#include <vector>

namespace kvo::runtime {

struct RuntimeState;

// One row of table Playlists marked for a host device: its stored device code
// (empty when it has none yet) and its file name.
struct PlaylistDeviceRow {
  std::string DeviceCode;
  std::string Filename;
};

// Reads the rows of table Playlists whose Device column is True, in database
// order ("SELECT DeviceCode, Filename FROM Playlists WHERE Device=True").
// Throws when the database cannot be read.
using PlaylistDeviceSource = std::function<std::vector<PlaylistDeviceRow>(RuntimeState&)>;

// The shared state of the host device routines. Host thread only.
struct DeviceState {
  // Code of the host device whose value is 1 while the host speaks; empty
  // until the speaking events find the device of interface "Is Speaking".
  std::string gSpeakingDevice;

  // Where the playlist devices come from; while it is empty the playlist
  // devices are left as they are.
  PlaylistDeviceSource playlist_device_rows;
};

}  // namespace kvo::runtime
