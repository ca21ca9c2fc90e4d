#pragma once
// Memory the program frees goes back to the system. The C library's allocator keeps freed
// memory in its arenas (one per thread that allocates) for reuse; after a burst of long
// command bodies, or a long backlog, that is most of what the burst took.

namespace orlenta {

// From now on every block of 1 MiB or more gets a mapping of its own, returned to the
// system as soon as it is freed. By default the allocator raises that size to the largest
// such block freed so far, and from then on serves blocks of that size from its arenas,
// which a burst leaves spread over every thread's arena. Call once, before the threads.
void return_large_blocks_when_freed();

// Hands the free pages inside the arenas back to the system: for after a backlog of many
// smaller blocks has drained. Costs a walk over the arenas.
void return_free_memory();

}  // namespace orlenta
