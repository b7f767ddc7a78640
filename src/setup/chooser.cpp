/*
 * Keeps a position in the folder tree as an index into roots_ plus the folder names below that
 * root, and rebuilds the path from them on demand. Open fixes the roots and the starting position;
 * Enter, Up and ShowRoot then move it, and the listings and File read the folder it names. With no
 * usable root, Folder is empty and the others refuse or return nothing.
 */
#include "setup/chooser.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <system_error>

#include "common/text.h"

namespace kvo::setup {

namespace fs = std::filesystem;

// Two dots are refused anywhere in the name, so "a..b" fails as well as "..".
bool Chooser::IsPlainName(std::string_view name) noexcept {
  if (name.empty() || name == "." || name == ".." || name.find("..") != std::string_view::npos) return false;
  for (const char c : name) {
    // Where char is signed, UTF-8 bytes from 0x80 up would be negative, and the test against 0x20
    // would refuse accented names.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\' || byte < 0x20 || byte == 0x7F) return false;
  }
  return true;
}

void Chooser::Open(std::string field, Kind kind, std::string title, std::vector<fs::path> roots,
                   const std::string& start) {
  field_ = std::move(field);
  kind_ = kind;
  title_ = std::move(title);
  roots_.clear();
  for (const fs::path& root : roots) {
    std::error_code error;
    const fs::path canonical = fs::weakly_canonical(root, error);
    // Roots that do not resolve to an existing folder are dropped, so roots_ can end up empty.
    if (error || root.empty() || !fs::is_directory(canonical, error)) continue;
    if (std::find(roots_.begin(), roots_.end(), canonical) == roots_.end()) roots_.push_back(canonical);
  }
  root_ = 0;
  below_.clear();
  if (start.empty()) return;
  std::error_code error;
  fs::path at = fs::weakly_canonical(start, error);
  if (error) return;
  // A start that names a file, or nothing that exists, opens at its parent.
  if (!fs::is_directory(at, error)) at = at.parent_path();
  // The nearest root that holds the start.
  std::optional<std::size_t> best;
  for (std::size_t i = 0; i < roots_.size(); ++i) {
    // With root /srv/music, a start of /srv/music/rock gives "rock", while /srv/other gives
    // "../other" and is skipped.
    const fs::path relative = at.lexically_relative(roots_[i]);
    if (relative.empty() || *relative.begin() == "..") continue;
    // When roots nest, the longest path wins, leaving the fewest names below it.
    if (!best || roots_[i].string().size() > roots_[*best].string().size()) best = i;
  }
  if (!best) return;
  root_ = *best;
  for (const auto& part : at.lexically_relative(roots_[root_])) {
    if (part != "." && IsPlainName(part.string())) below_.push_back(part.string());
  }
}

std::string Chooser::Folder() const {
  if (roots_.empty()) return {};
  fs::path at = roots_[root_];
  for (const auto& part : below_) at /= part;
  return at.string();
}

bool Chooser::Enter(std::string_view name) {
  if (!IsPlainName(name) || roots_.empty()) return false;
  const fs::path next = fs::path(Folder()) / std::string(name);
  struct stat info {};
  // A link could lead out of the roots: only real folders are entered.
  if (::lstat(next.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
  below_.emplace_back(name);
  return true;
}

void Chooser::Up() {
  if (!below_.empty()) below_.pop_back();
}

bool Chooser::ShowRoot(std::size_t index) {
  if (index >= roots_.size()) return false;
  root_ = index;
  below_.clear();
  return true;
}

// A folder chooser lets no file through, so File returns nothing for it.
bool Chooser::Passes(const fs::path& file) const {
  const std::string extension = ToLowerAscii(file.extension().string());
  if (kind_ == Kind::kDatabase) return extension == ".mdb";
  if (kind_ == Kind::kProgram) return ::access(file.c_str(), X_OK) == 0;
  return false;
}

std::optional<std::string> Chooser::File(std::string_view name) const {
  if (!IsPlainName(name) || roots_.empty()) return std::nullopt;
  const fs::path file = fs::path(Folder()) / std::string(name);
  struct stat info {};
  if (::lstat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || !Passes(file)) return std::nullopt;
  return file.string();
}

std::vector<std::string> Chooser::Subfolders() const {
  std::vector<std::string> names;
  std::error_code error;
  if (roots_.empty()) return names;
  for (fs::directory_iterator it(Folder(), error), end; !error && it != end; it.increment(error)) {
    // is_directory follows links, so links are excluded separately, matching the lstat test in
    // Enter.
    if (it->is_directory(error) && !it->is_symlink(error) && IsPlainName(it->path().filename().string())) {
      names.push_back(it->path().filename().string());
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> Chooser::Files() const {
  std::vector<std::string> names;
  std::error_code error;
  if (roots_.empty() || kind_ == Kind::kFolder) return names;
  for (fs::directory_iterator it(Folder(), error), end; !error && it != end; it.increment(error)) {
    if (it->is_regular_file(error) && !it->is_symlink(error) && IsPlainName(it->path().filename().string()) &&
        Passes(it->path())) {
      names.push_back(it->path().filename().string());
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace kvo::setup
