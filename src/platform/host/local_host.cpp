/*
 * Serves the host's scripting calls (settings, log, devices, events, variables, voice) out of one
 * home folder. Device and event calls look a record up in the shared HostTables, and objects
 * handed out carry a reference number instead of a pointer to the record. A change to the tables
 * reports through their change hook, which either posts a save to the event loop or starts a delay
 * timer, and both end in SaveTablesLogged. Log lines and voice commands go to the registered
 * listeners as tasks on the same loop. Those tasks hold a shared cell with the host's address,
 * which the destructor sets to null, so a task that runs later does nothing.
 */
#include "platform/host/local_host.h"

#include <algorithm>
#include <stdexcept>

#include "common/event_loop.h"
#include "common/local_time.h"
#include "common/vb.h"
#include "common/vb_error.h"
#include "platform/host/plugin_data_folder.h"
#include "platform/host/sun_times.h"
#include "platform/host/table_objects.h"
#include "platform/ini/ini_file.h"
#include "platform/process/child_process.h"

namespace kvo::host {
namespace {

// Device values are written at most this often; a crash loses at most this
// much of them. Creations and deletions are written at once.
constexpr std::chrono::milliseconds kValueSaveDelay{1000};

// Throws when the path is not a directory afterwards. The second test covers a path that is taken
// by something else although no error was reported, and then the message says "not a folder".
void CreateFolder(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error || !std::filesystem::is_directory(folder)) {
    throw std::runtime_error("cannot create the folder " + folder.string() + ": " +
                             (error ? error.message() : std::string("not a folder")));
  }
}

// Runs inside the initialiser of home_, because the settings, the log and the tables use these
// folders as soon as they are constructed. Members are initialised in the order of their
// declaration, so home_ has to be declared ahead of them.
std::filesystem::path PrepareHome(std::filesystem::path home) {
  for (const char* sub : {"Config", "Data", "Logs"}) CreateFolder(home / sub);
  return home;
}

}  // namespace

LocalHost::LocalHost(std::filesystem::path home, EventLoop& loop) : LocalHost(std::move(home), loop, Options{}) {}

LocalHost::LocalHost(std::filesystem::path home, EventLoop& loop, Options options)
    : home_(PrepareHome(std::move(home))),
      loop_(loop),
      settings_(home_, ini::Notifications::kTaken, &loop.Watches()),
      log_(home_ / "Logs" / "host.log", options.echo_log_to_stderr, options.log_max_bytes),
      refusals_(
          loop, [this](std::string_view source, std::string_view message) { writelog(source, message); },
          options.refusal_period),
      tables_(std::make_shared<HostTables>(home_ / "Data" / "hostdata.ini")),
      save_timer_(loop, [this] { SaveTablesLogged(); }),
      alive_(std::make_shared<LocalHost*>(this)) {
  // Two speeds of saving: a created or deleted object is saved on a coming turn of the loop, a
  // changed value waits for the timer. The timer is only started when it is not running, so
  // further changes do not push the save back: with changes at 0, 400 and 900 ms, one save at
  // about 1000 ms covers all three.
  tables_->SetChangeHook([this](HostTables::Change change) {
    if (change == HostTables::Change::Structure) {
      ScheduleSave();
    } else if (!save_timer_.Enabled()) {
      save_timer_.SetEnabled(true);
    }
  });
  save_timer_.SetInterval(kValueSaveDelay);
  save_timer_.SetEnabled(false);
  // What a host killed while saving left behind.
  for (const char* folder : {"Config", "Data"}) {
    for (const auto& file : ini::RemoveStaleTemporaries(home_ / folder)) {
      log_.Write("Host", "Removed the unfinished file " + file.string());
    }
  }
  // The tables were read in the initialiser list and could only collect their problems there; they
  // are passed on to the log here.
  for (const std::string& problem : tables_->LoadProblems()) log_.Write("Host", problem);
}

LocalHost::~LocalHost() {
  // The refusals come first because they report through writelog, which still needs a working
  // host. Clearing the cell behind alive_ then disarms the tasks already posted to the loop,
  // including those this writelog may just have added.
  refusals_.EndPeriod();
  *alive_ = nullptr;
  // The tables are shared with the device and event objects handed out, and the hook captures this
  // host, so it must be gone before the host is. The last save then writes changes that were still
  // waiting for the timer or for a posted save.
  tables_->SetChangeHook({});
  SaveTablesLogged();
}

