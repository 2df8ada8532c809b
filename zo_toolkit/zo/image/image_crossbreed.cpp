#include "zo/image/image_crossbreed.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMetaObject>
#include <QThread>

#include <atomic>
#include <climits>
#include <cstring>
#include <utility>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace zo {

namespace {

std::atomic<image_crossbreed::out_of_memory_presenter> out_of_memory_presenter_slot {nullptr};

// The QImage of a new crossbreed, reported when it comes out null for want of memory.
QImage new_argb32(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    if (image.isNull() && width > 0 && height > 0)
        image_crossbreed::report_out_of_memory(QSize(width, height));
    return image;
}

} // namespace

image_crossbreed::image_crossbreed(int width, int height)
    : QImage(new_argb32(width, height))
{
}

image_crossbreed::image_crossbreed(int width, int height, bool black)
    : image_crossbreed(width, height)
{
    if (black && !isNull())
        fill(0xFF000000u);
}

image_crossbreed::image_crossbreed(int width, int height, const pixel_argb& colour)
    : image_crossbreed(width, height)
{
    if (!isNull())
        fill(colour.argb());
}

namespace {

#if defined(__linux__)
struct anonymous_mapping {
    void* start;
    std::size_t bytes;
};

void unmap(void* info)
{
    auto* mapping = static_cast<anonymous_mapping*>(info);
    munmap(mapping->start, mapping->bytes);
    delete mapping;
}

// Fresh anonymous pages read as zero and take no memory until written; null when unavailable.
QImage zero_pages_argb32(int width, int height)
{
    if (width > INT_MAX / 4)
        return QImage();
    const std::size_t bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
    void* const start = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (start == MAP_FAILED)
        return QImage();
    auto* mapping = new anonymous_mapping{start, bytes};
    QImage image(static_cast<uchar*>(start), width, height, width * 4, QImage::Format_ARGB32, &unmap, mapping);
    if (image.isNull())
        unmap(mapping);
    return image;
}
#else
QImage zero_pages_argb32(int, int)
{
    return QImage();
}
#endif

} // namespace

image_crossbreed image_crossbreed::transparent(int width, int height)
{
    image_crossbreed image;
    if (width < 1 || height < 1)
        return image;
    static_cast<QImage&>(image) = zero_pages_argb32(width, height);
    if (image.isNull())
        image = image_crossbreed(width, height, pixel_argb(0u));
    return image;
}

image_crossbreed::image_crossbreed(const image_simple<4, unsigned char>& source)
    : image_crossbreed(source.width, source.height)
{
    if (!isNull() && source.width > 0 && source.height > 0) {
        // Format_ARGB32 rows are exactly width * 4 bytes, like the simple store's.
        std::memcpy(QImage::bits(), source.data, static_cast<std::size_t>(source.count) * 4);
    }
}

image_crossbreed::image_crossbreed(const QImage& source)
    : QImage(source.copy())
{
    if (isNull() && !source.isNull())
        report_out_of_memory(source.size());
}

image_crossbreed::image_crossbreed(const image_crossbreed& other)
    : image_simple<4, unsigned char>(other)
    , QImage(other.QImage::copy())
{
    if (isNull() && !other.isNull())
        report_out_of_memory(other.QImage::size());
}

image_crossbreed& image_crossbreed::operator=(const image_crossbreed& other)
{
    (void)copy_assign(other);
    return *this;
}

bool image_crossbreed::copy_assign(const image_crossbreed& other)
{
    if (this == &other)
        return true;
    QImage copied = other.QImage::copy();
    if (copied.isNull() && !other.isNull()) {
        report_out_of_memory(other.QImage::size());
        return false;
    }
    QImage::operator=(std::move(copied));
    return true;
}

void image_crossbreed::share_pixels_of(const image_crossbreed& other)
{
    QImage::operator=(static_cast<const QImage&>(other));
}

image_crossbreed::image_crossbreed(image_crossbreed&& other) noexcept
    : image_simple<4, unsigned char>(std::move(other))
    , QImage(std::move(static_cast<QImage&>(other)))
{
}

image_crossbreed& image_crossbreed::operator=(image_crossbreed&& other) noexcept
{
    if (this == &other)
        return *this;
    image_simple<4, unsigned char>::operator=(std::move(other));
    // A move hands the data over and allocates nothing, so it can't fail for want of memory.
    QImage::operator=(std::move(static_cast<QImage&>(other)));
    static_cast<QImage&>(other) = QImage();
    return *this;
}

image_crossbreed::~image_crossbreed() = default;

void image_crossbreed::report_out_of_memory(QSize size)
{
    qWarning().noquote() << QString("%1 could not allocate an image of %2 x %3 pixels")
                                .arg(Q_FUNC_INFO)
                                .arg(size.width())
                                .arg(size.height());
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || !out_of_memory_presenter_slot.load())
        return;
    // Always posted, also on the application's thread: a modal box opened inside a paint event
    // paints again under it, fails again and opens the next one. One report waits or shows at a
    // time; those that come meanwhile are in the log only.
    static std::atomic<bool> presenting {false};
    if (presenting.exchange(true))
        return;
    // The presenter is read again where it runs, so a presenter removed meanwhile shows nothing.
    const auto present = [size] {
        if (const out_of_memory_presenter presenter = out_of_memory_presenter_slot.load())
            presenter(size);
        presenting.store(false);
    };
    QMetaObject::invokeMethod(app, present, Qt::QueuedConnection);
}

image_crossbreed::out_of_memory_presenter image_crossbreed::set_out_of_memory_presenter(out_of_memory_presenter presenter)
{
    return out_of_memory_presenter_slot.exchange(presenter);
}

} // namespace zo
