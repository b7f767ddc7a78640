#include "platform/ini/ini_store.h"

#include <stdexcept>

#include "common/path_text.h"

namespace kvo::ini {
namespace {

void CheckFileName(std::string_view name) {
  if (name == "." || !IsSafePathName(name)) {
    throw std::invalid_argument("settings file name not allowed: " + std::string(name));
  }
}

}  // namespace

IniStore::IniStore(std::filesystem::path folder) : folder_(std::move(folder)) {
  std::error_code error;
  std::filesystem::create_directories(folder_, error);
  if (error) throw std::runtime_error("cannot create " + folder_.string() + ": " + error.message());
}

std::filesystem::path IniStore::PathOf(std::string_view file) const {
  CheckFileName(file);
  std::filesystem::path exact = folder_ / std::string(file);
  std::error_code error;
  if (std::filesystem::exists(exact, error)) return exact;
  for (const auto& entry : std::filesystem::directory_iterator(folder_, error)) {
    if (EqualsNoCase(entry.path().filename().string(), file)) return entry.path();
  }
  return exact;
}

const IniFile& IniStore::Read(std::string_view file) {
  const std::filesystem::path path = PathOf(file);
  Cached& cached = cache_[std::string(file)];
  std::error_code error;
  const auto status = std::filesystem::status(path, error);
  const bool exists = !error && std::filesystem::is_regular_file(status);
  if (!exists) {
    cached = Cached();
    return cached.content;
  }
  const auto modified = std::filesystem::last_write_time(path, error);
  const auto size = std::filesystem::file_size(path, error);
  if (!cached.exists || error || modified != cached.modified || size != cached.size) {
    cached.content = IniFile::Load(path);
    cached.modified = modified;
    cached.size = size;
    cached.exists = !error;
  }
  return cached.content;
}

std::string IniStore::Get(std::string_view file, std::string_view section, std::string_view key,
                          std::string_view default_value) {
  return Read(file).Get(section, key, default_value);
}

void IniStore::Set(std::string_view file, std::string_view section, std::string_view key, std::string_view value) {
  const std::filesystem::path path = PathOf(file);
  UpdateFile(path, [&](IniFile& content) { content.Set(section, key, value); });
  // A write within the clock's resolution may keep the modification time: read afresh.
  cache_.erase(std::string(file));
}

std::vector<IniFile::Entry> IniStore::Section(std::string_view file, std::string_view section) {
  return Read(file).Section(section);
}

}  // namespace kvo::ini
