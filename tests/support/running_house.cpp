/*
 * Lays out a temporary folder tree for one house, runs the kvohost and kvoMusicServer binaries on
 * it, and drives and watches the host over HTTP. Settings and devices gather in memory and are
 * written out at the first StartHost. The server's port goes into those settings, so StartServer
 * or ShareMusicComputerOf has to come before it. The player programs are not children of this
 * class, so they are found and killed by the path they run under, which lies in this house's own
 * folder.
 */
#include "support/running_house.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "support/eventually.h"
#include "support/files.h"
#include "support/http_get.h"

namespace kvo::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

std::string UrlEncode(const std::string& text) {
  static const char* const kHex = "0123456789ABCDEF";
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // isalnum needs the unsigned value, as a negative char is outside its range. These characters
    // stay as they are; a "/" (0x2F) becomes "%2F".
    if (std::isalnum(byte) != 0 || c == '-' || c == '_' || c == '.' || c == '~') {
      out += c;
    } else {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    }
  }
  return out;
}

// The JSON string that starts at `at` (at its opening quote), unescaped as
// the host's device list escapes; `at` ends after its closing quote.
std::string JsonStringAt(const std::string& json, std::size_t& at) {
  std::string text;
  for (++at; at < json.size() && json[at] != '"'; ++at) {
    // A backslash that ends the text has nothing to escape and is kept as it is.
    if (json[at] != '\\' || at + 1 >= json.size()) {
      text += json[at];
      continue;
    }
    const char escaped = json[++at];
    switch (escaped) {
      case 'n': text += '\n'; break;
      case 'r': text += '\r'; break;
      case 't': text += '\t'; break;
      case 'u':
        text += static_cast<char>(std::stoi(json.substr(at + 1, 4), nullptr, 16));
        at += 4;
        break;
      // An escaped quote, backslash or slash stands for itself.
      default: text += escaped;
    }
  }
  ++at;
  return text;
}

// The string member `name` of the JSON object on one line; empty when absent.
std::string Member(const std::string& line, const std::string& name) {
  std::size_t at = line.find("\"" + name + "\":\"");
  if (at == std::string::npos) return {};
  // The three extra characters are the two quotes around the name and the colon, which puts `at`
  // on the value's opening quote: for "code" that is 7 characters on. The match relies on there
  // being no space after the colon.
  at += name.size() + 3;
  return JsonStringAt(line, at);
}

}  // namespace

RunningHouse::RunningHouse(const std::string& name) : temp_(name) {
  fs::create_directories(Playlists());
  fs::create_directories(temp_ / "windows");
  fs::create_directories(ServerHome() / "windows");
  fs::create_directories(WinampProgram().parent_path());
  fs::create_symlink(fs::path(KVO_BIN_DIR) / "winamp-standin", WinampProgram());
  fs::create_directories(JukeboxProgram().parent_path());
  fs::create_symlink(fs::path(KVO_BIN_DIR) / "jukebox-standin", JukeboxProgram());
  settings_ = {{"PlayListPath2", Playlists().native() + "/"}, {"AutoShuffle", "0"}, {"PollForStateChangeTime", "2"}};
  devices_ = "[Device 1000]\nf.Name=s:Any Player\nf.hc=s:Q\nf.dc=s:1\nf.interface=s:kvoMusic\n";
}

RunningHouse::~RunningHouse() {
  // The programs are ended here, while temp_ and the files they use still exist; members are
  // destroyed only after this body.
  if (host_) StopHost();
  if (server_) StopServer();
  // Stand-ins that outlived their starter (one killed, say).
  for (const pid_t winamp : WinampsRunning()) ::kill(winamp, SIGKILL);
  for (const pid_t jukebox : JukeboxesRunning()) ::kill(jukebox, SIGKILL);
}

std::string RunningHouse::OnRemoteComputer(const fs::path& path) { return "//" + std::string(kRemoteComputer) + path.native(); }

