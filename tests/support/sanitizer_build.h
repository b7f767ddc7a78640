#pragma once

// What a test can tell of the build it runs in.

namespace kvo::test {

// True in an AddressSanitizer or ThreadSanitizer build: their allocators keep
// freed memory in a quarantine or cache of their own instead of giving it
// back, so a process's resident memory says nothing about what it freed.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kSanitizerAllocator = true;
#else
inline constexpr bool kSanitizerAllocator = false;
#endif

}  // namespace kvo::test
