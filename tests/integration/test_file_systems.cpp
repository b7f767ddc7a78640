/*
 * Makes the file systems that tests run a program on: it formats a 64 MiB image with the matching
 * mkfs tool, or takes a tmpfs, and mounts it on a folder by running the system's own tools. Mount
 * first moves the process into a private mount namespace, then builds the image and hands it to
 * MountImage, which Remount uses again later. Failures travel as an optional string in which
 * nothing means success; Mount passes the reason to its caller, while Remount throws it. The
 * mounted_ flag says who owes an unmount, so it is set only after a mount succeeded and moves
 * along with the object.
 */
#include "test_file_systems.h"

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <utility>

#include "support/process.h"

namespace kvo::test {

namespace fs = std::filesystem;

namespace {

// The program's path when it is installed (Debian's sbin folders included).
std::optional<fs::path> Tool(const std::string& name) {
  // The first folder holding an executable of that name wins; PATH is not consulted.
  for (const char* folder : {"/usr/sbin", "/sbin", "/usr/bin", "/bin"}) {
    const fs::path path = fs::path(folder) / name;
    if (::access(path.c_str(), X_OK) == 0) return path;
  }
  return std::nullopt;
}

// Runs an installed tool; its stderr (or its status) when it fails, else nothing.
std::optional<std::string> RunTool(const std::string& name, const std::vector<std::string>& arguments,
                                   std::string* out = nullptr) {
  const std::optional<fs::path> tool = Tool(name);
  if (!tool) return name + " is not installed";
  const ProgramResult result = RunProgram(*tool, arguments, std::chrono::seconds(60));
  // The output is handed over even when the tool failed. Trailing white space goes because losetup
  // ends the device name with a newline: "/dev/loop0\n" has to become "/dev/loop0" before it can
  // be an argument.
  if (out != nullptr) {
    *out = result.out;
    while (!out->empty() && std::isspace(static_cast<unsigned char>(out->back())) != 0) out->pop_back();
  }
  if (result.status == 0) return std::nullopt;
  return name + " failed (status " + std::to_string(result.status) + "): " + result.err;
}

// This process's own mount namespace, whose mounts no other process sees
// (made once); why not, when it cannot be had.
std::optional<std::string> OwnMountNamespace() {
  // A static initialiser runs once, so a failure is remembered too and every later call gets the
  // same reason without another try.
  static const std::optional<std::string> why = []() -> std::optional<std::string> {
    if (::geteuid() != 0) return "mounting a file system needs root";
    if (::unshare(CLONE_NEWNS) != 0) return std::string("no mount namespace of its own: ") + std::strerror(errno);
    // A new namespace starts with copies of the mounts, and those that were shared still pass
    // mounts on to their peers. Making the whole tree private, from the root down, stops the
    // test's mounts from reaching the rest of the machine.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      return std::string("the mounts cannot be made private: ") + std::strerror(errno);
    }
    return std::nullopt;
  }();
  return why;
}

}  // namespace

std::string FileSystemName(FileSystemKind kind) {
  switch (kind) {
    case FileSystemKind::kHostFolder: return "the temporary folder's file system";
    case FileSystemKind::kExt4: return "ext4 with times of birth";
    case FileSystemKind::kExt4WithoutBirth: return "ext4 without times of birth";
    case FileSystemKind::kTmpfs: return "tmpfs";
    case FileSystemKind::kExfatFuse: return "exFAT through FUSE";
    case FileSystemKind::kVfatFuse: return "vfat through FUSE";
  }
  return "?";
}

std::vector<FileSystemKind> AllFileSystemKinds() {
  return {FileSystemKind::kHostFolder, FileSystemKind::kExt4, FileSystemKind::kExt4WithoutBirth,
          FileSystemKind::kTmpfs, FileSystemKind::kExfatFuse, FileSystemKind::kVfatFuse};
}

