// The camera-raw loader over FreeImage's I/O callbacks, and so LibRaw's data stream over them,
// with the load flags the first two bytes pick.
#include "fuzz_support.h"

#include "zo/io/image_libraries.h"
#include "zo/io/raw_plugin.h"

#include <FreeImage.h>

#include <algorithm>
#include <cstring>

namespace {

struct memory_source {
    const std::uint8_t* bytes;
    long size;
    long position = 0;

    static unsigned read(void* buffer, unsigned item, unsigned count, fi_handle handle)
    {
        auto* self = static_cast<memory_source*>(handle);
        const long left = std::max(0L, self->size - self->position);
        const unsigned items = item == 0 ? 0 : static_cast<unsigned>(std::min<long>(count, left / item));
        if (items > 0)
            std::memcpy(buffer, self->bytes + self->position, std::size_t(items) * item);
        self->position += static_cast<long>(items) * item;
        return items;
    }
    static unsigned write(void*, unsigned, unsigned, fi_handle) { return 0; }
    static int seek(fi_handle handle, long offset, int origin)
    {
        auto* self = static_cast<memory_source*>(handle);
        const long base = origin == SEEK_SET ? 0 : origin == SEEK_CUR ? self->position : self->size;
        if (base + offset < 0)
            return -1;
        self->position = base + offset;
        return 0;
    }
    static long tell(fi_handle handle) { return static_cast<memory_source*>(handle)->position; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    zo::init_image_libraries();
    zo_fuzz::limit_decoded_pixels();
    const int flags = (data[0] | data[1] << 8) & 0x83ff; // the flags of raw_plugin.h and FIF_LOAD_NOPIXELS
    memory_source source {data + 2, long(size - 2)};
    FreeImageIO io {&memory_source::read, &memory_source::write, &memory_source::seek, &memory_source::tell};
    if (!zo::raw_plugin_validate(&io, &source))
        return 0;
    FUZZ_REQUIRE(source.position == 0);
    if (FIBITMAP* bitmap = zo::raw_plugin_load(&io, &source, -1, flags, nullptr))
        FreeImage_Unload(bitmap);
    return 0;
}
