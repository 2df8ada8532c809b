#pragma once

#include "zo/image/image_rows.h"

#include <cstdint>

namespace zo {

// Asks the system to back the rows' memory with huge pages (Linux transparent huge pages, which
// this system grants on request): a new image of tens of megabytes then costs a few dozen page
// faults and TLB entries instead of tens of thousands, which on a 24-megapixel result is more
// than the pixel work itself. Only memory not touched yet gains; only whole 2 MiB pages inside
// the rows are advised. A hint: contents and failures are unaffected, and elsewhere it does nothing.
void advise_huge_pages(const image_rows& rows);

// Lets the process keep the memory of freed large buffers for the next image instead of giving
// it back to the system: the allocator then serves every block from its heap (no mapping of its
// own per large block, unmapped again on free) and never trims the heap's free top. New memory
// costs the kernel's zeroing of every page on first touch, more than the pixel work of a whole
// job; a roll of scans of one size now pays it for the first scan only. The process keeps the
// memory of its largest job until it ends. Every thread allocates from that one heap, so a
// block made on another thread (the loader's decode) is kept the same way. Call once, at
// start-up, before any other thread allocates; a process that never calls it allocates as before.
void keep_freed_memory();

// After keep_freed_memory: while an object of this class lives, blocks of 1 MiB and more are
// mapped apart from the heap and given back to the system when freed, so large work that is
// done once (a thumbnail decoded in the background) leaves no memory behind that the heap
// would keep. The setting is the process's: hold it only while no other large work runs, and
// one at a time. Does nothing without keep_freed_memory.
class transient_large_blocks {
public:
    transient_large_blocks();
    ~transient_large_blocks();
    transient_large_blocks(const transient_large_blocks&) = delete;
    transient_large_blocks& operator=(const transient_large_blocks&) = delete;

private:
    bool active = false;
};

// After keep_freed_memory: readies about `bytes` of heap for the large buffers allocated next.
// The space is taken from the system as address space only (nothing is touched), advised for huge
// pages and freed again into the heap, where the next large blocks are carved from it. Does
// nothing without keep_freed_memory, or when the space can't be had. A hint, like the above.
void advise_huge_pages_ahead(std::uint64_t bytes);

} // namespace zo