// Lays out the larger folder tree, with the script, page and program folders; constructing a host
// creates only Config, Data and Logs.
void LocalHost::CreateHostFolder(const std::filesystem::path& home) {
  for (const char* sub : {"Config", "Data", kPluginDataFolder, "Scripts", "Scripts/kvoMusic", "html", "Logs",
                          "bin/kvoMusic"}) {
    CreateFolder(home / sub);
  }
}

void LocalHost::ScheduleSave() {
  // Further changes join the save already posted: ten devices created in one call lead to one
  // write of the file, not ten.
  if (save_pending_) return;
  save_pending_ = true;
  loop_.Post([alive = alive_] {
    // The lambda holds the shared cell and not this, because the loop may run it after the host is
    // destroyed.
    LocalHost* host = *alive;
    if (host == nullptr) return;
    // Cleared before saving, so that a change from here on can post a save of its own.
    host->save_pending_ = false;
    host->SaveTablesLogged();
  });
}

void LocalHost::SaveTablesLogged() noexcept {
  // This save covers whatever the timer was waiting for. With the timer stopped, the next value
  // change starts a new delay, also after a failed save.
  save_timer_.SetEnabled(false);
  try {
    tables_->Save();
  } catch (const std::exception& error) {
    // Written straight to the log file, so listeners are not told of a failed save.
    log_.Write("Host", std::string("Cannot save the device tables: ") + error.what());
  }
}

// For callers that must know the outcome: unlike SaveTablesLogged, it lets the exception of a
// failed save through.
void LocalHost::SaveTables() {
  save_timer_.SetEnabled(false);
  tables_->Save();
}

void LocalHost::RecordPlugin(std::string_view name) { settings_.RecordPlugin(name); }

void LocalHost::AddPlugin(std::shared_ptr<PluginObject> plugin) {
  // The record tells other programs which plug-ins the host loads; the
  // plug-in runs without it.
  try {
    RecordPlugin(plugin->Name());
  } catch (const std::exception& error) {
    // A failure is logged and not passed on, and the plug-in is added below all the same.
    writelog("Host", "Cannot record the plug-in " + plugin->Name() + " in settings.ini: " + error.what());
  }
  plugin_objects_.push_back(std::move(plugin));
}

// --- Settings.

std::string LocalHost::GetINISetting(std::string_view section, std::string_view key, std::string_view default_value,
                                     std::string_view file) {
  return settings_.GetINISetting(section, key, default_value, file);
}

void LocalHost::SaveINISetting(std::string_view section, std::string_view key, std::string_view value,
                               std::string_view file) {
  settings_.SaveINISetting(section, key, value, file);
}

std::string LocalHost::GetINISection(std::string_view section, std::string_view file) {
  return settings_.GetINISection(section, file);
}

// --- Log, identity.

void LocalHost::writelog(std::string_view source, std::string_view message) {
  // The file gets the line at once; listeners whose mask includes the log type get the type, time,
  // source and message later, from the loop.
  log_.Write(source, message);
  NotifyListeners(kEventTypeLog, {Variant(kEventTypeLog), Variant(HostLogFile::Now()), Variant(source),
                                  Variant(message)});
}

void LocalHost::LogRefusal(std::string_view what, std::string_view address, std::string_view reason) {
  // The text comes back through the writelog callback given to refusals_ in the constructor, so
  // listeners can see it too.
  refusals_.Refused("Host", what, address, reason);
}

std::string LocalHost::Version() { return settings_.Version(); }

std::string LocalHost::GetAppPath() { return home_.string(); }

std::vector<std::string> LocalHost::GetPlugins() { return settings_.GetPlugins(); }

// --- Devices.

DeviceRecord& LocalHost::RequireDevice(std::int32_t ref) {
  if (DeviceRecord* device = tables_->DeviceByRef(ref)) return *device;
  throw VbError(kErrInvalidCall, "No device with reference " + std::to_string(ref));
}

std::shared_ptr<HostDevice> LocalHost::GetDeviceByRef(std::int32_t ref) {
  // Called only for its exception on an unknown reference. The record it returns is not kept,
  // since records live in a vector and may move when a device is created or deleted; the object is
  // given the reference number instead.
  RequireDevice(ref);
  return std::make_shared<TableObject>(tables_, TableObject::Kind::Device, ref);
}

std::int32_t LocalHost::NewDeviceRef(std::string_view name) { return tables_->NewDevice(name).ref; }

