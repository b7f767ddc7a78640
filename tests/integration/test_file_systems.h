#pragma once

// The file systems a library lies on, for the tests of the maintenance
// program that depend on what a file system tells of a file: its device and
// inode, its time of birth (ext4 made with 256-byte inodes, tmpfs) or none
// (ext4 made with 128-byte inodes, as ext3 and many network mounts; exFAT
// through FUSE, which numbers its files anew at each mount). Each is mounted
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
  bool NumbersFilesAtEachMount() const noexcept { return kind_ == FileSystemKind::kExfatFuse; }
  // True when it lies in an image that can come back under another device (Remount).
  bool HasImage() const noexcept { return !image_.empty(); }

  // Unmounts and mounts the image again; with `other_device`, through another
  // loop device (another device number, as a disk plugged in after a reboot).
  // Throws std::runtime_error.
  void Remount(bool other_device);

 private:
  TestFileSystem() = default;
  // Mounts the image through `device` (a loop device attached to it), or
  // through one attached now; why not, when it fails.
  std::optional<std::string> MountImage(std::optional<std::string> device);
  void Unmount() noexcept;

  FileSystemKind kind_ = FileSystemKind::kHostFolder;
  std::filesystem::path at_;
  std::filesystem::path image_;
  bool mounted_ = false;
};

// The kinds the history tests run on, in order.
std::vector<FileSystemKind> AllFileSystemKinds();

}  // namespace kvo::test
