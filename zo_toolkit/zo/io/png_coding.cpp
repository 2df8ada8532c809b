/*
 * Turns rows of 8-bit pixels into a PNG file in memory and back, through libpng's png_image calls.
 * Both directions translate the layout to a libpng format and check the row step before libpng
 * touches a row. Encoding is a single call that returns the finished block. Decoding takes two
 * calls on one png_reader: read_header checks the chunk lengths and has libpng parse the header,
 * and read_pixels continues from the png_image kept in between and uses it up.
 */
#include "zo/io/png_coding.h"

#include "zo/admission/png_chunks.h"

#include <QDebug>
#include <QString>

#include <png.h>

#include <cstdlib>
#include <cstring>
#include <limits>

namespace zo {

namespace {

png_uint_32 libpng_format(png_layout layout)
{
    switch (layout) {
    case png_layout::grey: return PNG_FORMAT_GRAY;
    case png_layout::rgb: return PNG_FORMAT_RGB;
    case png_layout::bgr: return PNG_FORMAT_BGR;
    case png_layout::bgra: return PNG_FORMAT_BGRA;
    }
    // Reached only by a value outside the enum; four bytes here too, so the format agrees with
    // png_layout_bytes.
    return PNG_FORMAT_BGRA;
}

// libpng wants the record zeroed apart from its version. The null opaque pointer also makes
// png_image_free do nothing on an image not yet used.
png_image fresh_image()
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    return image;
}

// libpng takes the row step as a signed 32-bit count of samples (bytes here).
bool stride_fits(const png_rows& rows)
{
    // Widened before the product: 1,000,000,000 bgra pixels make 4,000,000,000 bytes, which an int
    // can't hold.
    const std::ptrdiff_t row_bytes = static_cast<std::ptrdiff_t>(rows.width) * png_layout_bytes(rows.layout);
    // The lower bound also turns away a negative step, which libpng would take as rows stored
    // bottom-up.
    return rows.stride >= row_bytes && rows.stride <= std::numeric_limits<png_int_32>::max();
}

} // namespace

int png_layout_bytes(png_layout layout)
{
    switch (layout) {
    case png_layout::grey: return 1;
    case png_layout::rgb:
    case png_layout::bgr: return 3;
    case png_layout::bgra: return 4;
    }
    return 4;
}

array<unsigned char> encode_png_rows(const png_rows& rows, png_effort effort)
{
    if (!rows.origin || rows.width < 1 || rows.height < 1 || !stride_fits(rows)) {
        qWarning().noquote() << QString("%1 has no rows to encode (%2 x %3 pixels)")
                                    .arg(Q_FUNC_INFO)
                                    .arg(rows.width)
                                    .arg(rows.height);
        return {};
    }
    png_image image = fresh_image();
    image.width = static_cast<png_uint_32>(rows.width);
    image.height = static_cast<png_uint_32>(rows.height);
    image.format = libpng_format(rows.layout);
    if (effort == png_effort::fast)
        image.flags |= PNG_IMAGE_FLAG_FAST;

    // The bound is never reached, so only the pages the file needs are ever touched; the block is
    // cut to the file's size afterwards.
    png_alloc_size_t bytes = PNG_IMAGE_PNG_SIZE_MAX(image);
    array<unsigned char> block(bytes);
    // bytes goes in as the block's capacity and comes back as the file's length.
    if (!png_image_write_to_memory(&image, block.data, &bytes, 0, rows.origin,
                                   static_cast<png_int_32>(rows.stride), nullptr)) {
        qWarning().noquote() << QString("%1 libpng could not encode %2 x %3 pixels: %4")
                                    .arg(Q_FUNC_INFO)
                                    .arg(rows.width)
                                    .arg(rows.height)
                                    .arg(QString::fromLatin1(image.message));
        png_image_free(&image);
        return {};
    }
    if (auto* cut = static_cast<unsigned char*>(std::realloc(block.data, bytes))) {
        // realloc has taken over the old block, so the array must let go of its pointer before it
        // is destroyed.
        block.data = nullptr;
        return array<unsigned char>::adopt(cut, bytes);
    }
    block.size = bytes; // a failed shrink keeps the larger block
    return block;
}

struct png_reader::state {
    png_image image = fresh_image();
    bool has_header = false;
};

png_reader::png_reader()
    : state_(std::make_unique<state>())
{
}

png_reader::~png_reader()
{
    // Frees what libpng still holds when a header was read but its pixels never were.
    png_image_free(&state_->image);
}

bool png_reader::read_header(const unsigned char* bytes, std::size_t size)
{
    png_image_free(&state_->image);
    state_->image = fresh_image();
    const bool chunks_fit = bytes && png_chunks_within_data(
        [bytes, size](std::uint64_t offset, unsigned char* out) {
            // Tested in this order so that size - offset can't wrap below zero. With 20 bytes,
            // offset 12 leaves exactly 8 and passes; 13 leaves 7 and fails.
            if (offset > size || size - offset < 8)
                return false;
            std::memcpy(out, bytes + offset, 8);
            return true;
        },
        size, QStringLiteral("the PNG in memory"));
    if (!chunks_fit)
        return false;
    state_->has_header = bytes && size != 0 && png_image_begin_read_from_memory(&state_->image, bytes, size);
    if (!state_->has_header) {
        // The message lies inside the image, so it is logged before the image is replaced.
        qWarning().noquote() << QString("%1 libpng could not read a PNG header from %2 bytes: %3")
                                    .arg(Q_FUNC_INFO)
                                    .arg(static_cast<qulonglong>(size))
                                    .arg(QString::fromLatin1(state_->image.message));
        png_image_free(&state_->image);
        state_->image = fresh_image();
    }
    return state_->has_header;
}

int png_reader::width() const
{
    return state_->has_header ? static_cast<int>(state_->image.width) : 0;
}

int png_reader::height() const
{
    return state_->has_header ? static_cast<int>(state_->image.height) : 0;
}

bool png_reader::read_pixels(unsigned char* origin, std::ptrdiff_t stride, png_layout layout)
{
    png_image& image = state_->image;
    png_rows rows;
    rows.origin = origin;
    rows.stride = stride;
    // Taken while has_header is still set: once it is cleared below, width() and height() return
    // 0, so a caller needs the size before this call.
    rows.width = width();
    rows.height = height();
    rows.layout = layout;
    if (!state_->has_header || !origin || !stride_fits(rows)) {
        qWarning().noquote() << QString("%1 has no header read or no rows to fill").arg(Q_FUNC_INFO);
        return false;
    }
    state_->has_header = false; // the read below ends libpng's use of the image either way
    // Replaces the format libpng found in the file, which is what requests the conversion.
    image.format = libpng_format(layout);
    if (!png_image_finish_read(&image, nullptr, origin, static_cast<png_int_32>(stride), nullptr)) {
        qWarning().noquote() << QString("%1 libpng could not decode the PNG: %2")
                                    .arg(Q_FUNC_INFO, QString::fromLatin1(image.message));
        return false;
    }
    return true;
}

} // namespace zo
