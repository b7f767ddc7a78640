/*
 * Keeps the host's devices, events and variables in memory and stores them in one INI file. The
 * constructor loads it: "Device N" and "Event N" sections become records, and Decode turns typed
 * text such as "i:5" back into values. NewDevice, NewEvent and DeleteDevice end in Changed, which
 * marks the tables dirty and calls the hook; Save writes the whole file, and only when it is
 * dirty. A reference number stays with its record, while an index is a position counted from 1
 * that shifts when an earlier record is deleted.
 */
#include "platform/host/host_tables.h"

#include <cctype>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <stdexcept>

#include "common/vb.h"
#include "platform/ini/ini_file.h"

namespace kvo::host {
namespace {

// Keeps a record's fields apart from the section's own keys: a field named "Status" is stored as
// "f.Status" and cannot overwrite the device's Status.
constexpr std::string_view kFieldPrefix = "f.";
// Reference numbers stay far below the largest 32-bit number, so the next
// number can always be counted.
constexpr std::int32_t kMaxRef = 999'999'999;

// Makes any text fit on one INI line: a backslash is doubled and a control byte becomes four
// characters, so a tab is written as \x09. Bytes from 0x80 up pass unchanged. Unescape is the
// inverse.
std::string Escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\\') {
      out += "\\\\";
    } else if (byte < 0x20 || byte == 0x7F) {
      // Four characters of the escape and the closing NUL.
      char buffer[5];
      std::snprintf(buffer, sizeof buffer, "\\x%02X", byte);
      out += buffer;
    } else {
      out += c;
    }
  }
  return out;
}

// The ASCII character of a "\xNN" escape at the start of `text`; nullopt
// for any other byte (a "\xDE" edited by hand stays text: as a lone byte it
// is no UTF-8 and would read back changed after a save).
std::optional<char> EscapedCharacter(std::string_view text) {
  if (text.size() < 4 || text[1] != 'x' || !std::isxdigit(static_cast<unsigned char>(text[2])) ||
      !std::isxdigit(static_cast<unsigned char>(text[3]))) {
    return std::nullopt;
  }
  unsigned value = 0;
  std::from_chars(text.data() + 2, text.data() + 4, value, 16);
  if (value >= 0x80) return std::nullopt;
  return static_cast<char>(value);
}

std::string Unescape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size()) {
      // The doubled backslash must be tested before the \xNN form. The text \x41 is saved as
      // \\x41; here the pair gives one backslash and "x41" follows as plain characters, where the
      // other order could read an "A".
      if (text[i + 1] == '\\') {
        out += '\\';
        ++i;
        continue;
      }
      if (const auto character = EscapedCharacter(text.substr(i))) {
        out += *character;
        // With the loop's own step this passes the four characters of the escape.
        i += 3;
        continue;
      }
      // Not an escape this file writes (edited by hand): kept as it stands.
    }
    out += text[i];
  }
  return out;
}

std::string DoubleText(double value) {
  char buffer[32];
  // 17 significant digits are enough for every finite double to read back as the same value.
  std::snprintf(buffer, sizeof buffer, "%.17g", value);
  return buffer;
}

double ParseDouble(std::string_view text) {
  try {
    // stod reads the longest number at the start, so "1.5x" gives 1.5; text without a number, or
    // one out of range, throws and becomes 0.
    return std::stod(std::string(text));
  } catch (const std::exception&) {
    return 0;
  }
}

// The letter before the colon keeps the type, which the digits alone would lose: 5 is "i:5" as an
// Integer, "l:5" as a Long and "s:5" as a String.
std::string Encode(const Variant& value) {
  switch (value.GetType()) {
    case Variant::Type::Empty: return "e:";
    case Variant::Type::Boolean: return value.AsBoolean() ? "b:1" : "b:0";
    case Variant::Type::Integer: return "i:" + std::to_string(value.AsInteger());
    case Variant::Type::Long: return "l:" + std::to_string(value.AsLong());
    case Variant::Type::Double: return "d:" + DoubleText(value.AsDouble());
    case Variant::Type::String: return "s:" + Escape(value.AsString());
  }
  return "e:";
}

