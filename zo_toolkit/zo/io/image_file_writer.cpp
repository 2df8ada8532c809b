#include "zo/io/image_file_writer_p.h"

#include "zo/core/save_file.h"

#include <QDebug>

#include <FreeImage.h>

#include <cstdio>

namespace zo {

namespace {

// The handle FreeImage's writers get: the device, and whether any write fell short.
struct device_sink {
    QIODevice* device;
    bool failed = false;
};

unsigned DLL_CALLCONV sink_read(void*, unsigned, unsigned, fi_handle handle)
{
    // The encoders only write; a read would find nothing to read.
    static_cast<device_sink*>(handle)->failed = true;
    return 0;
}

unsigned DLL_CALLCONV sink_write(void* buffer, unsigned size, unsigned count, fi_handle handle)
{
    auto* sink = static_cast<device_sink*>(handle);
    const qint64 wanted = static_cast<qint64>(size) * count;
    if (wanted == 0)
        return count;
    if (sink->failed || sink->device->write(static_cast<const char*>(buffer), wanted) != wanted) {
        sink->failed = true;
        return 0;
    }
    return count;
}

int DLL_CALLCONV sink_seek(fi_handle handle, long offset, int origin)
{
    auto* sink = static_cast<device_sink*>(handle);
    QIODevice& device = *sink->device;
    qint64 position = offset;
    if (origin == SEEK_CUR)
        position += device.pos();
    else if (origin == SEEK_END)
        position += device.size();
    else if (origin != SEEK_SET)
        return -1;
    // Some encoders go on after a failed seek (libtiff's header rewrite): the save fails anyway.
    if (position >= 0 && device.seek(position))
        return 0;
    sink->failed = true;
    return -1;
}

long DLL_CALLCONV sink_tell(fi_handle handle)
{
    return static_cast<long>(static_cast<device_sink*>(handle)->device->pos());
}

} // namespace

bool write_file_whole(const QString& path, const char* caller, const std::function<bool(QIODevice& file)>& write,
                      const std::function<save_failure(const QString& written)>& before_commit)
{
    const QString who = QString::fromUtf8(caller);
    save_file file(path);
    if (!file.open()) {
        qWarning().noquote() << QString("%1 could not open %2 for writing: %3").arg(who, path, file.error_string());
        return false;
    }
    if (!write(file.device())) {
        file.cancel();
        const QString why = file.error_string();
        qWarning().noquote() << QString("%1 could not write %2%3; the file is left as it was")
                                    .arg(who, path, why.isEmpty() ? QString() : QStringLiteral(": ") + why);
        return false;
    }
    if (!file.finish_writing()) {
        qWarning().noquote()
            << QString("%1 could not write %2: %3; the file is left as it was").arg(who, path, file.error_string());
        return false;
    }
    if (before_commit) {
        const save_failure refused = before_commit(file.temporary_path());
        if (refused != save_failure::none) {
            file.cancel(refused, QStringLiteral("given up before the rename"));
            qWarning().noquote() << QString("%1 gave up %2 before it replaced the file; the file is left as it was")
                                        .arg(who, path);
            return false;
        }
    }
    if (!file.commit()) {
        qWarning().noquote()
            << QString("%1 could not complete %2: %3; the file is left as it was").arg(who, path, file.error_string());
        return false;
    }
    return true;
}

bool freeimage_save_to_device(int format, FIBITMAP* bitmap, QIODevice& device, int flags)
{
    if (format == FIF_JPEG) {
        // FreeImage's JPEG writer loses its row buffer when a write fails inside the image (a
        // full disk), so it encodes into memory, which cannot fail that way; a JPEG is small
        // beside the pixels it was made from.
        FIMEMORY* memory = FreeImage_OpenMemory();
        BYTE* data = nullptr;
        DWORD size = 0;
        const bool saved = memory && FreeImage_SaveToMemory(FIF_JPEG, bitmap, memory, flags)
            && FreeImage_AcquireMemory(memory, &data, &size)
            && device.write(reinterpret_cast<const char*>(data), qint64(size)) == qint64(size);
        if (memory)
            FreeImage_CloseMemory(memory);
        return saved;
    }
    FreeImageIO io;
    io.read_proc = &sink_read;
    io.write_proc = &sink_write;
    io.seek_proc = &sink_seek;
    io.tell_proc = &sink_tell;
    device_sink sink {&device};
    const bool saved = FreeImage_SaveToHandle(static_cast<FREE_IMAGE_FORMAT>(format), bitmap, &io, &sink, flags);
    return saved && !sink.failed;
}

} // namespace zo
