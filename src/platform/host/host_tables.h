#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/text.h"
#include "common/variant.h"

namespace kvo::ini {
class IniFile;
}

namespace kvo::host {

// A host object's fields by name, compared without case.
using FieldMap = std::map<std::string, Variant, LessNoCase>;

// One device of the host: its fields (Name, location, hc, dc, interface,
// misc, Buttons, ...) and the state the host keeps beside them.
struct DeviceRecord {
  std::int32_t ref = 0;
  FieldMap fields;
  std::string string;
  std::int32_t status = 0;  // 2 on, 3 off, 0 never set
  double value = 0;
  double last_change = 0;  // an automation date (days since 30 December 1899)
  // Value names as DeviceValuesAdd gives them: name and value.
  std::vector<std::pair<std::string, double>> value_names;

  // House code followed by the device code ("M3"); empty without a house code.
  std::string Code() const;
};

struct EventRecord {
  std::int32_t ref = 0;
  FieldMap fields;
};

// The host's one table of devices, its events and its variables, in the
// order they were created, kept in a file of the host folder so that they
// survive a restart. Devices are found by reference number (newer host), by
// 1-based position (older host) or by code (without case). Host thread only.
//
// File format: INI sections "[Device REF]" and "[Event REF]" in table order,
// "[Variables]" and "[Tables]" (the next reference numbers); a field is the
// key "f.NAME"; the device state keys are String, Status, Value, LastChange
// and ValueNames. Every value is typed: "e:" empty, "b:0"/"b:1", "i:" 16-bit,
// "l:" 32-bit, "d:" double, "s:" text; control characters and "\" are written
// as "\xNN" and "\\".
class HostTables {
 public:
  // The most a tables file may hold: some ten thousand devices.
  static constexpr std::uintmax_t kMaxFileBytes = std::uintmax_t{32} << 20;

  // Reads the file when it exists. A file with text but no section of the
  // tables (written in another encoding, or no tables file at all) is moved
  // aside to "NAME.unreadable" (or "NAME.unreadable.2", ...), never saved
  // over; the tables then begin empty. Throws std::runtime_error when the file
  // cannot be read, is not a regular file or is past kMaxFileBytes, or when
  // an unreadable one cannot be moved aside: the file is then left as it is.
  explicit HostTables(std::filesystem::path file);

  // What the reading of the file skipped (a section whose number is out of
  // range) or did (an unreadable file moved aside), one text each, for the
  // host's log.
  const std::vector<std::string>& LoadProblems() const noexcept { return load_problems_; }

  // What a change touched: a value of an existing object, or the set of
  // objects itself (one created or deleted).
  enum class Change {
    Value,
    Structure
  };

  // Called after every change (to schedule a save). May be empty.
  void SetChangeHook(std::function<void(Change)> hook) { change_hook_ = std::move(hook); }
  void Changed(Change change = Change::Value);
  bool Dirty() const noexcept { return dirty_; }

  // Writes the file (atomically) when something changed since the last save.
  // Throws std::runtime_error on failure.
  void Save();

  // --- Devices. NewDevice and NewEvent throw std::runtime_error when no
  // reference number is left.
  DeviceRecord& NewDevice(std::string_view name);
  DeviceRecord* DeviceByRef(std::int32_t ref);
  DeviceRecord* DeviceByIndex(std::int32_t index);  // 1-based
  DeviceRecord* DeviceByCode(std::string_view code);
  // 1-based position of the device, -1 when there is none.
  std::int32_t IndexOfDevice(std::int32_t ref) const;
  bool DeleteDevice(std::int32_t ref);
  const std::vector<DeviceRecord>& Devices() const noexcept { return devices_; }
  // Grows with every device added or deleted (enumerators compare it).
  std::uint64_t DeviceCountGeneration() const noexcept { return device_generation_; }

  // --- Events.
  EventRecord& NewEvent(std::string_view name);
  EventRecord* EventByRef(std::int32_t ref);
  EventRecord* EventByIndex(std::int32_t index);  // 1-based
  std::int32_t IndexOfEvent(std::int32_t ref) const;
  const std::vector<EventRecord>& Events() const noexcept { return events_; }
  std::uint64_t EventCountGeneration() const noexcept { return event_generation_; }

  // --- Variables.
  std::map<std::string, Variant, LessNoCase>& Variables() noexcept { return variables_; }

 private:
  void Load();
  // Whether the file holds no section of the tables, though it holds text.
  static bool Unreadable(const ini::IniFile& file);
  void MoveAside(std::uintmax_t bytes);
  std::int32_t TakeRef(std::int32_t& next);

  std::filesystem::path file_;
  std::function<void(Change)> change_hook_;
  std::vector<std::string> load_problems_;
  bool dirty_ = false;
  std::vector<DeviceRecord> devices_;
  std::vector<EventRecord> events_;
  std::map<std::string, Variant, LessNoCase> variables_;
  std::int32_t next_device_ref_ = 1001;
  std::int32_t next_event_ref_ = 1;
  std::uint64_t device_generation_ = 0;
  std::uint64_t event_generation_ = 0;
};

// Value names as DeviceValuesAdd takes them: items joined by Chr(1), each a
// name, Chr(2) and a number. Items without Chr(2) or a number are skipped.
std::vector<std::pair<std::string, double>> ParseValueNames(std::string_view text);
std::string ValueNamesText(const std::vector<std::pair<std::string, double>>& names);

// Button definitions of a device's Buttons field: items joined by Chr(1),
// each the owner's name, Chr(2) and the button's command text.
struct ButtonDefinition {
  std::string owner;
  std::string command;
};
std::vector<ButtonDefinition> ParseButtons(std::string_view text);

}  // namespace kvo::host