// The whole text as a whole number between the limits; nothing otherwise.
std::optional<std::int64_t> ParseWhole(std::string_view text, std::int64_t lowest, std::int64_t highest) {
  text = Trim(text);
  std::int64_t number = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), number);
  // from_chars stops at the first character that does not fit, so the end check is what refuses
  // "12x". It takes no plus sign either: "+5" gives nothing.
  if (result.ec != std::errc() || result.ptr != text.data() + text.size()) return std::nullopt;
  if (number < lowest || number > highest) return std::nullopt;
  return number;
}

std::int64_t WholeOrThrow(std::string_view text, std::int64_t lowest, std::int64_t highest) {
  const auto number = ParseWhole(text, lowest, highest);
  if (!number) throw std::out_of_range("not a number in range: " + std::string(text));
  return *number;
}

Variant DecodeOrThrow(std::string_view text) {
  const std::string_view body = text.size() >= 2 ? text.substr(2) : std::string_view();
  // Text without a type letter and colon is taken as a plain string. With them, an unknown letter
  // gives an Empty value.
  if (text.size() < 2 || text[1] != ':') return Variant(Unescape(text));
  switch (text[0]) {
    case 'b': return Variant(body == "1");
    // The range check comes before the narrowing cast: "i:40000" throws instead of wrapping to a
    // negative number, and Decode then answers the string "i:40000", prefix included.
    case 'i': return Variant(static_cast<std::int16_t>(WholeOrThrow(body, INT16_MIN, INT16_MAX)));
    case 'l': return Variant(static_cast<std::int32_t>(WholeOrThrow(body, INT32_MIN, INT32_MAX)));
    case 'd': return Variant(ParseDouble(body));
    case 's': return Variant(Unescape(body));
    default: return Variant();
  }
}

// A value the file cannot give back (edited by hand) reads as its raw text.
Variant Decode(std::string_view text) {
  try {
    return DecodeOrThrow(text);
  } catch (const std::exception&) {
    return Variant(std::string(text));
  }
}

// The reference number of a section "KIND REF": 0 when the section is of
// another kind, -1 when its number is not one a table can hold.
std::int32_t RefOfSection(std::string_view name, std::string_view kind) {
  // With the kind "Device ", the section "Device 12" gives 12, "Device 0" and "Device x" give -1,
  // and "Event 12" gives 0.
  if (!StartsWithNoCase(name, kind)) return 0;
  const auto ref = ParseWhole(name.substr(kind.size()), 1, kMaxRef);
  return ref ? static_cast<std::int32_t>(*ref) : -1;
}

// A name the file holds but could not be written again (a stray CR, edited
// elsewhere): dropped with a line for the host log, or no later save would
// succeed.
bool WritableName(const std::filesystem::path& file, const std::string& section, std::string_view key,
                  std::vector<std::string>& problems) {
  if (ini::IniFile::IsKeyName(key)) return true;
  problems.push_back(file.string() + ": [" + section + "] " + std::string(key) +
                     " dropped: its name cannot be saved");
  return false;
}

void ReadFields(const ini::IniFile& file, const std::filesystem::path& path, const std::string& section,
                FieldMap& fields, std::vector<std::string>& problems) {
  for (const auto& [key, value] : file.Section(section)) {
    // The prefix is tested first, so the section's own keys are passed over without a line in the
    // problems.
    if (!StartsWithNoCase(key, kFieldPrefix) || !WritableName(path, section, key, problems)) continue;
    fields[key.substr(kFieldPrefix.size())] = Decode(value);
  }
}

void WriteFields(ini::IniFile& file, const std::string& section, const FieldMap& fields) {
  for (const auto& [name, value] : fields) file.Set(section, std::string(kFieldPrefix) + name, Encode(value));
}

}  // namespace