std::optional<TestFileSystem> TestFileSystem::Mount(FileSystemKind kind, const fs::path& images, const fs::path& at,
                                                    std::string& why) {
  TestFileSystem made;
  made.kind_ = kind;
  made.at_ = at;
  fs::create_directories(at);
  // Returned with mounted_ still false, so the destructor leaves the folder alone. This kind needs
  // neither root nor a namespace.
  if (kind == FileSystemKind::kHostFolder) return made;
  if (const std::optional<std::string> no = OwnMountNamespace()) {
    why = *no;
    return std::nullopt;
  }
  std::optional<std::string> failed;
  if (kind == FileSystemKind::kTmpfs) {
    failed = RunTool("mount", {"-t", "tmpfs", "-o", "size=64m", "tmpfs", at.string()});
  } else {
    fs::create_directories(images);
    made.image_ = images / "disk.img";
    std::ofstream(made.image_).close();
    // The file is created empty and then extended to 64 << 20 = 67108864 bytes, without writing
    // any data.
    fs::resize_file(made.image_, std::uintmax_t{64} << 20);
    const std::string image = made.image_.string();
    // -F lets mkfs work on a plain file instead of a block device. The inode size is the whole
    // difference between the two ext4 kinds: 128 bytes leave no room for a time of birth.
    if (kind == FileSystemKind::kExt4) failed = RunTool("mkfs.ext4", {"-q", "-F", "-I", "256", image});
    if (kind == FileSystemKind::kExt4WithoutBirth) failed = RunTool("mkfs.ext4", {"-q", "-F", "-I", "128", image});
    if (kind == FileSystemKind::kExfatFuse) {
      // The mount helper is looked for before formatting, so a missing one is reported by its own
      // name.
      failed = Tool("mount.exfat-fuse") ? RunTool("mkfs.exfat", {image})
                                        : std::optional<std::string>("mount.exfat-fuse is not installed");
      if (!failed && ::access("/dev/fuse", R_OK | W_OK) != 0) failed = "no /dev/fuse";
    }
    if (kind == FileSystemKind::kVfatFuse) {
      failed = !Tool("fusefat")      ? std::optional<std::string>("fusefat is not installed")
               : !Tool("fusermount") ? std::optional<std::string>("fusermount is not installed")
                                     : RunTool("mkfs.vfat", {image});
      if (!failed && ::access("/dev/fuse", R_OK | W_OK) != 0) failed = "no /dev/fuse";
    }
    // Without a device given, MountImage attaches a loop device itself where the kind needs one.
    if (!failed) failed = made.MountImage(std::nullopt);
  }
  if (failed) {
    why = FileSystemName(kind) + " cannot be mounted here: " + *failed;
    return std::nullopt;
  }
  // Set last: on the failed return above, the destructor of made must not unmount a folder where
  // nothing was mounted.
  made.mounted_ = true;
  return made;
}

std::optional<std::string> TestFileSystem::MountImage(std::optional<std::string> device) {
  // fusefat reads the image itself; what it says of the volume stays in RunTool.
  if (kind_ == FileSystemKind::kVfatFuse) return RunTool("fusefat", {"-o", "rw+", image_.string(), at_.string()});
  if (!device) {
    device.emplace();
    // losetup prints the device it chose, and RunTool writes that name straight into device.
    if (std::optional<std::string> failed = RunTool("losetup", {"--find", "--show", image_.string()}, &*device)) {
      return failed;
    }
  }
  std::optional<std::string> failed = kind_ == FileSystemKind::kExfatFuse
                                          ? RunTool("mount.exfat-fuse", {*device, at_.string()})
                                          : RunTool("mount", {*device, at_.string()});
  // Detached now, the device goes with its mount: whenever that ends, this process ending too.
  (void)RunTool("losetup", {"--detach", *device});
  return failed;
}

TestFileSystem::TestFileSystem(TestFileSystem&& other) noexcept
    : kind_(other.kind_),
      at_(std::move(other.at_)),
      image_(std::move(other.image_)),
      mounted_(std::exchange(other.mounted_, false)) {}

TestFileSystem& TestFileSystem::operator=(TestFileSystem&& other) noexcept {
  if (this != &other) {
    // The mount held so far must end before at_ and kind_ are overwritten, since unmounting reads
    // both.
    Unmount();
    kind_ = other.kind_;
    at_ = std::move(other.at_);
    image_ = std::move(other.image_);
    // The source gives up its flag, so only one of the two objects unmounts the folder.
    mounted_ = std::exchange(other.mounted_, false);
  }
  return *this;
}

TestFileSystem::~TestFileSystem() { Unmount(); }

std::optional<std::string> TestFileSystem::UnmountNow() const {
  if (kind_ == FileSystemKind::kVfatFuse) return RunTool("fusermount", {"-u", at_.string()});
  return RunTool("umount", {at_.string()});
}

void TestFileSystem::Unmount() noexcept {
  if (mounted_) (void)UnmountNow();
  mounted_ = false;
}

void TestFileSystem::Remount(bool other_device) {
  if (!HasImage()) throw std::runtime_error(FileSystemName(kind_) + " has no image to mount again");
  const bool fuse_on_image = kind_ == FileSystemKind::kVfatFuse;
  std::optional<std::string> device;
  if (other_device && !fuse_on_image) {
    // Attached while the old one still holds the image: another device.
    device.emplace();
    if (const std::optional<std::string> failed = RunTool("losetup", {"--find", "--show", image_.string()}, &*device)) {
      throw std::runtime_error(*failed);
    }
  }
  // If this throws, mounted_ is still true and the destructor tries again; once it has succeeded,
  // the flag stays false until the new mount stands.
  if (const std::optional<std::string> failed = UnmountNow()) throw std::runtime_error(*failed);
  mounted_ = false;
  // A FUSE mount of the image takes the lowest free device number: a tmpfs
  // holds the one it had meanwhile.
  const fs::path holder = image_.parent_path() / "holder";
  const bool hold = other_device && fuse_on_image;
  if (hold) {
    fs::create_directories(holder);
    // Mounted after the old mount has gone and before the new one: if the image had 0:50, the
    // holder takes 0:50 and the image gets another number.
    if (const std::optional<std::string> failed = RunTool("mount", {"-t", "tmpfs", "tmpfs", holder.string()})) {
      throw std::runtime_error(*failed);
    }
  }
  const std::optional<std::string> failed = MountImage(device);
  // The holder goes before the result is looked at, so a failed mount does not leave it behind.
  if (hold) (void)RunTool("umount", {holder.string()});
  if (failed) throw std::runtime_error(*failed);
  mounted_ = true;
}

}  // namespace kvo::test
