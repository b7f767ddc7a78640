#pragma once

// Gives the memory freed so far back to the system, whatever allocator the
// program runs on: jemalloc (kvohost) keeps freed pages in its arenas until
// their decay, which runs only as that arena allocates again, so the pages a
// long list held on a thread that allocates no more would stay the
// program's; glibc's malloc (kvoMusicServer, the sanitizer builds) keeps the
// top of its heaps. Called after a long list is let go of. Any thread;
// costs about as long as the pages it gives back take to unmap.
namespace kvo {

void GiveFreedMemoryBack() noexcept;

}  // namespace kvo