// Joins the fields "hc" and "dc" as text: "A" and "5" give "A5". Without a house part there is no
// code at all; without "dc" the code is the house part alone.
std::string DeviceRecord::Code() const {
  const auto hc = fields.find("hc");
  if (hc == fields.end() || hc->second.IsEmpty()) return {};
  const auto dc = fields.find("dc");
  return ToText(hc->second) + (dc == fields.end() ? std::string() : ToText(dc->second));
}

HostTables::HostTables(std::filesystem::path file) : file_(std::move(file)) { Load(); }

bool HostTables::Unreadable(const ini::IniFile& file) {
  if (file.Blank()) return false;
  for (const std::string& section : file.SectionNames()) {
    // Any result but 0 counts, so a file whose one section is "Device 0" is still taken for a
    // tables file; Load then skips that section instead of moving the file aside.
    if (RefOfSection(section, "Device ") != 0 || RefOfSection(section, "Event ") != 0 ||
        EqualsNoCase(section, "Variables") || EqualsNoCase(section, "Tables")) {
      return false;
    }
  }
  return true;
}

void HostTables::MoveAside(std::uintmax_t bytes) {
  std::filesystem::path aside = file_;
  aside += ".unreadable";
  std::error_code error;
  // Looks for a name nobody uses, since rename would replace an existing file: ".unreadable", then
  // ".unreadable.2", ".unreadable.3" and so on. symlink_status does not follow links, so a link
  // whose target is gone counts as taken too.
  for (int n = 2; std::filesystem::exists(std::filesystem::symlink_status(aside, error)); ++n) {
    aside = file_;
    aside += ".unreadable." + std::to_string(n);
  }
  std::filesystem::rename(file_, aside, error);
  if (error) {
    // Throwing out of Load ends the constructor, so no object exists whose Save could write over
    // the file.
    throw std::runtime_error(file_.string() + " holds no section of the device tables, and cannot be moved aside (" +
                             error.message() + "): left as it is");
  }
  load_problems_.push_back(file_.string() + " holds no section of the device tables (" + std::to_string(bytes) +
                           " bytes in another encoding, or not a tables file): moved aside to " + aside.string() +
                           "; the tables begin empty");
}

void HostTables::Load() {
  const ini::IniFile file = ini::IniFile::Load(file_, kMaxFileBytes);
  if (Unreadable(file)) {
    std::error_code error;
    const std::uintmax_t bytes = std::filesystem::file_size(file_, error);
    MoveAside(error ? 0 : bytes);
    return;
  }
  for (const std::string& section : file.SectionNames()) {
    if (RefOfSection(section, "Device ") < 0 || RefOfSection(section, "Event ") < 0) {
      load_problems_.push_back(file_.string() + ": [" + section + "] skipped: its number is out of range");
      continue;
    }
    if (const std::int32_t ref = RefOfSection(section, "Device "); ref > 0) {
      // Two sections can name one number, such as "Device 7" and "Device 07"; the first in the
      // file wins, which keeps references unique.
      if (DeviceByRef(ref) != nullptr) continue;
      DeviceRecord device;
      device.ref = ref;
      ReadFields(file, file_, section, device.fields, load_problems_);
      device.string = ToText(Decode(file.Get(section, "String", "s:")));
      // A status that is no whole 32-bit number becomes 0 and does not stop the load.
      device.status = static_cast<std::int32_t>(ParseWhole(file.Get(section, "Status", "0"), INT32_MIN, INT32_MAX).value_or(0));
      device.value = ParseDouble(file.Get(section, "Value", "0"));
      device.last_change = ParseDouble(file.Get(section, "LastChange", "0"));
      device.value_names = ParseValueNames(Unescape(file.Get(section, "ValueNames", "")));
      // Stays above each number read: after "Device 12" the next is at least 13. The sum cannot
      // overflow, because RefOfSection lets nothing past kMaxRef through.
      next_device_ref_ = std::max(next_device_ref_, ref + 1);
      devices_.push_back(std::move(device));
    } else if (const std::int32_t event_ref = RefOfSection(section, "Event "); event_ref > 0) {
      if (EventByRef(event_ref) != nullptr) continue;
      EventRecord event;
      event.ref = event_ref;
      ReadFields(file, file_, section, event.fields, load_problems_);
      next_event_ref_ = std::max(next_event_ref_, event_ref + 1);
      events_.push_back(std::move(event));
    }
  }
  for (const auto& [name, value] : file.Section("Variables")) {
    if (WritableName(file_, "Variables", name, load_problems_)) variables_[name] = Decode(value);
  }
  // The saved counter can be ahead of the records. With devices 1 to 3, deleting 3 leaves a saved
  // 4, while the records alone would give 3 again; the larger one wins, so a deleted device's
  // number is not given to a new one. The limit is kMaxRef + 1 because that is the counter's value
  // once all numbers are used up.
  next_device_ref_ = static_cast<std::int32_t>(std::max<std::int64_t>(
      next_device_ref_, ParseWhole(file.Get("Tables", "NextDeviceRef", "0"), 0, kMaxRef + 1).value_or(0)));
  next_event_ref_ = static_cast<std::int32_t>(std::max<std::int64_t>(
      next_event_ref_, ParseWhole(file.Get("Tables", "NextEventRef", "0"), 0, kMaxRef + 1).value_or(0)));
}

