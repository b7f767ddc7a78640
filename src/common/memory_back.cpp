#include "common/memory_back.h"

#include <dlfcn.h>
#include <malloc.h>  // for malloc_trim

#include <cstddef>

namespace kvo {
namespace {

// jemalloc's control call, where the program allocates with jemalloc.
using Mallctl = int (*)(const char*, void*, std::size_t*, void*, std::size_t);

Mallctl JemallocControl() noexcept {
  static const Mallctl control = reinterpret_cast<Mallctl>(::dlsym(RTLD_DEFAULT, "mallctl"));
  return control;
}

}  // namespace

void GiveFreedMemoryBack() noexcept {
  if (const Mallctl control = JemallocControl()) {
    // Every arena's freed pages: "arena.<MALLCTL_ARENAS_ALL>.purge".
    control("arena.4096.purge", nullptr, nullptr, nullptr, 0);
    return;
  }
  malloc_trim(0);
}

}  // namespace kvo
