#include "platform/ini/ini_store.h"

#include <stdexcept>

#include "common/file_stamp.h"
#include "common/path_text.h"

namespace kvo::ini {
namespace {

void CheckFileName(std::string_view name) {
  if (name == "." || !IsSafePathName(name)) {
    throw std::invalid_argument("settings file name not allowed: " + std::string(name));
  }
}

}  // namespace

namespace {

std::filesystem::path CreatedFolder(std::filesystem::path folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) throw std::runtime_error("cannot create " + folder.string() + ": " + error.message());
  return folder;
}

// A file not notified as changed is looked at again after this, in case its
// file system does not notify (a network share).
constexpr auto kLookAgainAfter = std::chrono::seconds(1);

}  // namespace

IniStore::IniStore(std::filesystem::path folder, Notifications notifications, FolderWatchSet* watches)
    : folder_(CreatedFolder(std::move(folder))),
      notifications_(notifications),
      watch_(notifications == Notifications::kNone ? FolderWatch() : FolderWatch(folder_, watches)) {}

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

bool IniStore::Current(const Cached& cached) {
  // Without notifications, a look at the file tells whether the copy is current.
  if (!watch_.Watching()) return false;
  if (notifications_ != Notifications::kTold) Told();
  return cached.checked && std::chrono::steady_clock::now() - *cached.checked < kLookAgainAfter;
}

void IniStore::Told() {
  const FolderWatch::Changes changes = watch_.Take();
  // A copy a change may concern is dropped: the file's time and size
  // need not tell the change.
  if (changes.everything) {
    for (auto& [name, each] : cache_) each = Cached();
  }
  for (const std::string& name : changes.names) {
    const auto found = cache_.find(name);
    if (found != cache_.end()) found->second = Cached();
  }
}

const IniFile& IniStore::Read(std::string_view file) {
  auto found = cache_.find(file);
  if (found == cache_.end()) {
    CheckFileName(file);
    found = cache_.emplace(std::string(file), Cached()).first;
  }
  Cached& cached = found->second;
  // Asked before the look, so that a change during the look is told next time.
  if (Current(cached)) return cached.content;
  const auto now = std::chrono::steady_clock::now();
  const IniFile& content = Look(file, cached);
  cached.checked = now;
  return content;
}

const IniFile& IniStore::Look(std::string_view file, Cached& cached) {
  // The path last read is the usual case: one stat tells whether the copy is current.
  std::filesystem::path path = cached.stamp.exists ? cached.path : folder_ / std::string(file);
  FileStamp stamp = FileStamp::Of(path);
  if (!stamp.exists) {
    // Another letter case, looked for again only when the folder's entries
    // may have changed.
    if (!cached.stamp.exists && cached.folder.Unchanged(folder_)) return cached.content;
    FolderLook look;
    look.Look(folder_);
    path = PathOf(file);
    stamp = FileStamp::Of(path);
    if (!stamp.exists) {
      cached = Cached();
      cached.folder = look;
      return cached.content;
    }
  }
  if (!stamp.regular) {
    cached = Cached();
    return cached.content;
  }
  if (!cached.stamp.exists || path != cached.path || stamp != cached.stamp) {
    cached.content = IniFile::Load(path);
    cached.path = std::move(path);
    cached.stamp = stamp;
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
