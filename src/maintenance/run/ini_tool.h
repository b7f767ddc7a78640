#pragma once

// IniTool: the entries of one INI-style file held in memory, looked up by
// section and key, and written back sorted with upper-case names. The
// maintenance run itself reads its settings through the host; this class
// traps no errors: every failure goes to the caller. Single-threaded.

#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kvo::maintenance {

class IniTool {
 public:
  // Reads the file (a missing file leaves the table empty) and remembers its
  // name for Save. Throws when the file exists but cannot be read.
  void Load(const std::string& file_name);

  // The value of the key, or `default_value` when it is absent or empty.
  std::string Read(std::string_view section, std::string_view key, std::string_view default_value) const;

  void Remove(std::string_view section, std::string_view key);

  // The section names as written, in table order; empty when there are fewer than two.
  std::vector<std::string> Headers() const;

  void Clear();

  // Writes the key entries to the file of the last Load, sorted by section,
  // then key. Throws when the file cannot be written or a name or value is
  // longer than its field (section 100, key 65, value 255 characters).
  void Save() const;

 private:
  void Add(std::string key, std::string value);

  // The entry table, in insertion order, with an index by key.
  std::vector<std::pair<std::string, std::string>> entries_;
  std::unordered_map<std::string, std::size_t> index_;
  std::string file_name_;
};

}  // namespace kvo::maintenance