// Gives the reference number, while DeviceExists gives the 1-based position; both answer -1 for an
// unknown code.
std::int32_t LocalHost::DeviceExistsRef(std::string_view code) {
  const DeviceRecord* device = tables_->DeviceByCode(code);
  return device == nullptr ? -1 : device->ref;
}

std::shared_ptr<HostEnumerator> LocalHost::GetDeviceEnumerator() {
  return std::make_shared<TableEnumerator>(tables_, TableObject::Kind::Device);
}

std::shared_ptr<HostEnumerator> LocalHost::GetEventEnumerator() {
  return std::make_shared<TableEnumerator>(tables_, TableObject::Kind::Event);
}

std::shared_ptr<HostEvent> LocalHost::NewEventEx(std::string_view name) {
  return std::make_shared<TableObject>(tables_, TableObject::Kind::Event, tables_->NewEvent(name).ref);
}

std::shared_ptr<HostDevice> LocalHost::GetDevice(std::int16_t index) {
  const DeviceRecord* device = tables_->DeviceByIndex(index);
  if (device == nullptr) throw VbError(kErrSubscript, "No device at index " + std::to_string(index));
  return std::make_shared<TableObject>(tables_, TableObject::Kind::Device, device->ref);
}

// Returns a position, not a reference. Positions shift when an earlier device is deleted: the
// device at 3 is then found at 2, while its reference stays the same.
std::int32_t LocalHost::NewDevice(std::string_view name) {
  return tables_->IndexOfDevice(tables_->NewDevice(name).ref);
}

std::int32_t LocalHost::DeviceExists(std::string_view code) {
  const DeviceRecord* device = tables_->DeviceByCode(code);
  return device == nullptr ? -1 : tables_->IndexOfDevice(device->ref);
}

// The list is fixed at the time of the call; a device created later is not in it.
std::vector<std::shared_ptr<HostDevice>> LocalHost::GetDeviceList() {
  std::vector<std::shared_ptr<HostDevice>> list;
  for (const DeviceRecord& device : tables_->Devices()) {
    list.push_back(std::make_shared<TableObject>(tables_, TableObject::Kind::Device, device.ref));
  }
  return list;
}

std::vector<std::shared_ptr<HostEvent>> LocalHost::GetEventList() {
  std::vector<std::shared_ptr<HostEvent>> list;
  for (const EventRecord& event : tables_->Events()) {
    list.push_back(std::make_shared<TableObject>(tables_, TableObject::Kind::Event, event.ref));
  }
  return list;
}

std::int32_t LocalHost::NewEvent(std::string_view name) {
  return tables_->IndexOfEvent(tables_->NewEvent(name).ref);
}

std::shared_ptr<HostEvent> LocalHost::GetEvent(std::int16_t index) {
  const EventRecord* event = tables_->EventByIndex(index);
  if (event == nullptr) throw VbError(kErrSubscript, "No event at index " + std::to_string(index));
  return std::make_shared<TableObject>(tables_, TableObject::Kind::Event, event->ref);
}

std::int32_t LocalHost::DeviceCount() { return static_cast<std::int32_t>(tables_->Devices().size()); }

// The result of the tables is dropped, so the caller does not learn whether a device was deleted.
void LocalHost::DeleteDevice(std::int32_t ref) { tables_->DeleteDevice(ref); }

std::string LocalHost::GetDeviceCode(std::string_view full_name) {
  for (const DeviceRecord& device : tables_->Devices()) {
    const auto location = device.fields.find("location");
    const auto name = device.fields.find("Name");
    // The blank is there even when the location is missing, so a device with only the Name "Lamp"
    // is found as " Lamp". The first match in table order wins.
    const std::string full = (location == device.fields.end() ? std::string() : ToText(location->second)) + " " +
                             (name == device.fields.end() ? std::string() : ToText(name->second));
    if (EqualsNoCase(full, full_name)) return device.Code();
  }
  // An empty answer is ambiguous: a device that was found but has no house code gives one too.
  return {};
}

std::string LocalHost::DeviceString(std::string_view code) {
  const DeviceRecord* device = tables_->DeviceByCode(code);
  return device == nullptr ? std::string() : device->string;
}

void LocalHost::SetDeviceString(std::string_view code, std::string_view text) {
  // An unknown code is ignored, and an equal text does not count as a change, so repeating the
  // same string causes no save. The status, last change and value setters follow the same rule.
  if (DeviceRecord* device = tables_->DeviceByCode(code); device != nullptr && device->string != text) {
    device->string = std::string(text);
    tables_->Changed();
  }
}

