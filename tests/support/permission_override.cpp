/*
 * Clears two capabilities of the calling thread through raw system calls and later sets back the
 * state saved at the start.
 */
#include "support/permission_override.h"

#include <dirent.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace kvo::test {
namespace {

// Pid 0 means the calling thread; version 3 spreads its 64 capability bits over two data entries.
__user_cap_header_struct Header() { return {_LINUX_CAPABILITY_VERSION_3, 0}; }

void Get(__user_cap_data_struct* data) {
  __user_cap_header_struct header = Header();
  if (::syscall(SYS_capget, &header, data) != 0) std::abort();
}

void Set(__user_cap_data_struct* data) {
  __user_cap_header_struct header = Header();
  if (::syscall(SYS_capset, &header, data) != 0) std::abort();
}

}  // namespace

WithoutPermissionOverride::WithoutPermissionOverride() {
  Get(saved_);
  __user_cap_data_struct reduced[_LINUX_CAPABILITY_U32S_3];
  std::memcpy(reduced, saved_, sizeof reduced);
  for (const int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) {
    // Only the effective bit goes; the permitted one stays, without which the destructor could not
    // raise it again.
    reduced[CAP_TO_INDEX(capability)].effective &= ~CAP_TO_MASK(capability);
  }
  Set(reduced);
}

// Must run on the thread that made the object, since capabilities belong to a thread.
WithoutPermissionOverride::~WithoutPermissionOverride() { Set(saved_); }

bool CanList(const std::filesystem::path& folder) {
  DIR* listing = ::opendir(folder.c_str());
  if (listing == nullptr) return false;
  ::closedir(listing);
  return true;
}

}  // namespace kvo::test
