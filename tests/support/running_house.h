#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/process.h"
#include "support/temp_folder.h"

namespace kvo::test {

// A house run as its owner runs it, with no browser open: the real kvohost
// with the plug-in on a host folder of its own and, when a test asks for
// one, a real kvoMusicServer standing for the computer "MUSICPC", both on
// 127.0.0.1. Each has a windows folder of its own, as two computers have, for
// the stand-ins it starts and their links.
// The test drives it only as the host's own pages do: device commands,
// button presses and voice phrases over HTTP, and reads the device list.
//
// The house code is "Q": its first device ("Any Player", Q1) is made with the
// host folder. Settings, playlists and playlist devices are written before
// the host starts (and stay for its restarts). Everything this house started
// is ended when it goes, stand-ins included.
class RunningHouse {
 public:
  static constexpr const char* kRemoteComputer = "MUSICPC";
  static constexpr const char* kHouseCode = "Q";

  explicit RunningHouse(const std::string& name);
  ~RunningHouse();
  RunningHouse(const RunningHouse&) = delete;
  RunningHouse& operator=(const RunningHouse&) = delete;

  std::filesystem::path Home() const { return temp_ / "home"; }
  // The .m3u folder (PlayListPath2).
  std::filesystem::path Playlists() const { return temp_ / "m3u"; }
  // "winamp.exe" here, the Winamp stand-in installed as Winamp is.
  std::filesystem::path WinampProgram() const { return temp_ / "winamp" / "winamp.exe"; }
  // "cdj.exe" here, the jukebox stand-in installed as the jukebox program is.
  // It finds its options in the registry file of the host folder of the
  // computer it runs on (Home() or ServerHome()).
  std::filesystem::path JukeboxProgram() const { return temp_ / "cdj" / "cdj.exe"; }
  // MUSICPC's host folder: its Config/registry.ini stands for that computer's
  // registry (the jukebox's and the Slink-e server's options).
  std::filesystem::path ServerHome() const { return temp_ / "musicpc"; }
  // The windows folder of this computer's player programs.
  std::filesystem::path Windows() const { return temp_ / "windows"; }
  // The Winamp program takes `delay` to open its window, as on a computer
  // just started (before the first start of a program); `first_only`: at its
  // first start only, the later ones open theirs at once.
  void SlowWinampStart(std::chrono::milliseconds delay, bool first_only = false);
  // The jukebox program takes `delay` to open its window and link up, at each start.
  void SlowJukeboxStart(std::chrono::milliseconds delay);
  // The arguments of each slowed program (SlowWinampStart, SlowJukeboxStart)
  // that went on to run once its delay was over, one line each: the
  // playlist it was started with, where one was given.
  std::string SlowStartsRun(const std::filesystem::path& program) const;
  // The path as the plug-in names a program on MUSICPC.
  static std::string OnRemoteComputer(const std::filesystem::path& path);

  // ---- Before the host starts.
  // A plug-in setting (section "Corvane" of "kvoMusic.ini").
  void Setting(const std::string& key, const std::string& value);
  // The house's music disk: the tracks its playlists name.
  std::filesystem::path Music() const { return temp_ / "music"; }
  // An .m3u playlist of the playlist folder, its "/music/" tracks on the
  // house's music disk (OnMusicDisk).
  void Playlist(const std::string& file_name, const std::string& text);
  // The text of a playlist whose "/music/" tracks lie on the house's music
  // disk (test::OnMusicDisk).
  std::string OnMusicDisk(const std::string& text) const;
  // A playlist device Q<unit> for the playlist `name` (its file name without
  // the playlist type).
  void PlaylistDevice(int unit, const std::string& name);

  // ---- The programs.
  // Starts kvohost on a free port and waits until it listens.
  void StartHost();
  // Kills kvohost (SIGKILL: nothing of its shutdown runs).
  void KillHost();
  // SIGTERM: the host's shutdown runs. Its exit code.
  std::optional<int> StopHost();
  // kvohost runs as a terminal's job does, in a process group of its own:
  // `signal` to its group (a terminal's Ctrl-C sends SIGINT so) or, without
  // `to_group`, to kvohost alone. Its exit code once it has ended, within
  // `within`; nothing while it still runs then.
  std::optional<int> SignalHost(int signal, bool to_group, std::chrono::milliseconds within);
  // Starts kvoMusicServer as MUSICPC, on the port it had before (any free
  // one the first time), and lists it in the settings' RemoteServers.
  void StartServer();
  void KillServer();
  std::optional<int> StopServer();
  // MUSICPC goes down: its server and every player program on it die at
  // once (SIGKILL).
  void KillMusicComputer();
  // MUSICPC restarts: it goes down, then the server starts again.
  void RestartMusicComputer();
  // A second house on the same music computer: this house's remote players
  // are played by `other`'s server (started already), with its playlists
  // and its library. Before this house's host starts; `other` outlives it.
  void ShareMusicComputerOf(const RunningHouse& other);

  // ---- Driving it, as the host's pages do. Each fails the test on an
  // answer other than the page's own.
  void SetIO(const std::string& device_code, int value);
  void Button(const std::string& text);
  void Voice(const std::string& phrase);
  // The setup window opened and its Update pressed, with the form fields of
  // `fields` (URL-encoded "name=value" pairs joined by "&") changed: the
  // plug-in saves the settings and reads them again. True when it said so.
  bool SetupUpdate(const std::string& fields = "");
  // The setup window opened and `event` (a button's, "aFromFiles_Click")
  // sent from it: the window's page that answers.
  std::string SetupEvent(const std::string& event, const std::string& fields = "");

  // ---- What it shows.
  // Every device's string, by device code.
  std::map<std::string, std::string> DeviceStrings();
  std::string DeviceString(const std::string& device_code);
  // Waits until the device shows `expected`; false when it does not within
  // the time.
  bool WaitForDevice(const std::string& device_code, const std::string& expected,
                     std::chrono::milliseconds timeout = std::chrono::seconds(30));
  // Waits until the device shows a string `accepts` takes.
  bool WaitForDevice(const std::string& device_code, const std::function<bool(const std::string&)>& accepts,
                     std::chrono::milliseconds timeout = std::chrono::seconds(30));
  // The port kvohost listens on.
  unsigned short HostPort() const noexcept { return host_port_; }
  std::string HostLog() const;
  std::string ServerLog() const;

  // The running stand-ins of this house's Winamp and jukebox programs.
  std::vector<pid_t> WinampsRunning() const;
  std::vector<pid_t> JukeboxesRunning() const;

 private:
  void WriteSettings();
  std::string Get(const std::string& target, int expected_status);

  TempFolder temp_;
  std::map<std::string, std::string> settings_;
  std::string devices_;  // sections of the host's tables file
  std::optional<Process> host_;
  unsigned short host_port_ = 0;
  std::optional<Process> server_;
  unsigned short server_port_ = 0;
};

}  // namespace kvo::test