void LocalHost::SetDeviceStatus(std::string_view code, std::int32_t status) {
  if (DeviceRecord* device = tables_->DeviceByCode(code); device != nullptr && device->status != status) {
    device->status = status;
    tables_->Changed();
  }
}

void LocalHost::SetDeviceLastChange(std::string_view code, double ole_date) {
  if (DeviceRecord* device = tables_->DeviceByCode(code); device != nullptr && device->last_change != ole_date) {
    device->last_change = ole_date;
    tables_->Changed();
  }
}

// Not the opposite of isOff: for an unknown code or a status other than 2 and 3, both are false.
bool LocalHost::IsON(std::string_view code) {
  const DeviceRecord* device = tables_->DeviceByCode(code);
  return device != nullptr && device->status == 2;
}

bool LocalHost::isOff(std::string_view code) {
  const DeviceRecord* device = tables_->DeviceByCode(code);
  return device != nullptr && device->status == 3;
}

double LocalHost::DeviceValue(std::string_view code) {
  const DeviceRecord* device = tables_->DeviceByCode(code);
  return device == nullptr ? 0 : device->value;
}

void LocalHost::DeviceValuesAdd(std::string_view code, std::string_view value_names, bool replace) {
  DeviceRecord* device = tables_->DeviceByCode(code);
  if (device == nullptr) return;
  auto added = ParseValueNames(value_names);
  // Copied so that the comparison at the end can tell whether anything really changed; adding
  // names that are already there causes no save.
  const auto before = device->value_names;
  if (replace) {
    // Taken over as parsed: a text without a valid item empties the list, and two names for one
    // value both stay.
    device->value_names = std::move(added);
  } else {
    // A value already named gets its new name; the rest are added.
    for (auto& item : added) {
      // The number is the key here. With Off=0 and On=100 present, adding Full=100 and Dim=50
      // gives Off=0, Full=100, Dim=50. Items appended earlier in this loop are searched too, so of
      // two new names for one value the later one stays.
      const auto same = std::find_if(device->value_names.begin(), device->value_names.end(),
                                     [&](const auto& existing) { return existing.second == item.second; });
      if (same != device->value_names.end()) {
        same->first = std::move(item.first);
      } else {
        device->value_names.push_back(std::move(item));
      }
    }
  }
  if (device->value_names != before) tables_->Changed();
}

// --- Events.

void LocalHost::RegisterEventCB(std::int32_t event_type, HostEventListener* listener) {
  if (listener == nullptr) return;
  for (Listener& existing : listeners_) {
    if (existing.listener == listener) {
      // A second registration replaces the mask and does not add to it: a listener that wants two
      // types must pass both bits in one call.
      existing.mask = event_type;
      return;
    }
  }
  listeners_.push_back({event_type, listener});
}

void LocalHost::NotifyListeners(std::int32_t type, std::vector<Variant> parms) {
  for (const Listener& entry : listeners_) {
    // The mask is tested when the event is raised, not at delivery, so a mask changed in between
    // does not affect an event already posted.
    if ((entry.mask & type) == 0) continue;
    // Delivered from the loop, never from inside the call that raised it, so
    // a listener that logs does not re-enter itself.
    loop_.Post([alive = alive_, listener = entry.listener, parms] {
      LocalHost* host = *alive;
      if (host == nullptr) return;
      // The listener may have been removed since the task was posted. Only the pointer is
      // compared, so it is not used before it is known to be registered still.
      const bool registered = std::any_of(host->listeners_.begin(), host->listeners_.end(),
                                          [&](const Listener& l) { return l.listener == listener; });
      if (registered) listener->HSEvent(parms);
    });
  }
}

void LocalHost::VoiceCommand(std::string phrase) {
  // Stored before any event runs, so that an action can already read the phrase through
  // LastVoiceCommand.
  last_voice_command_ = std::move(phrase);
  // Matches are collected first and run afterwards, because an action can call a plug-in that
  // creates events and so moves the records being walked. RunEvent looks each reference up again
  // and skips one that is gone.
  std::vector<std::int32_t> matching;
  for (const EventRecord& event : tables_->Events()) {
    const auto grammar = event.fields.find("vcmd");
    if (grammar != event.fields.end() && VoiceGrammarMatches(ToText(grammar->second), last_voice_command_)) {
      matching.push_back(event.ref);
    }
  }
  for (const std::int32_t ref : matching) RunEvent(ref);
  NotifyListeners(kEventTypeVoice, {Variant(kEventTypeVoice), Variant(last_voice_command_)});
}