namespace {

// `program` runs the stand-in `standin` under the program's own name (its
// argv[0]: it is found running by that name), after `delay`; `first_only`:
// at its first start only.
void SlowStart(const fs::path& program, const char* standin, std::chrono::milliseconds delay, bool first_only) {
  fs::remove(program);
  // The shell's sleep gets decimal seconds: 1500 ms is written as "1.500000".
  const std::chrono::duration<double> seconds = delay;
  // (Its output not the program's: a sleep left behind by a program ended holds no pipe open.)
  const std::string sleep = "sleep " + std::to_string(seconds.count()) + " </dev/null >/dev/null 2>&1\n";
  const std::string started = (program.parent_path() / "started-once").native();
  WriteFile(program, "#!/bin/bash\n" +
                         (first_only ? "if [ ! -e '" + started + "' ]; then touch '" + started + "'; " + sleep + "fi\n"
                                     : sleep) +
                         "printf '%s\\n' \"$*\" >> '" + (program.parent_path() / "slow-starts-run").native() + "'\n" +
                         "exec -a \"$0\" " + (fs::path(KVO_BIN_DIR) / standin).native() + " \"$@\"\n");
  // A newly written file is not executable, so the owner's right to run it is added to the rights
  // it has.
  fs::permissions(program, fs::perms::owner_exec, fs::perm_options::add);
}

}  // namespace

void RunningHouse::SlowWinampStart(std::chrono::milliseconds delay, bool first_only) {
  // (Its folder keeps winamp.m3u.)
  SlowStart(WinampProgram(), "winamp-standin", delay, first_only);
}

void RunningHouse::SlowJukeboxStart(std::chrono::milliseconds delay) {
  SlowStart(JukeboxProgram(), "jukebox-standin", delay, false);
}