std::int32_t HostTables::TakeRef(std::int32_t& next) {
  // kMaxRef itself is still given out. The throw comes before the callers add their record, so the
  // tables stay as they were.
  if (next > kMaxRef) throw std::runtime_error("no free reference number in " + file_.string());
  return next++;
}

void HostTables::Changed(Change change) {
  // Set before the hook runs, so that a hook which calls Save finds something to write.
  dirty_ = true;
  if (change_hook_) change_hook_(change);
}

void HostTables::Save() {
  if (!dirty_) return;
  // Starts from an empty file instead of the stored one, so deleted records disappear. Whatever
  // Load skipped or dropped is not written back either.
  ini::IniFile file;
  file.Set("Tables", "NextDeviceRef", std::to_string(next_device_ref_));
  file.Set("Tables", "NextEventRef", std::to_string(next_event_ref_));
  for (const DeviceRecord& device : devices_) {
    const std::string section = "Device " + std::to_string(device.ref);
    file.Set(section, "String", Encode(Variant(device.string)));
    file.Set(section, "Status", std::to_string(device.status));
    file.Set(section, "Value", DoubleText(device.value));
    file.Set(section, "LastChange", DoubleText(device.last_change));
    // The list's separators are the control bytes 1 and 2, so Escape is needed to keep them in an
    // INI value. Unlike String, this key has no type prefix, and Load reads it with Unescape
    // alone.
    file.Set(section, "ValueNames", Escape(ValueNamesText(device.value_names)));
    WriteFields(file, section, device.fields);
  }
  for (const EventRecord& event : events_) {
    // The key makes the section of an event without fields too.
    const std::string section = "Event " + std::to_string(event.ref);
    file.Set(section, "Ref", std::to_string(event.ref));
    WriteFields(file, section, event.fields);
  }
  for (const auto& [name, value] : variables_) file.Set("Variables", name, Encode(value));
  std::filesystem::create_directories(file_.parent_path());
  file.Save(file_);
  // Reached only when the file was saved: after a throw the tables stay dirty, and the next Save
  // tries again.
  dirty_ = false;
}

DeviceRecord& HostTables::NewDevice(std::string_view name) {
  DeviceRecord device;
  device.ref = TakeRef(next_device_ref_);
  device.fields["Name"] = Variant(std::string(name));
  devices_.push_back(std::move(device));
  // Grows when a device is added or deleted, so two readings of it show whether the list changed
  // in between.
  ++device_generation_;
  Changed(Change::Structure);
  return devices_.back();
}

DeviceRecord* HostTables::DeviceByRef(std::int32_t ref) {
  for (DeviceRecord& device : devices_) {
    if (device.ref == ref) return &device;
  }
  return nullptr;
}

