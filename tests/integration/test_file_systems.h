#pragma once

// The file systems a library lies on, for the tests of the maintenance
// program that depend on what a file system tells of a file: its device and
// inode, its time of birth (ext4 made with 256-byte inodes, tmpfs) or none
// (ext4 made with 128-byte inodes, as ext3 and many network mounts; exFAT
// and vfat through FUSE, which number their files anew at each mount). Each is mounted
// on a folder in this test process's own mount namespace (made at the first
// mount; the mounts end with the process), so that the program under test,
// started from here, sees it too. Where this machine cannot mount one (not
// root, no loop device, no FUSE, a tool missing), Mount says why.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kvo::test {

enum class FileSystemKind {
  kHostFolder,  // the temporary folder's own file system, mounted nothing
  kExt4,
  kExt4WithoutBirth,
  kTmpfs,
  kExfatFuse,
  kVfatFuse,  // through fusefat, on the image itself (no loop device)
};

// "ext4 with times of birth" and so on.
std::string FileSystemName(FileSystemKind kind);

class TestFileSystem {
 public:
  // A file system of `kind` on the empty folder `at`, its image (where it has
  // one) in `images`; nothing, with `why`, when this machine cannot mount it.
  static std::optional<TestFileSystem> Mount(FileSystemKind kind, const std::filesystem::path& images,
                                             const std::filesystem::path& at, std::string& why);

  TestFileSystem(TestFileSystem&&) noexcept;
  TestFileSystem& operator=(TestFileSystem&&) noexcept;
  ~TestFileSystem();  // unmounts

  FileSystemKind Kind() const noexcept { return kind_; }
  // True when the file system gives its files numbers anew at each mount (a
  // run is then to find its files as a stick plugged in again shows them).
  bool NumbersFilesAtEachMount() const noexcept {
    return kind_ == FileSystemKind::kExfatFuse || kind_ == FileSystemKind::kVfatFuse;
  }
  // False where renaming a folder loses what it holds: fusefat renames the
  // folder's entry but leaves the folder empty, its files' clusters orphaned
  // (a limit of that driver; the kernel's vfat renames folders whole).
  bool RenamesFolders() const noexcept { return kind_ != FileSystemKind::kVfatFuse; }
  // False where truncating a file with a long name loses it: fusefat frees
  // its clusters but keeps its size, and refuses the writes that follow
  // (EPERM); files with 8.3 names, and writes that do not truncate, are sound.
  bool TruncatesFiles() const noexcept { return kind_ != FileSystemKind::kVfatFuse; }
  // True when it lies in an image that can come back under another device (Remount).
  bool HasImage() const noexcept { return !image_.empty(); }

  // Unmounts and mounts the image again; with `other_device`, under another
  // device number (as a disk plugged in after a reboot): through another loop
  // device, or for a FUSE mount of the image itself, while the number it had
  // is held by another mount.
  // Throws std::runtime_error.
  void Remount(bool other_device);

 private:
  TestFileSystem() = default;
  // Mounts the image through `device` (a loop device attached to it), or
  // through one attached now; why not, when it fails.
  std::optional<std::string> MountImage(std::optional<std::string> device);
  // Unmounts; why not, when it fails.
  std::optional<std::string> UnmountNow() const;
  void Unmount() noexcept;

  FileSystemKind kind_ = FileSystemKind::kHostFolder;
  std::filesystem::path at_;
  std::filesystem::path image_;
  bool mounted_ = false;
};

// The kinds the history tests run on, in order.
std::vector<FileSystemKind> AllFileSystemKinds();

}  // namespace kvo::test
