// FreeImage's read handle over a Qt device: every sequence of reads, seeks and tells gives what a
// C file gives on the same file, whatever the size of the handle's buffer; the size is the one
// the handle was made with while the file grows or shrinks; small reads reach the device in
// buffer-sized pieces.

#include "zo/io/device_read_handle_p.h"

#include "support/counting_buffer.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Neighbouring bytes differ by 31 modulo 256, and the sequence repeats only after 256 bytes, so
// data taken from a slightly wrong offset does not compare equal.
QByteArray pattern(int size)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 31 + 7) & 0xFF);
    return bytes;
}

// WriteOnly truncates, so writing again to the same path restores the original length after a test
// has changed it.
bool write_file(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// One step of a sequence, with its two numbers read according to kind. rd and sk build the steps
// so that the tables stay short.
struct op {
    enum { read, seek } kind;
    long a; // read: item size; seek: offset
    long b; // read: item count; seek: origin
};

op rd(long size, long count)
{
    return {op::read, size, count};
}

op sk(long offset, int origin)
{
    return {op::seek, offset, origin};
}

using zo_test::counting_buffer;

// 300 is no multiple of 7 or 64, so the last bufferful is a partial one for those sizes.
constexpr int file_size = 300;

// Runs each sequence on the handle and on a C stream side by side, so the C library supplies the
// expected values. After each step the result, the bytes and the position must agree, which also
// covers steps that fail.
TEST(device_read_handle, every_sequence_reads_as_a_c_file_does)
{
    struct sequence {
        const char* name;
        std::vector<op> ops;
    };
    // In "items cut at the end", four-byte items are read from 290: ten bytes remain, which make
    // two whole items, yet the position moves on to 300. In "relative seeks", the seek by -17 from
    // 16 would land at -1; it fails and leaves the position at 16. Seeks past the end succeed, and
    // reads there give nothing.
    const sequence sequences[] = {
        {"byte reads across buffer edges", {rd(1, 1), rd(1, 1), rd(1, 5), rd(3, 4), rd(1, 20), rd(1, 1), rd(2, 9)}},
        {"a read larger than the buffer between small ones", {rd(1, 3), rd(1, 150), rd(1, 2), rd(50, 2), rd(1, 1)}},
        {"items cut at the end", {sk(290, SEEK_SET), rd(4, 5), rd(1, 1), sk(-3, SEEK_END), rd(2, 2)}},
        {"a whole read of the file and more", {rd(1, 400), rd(1, 1), sk(0, SEEK_SET), rd(file_size, 1), rd(file_size + 1, 1)}},
        {"past the end", {sk(10, SEEK_END), rd(1, 4), sk(-20, SEEK_CUR), rd(1, 8), sk(1000, SEEK_SET), rd(7, 1)}},
        {"from the end", {sk(-1, SEEK_END), rd(1, 2), sk(-file_size, SEEK_END), rd(2, 3), sk(-file_size - 1, SEEK_END), rd(1, 1)}},
        {"relative seeks",
         {rd(1, 10), sk(5, SEEK_CUR), rd(1, 1), sk(-16, SEEK_CUR), rd(1, 16), sk(-17, SEEK_CUR), rd(1, 2), sk(0, SEEK_CUR), rd(1, 1)}},
        {"back into what was read", {rd(1, 50), sk(10, SEEK_SET), rd(1, 30), sk(45, SEEK_SET), rd(1, 10), sk(3, SEEK_SET), rd(1, 1)}},
        {"forward past what was read", {rd(1, 2), sk(100, SEEK_CUR), rd(1, 3), sk(-50, SEEK_CUR), rd(1, 60)}},
        {"before the start and unknown origins", {sk(-1, SEEK_SET), rd(1, 1), sk(2, 7), rd(1, 1)}},
        {"nothing asked", {rd(0, 5), rd(5, 0), sk(299, SEEK_SET), rd(0, 1), rd(1, 1), rd(1, 1)}},
    };
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath("bytes");
    const QByteArray bytes = pattern(file_size);
    ASSERT_TRUE(write_file(path, bytes));

    // A one-byte buffer makes nearly every read cross an edge, while the default holds far more
    // than small steps need. Both files are opened afresh for each sequence, so no position
    // carries over.
    for (const qint64 buffer_bytes : {qint64(1), qint64(7), qint64(64), zo::device_read_handle::default_buffer_bytes}) {
        for (const sequence& s : sequences) {
            SCOPED_TRACE(std::string(s.name) + ", buffer of " + std::to_string(buffer_bytes));
            std::FILE* plain = std::fopen(QFile::encodeName(path).constData(), "rb");
            ASSERT_NE(plain, nullptr);
            QFile file(path);
            // Unbuffered keeps QFile from adding a buffer of its own, so the handle's buffer is
            // the one being tested.
            ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
            zo::device_read_handle handle(file, buffer_bytes);
            for (std::size_t i = 0; i < s.ops.size(); ++i) {
                const op& o = s.ops[i];
                SCOPED_TRACE("step " + std::to_string(i));
                if (o.kind == op::seek) {
                    // fseek promises only a nonzero value on failure, whereas the handle must
                    // return exactly -1.
                    EXPECT_EQ(handle.seek(o.a, static_cast<int>(o.b)), std::fseek(plain, o.a, static_cast<int>(o.b)) == 0 ? 0 : -1);
                } else {
                    const std::size_t wanted = static_cast<std::size_t>(o.a * o.b);
                    // Both buffers start with the same filler, so bytes that a read did not write
                    // can be told from bytes it zeroed.
                    std::vector<char> expected(wanted, '\x55');
                    std::vector<char> got(wanted, '\x55');
                    const long start = std::ftell(plain);
                    const std::size_t items = std::fread(expected.data(), static_cast<std::size_t>(o.a), static_cast<std::size_t>(o.b), plain);
                    // The item count leaves out a partial last item, so the bytes delivered are
                    // taken from the movement of the position: two items of four, but ten bytes,
                    // in the example at 290.
                    const auto read_bytes = static_cast<long>(std::ftell(plain) - start);
                    EXPECT_EQ(handle.read(got.data(), static_cast<unsigned>(o.a), static_cast<unsigned>(o.b)), items);
                    EXPECT_EQ(std::vector<char>(got.begin(), got.begin() + read_bytes),
                              std::vector<char>(expected.begin(), expected.begin() + read_bytes));
                    // fread leaves the rest of the buffer as it was; the handle zeroes it.
                    EXPECT_EQ(std::vector<char>(got.begin() + read_bytes, got.end()),
                              std::vector<char>(wanted - static_cast<std::size_t>(read_bytes), '\0'));
                }
                EXPECT_EQ(handle.tell(), std::ftell(plain));
            }
            std::fclose(plain);
        }
    }
}

// The decoder reads no further than the size the checks before it measured, whatever is appended
// meanwhile; a file cut meanwhile gives short reads, zero-filled, where the handle has not yet
// taken its bytes.
TEST(device_read_handle, the_size_stays_the_one_it_was_made_with)
{
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath("changing");
    constexpr int size = 200000;
    constexpr int cut = 100000;
    const QByteArray bytes = pattern(size);
    for (const qint64 buffer_bytes : {qint64(16), zo::device_read_handle::default_buffer_bytes}) {
        SCOPED_TRACE(buffer_bytes);
        {
            ASSERT_TRUE(write_file(path, bytes));
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
            zo::device_read_handle handle(file, buffer_bytes);
            char head[10];
            ASSERT_EQ(handle.read(head, 1, 10), 10u);
            QFile more(path);
            ASSERT_TRUE(more.open(QIODevice::Append));
            ASSERT_EQ(more.write(pattern(50000)), 50000);
            // Closing flushes the appended bytes, so the file really is longer when the handle
            // goes on.
            more.close();
            EXPECT_EQ(handle.seek(0, SEEK_END), 0);
            EXPECT_EQ(handle.tell(), size);
            ASSERT_EQ(handle.seek(size - 50, SEEK_SET), 0);
            QByteArray rest(200, 'x');
            // From 199950 there are 50050 bytes on disk by now, but the handle gives just the 50
            // that belong to its size and zeroes the other 150.
            EXPECT_EQ(handle.read(rest.data(), 1, 200), 50u);
            EXPECT_EQ(rest.left(50), bytes.right(50));
            EXPECT_EQ(rest.mid(50), QByteArray(150, '\0'));
            EXPECT_EQ(handle.tell(), size);
        }
        {
            ASSERT_TRUE(write_file(path, bytes));
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
            zo::device_read_handle handle(file, buffer_bytes);
            char head[10];
            ASSERT_EQ(handle.read(head, 1, 10), 10u);
            ASSERT_TRUE(QFile::resize(path, cut));
            // The ten-byte read above may have filled the handle's buffer from the start of the
            // file. The check below relies on that bufferful not reaching past the cut; bytes
            // already taken could still be returned.
            ASSERT_EQ(handle.seek(cut - 10, SEEK_SET), 0);
            QByteArray rest(30, 'x');
            EXPECT_EQ(handle.read(rest.data(), 1, 30), 10u);
            EXPECT_EQ(rest.left(10), bytes.mid(cut - 10, 10));
            EXPECT_EQ(rest.mid(10), QByteArray(20, '\0'));
            // The position advances by the bytes delivered, not by those asked for, so it stops at
            // the cut.
            EXPECT_EQ(handle.tell(), cut);
            QByteArray item(8, 'x');
            EXPECT_EQ(handle.read(item.data(), 8, 1), 0u);
            EXPECT_EQ(item, QByteArray(8, '\0'));
            // Still valid although the file now ends at 100000: the target is 200000 - 1, measured
            // by the handle's own size. The read there gives nothing and leaves the position
            // alone.
            EXPECT_EQ(handle.seek(-1, SEEK_END), 0);
            EXPECT_EQ(handle.tell(), size - 1);
            EXPECT_EQ(handle.read(item.data(), 1, 1), 0u);
            // 199999 - 199000 = 999, well inside the remaining file. A short read must not leave
            // the handle stuck at an end: after seeking back, full reads work again.
            ASSERT_EQ(handle.seek(-(size - 1000), SEEK_CUR), 0);
            EXPECT_EQ(handle.read(rest.data(), 1, 30), 30u);
            EXPECT_EQ(rest, bytes.mid(999, 30));
        }
    }
}

// A decoder's byte-at-a-time text reaches the file in buffer-sized pieces; large reads in one.
TEST(device_read_handle, small_reads_reach_the_device_in_large_pieces)
{
    // The device works on this array through a pointer, so the array must outlive it and stay
    // unchanged while being read.
    QByteArray bytes = pattern(1 << 20);
    counting_buffer device(&bytes);
    ASSERT_TRUE(device.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
    zo::device_read_handle handle(device);
    QByteArray read;
    char c = 0;
    // Ends at the first read that delivers no item, which is the end of the data.
    while (handle.read(&c, 1, 1) == 1)
        read.append(c);
    EXPECT_EQ(read, bytes);
    // One device read per bufferful, plus one that may be needed to meet the end.
    EXPECT_LE(device.reads, (1 << 20) / zo::device_read_handle::default_buffer_bytes + 1);
    device.reads = 0;
    QByteArray whole(1 << 20, 'x');
    // The handle stands at the end after the loop, so the large read needs a seek back first.
    ASSERT_EQ(handle.seek(0, SEEK_SET), 0);
    EXPECT_EQ(handle.read(whole.data(), 1 << 20, 1), 1u);
    EXPECT_EQ(whole, bytes);
    // A request larger than the buffer must go to the device whole; passing it through the buffer
    // piece by piece would raise this count.
    EXPECT_EQ(device.reads, 1);
}

} // namespace
