/*
 * Lets FreeImage read an image from a QByteArray through its file callbacks. The handle must point
 * to the memory_source itself, whose position is shared by read, seek and tell, so the object has
 * to outlive the FreeImage calls that use it.
 */
#pragma once

#include <QByteArray>

#include <FreeImage.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

namespace zo_test {

// FreeImage's I/O callbacks over bytes in memory, as a plug-in receives them.
struct memory_source {
    QByteArray bytes;
    long position = 0;

    static unsigned read(void* buffer, unsigned size, unsigned count, fi_handle handle)
    {
        auto* self = static_cast<memory_source*>(handle);
        const long left = std::max(0L, static_cast<long>(self->bytes.size()) - self->position);
        // Whole items only, like fread: with 10 bytes left, size 4 and count 5 give 2 items and
        // advance position by 8.
        const unsigned items = size == 0 ? 0 : static_cast<unsigned>(std::min<long>(count, left / size));
        std::memcpy(buffer, self->bytes.constData() + self->position, std::size_t(items) * size);
        self->position += static_cast<long>(items) * size;
        return items;
    }
    // Zero items written tells FreeImage that nothing was stored.
    static unsigned write(void*, unsigned, unsigned, fi_handle) { return 0; }
    static int seek(fi_handle handle, long offset, int origin)
    {
        auto* self = static_cast<memory_source*>(handle);
        const long base = origin == SEEK_SET ? 0 : origin == SEEK_CUR ? self->position : self->bytes.size();
        if (base + offset < 0)
            return -1;
        self->position = base + offset;
        return 0;
    }
    static long tell(fi_handle handle) { return static_cast<memory_source*>(handle)->position; }

    FreeImageIO io {&read, &write, &seek, &tell};
};

struct bitmap_unload {
    void operator()(FIBITMAP* bitmap) const { FreeImage_Unload(bitmap); }
};
using bitmap_ptr = std::unique_ptr<FIBITMAP, bitmap_unload>;

} // namespace zo_test