// Tries the actions in a fixed order: a plug-in call in "scripts", then another event named in
// "events", and otherwise just a line in the log.
void LocalHost::RunEvent(std::int32_t ref) {
  const EventRecord* event = tables_->EventByRef(ref);
  if (event == nullptr) return;
  const auto field = [&](const char* name) {
    const auto found = event->fields.find(name);
    return found == event->fields.end() ? std::string() : ToText(found->second);
  };
  // Copies of the texts, so they do not depend on the record once other code is called.
  const std::string name = field("Name");
  const std::string script = field("scripts");
  std::string plugin;
  std::string member;
  if (ParsePluginCallAction(script, plugin, member)) {
    // Without a plugin_call_ handler the action ends here silently; it does not fall through to
    // the log line.
    if (plugin_call_) plugin_call_(plugin, member);
    return;
  }
  if (const std::string chained = field("events"); !chained.empty()) {
    for (const EventRecord& other : tables_->Events()) {
      const auto other_name = other.fields.find("Name");
      // Names are compared without case and the event itself is left out. When no other event has
      // the name, the code goes on to the log line below.
      if (other.ref != ref && other_name != other.fields.end() && EqualsNoCase(ToText(other_name->second), chained)) {
        RunEvent(other.ref);
        // Only the first event of that name runs. Leaving at once also matters because the called
        // action may have changed the table this loop walks.
        return;
      }
    }
  }
  writelog("Event", "Event " + name + ": the stand-in host does not run this action");
}

namespace {

// The words of a text, lower case, blanks collapsed.
std::string NormalisedWords(std::string_view text) {
  // For example "  Turn   ON " becomes "turn on". Grammar and phrase both pass through here, which
  // lets MatchesFrom compare them exactly and expect single blanks.
  std::string words;
  for (const std::string& word : Split(ToLowerAscii(text), " ")) {
    if (Trim(word).empty()) continue;
    if (!words.empty()) words += ' ';
    words += std::string(Trim(word));
  }
  return words;
}

// True when `phrase` is one alternative of groups[index], a blank, and what
// the later groups make of the rest.
bool MatchesFrom(const std::vector<std::vector<std::string>>& groups, std::size_t index, std::string_view phrase) {
  // Words left over after the last group make the match fail.
  if (index == groups.size()) return phrase.empty();
  for (const std::string& alternative : groups[index]) {
    // An empty alternative is passed over, so "(please|)" does not make a group optional.
    if (alternative.empty() || phrase.substr(0, alternative.size()) != alternative) continue;
    std::string_view rest = phrase.substr(alternative.size());
    // The alternative must end at a word's end: "light" does not match the start of "lights".
    if (!rest.empty() && rest.front() != ' ') continue;
    if (!rest.empty()) rest.remove_prefix(1);
    // When the rest fails, the next alternative is tried. With (all|all lights) (off) and "all
    // lights off", "all" leaves "lights off", which fails; "all lights" then leaves "off", which
    // matches.
    if (MatchesFrom(groups, index + 1, rest)) return true;
  }
  return false;
}

}  // namespace

// Only the text in parentheses counts, one group after the other: "(turn|switch) (on|off)" matches
// "Switch off" but neither "switch" nor "off switch". Text between the groups is ignored, and a
// group that is not closed ends the reading.
bool VoiceGrammarMatches(std::string_view grammar, std::string_view phrase) {
  std::vector<std::vector<std::string>> groups;
  std::size_t at = 0;
  while ((at = grammar.find('(', at)) != std::string_view::npos) {
    const std::size_t close = grammar.find(')', at);
    if (close == std::string_view::npos) break;
    std::vector<std::string> alternatives;
    for (const std::string& alternative : Split(grammar.substr(at + 1, close - at - 1), "|")) {
      alternatives.push_back(NormalisedWords(alternative));
    }
    groups.push_back(std::move(alternatives));
    at = close + 1;
  }
  // Without this test a grammar with no groups would match an empty phrase.
  if (groups.empty()) return false;
  return MatchesFrom(groups, 0, NormalisedWords(phrase));
}

