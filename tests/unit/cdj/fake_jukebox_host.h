#pragma once

// A jukebox host for tests: records device writes, speech, log lines and host
// calls; its control is a recording fake; its start-up timer is a flag.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/variant.h"
#include "common/vb.h"
#include "platform/script/script_host_object.h"
#include "platform/slinke/fake_slinke.h"
#include "players/cdj/jukebox_host.h"
#include "players/cdj/jukebox_link.h"

namespace kvo::cdj::test {

// The host object of %HSCMD: and %HSPROP:: records calls, answers "<member>(<args>)".
class RecordingHostObject final : public script::ScriptHostObject {
 public:
  std::vector<std::string> calls;
  Variant Call(std::string_view member, const std::vector<Variant>& arguments) override {
    std::string call = std::string(member) + "(";
    for (const Variant& argument : arguments) call += ToText(argument);
    call += ")";
    calls.push_back(call);
    if (member == "Missing") throw std::runtime_error("no such member");
    return Variant(call);
  }
};

// A control that hands every call to a fake kept elsewhere.
class Forwarding final : public slinke::SlinkeControl {
 public:
  explicit Forwarding(slinke::FakeSlinke& target) : target_(target) {}
  void Initialize() override { target_.Initialize(); }
  void SetProperty2(std::int32_t value) override { target_.SetProperty2(value); }
  void DefineDevice(const std::string& n, const std::string& o, std::int32_t a, std::int32_t b, std::int32_t c) override {
    target_.DefineDevice(n, o, a, b, c);
  }
  void AddDevice(const std::string& f, const std::string& s, std::int32_t a, std::int32_t b, std::int32_t c) override {
    target_.AddDevice(f, s, a, b, c);
  }
  std::int32_t Send(const std::string& command) override { return target_.Send(command); }
  void Notify(const std::string& device, const std::string& option) override { target_.Notify(device, option); }
  void Close() override { target_.Close(); }
  void SetNotificationHandler(slinke::NotificationHandler handler) override {
    target_.SetNotificationHandler(std::move(handler));
  }
  void SetLinkEndedHandler(slinke::LinkEndedHandler handler) override { target_.SetLinkEndedHandler(std::move(handler)); }

 private:
  slinke::FakeSlinke& target_;
};

class FakeJukeboxHost final : public JukeboxHost {
 public:
  JukeboxSettings settings;
  slinke::FakeSlinke* control = nullptr;  // the control last opened
  bool load_timeout = false;
  std::vector<std::string> log;                             // "message" or "message | error"
  std::vector<std::pair<std::string, std::string>> writes;  // device strings in order
  std::map<std::string, int> status;                        // device status: 2 on, 3 off
  std::vector<std::string> spoken;
  std::vector<std::string> variables;  // "create X", "save X=Y", "delete X"
  std::vector<std::string> covers;     // "file|caption"
  std::vector<std::string> toggles;
  RecordingHostObject host_object;
  std::vector<std::unique_ptr<slinke::FakeSlinke>> controls;
  std::optional<std::string> refuse;  // why no control can be made, while set
  bool program_runs = true;           // the jukebox program's window is open

  FakeJukeboxHost() {
    settings.gPopulateTTFDevices = true;
    settings.gHouseCode = "Q";
    settings.gAppPath = "/hs";
    settings.coverPath = "/covers/";
    settings.roles = RoleDevices{"z9", "z10", "z11", "z12", "z13", "z14", "z15", "z16",
                                 "z17", "z18", "z59", "z60", "z61", "z62", "z63", "z64"};
  }

  JukeboxSettings Settings() override { return settings; }
  // The control the link holds stands for a fake the host keeps, so that its
  // calls can be read after the link released it.
  std::unique_ptr<slinke::SlinkeControl> OpenControl() override {
    if (refuse) throw std::runtime_error(*refuse);
    controls.push_back(std::make_unique<slinke::FakeSlinke>());
    control = controls.back().get();
    return std::make_unique<Forwarding>(*control);
  }
  std::string LinkName() override { return "/run/slinke.sock"; }
  bool JukeboxProgramRuns() override { return program_runs; }
  bool LoadTimeoutEnabled() override { return load_timeout; }
  void StartLoadTimeout() override { load_timeout = true; }
  void StopLoadTimeout() override { load_timeout = false; }
  void WriteLog(std::string_view, std::string_view message) override { log.emplace_back(message); }
  void LogError(std::string_view message, const std::exception& error) override {
    log.push_back(std::string(message) + " | " + error.what());
  }
  void SetDeviceString(const std::string& code, const std::string& text) override { writes.emplace_back(code, text); }
  void SetDeviceStatus(const std::string& code, int value) override { status[code] = value; }
  bool IsON(const std::string& code) override { return status.contains(code) && status[code] == 2; }
  void speak(const std::string& text) override { spoken.push_back(text); }
  void CreateVar(std::string_view name) override { variables.push_back("create " + std::string(name)); }
  void SaveVar(std::string_view name, const std::string& value) override {
    variables.push_back("save " + std::string(name) + "=" + value);
  }
  void DeleteVar(std::string_view name) override { variables.push_back("delete " + std::string(name)); }
  script::ScriptHostObject* HostObject() override { return &host_object; }
  std::string PlayerDeviceCode(int slot, bool playlist_status) override {
    return settings.gHouseCode.empty() ? "" : settings.gHouseCode + std::to_string(2 * slot + (playlist_status ? 4 : 3));
  }
  void UpdateCompositeStatus(const std::string& code, int value) override { status[code] = value; }
  void ToggleDevice(const std::string& code) override {
    toggles.push_back(code);
    status[code] = IsON(code) ? 3 : 2;
  }
  std::string GetLibraryLyrics(const std::string& track, const std::string& cdjid) override {
    return "lyrics of " + cdjid + " " + track;
  }
  std::string CleanUpCover(std::string_view text) override {
    std::string cleaned;
    for (const char c : text)
      if (c != ' ') cleaned += c;
    return cleaned;
  }
  std::string GetRandomSplash() override { return "/splash/s1.jpg"; }
  void ResizeCover(const std::string& file, const std::string& caption) override {
    covers.push_back(file + "|" + caption);
  }

  // The texts written to one device, in order.
  std::vector<std::string> WritesTo(const std::string& code) const {
    std::vector<std::string> texts;
    for (const auto& [device, text] : writes)
      if (device == code) texts.push_back(text);
    return texts;
  }
  std::vector<std::string> Sent() const { return control ? control->Sent() : std::vector<std::string>{}; }
  void ClearRecords() {
    writes.clear();
    log.clear();
    spoken.clear();
    if (control) control->calls.clear();
  }
};

// A link on a fake host, set up.
struct LinkFixture {
  FakeJukeboxHost host;
  bool initialized = false;
  JukeboxLink link{host, initialized};

  LinkFixture() {
    link.EnsureInitialized();
    host.ClearRecords();
  }
  // Raises notifications through the control's event, as the jukebox does.
  void Notify(std::initializer_list<std::string> texts) {
    for (const std::string& text : texts) host.control->Raise(text);
  }
};

}  // namespace kvo::cdj::test
