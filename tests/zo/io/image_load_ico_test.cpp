// Icons: FreeImage's icon reader reads the first icon's rows at the depth its header gives into a
// bitmap of a depth it knows (any other becomes 8 bits), so a header of 12568 bits per pixel (a
// fuzzing find) wrote past the bitmap; such icons are refused before FreeImage reads them, and
// the icons FreeImage writes still load. Icons whose file is shorter than the colour rows their
// header claims are refused too (FreeImage allocates them all, then reads zeros); one that lacks
// only its mask loads.

#include "zo/io/image_freeimage.h"
#include "zo/io/image_libraries.h"
#include "support/image_load_fixtures.h"
#include "support/message_capture.h"
#include "support/stream_capture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <FreeImage.h>

#include <gtest/gtest.h>

namespace {

// A 32 x 32 icon of the given depth, written by FreeImage.
QByteArray icon(unsigned bits)
{
    FIBITMAP* colour = FreeImage_Allocate(32, 32, 24);
    for (unsigned y = 0; y < 32; ++y) {
        BYTE* row = FreeImage_GetScanLine(colour, int(y));
        for (unsigned x = 0; x < 32; ++x) {
            row[3 * x + FI_RGBA_RED] = BYTE(x * 8);
            row[3 * x + FI_RGBA_GREEN] = BYTE(y * 8);
            row[3 * x + FI_RGBA_BLUE] = 90;
        }
    }
    FIBITMAP* converted = bits == 8 ? FreeImage_ColorQuantize(colour, FIQ_WUQUANT)
                        : bits == 32 ? FreeImage_ConvertTo32Bits(colour)
                                     : FreeImage_Clone(colour);
    FreeImage_Unload(colour);
    FIMEMORY* memory = FreeImage_OpenMemory();
    EXPECT_TRUE(FreeImage_SaveToMemory(FIF_ICO, converted, memory, 0));
    FreeImage_Unload(converted);
    BYTE* data = nullptr;
    DWORD size = 0;
    FreeImage_AcquireMemory(memory, &data, &size);
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    FreeImage_CloseMemory(memory);
    return bytes;
}

// The icon with a field of its first icon's BITMAPINFOHEADER replaced.
QByteArray with_header_field(QByteArray bytes, int field_offset, int size, qint64 value)
{
    const int at = int(static_cast<unsigned char>(bytes[18]) | static_cast<unsigned char>(bytes[19]) << 8) + field_offset;
    for (int i = 0; i < size; ++i)
        bytes[at + i] = char(value >> (8 * i) & 0xFF);
    return bytes;
}

TEST(ico_load, icons_freeimage_would_read_past_their_bitmap_are_refused)
{
    zo::init_image_libraries();
    QTemporaryDir dir;
    const QByteArray icon24 = icon(24);
    // The colour rows of the 24-bit icon end after its header and 32 rows of 96 bytes; its mask
    // follows, which FreeImage does not read.
    const int rows_end = int(static_cast<unsigned char>(icon24[18]) | static_cast<unsigned char>(icon24[19]) << 8) + 40 + 32 * 96;
    const char* const not_a_bitmap = "its first icon is not a bitmap";
    const char* const short_rows = "its first icon claims 32 x 32 pixels of 24 bits";
    struct row {
        const char* name;
        QByteArray bytes;
        const char* refusal; // null when it loads
    };
    const row rows[] = {
        {"8 bits", icon(8), nullptr},
        {"24 bits", icon24, nullptr},
        {"32 bits", icon(32), nullptr},
        {"12568 bits per pixel", with_header_field(icon24, 14, 2, 12568), not_a_bitmap},
        {"0 bits per pixel", with_header_field(icon24, 14, 2, 0), not_a_bitmap},
        {"a negative height", with_header_field(icon24, 8, 4, -64), not_a_bitmap},
        {"a negative width", with_header_field(icon24, 4, 4, -32), not_a_bitmap},
        {"its colour rows without the mask", icon24.left(rows_end), nullptr},
        {"a byte short of its colour rows", icon24.left(rows_end - 1), short_rows},
        {"a height of 40000 in 32 rows", with_header_field(icon24, 8, 4, 80000), "its first icon claims 32 x 40000"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        const QString file = QDir(dir.path()).filePath("icon.ico");
        ASSERT_TRUE(zo_test::write_bytes(file, r.bytes));
        for (bool from_memory : {false, true}) {
            SCOPED_TRACE(from_memory ? "from memory" : "from the file");
            zo_test::message_capture messages;
            zo_test::stdout_capture out;
            zo_test::image_stderr_capture err;
            zo::image_freeimage image;
            if (from_memory)
                image.loadFromData(r.bytes, exif_tag_map());
            else
                image.load(file, exif_tag_map());
            EXPECT_EQ(image.is_valid(), r.refusal == nullptr);
            if (r.refusal)
                EXPECT_EQ(messages.count_containing(r.refusal), 1);
            else
                EXPECT_EQ(image.width(), 32);
        }
    }
}

} // namespace
