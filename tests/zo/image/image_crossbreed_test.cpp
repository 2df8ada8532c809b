/*
 * Checks how image_crossbreed, which is both a QImage and an image_simple<4, unsigned char>,
 * creates, copies, shares and moves its pixels, and how it reports a failed allocation. The
 * fixture installs record() as the presenter, and tests then read sizes and thread ids from two
 * static lists. A report is posted rather than delivered at once, so a test has to call
 * QCoreApplication::processEvents() before it can find one in the lists. Who owns a buffer is
 * judged by comparing constBits() addresses.
 */
#include "zo/image/image_crossbreed.h"

#include <QCoreApplication>
#include <QImage>

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Records every out-of-memory report in place of the message box, and the thread it ran on.
class out_of_memory_recorder : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The lists are function statics that outlive each test, so without clearing them a report
        // from an earlier test would be counted again.
        reports().clear();
        threads().clear();
        // The setter returns the presenter it replaces, which TearDown needs to put the earlier
        // one back.
        previous_ = zo::image_crossbreed::set_out_of_memory_presenter(&record);
    }
    void TearDown() override { zo::image_crossbreed::set_out_of_memory_presenter(previous_); }

    static std::vector<QSize>& reports()
    {
        static std::vector<QSize> list;
        return list;
    }
    static std::vector<std::thread::id>& threads()
    {
        static std::vector<std::thread::id> list;
        return list;
    }
    // Static so that &record is an ordinary function address that needs no fixture object, which
    // in turn requires the lists to be static. It takes no lock, so it must run on the thread that
    // reads them.
    static void record(QSize size)
    {
        reports().push_back(size);
        threads().push_back(std::this_thread::get_id());
    }

private:
    zo::image_crossbreed::out_of_memory_presenter previous_ = nullptr;
};

// Far beyond what a QImage may hold: Qt refuses it without trying to allocate.
constexpr int huge = 100000;

using crossbreed_store = out_of_memory_recorder;

TEST_F(crossbreed_store, a_new_image_is_argb32_in_the_qimage_part_only)
{
    zo::image_crossbreed c(6, 4);
    EXPECT_EQ(c.format(), QImage::Format_ARGB32);
    EXPECT_EQ(c.width(), 6);
    EXPECT_EQ(c.height(), 4);
    // 6 pixels of 4 bytes fill the row exactly, with no padding.
    EXPECT_EQ(c.bytesPerLine(), 24);
    EXPECT_EQ(c.bytes_per_pixel(), 4);
    // Binding the base by reference makes the next checks read its own members, which stay zero
    // and null although the QImage part holds pixels.
    const zo::image_simple<4, unsigned char>& simple = c;
    EXPECT_EQ(simple.width, 0);
    EXPECT_EQ(simple.height, 0);
    EXPECT_EQ(simple.block, nullptr);
    EXPECT_TRUE(reports().empty());
}

TEST_F(crossbreed_store, fills)
{
    const zo::image_crossbreed black(3, 2, true);
    const zo::image_crossbreed coloured(3, 2, zo::pixel_argb(0x11223344u));
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) {
            EXPECT_EQ(black.pixel(x, y), 0xFF000000u);
            EXPECT_EQ(coloured.pixel(x, y), 0x11223344u);
        }
    }
}

TEST_F(crossbreed_store, an_empty_size_is_null_without_report_and_a_failed_allocation_reports_once)
{
    const zo::image_crossbreed empty(0, 0);
    EXPECT_TRUE(empty.isNull());
    EXPECT_TRUE(reports().empty());

    const zo::image_crossbreed failed(huge, huge);
    EXPECT_TRUE(failed.isNull());
    // Posted also on the application's thread (a paint event must not open a box), and one at a
    // time: the failures that come before it is shown add nothing.
    const zo::image_crossbreed again(huge, huge + 2);
    // Two allocations have failed by now, yet nothing is recorded until the events are processed.
    EXPECT_TRUE(reports().empty());
    QCoreApplication::processEvents();
    ASSERT_EQ(reports().size(), 1u);
    // The size kept is that of the first failure, not the huge + 2 of the second.
    EXPECT_EQ(reports()[0], QSize(huge, huge));
    EXPECT_EQ(threads()[0], std::this_thread::get_id());
    // Once shown, the next failure is reported again.
    const zo::image_crossbreed later(huge, huge + 3);
    QCoreApplication::processEvents();
    ASSERT_EQ(reports().size(), 2u);
    EXPECT_EQ(reports()[1], QSize(huge, huge + 3));
}

TEST_F(crossbreed_store, off_the_application_thread_the_report_is_queued_and_never_blocks)
{
    // The worker finishes although this thread processes no events meanwhile.
    std::thread worker([] { zo::image_crossbreed failed(huge, huge + 1); });
    // If the failing constructor waited for this thread to show the report, join() would never
    // return.
    worker.join();
    EXPECT_TRUE(reports().empty());
    QCoreApplication::processEvents();
    ASSERT_EQ(reports().size(), 1u);
    EXPECT_EQ(reports()[0], QSize(huge, huge + 1));
    EXPECT_EQ(threads()[0], std::this_thread::get_id());
}

TEST_F(crossbreed_store, without_a_presenter_only_the_log_hears_of_it)
{
    // TearDown still restores the presenter saved in SetUp, so the null lasts for this test alone.
    zo::image_crossbreed::set_out_of_memory_presenter(nullptr);
    const zo::image_crossbreed failed(huge, huge);
    EXPECT_TRUE(failed.isNull());
    EXPECT_TRUE(reports().empty());
}

