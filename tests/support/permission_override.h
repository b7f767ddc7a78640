#pragma once

// Root passes over file permissions through two capabilities (reading and
// searching any folder, writing any file). A test that needs a folder nobody
// may read drops them for a while, so it runs the same as root and as anyone.

#include <linux/capability.h>

#include <filesystem>

namespace kvo::test {

// While one lives, the calling thread, and every thread it starts meanwhile,
// is held to the permissions of files and folders like any user; nothing
// changes for a user without those capabilities. Aborts the test program when
// the capabilities cannot be read or set.
class WithoutPermissionOverride {
 public:
  WithoutPermissionOverride();
  ~WithoutPermissionOverride();
  WithoutPermissionOverride(const WithoutPermissionOverride&) = delete;
  WithoutPermissionOverride& operator=(const WithoutPermissionOverride&) = delete;

 private:
  __user_cap_data_struct saved_[_LINUX_CAPABILITY_U32S_3];
};

// The folder can be opened and read by the calling thread.
bool CanList(const std::filesystem::path& folder);

}  // namespace kvo::test
