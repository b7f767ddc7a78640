/*
 * Holds an INI file in memory as a list of entries in file order, with an index from upper-cased
 * name to list position. Load fills both, Read and Remove go through the index, and Save writes to
 * the name given to Load. Section headings are entries of their own, while settings are stored
 * under "SECTION~KEY". Whatever changes the list must keep the index positions in step.
 */
#include "maintenance/run/ini_tool.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "common/cp1252.h"
#include "common/text.h"

namespace kvo::maintenance {
namespace {

std::string TrimSpaces(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return std::string(text);
}

// Counts characters, not bytes: an accented letter that takes two bytes in UTF-8 counts once.
void CheckWidth(std::string_view field, std::string_view text, std::size_t width) {
  if (Utf8CodePoints(text).size() > width) {
    throw std::length_error(std::string(field) + " longer than " + std::to_string(width) + " characters: " +
                            std::string(text));
  }
}

}  // namespace

// The first entry of a name wins and a later duplicate is dropped. The index takes the list's size
// before the append, which is the new entry's position.
void IniTool::Add(std::string key, std::string value) {
  if (index_.contains(key)) return;
  index_.emplace(key, entries_.size());
  entries_.emplace_back(std::move(key), std::move(value));
}

void IniTool::Clear() {
  entries_.clear();
  index_.clear();
}

void IniTool::Load(const std::string& file_name) {
  Clear();
  file_name_ = file_name;
  // A missing file is no error: the tool stays empty but keeps the name, so Save can create the
  // file.
  if (!std::filesystem::exists(file_name)) return;
  std::ifstream file(file_name, std::ios::binary);
  if (!file) throw std::runtime_error("Cannot read " + file_name);
  std::string section;
  std::string raw;
  while (std::getline(file, raw)) {
    const std::string line = TrimSpaces(DecodeTextLine(raw));
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[' && line.back() == ']' && line.size() >= 2) {
      section = line.substr(1, line.size() - 2);
      Add(ToUpperAscii(section), section);
      continue;
    }
    const std::size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    // Under [Main], the line "Port=80=a" is stored as "MAIN~PORT" with the value "80=a", since
    // only the first "=" divides.
    Add(ToUpperAscii(section) + "~" + ToUpperAscii(line.substr(0, equals)), line.substr(equals + 1));
  }
  // The loop also stops at the normal end of the file; only bad() tells a read error from it.
  if (file.bad()) throw std::runtime_error("Cannot read " + file_name);
}

std::string IniTool::Read(std::string_view section, std::string_view key, std::string_view default_value) const {
  const auto found = index_.find(ToUpperAscii(section) + "~" + ToUpperAscii(key));
  // A setting stored with an empty value counts as missing, so the default is returned for it.
  if (found == index_.end() || entries_[found->second].second.empty()) return std::string(default_value);
  return entries_[found->second].second;
}

void IniTool::Remove(std::string_view section, std::string_view key) {
  const auto found = index_.find(ToUpperAscii(section) + "~" + ToUpperAscii(key));
  if (found == index_.end()) return;
  const std::size_t position = found->second;
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(position));
  index_.erase(found);
  // When position 1 of 0 to 3 is erased, positions 2 and 3 become 1 and 2; without this shift the
  // index would point at a neighbour's value.
  for (auto& [name, at] : index_) {
    if (at > position) --at;
  }
}

std::vector<std::string> IniTool::Headers() const {
  std::string list;
  for (const auto& [key, value] : entries_) {
    if (ToUpperAscii(value) == key) list += value + "~";
  }
  if (!list.empty()) list.pop_back();
  if (list.find('~') == std::string::npos) return {};
  return Split(list, "~");
}

void IniTool::Save() const {
  struct Row {
    std::string header, key, value;
  };
  std::vector<Row> rows;
  for (const auto& [key, value] : entries_) {
    const std::size_t tilde = key.find('~');
    // Headings are written from the rows' own header part, so a section without settings does not
    // reach the file.
    if (tilde == std::string::npos || value == key) continue;
    Row row{key.substr(0, tilde), key.substr(tilde + 1), value};
    // The widths are checked before the file is opened for truncation, so a text that is too long
    // leaves the old file as it was.
    CheckWidth("Header", row.header, 100);
    CheckWidth("Key", row.key, 65);
    CheckWidth("Value", row.value, 255);
    rows.push_back(std::move(row));
  }
  // Sorting brings the rows of a section together, so the loop below writes each heading once,
  // where the header changes.
  std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
    if (a.header != b.header) return a.header < b.header;
    return a.key < b.key;
  });
  std::ofstream file(file_name_, std::ios::binary | std::ios::trunc);
  if (!file) throw std::runtime_error("Cannot write " + file_name_);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (i == 0 || rows[i].header != rows[i - 1].header) file << "[" << rows[i].header << "]\n";
    file << rows[i].key << "=" << rows[i].value << "\n";
  }
  // Flushing first brings out errors of still buffered output, such as a full disk, before the
  // stream is tested.
  file.flush();
  if (!file) throw std::runtime_error("Cannot write " + file_name_);
}

}  // namespace kvo::maintenance
