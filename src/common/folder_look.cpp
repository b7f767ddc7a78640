/*
 * Compares a folder's modification time with the one recorded at the last look, and accepts a
 * match only if that look came well after the change.
 */
#include "common/folder_look.h"

#include <sys/stat.h>

#include <chrono>

namespace kvo {
namespace {

// Coarser than any file system's clock (jiffies, FAT's two seconds aside).
constexpr std::int64_t kClockGrainNs = 100'000'000;

std::optional<std::int64_t> ModifiedNs(const std::filesystem::path& folder) {
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0) return std::nullopt;
  return std::int64_t{info.st_mtim.tv_sec} * 1'000'000'000 + info.st_mtim.tv_nsec;
}

}  // namespace

bool FolderLook::Unchanged(const std::filesystem::path& folder) const {
  // Modified at 5.00 s and looked at by 5.05 s is too close to tell; by 5.20 s it is not.
  if (!modified_ns_ || looked_ns_ - *modified_ns_ <= kClockGrainNs) return false;
  // A folder that stat now fails on has no time, so it never matches.
  return ModifiedNs(folder) == modified_ns_;
}

void FolderLook::Look(const std::filesystem::path& folder) {
  modified_ns_ = ModifiedNs(folder);
  looked_ns_ = std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
                   .count();
}

}  // namespace kvo