DeviceRecord* HostTables::DeviceByIndex(std::int32_t index) {
  if (index < 1 || static_cast<std::size_t>(index) > devices_.size()) return nullptr;
  return &devices_[static_cast<std::size_t>(index) - 1];
}

DeviceRecord* HostTables::DeviceByCode(std::string_view code) {
  // Devices without a house part have an empty code, and an empty search would match the first of
  // them. When several devices share a code, the first in the table is found.
  if (code.empty()) return nullptr;
  for (DeviceRecord& device : devices_) {
    if (EqualsNoCase(device.Code(), code)) return &device;
  }
  return nullptr;
}

std::int32_t HostTables::IndexOfDevice(std::int32_t ref) const {
  for (std::size_t i = 0; i < devices_.size(); ++i) {
    if (devices_[i].ref == ref) return static_cast<std::int32_t>(i + 1);
  }
  return -1;
}

bool HostTables::DeleteDevice(std::int32_t ref) {
  const std::int32_t index = IndexOfDevice(ref);
  if (index < 0) return false;
  // The index counts from 1, the iterator from 0. The devices behind this one each move down by
  // one index and keep their references.
  devices_.erase(devices_.begin() + (index - 1));
  ++device_generation_;
  Changed(Change::Structure);
  return true;
}

EventRecord& HostTables::NewEvent(std::string_view name) {
  EventRecord event;
  // Events count on their own, so an event and a device may have the same reference number.
  event.ref = TakeRef(next_event_ref_);
  event.fields["Name"] = Variant(std::string(name));
  events_.push_back(std::move(event));
  ++event_generation_;
  Changed(Change::Structure);
  return events_.back();
}

EventRecord* HostTables::EventByRef(std::int32_t ref) {
  for (EventRecord& event : events_) {
    if (event.ref == ref) return &event;
  }
  return nullptr;
}

EventRecord* HostTables::EventByIndex(std::int32_t index) {
  if (index < 1 || static_cast<std::size_t>(index) > events_.size()) return nullptr;
  return &events_[static_cast<std::size_t>(index) - 1];
}

std::int32_t HostTables::IndexOfEvent(std::int32_t ref) const {
  for (std::size_t i = 0; i < events_.size(); ++i) {
    if (events_[i].ref == ref) return static_cast<std::int32_t>(i + 1);
  }
  return -1;
}

// Byte 1 separates the items and byte 2 the name from its number: "On", 2, "100", 1, "Off", 2, "0"
// gives On = 100 and Off = 0. An item without the separator or without a numeric value is left
// out.
std::vector<std::pair<std::string, double>> ParseValueNames(std::string_view text) {
  std::vector<std::pair<std::string, double>> names;
  if (text.empty()) return names;
  for (const std::string& item : Split(text, "\x01")) {
    // Searched from the end, so a name may itself contain byte 2; the number is what follows the
    // last one.
    const std::size_t separator = item.rfind('\x02');
    if (separator == std::string::npos) continue;
    const std::string number = item.substr(separator + 1);
    if (!IsNumeric(number)) continue;
    names.emplace_back(item.substr(0, separator), ToDouble(Variant(number)));
  }
  return names;
}

std::string ValueNamesText(const std::vector<std::pair<std::string, double>>& names) {
  std::vector<std::string> items;
  items.reserve(names.size());
  for (const auto& [name, value] : names) items.push_back(name + "\x02" + NumberText(value));
  return Join(items, "\x01");
}

std::vector<ButtonDefinition> ParseButtons(std::string_view text) {
  std::vector<ButtonDefinition> buttons;
  if (text.empty()) return buttons;
  for (const std::string& item : Split(text, "\x01")) {
    // Splits at the first byte 2, so later ones stay in the second part. An item without one
    // becomes the second part, with the first left empty.
    const std::size_t separator = item.find('\x02');
    if (separator == std::string::npos) {
      buttons.push_back({std::string(), item});
    } else {
      buttons.push_back({item.substr(0, separator), item.substr(separator + 1)});
    }
  }
  return buttons;
}

}  // namespace kvo::host