std::string RunningHouse::SlowStartsRun(const fs::path& program) const {
  // Before any slowed program has gone on to run there is no file, and the result is an empty
  // string.
  std::ifstream file(program.parent_path() / "slow-starts-run");
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void RunningHouse::Setting(const std::string& key, const std::string& value) { settings_[key] = value; }

void RunningHouse::Playlist(const std::string& file_name, const std::string& text) {
  WriteFile(Playlists() / file_name, OnMusicDisk(text));
}

std::string RunningHouse::OnMusicDisk(const std::string& text) const { return test::OnMusicDisk(text, Music()); }

void RunningHouse::PlaylistDevice(int unit, const std::string& name) {
  // Unit 3 gives the section "[Device 1003]" with code 3, which is device Q3. The first device
  // holds 1000, so units from 1 up do not collide with it.
  devices_ += "[Device " + std::to_string(1000 + unit) + "]\nf.Name=s:" + name + "\nf.hc=s:Q\nf.dc=s:" +
              std::to_string(unit) + "\nf.interface=s:kvoMusic\n";
}

void RunningHouse::WriteSettings() {
  std::string ini = "[Corvane]\n";
  for (const auto& [key, value] : settings_) ini += key + "=" + value + "\n";
  // The port is 0 until StartServer or ShareMusicComputerOf has set it; a house without a music
  // computer gets no RemoteServers section.
  if (server_port_ != 0) {
    ini += "[RemoteServers]\n" + std::string(kRemoteComputer) + "=127.0.0.1:" + std::to_string(server_port_) + "\n";
  }
  WriteFile(Home() / "Config" / "kvoMusic.ini", ini);
  WriteFile(Home() / "Data" / "hostdata.ini", devices_);
}

void RunningHouse::StartHost() {
  ASSERT_FALSE(host_) << "kvohost runs already";
  // The first start finds the house as the test wrote it; later ones find
  // what the host and the plug-in kept.
  if (!fs::exists(Home() / "Data" / "hostdata.ini")) WriteSettings();
  ::setenv("KVO_WINDOWS_DIR", (temp_ / "windows").c_str(), 1);
  // The child takes its environment at the spawn, so the variable is set just around it and does
  // not reach programs started later. Port 0 lets the system choose a free one, which is then read
  // from the first output line.
  host_.emplace(fs::path(KVO_BIN_DIR) / "kvohost", std::vector<std::string>{"--home", Home().native(), "--port", "0"},
                ProcessOptions{.capture_stderr = false, .own_process_group = true});
  ::unsetenv("KVO_WINDOWS_DIR");
  host_port_ = host_->WaitListening(60s);
  // On failure host_ stays set, so the destructor still stops the program.
  ASSERT_NE(host_port_, 0) << host_->FirstLine();
}

void RunningHouse::KillHost() {
  ASSERT_TRUE(host_);
  host_->Signal(SIGKILL);
  // The wait reaps the child, so the reset that follows has nothing left to signal.
  host_->Wait(20s);
  host_.reset();
}

std::optional<int> RunningHouse::StopHost() {
  if (!host_) return std::nullopt;
  // If the host is still running after 30 seconds the result is empty, and the reset ends it
  // through Process's destructor, by SIGKILL if need be.
  const std::optional<int> code = host_->Terminate(30s);
  host_.reset();
  return code;
}

std::optional<int> RunningHouse::SignalHost(int signal, bool to_group, std::chrono::milliseconds within) {
  if (!host_) return std::nullopt;
  to_group ? host_->SignalGroup(signal) : host_->Signal(signal);
  const std::optional<int> code = host_->Wait(within);
  // A host that has not ended is kept, so the test can signal it again or stop it.
  if (code) host_.reset();
  return code;
}

void RunningHouse::StartServer() {
  ASSERT_FALSE(server_) << "kvoMusicServer runs already";
  // The port is written to the settings only at the host's first start, so a server first started
  // after that would be unknown to it. A restart is fine, as the port is the same.
  ASSERT_TRUE(server_port_ != 0 || !host_) << "the first server starts before the host, which reads its port";
  // The programs the server starts find MUSICPC's windows and registry.
  ::setenv("KVO_WINDOWS_DIR", (ServerHome() / "windows").c_str(), 1);
  ::setenv("KVO_HOME", ServerHome().c_str(), 1);
  // server_port_ is 0 the first time, for any free port; after that it holds the earlier port,
  // where the host expects the server.
  server_.emplace(fs::path(KVO_BIN_DIR) / "kvoMusicServer",
                  std::vector<std::string>{"--port", std::to_string(server_port_), "--bind", "127.0.0.1", "--log",
                                           (temp_ / "server.txt").native(), "--computer-name", kRemoteComputer,
                                           "--home", ServerHome().native()},
                  ProcessOptions{.capture_stderr = false});
  ::unsetenv("KVO_WINDOWS_DIR");
  ::unsetenv("KVO_HOME");
  const unsigned short port = server_->WaitListening(30s);
  ASSERT_NE(port, 0) << server_->FirstLine();
  // Stored only once the server listens, so a failed restart does not lose the port.
  server_port_ = port;
}

void RunningHouse::KillServer() {
  ASSERT_TRUE(server_);
  server_->Signal(SIGKILL);
  server_->Wait(20s);
  server_.reset();
}

void RunningHouse::RestartMusicComputer() {
  KillMusicComputer();
  StartServer();
}

void RunningHouse::KillMusicComputer() {
  KillServer();
  // The server is dead by now and cannot start further players behind this loop.
  for (const pid_t winamp : WinampsRunning()) ::kill(winamp, SIGKILL);
  for (const pid_t jukebox : JukeboxesRunning()) ::kill(jukebox, SIGKILL);
  // The players are not this process's children and cannot be waited for, so their end is seen by
  // looking through the process list until they are gone.
  EXPECT_TRUE(Eventually([&] { return WinampsRunning().empty() && JukeboxesRunning().empty(); }, 10s, 20ms))
      << "the music computer's player programs outlived it";
}

void RunningHouse::ShareMusicComputerOf(const RunningHouse& other) {
  ASSERT_FALSE(host_) << "the host reads its settings at its start";
  ASSERT_NE(other.server_port_, 0) << "the other house's server runs";
  // Only the port is taken over. server_ stays empty, so this house never stops the other's
  // server, yet WriteSettings still lists it.
  server_port_ = other.server_port_;
  // The same configuration as the other house's: the server keeps its players.
  Setting("PlayListPath2", other.Playlists().native() + "/");
  const auto database = other.settings_.find("Vazodo_CDJ_DB");
  // If the other house has no such setting, the path inside its Home() is written out, so that
  // this house does not name a library in its own folder.
  Setting("Vazodo_CDJ_DB", database != other.settings_.end() ? database->second
                                                             : (other.Home() / "Data" / "kvoMusic" / "kvoMusic.mdb").native());
}

std::optional<int> RunningHouse::StopServer() {
  if (!server_) return std::nullopt;
  const std::optional<int> code = server_->Terminate(30s);
  server_.reset();
  return code;
}

std::string RunningHouse::Get(const std::string& target, int expected_status) {
  const HttpReply reply = HttpGet(host_port_, target);
  // A wrong status fails the test but does not stop it, and the body is still returned. Device
  // commands and buttons are answered with a redirect (303), a voice phrase with a page (200).
  EXPECT_EQ(reply.status, expected_status) << target << "\n"
                                           << reply.body;
  return reply.body;
}

void RunningHouse::SetIO(const std::string& device_code, int value) {
  Get("/hs/setio?dc=" + UrlEncode(device_code) + "&cmd=19&value=" + std::to_string(value), 303);
}

void RunningHouse::Button(const std::string& text) { Get("/hs/button?text=" + UrlEncode(text), 303); }

void RunningHouse::Voice(const std::string& phrase) { Get("/hs/voice?text=" + UrlEncode(phrase), 200); }

bool RunningHouse::SetupUpdate(const std::string& fields) {
  // The sentence must match the page's text exactly. A setup window that could not be read gives
  // an empty answer, and so false.
  return SetupEvent("aUpdate_Click", fields).find("The settings were saved and the plug-in has read them again.") !=
         std::string::npos;
}

std::string RunningHouse::SetupEvent(const std::string& event, const std::string& fields) {
  HttpConnection setup(host_port_);
  const HttpReply window = setup.Get("/kvoMusic/setup");
  const std::string mark = "name=\"token\" value=\"";
  const std::size_t at = window.body.find(mark);
  if (window.status != 200 || at == std::string::npos) return {};
  // The token is the 32 characters after the mark, sent back over the connection that fetched it.
  // With the field "AutoShuffle=1" the form reads "token=...&AutoShuffle=1&event=aUpdate_Click";
  // without fields no stray "&" is left.
  setup.Send("/kvoMusic/setup", "token=" + window.body.substr(at + mark.size(), 32) +
                                    (fields.empty() ? "" : "&" + fields) + "&event=" + event);
  return setup.Receive().body;
}

std::map<std::string, std::string> RunningHouse::DeviceStrings() {
  std::map<std::string, std::string> strings;
  // This relies on the list having one device on each line. Lines without a code, such as
  // brackets, are skipped.
  for (const std::string& line : SplitLines(Get("/hs/devices.json", 200))) {
    const std::string code = Member(line, "code");
    if (!code.empty()) strings[code] = Member(line, "string");
  }
  return strings;
}

std::string RunningHouse::DeviceString(const std::string& device_code) {
  const std::map<std::string, std::string> strings = DeviceStrings();
  const auto found = strings.find(device_code);
  // An unknown device gives the same empty string as a device that shows nothing, so waiting for
  // "" cannot tell the two apart.
  return found != strings.end() ? found->second : std::string();
}

bool RunningHouse::WaitForDevice(const std::string& device_code, const std::string& expected,
                                 std::chrono::milliseconds timeout) {
  return WaitForDevice(
      device_code, [&](const std::string& shown) { return shown == expected; }, timeout);
}

bool RunningHouse::WaitForDevice(const std::string& device_code,
                                 const std::function<bool(const std::string&)>& accepts,
                                 std::chrono::milliseconds timeout) {
  // Each try reads the whole device list afresh, and a bad reply along the way fails the test
  // through Get even if a later try succeeds.
  return Eventually([&] { return accepts(DeviceString(device_code)); }, timeout, 100ms);
}

std::string RunningHouse::HostLog() const { return ReadFile(Home() / "Logs" / "host.log"); }

std::string RunningHouse::ServerLog() const { return ReadFile(temp_ / "server.txt"); }

std::vector<pid_t> RunningHouse::WinampsRunning() const { return ProcessesOf(WinampProgram()); }

std::vector<pid_t> RunningHouse::JukeboxesRunning() const { return ProcessesOf(JukeboxProgram()); }

}  // namespace kvo::test