// Accepts one form only, a member called without arguments: &hs.GetPlugins("Abc").Run() gives
// plugin "Abc" and member "Run". The outputs may already be written when the result is false, so
// callers must look at the result first.
bool ParsePluginCallAction(std::string_view action, std::string& plugin, std::string& member) {
  action = Trim(action);
  constexpr std::string_view kStart = "&hs.GetPlugins(\"";
  if (!StartsWithNoCase(action, kStart)) return false;
  action.remove_prefix(kStart.size());
  const std::size_t quote = action.find('"');
  if (quote == std::string_view::npos) return false;
  plugin = std::string(action.substr(0, quote));
  action.remove_prefix(quote + 1);
  if (action.substr(0, 2) != ").") return false;
  action.remove_prefix(2);
  const std::size_t open = action.find('(');
  // What follows the member's name must be exactly "()", apart from blanks around it; a call with
  // arguments is refused.
  if (open == std::string_view::npos || Trim(action.substr(open)) != "()") return false;
  member = std::string(action.substr(0, open));
  return !plugin.empty() && !member.empty();
}

// --- Variables.

void LocalHost::CreateVar(std::string_view name) {
  // An existing variable keeps its value and causes no save; a new one starts with a default
  // Variant.
  if (tables_->Variables().try_emplace(std::string(name)).second) tables_->Changed(HostTables::Change::Structure);
}

void LocalHost::SaveVar(std::string_view name, const Variant& value) {
  const auto [variable, created] = tables_->Variables().try_emplace(std::string(name), value);
  // A new variable counts as a change of structure and is saved without the delay; a new value for
  // an existing one waits for the timer.
  if (created) return tables_->Changed(HostTables::Change::Structure);
  if (variable->second == value) return;
  variable->second = value;
  tables_->Changed();
}

void LocalHost::DeleteVar(std::string_view name) {
  const auto found = tables_->Variables().find(name);
  if (found == tables_->Variables().end()) return;
  tables_->Variables().erase(found);
  tables_->Changed(HostTables::Change::Structure);
}

// --- Speech, voice, programs.

// The host's place from its settings; the default place for a value that is
// missing or not a number within its range.
Place LocalHost::HostPlace() {
  Place place = kDefaultPlace;
  const auto read = [&](const char* key, double limit, double& into) {
    const std::string text(Trim(settings_.GetINISetting("Settings", key, "", "settings.ini")));
    // Leaving early keeps the default already in place. Each coordinate is judged alone: a
    // latitude of 95 is dropped while a longitude of 10 beside it is used.
    if (text.empty() || !IsNumeric(text)) return;
    const double value = Val(text);
    if (value >= -limit && value <= limit) into = value;
  };
  read("Latitude", 90.0, place.latitude);
  read("Longitude", 180.0, place.longitude);
  return place;
}

// Worked out on each call from the current time and settings; nothing is kept between calls.
std::string LocalHost::sunrise() { return SunEventText(LocalNow(), HostPlace(), true); }

std::string LocalHost::sunset() { return SunEventText(LocalNow(), HostPlace(), false); }

// No sound is made; the text goes to the log and its listeners with the source "Speak".
void LocalHost::speak(std::string_view text) { writelog("Speak", text); }

std::string LocalHost::LastVoiceCommand() { return last_voice_command_; }

void LocalHost::launch(std::string_view program, const std::vector<std::string>& arguments) {
  // Ended programs are dropped here and not when they end, so the list is tidied only at the next
  // launch.
  std::erase_if(launched_, [](process::ChildProcess& child) { return !child.Running(); });
  launched_.push_back(process::ChildProcess::Start(std::string(program), arguments));
}

// --- Callback.

HostApplication* LocalHost::GetHSIface() { return this; }

void LocalHost::RegisterMenu(std::string_view plugin_name, std::string_view menu_text) {
  menus_.push_back({std::string(plugin_name), std::string(menu_text)});
}

// Returns the character code of the first letter that starts no device code, in either case: with
// A and B in use, 67 for "C". Devices without a house code take no letter, and 0 means that all 26
// are taken.
std::int32_t LocalHost::GetNextFreeIOCode() {
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const bool used = std::any_of(tables_->Devices().begin(), tables_->Devices().end(), [&](const DeviceRecord& d) {
      const std::string code = d.Code();
      return !code.empty() && (code[0] == letter || code[0] == letter - 'A' + 'a');
    });
    if (!used) return letter;
  }
  return 0;
}

// Stores the value only; the last change time is left alone and no listener is notified.
void LocalHost::ValueChangeEvent(std::string_view device_code, double value) {
  if (DeviceRecord* device = tables_->DeviceByCode(device_code); device != nullptr && device->value != value) {
    device->value = value;
    tables_->Changed();
  }
}

// Does nothing; the call is accepted so that callers need no special case.
void LocalHost::ForceFront(std::int64_t) {}

EventLoop& LocalHost::Loop() { return loop_; }

}  // namespace kvo::host