TEST_F(crossbreed_store, copies_are_deep)
{
    zo::image_crossbreed source(4, 3, zo::pixel_argb(0xFF102030u));

    const zo::image_crossbreed copy(source);
    // Different addresses show that the copy was made at once; a plain QImage copy would share the
    // buffer until a detaching write.
    EXPECT_NE(copy.constBits(), source.constBits());
    // Operations write through bits() const, which never detaches: the source must not see it.
    const_cast<uchar*>(static_cast<const QImage&>(copy).bits())[0] = 0x99;
    EXPECT_EQ(source.pixel(0, 0), 0xFF102030u);

    // Starts at another size, so the assignment has to replace the dimensions as well as the
    // pixels.
    zo::image_crossbreed assigned(1, 1);
    assigned = source;
    EXPECT_NE(assigned.constBits(), source.constBits());
    EXPECT_EQ(assigned.size(), source.size());
    EXPECT_EQ(assigned.pixel(3, 2), 0xFF102030u);

    zo::image_crossbreed null_source;
    assigned = null_source;
    EXPECT_TRUE(assigned.isNull());
    EXPECT_TRUE(reports().empty());
}

TEST_F(crossbreed_store, shared_pixels_part_at_the_first_write_through_bits)
{
    const zo::image_crossbreed source(4, 3, zo::pixel_argb(0xFF102030u));
    zo::image_crossbreed shared(1, 1);
    shared.share_pixels_of(source);
    EXPECT_EQ(shared.constBits(), source.constBits());
    EXPECT_EQ(shared.size(), source.size());

    // The non-const QImage::bits() detaches first, so the write lands in a fresh buffer and the
    // source keeps its bytes.
    shared.QImage::bits()[0] = 0x99;
    EXPECT_NE(shared.constBits(), source.constBits());
    EXPECT_EQ(source.pixel(0, 0), 0xFF102030u);
    EXPECT_EQ(shared.pixel(3, 2), 0xFF102030u);
    EXPECT_TRUE(reports().empty());
}

TEST_F(crossbreed_store, a_transparent_canvas_is_all_zero_and_takes_writes_and_copies)
{
    // The sizes run from one pixel up to 1500 * 1100 * 4 = 6,600,000 bytes.
    for (const QSize size : {QSize(1, 1), QSize(3, 2), QSize(1500, 1100)}) {
        zo::image_crossbreed canvas = zo::image_crossbreed::transparent(size.width(), size.height());
        ASSERT_EQ(canvas.size(), size);
        EXPECT_EQ(canvas.format(), QImage::Format_ARGB32);
        EXPECT_EQ(canvas.bytesPerLine(), size.width() * 4);
        const QImage zero = zo::image_crossbreed(size.width(), size.height(), zo::pixel_argb(0u));
        // One memcmp can cover the whole buffer because rows of width * 4 bytes leave no padding
        // with undefined content between them.
        EXPECT_EQ(std::memcmp(canvas.constBits(), zero.constBits(), static_cast<std::size_t>(zero.sizeInBytes())), 0);

        const zo::image_crossbreed copy(canvas);
        // On a little-endian machine the last byte is the alpha of the bottom right pixel, so 0x7F
        // reads back as 0x7F000000. The copy taken before the write must still read 0.
        canvas.QImage::bits()[canvas.sizeInBytes() - 1] = 0x7F;
        EXPECT_EQ(canvas.pixel(size.width() - 1, size.height() - 1), 0x7F000000u);
        EXPECT_EQ(copy.pixel(size.width() - 1, size.height() - 1), 0u);
    }
    // A zero or negative side gives a null image and does not count as running out of memory.
    EXPECT_TRUE(zo::image_crossbreed::transparent(0, 5).isNull());
    EXPECT_TRUE(zo::image_crossbreed::transparent(5, -1).isNull());
    EXPECT_TRUE(reports().empty());
}

TEST_F(crossbreed_store, a_move_hands_the_pixels_over)
{
    zo::image_crossbreed target(2, 2);
    zo::image_crossbreed temporary(5, 5, true);
    // Read before the move, since temporary is null afterwards; the same address in the target
    // shows that no pixel was copied.
    const uchar* pixels = temporary.constBits();
    target = std::move(temporary);
    EXPECT_EQ(target.constBits(), pixels);
    EXPECT_TRUE(temporary.isNull());

    // A self-move must keep the buffer rather than release it before taking it over.
    target = std::move(target);
    EXPECT_EQ(target.constBits(), pixels);

    zo::image_crossbreed constructed(std::move(target));
    EXPECT_EQ(constructed.constBits(), pixels);
    EXPECT_TRUE(target.isNull());
    EXPECT_TRUE(reports().empty());
}

TEST_F(crossbreed_store, bridges_from_the_simple_store_and_from_a_qimage)
{
    zo::image_simple<4, unsigned char> simple(3, 2);
    for (int i = 0; i < 3 * 2 * 4; ++i)
        simple.data[i] = static_cast<unsigned char>(i);
    const zo::image_crossbreed from_simple(simple);
    ASSERT_EQ(from_simple.size(), QSize(3, 2));
    // 3 * 2 * 4 = 24 bytes, compared in one go as neither store pads these rows.
    EXPECT_EQ(std::memcmp(from_simple.constBits(), simple.data, 24), 0);

    QImage rgb(3, 2, QImage::Format_RGB888);
    rgb.fill(QColor(1, 2, 3));
    const zo::image_crossbreed from_qimage(rgb);
    EXPECT_EQ(from_qimage.format(), QImage::Format_RGB888); // the source's own format
    EXPECT_NE(from_qimage.constBits(), rgb.constBits());
    EXPECT_EQ(from_qimage.pixel(2, 1), rgb.pixel(2, 1));
    EXPECT_EQ(from_qimage.bytes_per_pixel(), 3);
}

} // namespace
